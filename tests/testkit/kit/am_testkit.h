// Test kit: the sandbox device root, child processes, the private network and the record peers.
#pragma once

#include "child_process.h"
#include "ipc_peer.h"
#include "private_network.h"
#include "sandbox_root.h"
#include "wait.h"
