// The media-path check: lexical refusals, the medium's root, symbolic links and file types.
#include "mediaPath.h"

#include "sandbox_root.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace media_path;

// Checks the path rules in two stages. joinedPath is driven by a table with no files behind it, so
// its answers come from the text alone; checkedFile then runs against real files, folders and
// links in a sandbox. Both answer a refusal with an empty string.
TEST(MediaPathTest, TheLexicalRules)
{
    // The joined column is the normalised path, or empty for a refusal. Backslashes count as
    // separators, and empty or "." segments inside the path vanish, so "/run/sd//./DCIM/a.jpg"
    // becomes "/run/sd/DCIM/a.jpg".
    struct {
        const char* root;
        std::string path;
        const char* joined;
    } cases[] = {
        {kSdRoot, "/run/sd/DCIM/a.jpg", "/run/sd/DCIM/a.jpg"},
        {kSdRoot, "DCIM/a.jpg", "/run/sd/DCIM/a.jpg"},
        {kSdRoot, "\\run\\sd\\DCIM\\a.jpg", "/run/sd/DCIM/a.jpg"},
        {kSdRoot, "/run/sd//./DCIM/a.jpg", "/run/sd/DCIM/a.jpg"},
        {kSdRoot, "/run/sd/../usb/a.jpg", ""},
        {kSdRoot, "DCIM\\..\\..\\etc", ""},
        {kSdRoot, "/run/sdcard/a.jpg", ""},
        {kSdRoot, "/run/usb/a.jpg", ""},
        {kSdRoot, "/run/sd", ""},
        {kSdRoot, "", ""},
        {kSdRoot, std::string("a\0b", 3), ""},
        {kUsbRoot, "..", ""},
        // A last "." names the folder before it (a file there is no folder): never that file.
        {kSdRoot, "DCIM\\100_ZUVO\\MOV_0001.MP4\\.", ""},
        {kSdRoot, "/run/sd/DCIM/a.jpg/.", ""},
        {kSdRoot, "DCIM/./a.jpg", "/run/sd/DCIM/a.jpg"},
        {kInternalRoot, "TEST0000.JPG", "/usr/share/setting/TEST0000.JPG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joinedPath(c.root, c.path), c.joined) << c.path;
    }
}

TEST(MediaPathTest, OnlyRegularFilesThatStayBelowTheRoot)
{
    am::testkit::SandboxRoot root;
    ASSERT_TRUE(root.writeFile("/run/sd/DCIM/a.jpg", "A"));
    ASSERT_TRUE(root.writeFile("/run/usb/b.jpg", "B"));
    // The real file system resolves this link, so its absolute target has to be a host path.
    ASSERT_EQ(symlink(root.hostPath("/run/usb/b.jpg").c_str(), root.hostPath("/run/sd/out.jpg").c_str()), 0);
    ASSERT_EQ(symlink("DCIM/a.jpg", root.hostPath("/run/sd/in.jpg").c_str()), 0);
    EXPECT_EQ(checkedFile(kSdRoot, "/run/sd/DCIM/a.jpg"), "/run/sd/DCIM/a.jpg");
    // An accepted link keeps its own name in the result; the target's path is not substituted.
    EXPECT_EQ(checkedFile(kSdRoot, "in.jpg"), "/run/sd/in.jpg");
    EXPECT_EQ(checkedFile(kSdRoot, "out.jpg"), "");
    EXPECT_EQ(checkedFile(kSdRoot, "DCIM"), "") << "a folder";
    EXPECT_EQ(checkedFile(kSdRoot, "missing.jpg"), "");
    EXPECT_EQ(checkedFile(kUsbRoot, "b.jpg"), "/run/usb/b.jpg");
}

}  // namespace
