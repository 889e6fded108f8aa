// Test support of the camera-link client: the log file the client writes and the messages in it.
#pragma once

#include "log_file.h"

namespace camlinktest {

using ClientLog = am::testkit::LogFile;
using am::testkit::messagesFrom;

}  // namespace camlinktest
