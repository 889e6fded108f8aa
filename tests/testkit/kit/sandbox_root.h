// Sandbox device root for a test: a fresh folder laid out by make-root, named by AM_CAMERA_ROOT.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace am::testkit {

// Creates a folder under /tmp, lays it out with platform/sandbox/make-root, sets
// AM_CAMERA_ROOT to it and puts its bin first on PATH; at the end restores both
// variables and removes the folder. The environment is the process's, so one
// sandbox at a time, created before any thread or child that reads it.
class SandboxRoot {
public:
    SandboxRoot();  // throws std::runtime_error when the root cannot be made
    ~SandboxRoot();
    SandboxRoot(const SandboxRoot&) = delete;
    SandboxRoot& operator=(const SandboxRoot&) = delete;

    const std::string& path() const { return root_; }
    // "/run/x" -> "<root>/run/x"; a relative path is taken below the root too.
    std::string hostPath(const std::string& devicePath) const;

    // Files by their device path; parent folders are made as needed. Everything
    // is readable by others, since tests may run processes as another user.
    bool writeFile(const std::string& devicePath, const std::string& content, mode_t mode = 0644) const;
    std::string readFile(const std::string& devicePath) const;  // "" when missing
    bool exists(const std::string& devicePath) const;
    bool makeDirectory(const std::string& devicePath) const;
    bool remove(const std::string& devicePath) const;
    // "/dev/mem", the physical memory, as a sparse file of at least size bytes.
    bool makePhysicalMemory(unsigned long long size) const;

    // The stand-in commands: the lines they logged ("mount -t vfat /dev/sda1 /run/usb"),
    // an answer a command prints, a status it fails with, how long it hangs before it ends
    // and the signal it dies by.
    std::vector<std::string> commandLog() const;
    void clearCommandLog() const;
    void plantOutput(const std::string& command, const std::string& text) const;
    void plantFailure(const std::string& command, int status = 1) const;
    void plantDelay(const std::string& command, std::chrono::milliseconds hang) const;
    void plantSignal(const std::string& command, const std::string& signal = "KILL") const;
    void clearPlants(const std::string& command) const;

    // Source and build folders of the project (AM_SOURCE_DIR, AM_BUILD_DIR or the configured ones).
    static std::string sourceDir();
    static std::string buildDir();

private:
    std::string root_;
    bool hadRoot_ = false;
    std::string oldRoot_;
    std::string oldPath_;
};

// A test with its own sandbox root.
class SandboxTest : public ::testing::Test {
protected:
    SandboxRoot sandbox;
};

// A suite whose tests share one sandbox root (making one runs a shell script), as s_sandbox.
class SuiteSandboxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_sandbox = new SandboxRoot; }
    static void TearDownTestSuite()
    {
        delete s_sandbox;
        s_sandbox = nullptr;
    }
    static inline SandboxRoot* s_sandbox = nullptr;
};

// Removes a folder tree; true when it is gone.
bool removeTree(const std::string& path);

}  // namespace am::testkit
