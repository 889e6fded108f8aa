// Sandbox device root for a test: a fresh folder laid out by make-root, named by AM_CAMERA_ROOT.
#include "sandbox_root.h"

#include "child_process.h"
#include "wait.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#ifndef AM_TESTKIT_SOURCE_DIR
// Builds a throwaway device tree under /tmp, points the process's environment at it and gives
// tests access to its files by device path. The constructor makes the folder, runs make-root on it
// and only then changes AM_CAMERA_ROOT and PATH; the destructor puts both back before it removes
// the tree. The file methods go through hostPath, which maps a device path to one below root_. The
// command log and the planted answers are plain files below the sandbox's own /tmp, so planting is
// just writing a file.
#define AM_TESTKIT_SOURCE_DIR ""
#endif

namespace am::testkit {

namespace {

int openUp(const char* path, const struct stat* st, int type, FTW*)
{
    // The owner gets full access and the other mode bits stay: 0555 becomes 0755. Without write
    // and search permission on a folder its entries could not be unlinked.
    if (type == FTW_D || type == FTW_DNR) {
        ::chmod(path, (st->st_mode & 07777) | S_IRWXU);
    }
    return 0;
}

// Failures are passed over and 0 is returned so that the walk goes on; removeTree judges the
// outcome at the end. FTW_DEPTH delivers a folder after its contents, so rmdir finds it empty.
int removeOne(const char* path, const struct stat*, int type, FTW*)
{
    if (type == FTW_DP || type == FTW_D || type == FTW_DNR) {
        ::rmdir(path);
    } else {
        ::unlink(path);
    }
    return 0;
}

// Makes each folder that ends at a slash but not the last component: "/a/b/c" makes "/a" and
// "/a/b". The search starts at 1 to pass over the leading slash.
bool makeParents(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // A folder that is already there is no failure, so calls for paths with shared parents can
        // follow each other.
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

}  // namespace

// FTW_PHYS keeps both walks from following links, so a link out of the tree is unlinked itself and
// its target stays. A path that never existed counts as gone.
bool removeTree(const std::string& path)
{
    // Folders a test made unwritable are opened first, so nothing is left behind.
    ::nftw(path.c_str(), openUp, 16, FTW_PHYS);
    ::nftw(path.c_str(), removeOne, 16, FTW_PHYS | FTW_DEPTH);
    struct stat st;
    return ::lstat(path.c_str(), &st) != 0;
}

std::string SandboxRoot::sourceDir()
{
    const char* dir = std::getenv("AM_SOURCE_DIR");
    // An empty AM_SOURCE_DIR counts as unset.
    return dir != nullptr && *dir != '\0' ? dir : AM_TESTKIT_SOURCE_DIR;
}

std::string SandboxRoot::buildDir()
{
    const char* dir = std::getenv("AM_BUILD_DIR");
    return dir != nullptr ? dir : "";
}

SandboxRoot::SandboxRoot()
{
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/am-sandbox-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    // mkdtemp gives the folder mode 0700; it is widened to 0755 so that processes of another user
    // can enter.
    root_ = pattern;
    ::chmod(root_.c_str(), 0755);

    std::vector<std::string> makeRootArgs{sourceDir() + "/platform/sandbox/make-root", root_};
    if (!buildDir().empty()) {
        makeRootArgs.push_back(buildDir());  // installs the screen's picture packs
    }
    ChildProcess makeRoot(makeRootArgs);
    if (!makeRoot.start() || !makeRoot.waitForExit(DEFAULT_TIMEOUT * 2) || !makeRoot.exitedNormally() ||
        makeRoot.exitStatus() != 0) {
        // The destructor does not run when a constructor throws, so the folder is removed here.
        // The environment is still untouched at this point and needs no restoring.
        const std::string message = "make-root failed: " + makeRoot.stderrText();
        removeTree(root_);
        throw std::runtime_error(message);
    }

    const char* oldRoot = std::getenv("AM_CAMERA_ROOT");
    // Keeps an unset variable apart from an empty one, so the destructor knows whether to unset it
    // or set it back.
    hadRoot_ = oldRoot != nullptr;
    oldRoot_ = hadRoot_ ? oldRoot : "";
    const char* oldPath = std::getenv("PATH");
    oldPath_ = oldPath != nullptr ? oldPath : "/usr/bin:/bin";
    ::setenv("AM_CAMERA_ROOT", root_.c_str(), 1);
    ::setenv("PATH", (root_ + "/bin:" + oldPath_).c_str(), 1);
}

SandboxRoot::~SandboxRoot()
{
    if (hadRoot_) {
        ::setenv("AM_CAMERA_ROOT", oldRoot_.c_str(), 1);
    } else {
        ::unsetenv("AM_CAMERA_ROOT");
    }
    ::setenv("PATH", oldPath_.c_str(), 1);
    // Any value of AM_KEEP_SANDBOX, even an empty one, leaves the folder in place.
    if (std::getenv("AM_KEEP_SANDBOX") == nullptr) {
        removeTree(root_);
    }
}

std::string SandboxRoot::hostPath(const std::string& devicePath) const
{
    if (devicePath.empty()) {
        return root_;
    }
    // A path already below the root comes back unchanged, so a result of hostPath can be passed in
    // again. The slash in the comparison keeps "/tmp/am-sandbox-abcdef2/x" from matching the root
    // "/tmp/am-sandbox-abcdef".
    if (devicePath.compare(0, root_.size() + 1, root_ + "/") == 0) {
        return devicePath;
    }
    return devicePath[0] == '/' ? root_ + devicePath : root_ + "/" + devicePath;
}

bool SandboxRoot::writeFile(const std::string& devicePath, const std::string& content, mode_t mode) const
{
    const std::string path = hostPath(devicePath);
    if (!makeParents(path)) {
        return false;
    }
    // A link is replaced, never written through: it may point out of the sandbox.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        ::unlink(path.c_str());
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.good()) {
            return false;
        }
    }
    // The stream's block has closed the file by now; chmod sets the exact mode whatever the umask
    // took away.
    return ::chmod(path.c_str(), mode) == 0;
}

