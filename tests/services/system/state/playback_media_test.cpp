// The playback states' mount check and pick check: df's output read as the device's pipeline reads it,
// and picked files below "/run/sd" and "/run/usb" in a sandbox root.
#include "playbackMedia.h"

#include "sandbox_root.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

using playback_media::ePICK_t;

// mountLine is held to what grep and awk would print for the same df text, then cut to what a
// 256-byte read would hold. The result therefore keeps its line feed, and an empty string means
// that no line matched.
TEST(PlaybackMediaTest, TheMountLineIsTheSixthFieldOfTheFirstLineEndingInTheMountPoint)
{
    // The header ends in "on", so a search for lines ending in the mount point passes over it
    // although it comes first.
    const std::string header = "Filesystem     1K-blocks    Used Available Use% Mounted on\n";
    struct stCASE_t {
        std::string output;
        std::string line;
    };
    // A last line without a line feed still gives one, as awk ends its output with it.
    // "/mnt/run/sd" wins because the match is tied to the line's end only and the first match
    // counts. Two fields give a bare "\n", since field six is empty but the line matched. With
    // "/run/sd f /run/sd" the sixth field is taken, not the last. The 300 x's come back as 255
    // without a line feed.
    const stCASE_t cases[] = {
        {header + "/dev/mmcblk0p1   7741440 3870720   3870720  50% /run/sd\n", "/run/sd\n"},
        {header + "/dev/mmcblk0p1\t7741440 3870720 3870720 50%\t/run/sd", "/run/sd\n"},
        {header + "rootfs           7741440 3870720   3870720  50% /\n", ""},
        {header + "/dev/sdz 1 1 1 1% /mnt/run/sd\n/dev/mmcblk0p1 1 1 1 1% /run/sd\n", "/mnt/run/sd\n"},
        {header + "short /run/sd\n", "\n"},
        {header + "a b c d e /run/sd f /run/sd\n", "/run/sd\n"},
        {header + "a b c d e " + std::string(300, 'x') + " /run/sd\n", std::string(255, 'x')},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(playback_media::mountLine(c.output, "/run/sd"), c.line) << c.output;
    }
    // The "$" ties the pattern to the end of the line and nothing ties its start, which is why the
    // "/mnt/run/sd" row above matches.
    EXPECT_EQ(playback_media::mountCheckText("/run/sd"), "/bin/df /run/sd | grep '/run/sd$' | awk '{print $6}'");
}

// checkPick puts the card's root before the stored path, reads backslashes as slashes and splits
// at the last slash. Directory and name are filled in even when the kind is Missing.
TEST(PlaybackMediaTest, APickIsPresentEmptyOrMissingBelowTheCard)
{
    am::testkit::SandboxRoot root;
    ASSERT_TRUE(root.writeFile("/run/sd/DCIM/100_ZUVO/ZUVO0001.JPG", "picture"));
    ASSERT_TRUE(root.writeFile("/run/sd/DCIM/100_ZUVO/EMPTY.JPG", ""));
    ASSERT_TRUE(root.writeFile("/run/usb/outside.jpg", "elsewhere"));
    // The target is a real, non-empty file, so the link's row can be Missing only because the
    // resolved path leaves the card.
    ASSERT_EQ(symlink(root.hostPath("/run/usb/outside.jpg").c_str(), root.hostPath("/run/sd/DCIM/link.jpg").c_str()), 0);
    struct stCASE_t {
        std::string stored;
        ePICK_t kind;
        std::string directory;
        std::string name;
    };
    const stCASE_t cases[] = {
        {"DCIM\\100_ZUVO\\ZUVO0001.JPG", ePICK_t::Present, "/run/sd/DCIM/100_ZUVO", "ZUVO0001.JPG"},
        {"DCIM/100_ZUVO/ZUVO0001.JPG", ePICK_t::Present, "/run/sd/DCIM/100_ZUVO", "ZUVO0001.JPG"},
        {"DCIM/100_ZUVO/EMPTY.JPG", ePICK_t::Empty, "/run/sd/DCIM/100_ZUVO", "EMPTY.JPG"},
        {"DCIM\\100_ZUVO\\NONE.JPG", ePICK_t::Missing, "/run/sd/DCIM/100_ZUVO", "NONE.JPG"},
        {"DCIM\\..\\..\\usb\\outside.jpg", ePICK_t::Missing, "/run/sd/DCIM/../../usb", "outside.jpg"},
        {"DCIM/link.jpg", ePICK_t::Missing, "/run/sd/DCIM", "link.jpg"},
        {"DCIM/100_ZUVO", ePICK_t::Missing, "/run/sd/DCIM", "100_ZUVO"},
        {"", ePICK_t::Missing, "/run/sd", ""},
        // A path that ends in separators names a folder, not the file before them.
        {"DCIM\\100_ZUVO\\ZUVO0001.JPG\\", ePICK_t::Missing, "/run/sd/DCIM/100_ZUVO/ZUVO0001.JPG", ""},
        {"DCIM\\100_ZUVO\\ZUVO0001.JPG\\\\", ePICK_t::Missing, "/run/sd/DCIM/100_ZUVO/ZUVO0001.JPG/", ""},
        {"DCIM/100_ZUVO/ZUVO0001.JPG/", ePICK_t::Missing, "/run/sd/DCIM/100_ZUVO/ZUVO0001.JPG", ""},
        {std::string("DCIM/100_ZUVO/ZUVO0001.JPG\0x", 28), ePICK_t::Missing, "/run/sd/DCIM/100_ZUVO",
         std::string("ZUVO0001.JPG\0x", 14)},
    };
    for (const auto& c : cases) {
        const playback_media::stPICK_t pick = playback_media::checkPick("/run/sd", c.stored);
        EXPECT_EQ(pick.kind, c.kind) << c.stored;
        EXPECT_EQ(pick.directory, c.directory) << c.stored;
        EXPECT_EQ(pick.name, c.name) << c.stored;
        // The joined path holds for an empty name too: an empty stored path gives "/run/sd/".
        EXPECT_EQ(pick.checkPath, pick.directory + "/" + pick.name);
    }
}

