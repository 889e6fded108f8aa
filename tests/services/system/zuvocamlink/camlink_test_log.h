// Test support of the camera-link client: the log file the client writes and the messages in it.
#pragma once

#include "log_capture.h"

namespace camlinktest {

using ClientLog = am::testkit::LogCapture;
using am::testkit::messagesFrom;

}  // namespace camlinktest
