// Device paths land in the sandbox root, and only absolute ones.
#include "am_path.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Runs a table of roots and paths through am::devicePath, setting or clearing AM_CAMERA_ROOT
// before each call, so the root must be read anew each time.
struct Case {
    const char* root;  // null: unset
    const char* path;
    const char* expected;
};

TEST(DevicePath, PrefixesAbsolutePathsWithTheSandboxRoot)
{
    // The match with the root ends at a path component: /tmp/sbx/run is not under /tmp/sb and
    // becomes /tmp/sb/tmp/sbx/run, while /tmp/sb/run/x is not prefixed twice.
    const Case cases[] = {
        {nullptr, "/run/kelvane.pid", "/run/kelvane.pid"},
        {"", "/run/kelvane.pid", "/run/kelvane.pid"},
        {"/tmp/sb", "/run/kelvane.pid", "/tmp/sb/run/kelvane.pid"},
        {"/tmp/sb/", "/dev/mem", "/tmp/sb/dev/mem"},
        {"/tmp/sb", "relative/file", "relative/file"},
        {"/tmp/sb", "", ""},
        {"/tmp/sb", "/tmp/sb/run/x", "/tmp/sb/run/x"},
        {"/tmp/sb", "/tmp/sbx/run", "/tmp/sb/tmp/sbx/run"},
        {"/", "/run/x", "/run/x"},
    };
    for (const auto& c : cases) {
        if (c.root == nullptr) {
            unsetenv("AM_CAMERA_ROOT");
        } else {
            setenv("AM_CAMERA_ROOT", c.root, 1);
        }
        EXPECT_EQ(am::devicePath(c.path), c.expected) << "root=" << (c.root ? c.root : "(unset)") << " path=" << c.path;
    }
    unsetenv("AM_CAMERA_ROOT");
}

}  // namespace