// The USB form takes the stored full path as it stands: only a regular file that stays on the stick counts.
TEST(PlaybackMediaTest, AUsbPickIsTheFullPathBelowTheStickOrMissing)
{
    am::testkit::SandboxRoot root;
    ASSERT_TRUE(root.writeFile("/run/usb/DCIM/100_ZUVO/ZUVO0001.JPG", "picture"));
    ASSERT_TRUE(root.writeFile("/run/usb/DCIM/100_ZUVO/EMPTY.JPG", ""));
    ASSERT_TRUE(root.writeFile("/run/sd/inside.jpg", "the card's"));
    ASSERT_TRUE(root.writeFile("/usr/share/setting/secret.jpg", "not a picture of the stick"));
    ASSERT_EQ(symlink(root.hostPath("/run/sd/inside.jpg").c_str(), root.hostPath("/run/usb/DCIM/link.jpg").c_str()), 0);
    struct stCASE_t {
        std::string stored;
        ePICK_t kind;
        std::string file;
        std::string name;
    };
    // Only a found file is normalised: "/./" and "//" disappear from its path. "/run/usbx" shares
    // the stick's leading letters but is another folder, so the comparison has to include the
    // slash. Backslashes stay ordinary characters here, unlike in the card's form, so the name
    // after the last slash begins with "usb\DCIM".
    const stCASE_t cases[] = {
        {"/run/usb/DCIM/100_ZUVO/ZUVO0001.JPG", ePICK_t::Present, "/run/usb/DCIM/100_ZUVO/ZUVO0001.JPG", "ZUVO0001.JPG"},
        {"/run/usb/DCIM/./100_ZUVO//ZUVO0001.JPG", ePICK_t::Present, "/run/usb/DCIM/100_ZUVO/ZUVO0001.JPG",
         "ZUVO0001.JPG"},
        {"/run/usb/DCIM/100_ZUVO/EMPTY.JPG", ePICK_t::Empty, "/run/usb/DCIM/100_ZUVO/EMPTY.JPG", "EMPTY.JPG"},
        {"/run/usb/DCIM/100_ZUVO/NONE.JPG", ePICK_t::Missing, "", "NONE.JPG"},
        {"/run/usb/../sd/inside.jpg", ePICK_t::Missing, "", "inside.jpg"},
        {"/run/usb/DCIM/link.jpg", ePICK_t::Missing, "", "link.jpg"},
        {"/usr/share/setting/secret.jpg", ePICK_t::Missing, "", "secret.jpg"},
        {"/run/usbx/DCIM/100_ZUVO/ZUVO0001.JPG", ePICK_t::Missing, "", "ZUVO0001.JPG"},
        {"DCIM/100_ZUVO/ZUVO0001.JPG", ePICK_t::Missing, "", "ZUVO0001.JPG"},
        {"/run/usb\\DCIM\\100_ZUVO\\ZUVO0001.JPG", ePICK_t::Missing, "", "usb\\DCIM\\100_ZUVO\\ZUVO0001.JPG"},
        {"/run/usb/DCIM/100_ZUVO", ePICK_t::Missing, "", "100_ZUVO"},
        {"", ePICK_t::Missing, "", ""},
    };
    for (const auto& c : cases) {
        const playback_media::stPICK_t pick = playback_media::checkUsbPick(c.stored);
        EXPECT_EQ(pick.kind, c.kind) << c.stored;
        // For a Missing pick the file field is not compared, so the empty strings in those rows
        // say nothing about its content.
        EXPECT_EQ(pick.kind == ePICK_t::Missing ? std::string() : pick.file, c.file) << c.stored;
        EXPECT_EQ(pick.name, c.name) << c.stored;
        EXPECT_EQ(pick.checkPath, c.stored);
    }
}

