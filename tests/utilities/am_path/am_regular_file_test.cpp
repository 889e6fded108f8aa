// Files the device keeps: only a regular file is read, whatever else stands at its name is never waited on,
// a settings file is never read through a link nor past its bound, and a write by name replaces a FIFO, a
// socket or a link, never a folder; a pid file's write and a mode change never write through a link.
#include "am_regular_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/am_regular_file_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { (void)!std::system(("rm -rf '" + folder + "'").c_str()); }

    // Plants kind ("file", "fifo", "folder", "socket", "link to fifo", "link to file", "link to folder",
    // "hard link to file", "missing", "file at the bound", "file past the bound", "link to file past the
    // bound") at name in the folder, the kind's own name by default.
    std::string plant(const std::string& kind, const std::string& name = "")
    {
        const std::string path = folder + "/" + (name.empty() ? kind : name);
        if (kind == "file") {
            std::ofstream(path) << "text";
        } else if (kind == "file at the bound" || kind == "file past the bound") {
            std::ofstream(path) << std::string(am::kSettingsFileBytes + (kind == "file at the bound" ? 0 : 1), 't');
        } else if (kind == "link to file past the bound") {
            EXPECT_EQ(symlink(plant("file past the bound", kind + " target").c_str(), path.c_str()), 0);
        } else if (kind == "fifo") {
            EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else if (kind == "folder") {
            EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
            std::ofstream(path + "/left") << "kept";
        } else if (kind == "socket") {
            m_socket = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            path.copy(address.sun_path, sizeof(address.sun_path) - 1);
            EXPECT_EQ(bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        } else if (kind == "link to fifo" || kind == "link to file" || kind == "link to folder") {
            const std::string target = plant(kind.substr(8), kind + " target");
            EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
        } else if (kind == "hard link to file") {
            EXPECT_EQ(link(plant("file", kind + " target").c_str(), path.c_str()), 0);
        }
        return path;
    }
    ~RegularFileTest() override
    {
        if (m_socket >= 0) {
            close(m_socket);
        }
    }

    std::string folder;

private:
    int m_socket = -1;
};

TEST_F(RegularFileTest, OnlyARegularFileIsReadAndNothingElseIsWaitedOn)
{
    const struct {
        const char* kind;
        bool read;
        bool readAsSettings;  // no link followed, at most the bound
    } cases[] = {{"file", true, true},
                 {"link to file", true, false},
                 {"missing", false, false},
                 {"fifo", false, false},
                 {"folder", false, false},
                 {"socket", false, false},
                 {"link to fifo", false, false},
                 {"file at the bound", true, true},
                 {"file past the bound", true, false},
                 {"link to file past the bound", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = plant(c.kind);
        const auto begin = std::chrono::steady_clock::now();
        std::string content = "before";
        EXPECT_EQ(am::readRegularFile(path, &content), c.read);
        std::string settings = "before";
        EXPECT_EQ(am::readSettingsFile(path, &settings), c.readAsSettings);
        std::string joined;
        EXPECT_EQ(am::readSettingsFileJoined(path, &joined), c.readAsSettings);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
        if (c.read && std::string(c.kind).find("bound") == std::string::npos) {
            EXPECT_EQ(content, "text");
        }
        if (c.readAsSettings) {
            EXPECT_EQ(settings, content);
        }
    }
}

// A mode is set on a regular file only: a link's target keeps its own, and nothing else is touched.
TEST_F(RegularFileTest, AModeIsSetOnARegularFileNeverThroughALink)
{
    const struct {
        const char* kind;
        bool set;
    } cases[] = {{"file", true}, {"link to file", false}, {"missing", false}, {"fifo", false}, {"folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = plant(c.kind);
        EXPECT_EQ(am::setRegularFileMode(path, 0640), c.set);
        struct stat named {};
        if (c.set) {
            ASSERT_EQ(stat(path.c_str(), &named), 0);
            EXPECT_EQ(named.st_mode & 07777, 0640u);
        }
    }
    struct stat target {};
    ASSERT_EQ(stat((folder + "/link to file target").c_str(), &target), 0);
    EXPECT_NE(target.st_mode & 07777, 0640u);
}

// The clearing before a write in place leaves a regular file at the name, also one reached by several names,
// and removes a link whatever it leads to; the pid file's write makes its file anew in the place of all but
// a folder, never through a link.
TEST_F(RegularFileTest, AWriteByNameReplacesWhatIsNoFileButNeverAFolder)
{
    const struct {
        const char* kind;
        bool cleared;
        bool stays;    // what stood there is still there after the clearing
        bool written;  // the file written anew
    } cases[] = {{"file", true, true, true},           {"missing", true, false, true},
                 {"fifo", true, false, true},          {"socket", true, false, true},
                 {"link to fifo", true, false, true},  {"link to file", true, false, true},
                 {"link to folder", true, false, true}, {"hard link to file", true, true, true},
                 {"folder", false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = plant(c.kind);
        EXPECT_EQ(am::clearForFile(path), c.cleared);
        struct stat named {};
        EXPECT_EQ(lstat(path.c_str(), &named) == 0, c.stays);
        const int fd = am::openRegularFileForWriting(path, 0600);
        EXPECT_EQ(fd >= 0, c.written);
        if (fd >= 0) {
            EXPECT_EQ(write(fd, "new", 3), 3);
            close(fd);
            std::string content;
            EXPECT_TRUE(am::readRegularFile(path, &content));
            EXPECT_EQ(content, "new");
            EXPECT_EQ(lstat(path.c_str(), &named), 0);
            EXPECT_TRUE(S_ISREG(named.st_mode) && named.st_nlink == 1) << named.st_mode << " " << named.st_nlink;
        }
    }
    std::string left;
    EXPECT_TRUE(am::readRegularFile(folder + "/folder/left", &left));
    EXPECT_EQ(left, "kept");
    // What the links led to is as it was.
    for (const char* target : {"link to file target", "hard link to file target"}) {
        EXPECT_TRUE(am::readRegularFile(folder + "/" + target, &left));
        EXPECT_EQ(left, "text") << target;
    }
    EXPECT_TRUE(am::readRegularFile(folder + "/link to folder target/left", &left));
    EXPECT_EQ(left, "kept");
}

}  // namespace
