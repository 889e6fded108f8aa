// A device root of its own for an in-process fuzz target, so nothing it maps, sends or writes reaches the machine.
#pragma once

#include <initializer_list>
#include <string>

namespace am::testkit {

// Makes "/tmp/<name>-XXXXXX" with the folders given (device paths, e.g. "/run/shm"), names it by
// AM_CAMERA_ROOT and removes it with all it holds at exit; aborts when it cannot be made. One per process.
const std::string& makeFuzzRoot(const char* name, std::initializer_list<const char*> folders = {});

// Empties the device folder of the fuzz root (made again, empty): a target whose code writes a new file name
// per input calls it every so many inputs, or the files pile up and removing them at exit takes minutes.
void emptyFuzzFolder(const char* folder);

// Sends the target's standard output to /dev/null: code that prints a line per input would fill the
// run's log; libFuzzer reports on standard error. Aborts when /dev/null cannot be opened.
void quietStandardOutput();

}  // namespace am::testkit
