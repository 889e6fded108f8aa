// Test support of the camera-link client: the process's log from the test kit.
#pragma once

#include "process_log.h"

namespace camlinktest {
using am::testkit::ClientLog;
using am::testkit::messagesFrom;
}  // namespace camlinktest
