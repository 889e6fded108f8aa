// dcfmedia from its command line: trees laid out in the sandbox, bad items refused, no sandbox no run.
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using am::testkit::ChildProcess;

// Runs dcfmedia as a child process and checks the tree it lays out under DCIM of the sd or usb
// mount in the sandbox. Each test passes items through run(), which returns the exit status and
// leaves the error text in stderrText, and then looks at the files through the sandbox. Status 0
// means laid out, 1 a refused item or a missing sandbox, and 2 a wrong command line.
class DcfMediaTest : public am::testkit::SandboxTest {
protected:
    // Returns -1 when the tool does not start or end, which no expected status equals; stderrText
    // then still holds the previous run's text.
    int run(std::vector<std::string> args, ChildProcess::Options options = {})
    {
        args.insert(args.begin(), AM_DCFMEDIA_PATH);
        ChildProcess tool(args, options);
        if (!tool.start() || !tool.waitForExit()) {
            return -1;
        }
        stderrText = tool.stderrText();
        return tool.exitStatus();
    }

    bool isLink(const std::string& devicePath) const
    {
        // lstat looks at the link itself, where stat would report the directory it points to.
        struct stat st;
        return ::lstat(sandbox.hostPath(devicePath).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }

    std::string stderrText;
};

TEST_F(DcfMediaTest, laysOutFoldersFilesAndLinks)
{
    ASSERT_EQ(run({"sd", "100_ZUVO=1-3,mov:4,notes.txt", "101ABCDE", "100_ZUVO/IMAG0009.JPG",
                   "file:100_ZUVO/x/y.JPG", "link:102_ZUVO=/tmp"}),
              0)
        << stderrText;
    // An item that is a folder and a name makes a directory, which the trailing slash after
    // IMAG0009.JPG checks; the file: form makes a file.
    for (const char* path : {"/run/sd/DCIM/100_ZUVO/IMAG0001.JPG", "/run/sd/DCIM/100_ZUVO/IMAG0003.JPG",
                             "/run/sd/DCIM/100_ZUVO/MOV_0004.MP4", "/run/sd/DCIM/100_ZUVO/notes.txt",
                             "/run/sd/DCIM/101ABCDE", "/run/sd/DCIM/100_ZUVO/IMAG0009.JPG/",
                             "/run/sd/DCIM/100_ZUVO/x/y.JPG"}) {
        EXPECT_TRUE(sandbox.exists(path)) << path;
    }
    // mov:4 makes a movie numbered 4 and no picture of that number.
    EXPECT_FALSE(sandbox.exists("/run/sd/DCIM/100_ZUVO/IMAG0004.JPG"));
    EXPECT_TRUE(isLink("/run/sd/DCIM/102_ZUVO"));

    ASSERT_EQ(run({"--clear", "usb", "100_ZUVO=full"}), 0) << stderrText;
    EXPECT_TRUE(sandbox.exists("/run/usb/DCIM/100_ZUVO/IMAG9999.JPG"));
    ASSERT_EQ(run({"--clear", "sd"}), 0) << stderrText;
    EXPECT_FALSE(sandbox.exists("/run/sd/DCIM"));
    EXPECT_TRUE(sandbox.exists("/tmp"));  // the link was removed, not followed
}

TEST_F(DcfMediaTest, picturesAndClipsHoldAPictureAndAMovieBody)
{
    // A prefix covers just the entry it stands before: pic:1-2 and clip:3 get contents, while the
    // plain 4 becomes an empty picture without a thumbnail.
    ASSERT_EQ(run({"sd", "100_ZUVO=pic:1-2,clip:3,4"}), 0) << stderrText;
    const std::string folder = "/run/sd/DCIM/100_ZUVO/";
    for (const char* name : {"IMAG0001.JPG", "IMAG0002.JPG", "MOV_0003.THM"}) {
        const std::string picture = sandbox.readFile(folder + name);
        // A JPEG starts with FF D8, here followed by the JFIF marker FF E0, and ends with FF D9.
        EXPECT_EQ(picture.substr(0, 4), "\xFF\xD8\xFF\xE0") << name << ": a JFIF picture";
        EXPECT_EQ(picture.substr(picture.size() - 2), "\xFF\xD9") << name;
    }
    EXPECT_FALSE(sandbox.readFile(folder + "MOV_0003.MP4").empty());
    EXPECT_TRUE(sandbox.readFile(folder + "IMAG0004.JPG").empty());
    EXPECT_FALSE(sandbox.exists(folder + "MOV_0004.THM"));
}

TEST_F(DcfMediaTest, refusesItemsThatLeaveDcimOrAreNoRanges)
{
    // The list mixes paths that climb out or are absolute with ranges outside 1 to 9999,
    // descending ranges, empty entries and links or files that lack a part.
    const char* bad[] = {"../100_ZUVO", "/100_ZUVO", "100_ZUVO/../..", "100_ZUVO=a/b", "100_ZUVO=..",
                         "100_ZUVO=0-3", "100_ZUVO=5-2", "100_ZUVO=1-10000", "100_ZUVO=mov:x", "100_ZUVO=pic:x", "100_ZUVO=clip:0",
                         "100_ZUVO=1,,2", "link:../x=/tmp", "link:100_ZUVO", "file:", "file:a/../../b"};
    for (const char* item : bad) {
        EXPECT_EQ(run({"sd", item}), 1) << item;
        EXPECT_NE(stderrText.find("dcfmedia: "), std::string::npos) << item;
    }
    EXPECT_FALSE(sandbox.exists("/run/x"));
    EXPECT_FALSE(sandbox.exists("/run/b"));
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({"card", "100_ZUVO"}), 2);
}

TEST_F(DcfMediaTest, runsOnlyInASandbox)
{
    ChildProcess::Options options;
    // run() starts the tool without the variable that names the sandbox root, so it has to stop
    // before it writes.
    options.unsetEnv = {"AM_CAMERA_ROOT"};
    EXPECT_EQ(run({"sd", "100_ZUVO"}, options), 1);
    EXPECT_NE(stderrText.find("refusing to run"), std::string::npos) << stderrText;
}

}  // namespace
