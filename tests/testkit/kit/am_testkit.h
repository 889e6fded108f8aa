// Test kit: the sandbox device root, child processes, the private network, the record peers, service
// programs and tools under test and the log of the process under test.
#pragma once

#include "child_process.h"
#include "front_panel.h"
#include "ipc_peer.h"
#include "lan_client.h"
#include "log_capture.h"
#include "private_network.h"
#include "sandbox_root.h"
#include "serial_line.h"
#include "service_process.h"
#include "tool_runner.h"
#include "wait.h"
