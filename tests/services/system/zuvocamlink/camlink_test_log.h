// Test support of the camera-link client: the process's log from the test kit.
#pragma once

#include "log_capture.h"

namespace camlinktest {

using ClientLog = am::testkit::LogCapture;
using am::testkit::messagesFrom;

}  // namespace camlinktest