std::string SandboxRoot::readFile(const std::string& devicePath) const
{
    std::ifstream in(hostPath(devicePath), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool SandboxRoot::exists(const std::string& devicePath) const
{
    struct stat st;
    // lstat looks at the link itself, so a dangling link exists too.
    return ::lstat(hostPath(devicePath).c_str(), &st) == 0;
}

bool SandboxRoot::makeDirectory(const std::string& devicePath) const
{
    const std::string path = hostPath(devicePath);
    // The added slash makes makeParents create the last component as well.
    return makeParents(path + "/");
}

bool SandboxRoot::remove(const std::string& devicePath) const
{
    return removeTree(hostPath(devicePath));
}

std::vector<std::string> SandboxRoot::commandLog() const
{
    std::vector<std::string> lines;
    // A log that is not there reads as "", which gives no lines.
    std::istringstream in(readFile("/tmp/commands.log"));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void SandboxRoot::clearCommandLog() const
{
    ::unlink(hostPath("/tmp/commands.log").c_str());
}

void SandboxRoot::plantOutput(const std::string& command, const std::string& text) const
{
    writeFile("/tmp/out/" + command, text);
}

void SandboxRoot::plantFailure(const std::string& command, int status) const
{
    writeFile("/tmp/fail/" + command, std::to_string(status) + "\n");
}

void SandboxRoot::clearPlants(const std::string& command) const
{
    ::unlink(hostPath("/tmp/out/" + command).c_str());
    ::unlink(hostPath("/tmp/fail/" + command).c_str());
}

bool SandboxRoot::makePhysicalMemory(unsigned long long size) const
{
    if (!makeDirectory("/dev")) {
        return false;
    }
    const std::string path = hostPath("/dev/mem");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    ::fchmod(fd, 0666);
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // The file only grows, by a hole that reads as zeros; one that already has size bytes or more
    // keeps its length and content.
    if (ok && static_cast<unsigned long long>(st.st_size) < size) {
        ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace am::testkit
