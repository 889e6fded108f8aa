// A device root of its own for an in-process fuzz target, so nothing it maps, sends or writes reaches the machine.
#include "fuzz_root.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace am::testkit {

namespace {

std::string g_root;  // set once, before the target runs anything

void removeRoot()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
}

}  // namespace

const std::string& makeFuzzRoot(const char* name, std::initializer_list<const char*> folders)
{
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    if (!g_root.empty() || ::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    g_root = pattern;
    std::atexit(removeRoot);
    for (const char* folder : folders) {
        std::error_code error;
        std::filesystem::create_directories(g_root + folder, error);
        if (error) {
            std::abort();
        }
    }
    ::setenv("AM_CAMERA_ROOT", g_root.c_str(), 1);
    return g_root;
}

void emptyFuzzFolder(const char* folder)
{
    std::error_code error;
    std::filesystem::remove_all(g_root + folder, error);
    std::filesystem::create_directories(g_root + folder, error);
    if (error) {
        std::abort();
    }
}

void quietStandardOutput()
{
    std::fflush(stdout);
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
        std::abort();
    }
    ::close(fd);
}

}  // namespace am::testkit