TEST(PlaybackMediaTest, TheFreeSpaceIsTheFourthFieldReadAsTheDeviceConvertsIt)
{
    const std::string header = "Filesystem     1K-blocks    Used Available Use% Mounted on\n";
    using playback_media::eFREE_t;
    struct stCASE_t {
        std::string line;  // the card's line after the header
        eFREE_t kind;
        int kilobytes;
    };
    // Leading digits are enough, so "12kB" reads as 12. 99999999999 is above 2147483647 and is
    // refused, even where long has 64 bits and strtol itself would accept it. The short line
    // matches but has no fourth field, which makes it NotNumber; NoLine is kept for output without
    // a matching line.
    const stCASE_t cases[] = {
        {"/dev/mmcblk0p1 7741440 3870720 5001 50% /run/sd\n", eFREE_t::Number, 5001},
        {"/dev/mmcblk0p1 7741440 3870720 5000 50% /run/sd\n", eFREE_t::Number, 5000},
        {"/dev/mmcblk0p1 7741440 3870720 12kB 50% /run/sd\n", eFREE_t::Number, 12},
        {"/dev/mmcblk0p1 7741440 3870720 lots 50% /run/sd\n", eFREE_t::NotNumber, 0},
        {"/dev/mmcblk0p1 7741440 3870720 99999999999 50% /run/sd\n", eFREE_t::NotNumber, 0},
        {"short /run/sd\n", eFREE_t::NotNumber, 0},
        {"rootfs 7741440 3870720 3870720 50% /\n", eFREE_t::NoLine, 0},
    };
    for (const auto& c : cases) {
        const playback_media::stFREE_SPACE_t free = playback_media::freeSpace(header + c.line, "/run/sd");
        EXPECT_EQ(free.kind, c.kind) << c.line;
        // Kilobytes is 0 for both failure kinds, so a caller has to look at the kind to tell them
        // from a full medium.
        EXPECT_EQ(free.kilobytes, c.kilobytes) << c.line;
    }
    EXPECT_EQ(playback_media::freeSpaceText("/run/usb"), "/bin/df /run/usb | grep '/run/usb$' | awk '{print $4}'");
}

TEST(PlaybackMediaTest, ACameraPickMustFitThePathBufferWhole)
{
    am::testkit::SandboxRoot root;
    ASSERT_TRUE(root.writeFile("/run/sd/DCIM/100_ZUVO/MOV_0001.MP4", "movie"));
    // With 4096-byte pages this is 4096 - 80 = 4016 bytes. The longest path that fits has 4015
    // characters, because the closing NUL needs the last byte.
    const long room = sysconf(_SC_PAGESIZE) - 0x50;  // the buffer's offset in its page
    EXPECT_TRUE(playback_media::fitsPathBuffer(std::string(static_cast<size_t>(room - 1), 'a')));
    EXPECT_FALSE(playback_media::fitsPathBuffer(std::string(static_cast<size_t>(room), 'a')));
    // A NUL inside the path is refused whatever the length, since a C string would end there and
    // name something else.
    EXPECT_FALSE(playback_media::fitsPathBuffer(std::string("a\0b", 3)));
    EXPECT_EQ(playback_media::checkCameraPick("/run/sd", "DCIM\\100_ZUVO\\MOV_0001.MP4").kind, ePICK_t::Present);
    // The same file named with enough "./" to overflow the buffer is not handed on.
    std::string longName;
    // With a room of 4016 the loop adds "./" 2008 times, and the 26 characters of the real path
    // bring the name to 4042. The pick before it found the same file under its short name.
    while (longName.size() < static_cast<size_t>(room)) {
        longName += "./";
    }
    longName += "DCIM/100_ZUVO/MOV_0001.MP4";
    EXPECT_EQ(playback_media::checkCameraPick("/run/sd", longName).kind, ePICK_t::Missing);
}

}  // namespace

