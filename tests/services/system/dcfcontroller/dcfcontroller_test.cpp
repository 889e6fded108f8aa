// DCF controller on media trees in the sandbox: next names, folder and file lists, links, unmounted and read-only media.
#include "dcfcontroller.h"
#include "dcfmedia_layout.h"

#include "log_capture.h"
#include "sandbox_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using am::testkit::LogCapture;
using dcf::ClDcfController;

// Despite its name the pattern takes movies too, so stills and movies share one run of numbers: a
// movie numbered 12 makes the next still IMAG0013.JPG.
const std::string kStills = "(MP4|JPG|JPEG)";
// Both media mounted and writable. This is the state each test starts from, and the tests of
// unmounted or read-only media replace the whole table.
const std::string kBothMedia = "zodofs /run/sd zodofs rw,relatime 0 0\n/dev/sda1 /run/usb vfat rw,relatime 0 0\n";

// One sandbox per suite (laying one out takes a while); every test starts from media without DCIM.
class DcfTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Called for its effect alone, ahead of the sandbox and of any controller that logs.
        LogCapture::instance();
        s_sandbox = std::make_unique<am::testkit::SandboxRoot>();
    }
    // Runs for DcfTest and again for the derived DcfNextTest, which share the one static pointer.
    // The reset ends the first suite's sandbox before the next suite makes its own.
    static void TearDownTestSuite() { s_sandbox.reset(); }

    // The log mark comes last, so that messages of earlier tests and of the clearing do not count
    // in this one.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(dcfmedia::clear("/run/sd", &error)) << error;
        ASSERT_TRUE(dcfmedia::clear("/run/usb", &error)) << error;
        mountTable(kBothMedia);
        LogCapture::instance().mark();
    }

    static std::unique_ptr<am::testkit::SandboxRoot> s_sandbox;
    // Bound when the test object is built, which googletest does after SetUpTestSuite, so the
    // pointer is already set. The reference must not be used after the suite's tear-down.
    const am::testkit::SandboxRoot& sandbox = *s_sandbox;

    // A failed ASSERT leaves only this helper: the test is marked failed but runs on. The same
    // holds for layOut.
    void mountTable(const std::string& text) { ASSERT_TRUE(sandbox.writeFile("/proc/mounts", text)); }

    // Adds to what already stands on the medium. The read-only test relies on this when it builds
    // its card up in steps.
    void layOut(const std::string& medium, const std::vector<std::string>& items)
    {
        std::string error;
        ASSERT_TRUE(dcfmedia::layOut(medium, items, &error)) << error;
    }

    static bool logged(const std::string& message) { return LogCapture::instance().contains(message); }
    // Searches for the level tag as text, inner space included, so it depends on the log's line
    // format.
    static bool loggedError()
    {
        return LogCapture::instance().text().find("[ error]") != std::string::npos;
    }

    // The copy keeps the order, so comparisons check it too: folders of other cameras come first,
    // then the own ones, as in 101ABCDE before 100_ZUVO.
    static std::vector<std::string> dirs(const ClDcfController& dcf)
    {
        const auto list = dcf.getDcfDirList();
        return {list.begin(), list.end()};
    }
    static std::vector<std::string> files(const ClDcfController& dcf, const std::string& folder,
                                          const std::string& pattern = kStills)
    {
        const auto list = dcf.getDcfFileList(folder, pattern);
        return {list.begin(), list.end()};
    }
};

std::unique_ptr<am::testkit::SandboxRoot> DcfTest::s_sandbox;

// One medium tree on the SD card, the next name of one kind and the folder list.
struct stNEXT_CASE_t {
    // Also becomes the googletest case name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* title;
    std::vector<std::string> layout;  // dcfmedia items; none: no DCIM at all
    eCAMLINK_IMAGE_TYPE type;         // 0 still, 1 movie
    std::string next;                 // dcimPath of the result, "" for the empty record
    // An empty list skips the comparison; it does not demand an empty folder list.
    std::vector<std::string> dirs;    // the folder list after the scan
    // An empty string skips the check and does not demand a quiet log.
    std::string logged;               // an error message that must be logged
};

// The next number is one above the highest in the last own folder: 1, 5, 9 gives 10. A name held
// by a link or a folder is passed over as well, so files 1 to 3 beside a link numbered 4 give 5.
// Other cameras' folders do not number: 998ABCDE leaves 100_ZUVO the last own one, and 100_ZUV0,
// ending in a zero, does not stop 100_ZUVO from being made. Where the following folder cannot be
// made, because 999 is the last or a link holds the name, the record is empty.
const stNEXT_CASE_t kNextCases[] = {
    {"EmptyMedium", {}, 0, "DCIM/100_ZUVO/IMAG0001.JPG", {"100_ZUVO"}, ""},
    {"DcimWithoutFolders", {"file:notes.txt"}, 0, "DCIM/100_ZUVO/IMAG0001.JPG", {"100_ZUVO"}, ""},
    {"OnlyOtherCamera", {"101ABCDE=1-20"}, 0, "DCIM/100_ZUVO/IMAG0001.JPG", {"101ABCDE", "100_ZUVO"}, ""},
    {"LastOwnFolderTakesFiles", {"100_ZUVO=1", "102_ZUVO"}, 0, "DCIM/102_ZUVO/IMAG0001.JPG",
     {"100_ZUVO", "102_ZUVO"}, ""},
    {"StillAfterMovie", {"100_ZUVO=IMAG0007.JPG,mov:12"}, 0, "DCIM/100_ZUVO/IMAG0013.JPG", {"100_ZUVO"}, ""},
    {"MovieAfterMovie", {"100_ZUVO=IMAG0007.JPG,mov:12"}, 1, "DCIM/100_ZUVO/MOV_0013.MP4", {"100_ZUVO"}, ""},
    {"GapsNotReused", {"100_ZUVO=1,5,9"}, 0, "DCIM/100_ZUVO/IMAG0010.JPG", {"100_ZUVO"}, ""},
    {"LowerCaseCounts", {"100_ZUVO=imag0003.jpg"}, 0, "DCIM/100_ZUVO/IMAG0004.JPG", {"100_ZUVO"}, ""},
    {"JpegCounts", {"100_ZUVO=IMAG0041.jpeg"}, 1, "DCIM/100_ZUVO/MOV_0042.MP4", {"100_ZUVO"}, ""},
    {"LookAlikeFilesDoNotCount",
     {"100_ZUVO=IMAG0000.JPG,IMAGE.TXT,IMAG0005.JPG.BAK,IMAG00009.JPG,IMAG-001.JPG,IMAG0006.PNG,"
      "DSC_0007.JPG,IMAG0008.JPG\n,IMAG0009.JPG ,MOV_0010.MOV,IMAG\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4.JPG"},
     0, "DCIM/100_ZUVO/IMAG0001.JPG", {"100_ZUVO"}, ""},
    {"FullFolderOpensNext", {"100_ZUVO=full"}, 0, "DCIM/101_ZUVO/IMAG0001.JPG", {"100_ZUVO"}, ""},
    {"LastFileOfLastFolder", {"999_ZUVO=9998"}, 0, "DCIM/999_ZUVO/IMAG9999.JPG", {"999_ZUVO"}, ""},
    {"LastFolderFull", {"998_ZUVO", "999_ZUVO=full"}, 0, "", {"998_ZUVO", "999_ZUVO"},
     "Failed create new dir. because this dir number was last number."},
    {"LookAlikeFolders",
     {"1000_ZUVO=5", "099_ZUVO=5", "100_ZUV0=5", "100_zuvo=5", "100ABCD=5", "100ABCDEF=5", "100_ZUVO =5",
      "100-ABCD=5", "file:200_ZUVO"},
     0, "DCIM/100_ZUVO/IMAG0001.JPG", {"100_ZUV0", "100_zuvo", "100_ZUVO"}, ""},
    {"OtherCamerasDoNotNumber", {"100_ZUVO=3", "105ABCDE=1-50", "998ABCDE"}, 0, "DCIM/100_ZUVO/IMAG0004.JPG",
     {"105ABCDE", "998ABCDE", "100_ZUVO"}, ""},
    {"LinkedFolderIgnored", {"100_ZUVO=1", "link:101_ZUVO=/tmp", "link:102ABCDE=100_ZUVO"}, 0,
     "DCIM/100_ZUVO/IMAG0002.JPG", {"100_ZUVO"}, ""},
    {"LinkedFileNeverHandedOut", {"100_ZUVO=1-3", "link:100_ZUVO/IMAG0004.JPG=../../../../outside"}, 0,
     "DCIM/100_ZUVO/IMAG0005.JPG", {"100_ZUVO"}, ""},
    {"FolderNamedLikeFile", {"100_ZUVO=1", "100_ZUVO/IMAG0002.JPG"}, 0, "DCIM/100_ZUVO/IMAG0003.JPG",
     {"100_ZUVO"}, ""},
    {"FullFolderBesideLink", {"100_ZUVO=full", "link:101_ZUVO=/tmp"}, 0, "", {"100_ZUVO"},
     "Failed mkdir : /run/sd/DCIM/101_ZUVO"},
};

// Found by googletest through the struct's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const stNEXT_CASE_t& c, std::ostream* os)
{
    *os << c.title;
}

class DcfNextTest : public DcfTest, public ::testing::WithParamInterface<stNEXT_CASE_t> {};

// The constructor already scans, so the layout has to stand before the controller is built. An
// empty layout leaves the medium without DCIM, and the scan has to create it.
TEST_P(DcfNextTest, givesTheNextNameOfTheLastOwnFolder)
{
    const stNEXT_CASE_t& c = GetParam();
    if (!c.layout.empty()) {
        layOut("/run/sd", c.layout);
    }
    ClDcfController dcf(dcf::DCF_DEVICE_SD);
    if (!c.dirs.empty()) {
        // Compared before a name is asked for, since that call may open a new folder: in
        // FullFolderOpensNext the list holds 100_ZUVO while the name lies in 101_ZUVO.
        EXPECT_EQ(dirs(dcf), c.dirs);
    }
    const dcf::stDCIMFILEINFO info = dcf.getNextFileInfo(c.type, kStills);
    EXPECT_EQ(info.dcimPath, c.next);
    if (c.next.empty()) {
        EXPECT_EQ(info.fullPath, "");
        EXPECT_EQ(info.dcimPath2, "");
        EXPECT_EQ(info.fileNumber, 0);
    } else {
        EXPECT_EQ(info.fullPath, "/run/sd/" + c.next);
        // The last eight characters are four digits, a dot and a three-letter extension:
        // IMAG0013.JPG gives "0013.JPG", then "0013", then 13. An expected name ending in .JPEG
        // would break this.
        EXPECT_EQ(info.fileNumber, std::stoi(c.next.substr(c.next.size() - 8, 4)));
        std::string backslashed = c.next;
        std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
        EXPECT_EQ(info.dcimPath2, backslashed);
        EXPECT_FALSE(sandbox.exists(info.fullPath)) << "the name given stands on the medium";
        // The folder must stand although the file must not: the controller makes the folder, and
        // the caller creates the file.
        EXPECT_TRUE(sandbox.exists(info.fullPath.substr(0, info.fullPath.rfind('/'))));
    }
    if (!c.logged.empty()) {
        EXPECT_TRUE(logged(c.logged)) << LogCapture::instance().text();
    }
}

INSTANTIATE_TEST_SUITE_P(Media, DcfNextTest, ::testing::ValuesIn(kNextCases),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(DcfTest, anEmptyMediumGetsDcimAndTheFirstOwnFolder)
{
    ClDcfController dcf(dcf::DCF_DEVICE_SD);
    // Checked before any name is asked for: building the controller is enough to create both
    // folders.
    EXPECT_TRUE(sandbox.exists("/run/sd/DCIM/100_ZUVO"));
    const auto info = dcf.getNextFileInfo(0, kStills);
    EXPECT_EQ(info.fullPath, "/run/sd/DCIM/100_ZUVO/IMAG0001.JPG");
    EXPECT_EQ(info.fileNumber, 1);
    EXPECT_EQ(info.dcimPath, "DCIM/100_ZUVO/IMAG0001.JPG");
    EXPECT_EQ(info.dcimPath2, "DCIM\\100_ZUVO\\IMAG0001.JPG");
    EXPECT_FALSE(loggedError()) << LogCapture::instance().text();
}

TEST_F(DcfTest, theUsbMemoryGetsItsOwnTree)
{
    ClDcfController dcf(dcf::DCF_DEVICE_USB);
    EXPECT_EQ(dcf.device(), dcf::DCF_DEVICE_USB);
    EXPECT_EQ(dcf.getNextFileInfo(0, kStills).fullPath, "/run/usb/DCIM/100_ZUVO/IMAG0001.JPG");
    EXPECT_TRUE(sandbox.exists("/run/usb/DCIM/100_ZUVO"));
    // The SD card is mounted and writable here, so a DCIM on it could only come from using the
    // wrong medium.
    EXPECT_FALSE(sandbox.exists("/run/sd/DCIM"));
}

TEST_F(DcfTest, deviceZeroIsTheSdCardAndUnknownDevicesAreRefused)
{
    ClDcfController dcf(dcf::DCF_DEVICE_CURRENT);
    EXPECT_EQ(dcf.device(), dcf::DCF_DEVICE_SD);
    EXPECT_TRUE(sandbox.exists("/run/sd/DCIM/100_ZUVO"));

    // The refused controller is still an object that can be called; it answers with an empty list
    // and the empty record.
    ClDcfController other(static_cast<dcf::DCF_DEVICES>(3));
    EXPECT_TRUE(other.getDcfDirList().empty());
    EXPECT_EQ(other.getNextFileInfo(0, kStills).fullPath, "");
    EXPECT_TRUE(logged("Failed scan : unknown medium 3"));
}

TEST_F(DcfTest, aFullFolderIsFollowedByTheNewOneOnTheNextCall)
{
    layOut("/run/sd", {"100_ZUVO=full"});
    ClDcfController dcf(dcf::DCF_DEVICE_SD);
    EXPECT_EQ(dcf.getNextFileInfo(0, kStills).dcimPath, "DCIM/101_ZUVO/IMAG0001.JPG");
    // The test stands in for the recorder. The controller counts what is on the medium, not the
    // names it gave out, so only this file makes the next number 2.
    ASSERT_TRUE(sandbox.writeFile("/run/sd/DCIM/101_ZUVO/IMAG0001.JPG", ""));
    EXPECT_EQ(dcf.getNextFileInfo(1, kStills).dcimPath, "DCIM/101_ZUVO/MOV_0002.MP4");
    EXPECT_EQ(dirs(dcf), std::vector<std::string>{"100_ZUVO"});  // the folder list is the scan's
    EXPECT_FALSE(loggedError()) << LogCapture::instance().text();
}

// The scan made again lists what stands then: the folders gone from the card are no longer named,
// and none is named twice.
TEST_F(DcfTest, aVanishedFolderGivesTheEmptyRecordAndIsMadeAnew)
{
    layOut("/run/sd", {"100_ZUVO=1-4", "101ABCDE=1-2"});
    ClDcfController dcf(dcf::DCF_DEVICE_SD);
    EXPECT_EQ(dirs(dcf), (std::vector<std::string>{"101ABCDE", "100_ZUVO"}));
    // Removes the tree after the scan, so the controller still holds a folder that is gone.
    ASSERT_TRUE(am::testkit::removeTree(sandbox.hostPath("/run/sd/DCIM")));
    // This call yields no name but scans anew and recreates the folder, so a caller gets a name
    // only from the following call.
    EXPECT_EQ(dcf.getNextFileInfo(0, kStills).fullPath, "");
    EXPECT_TRUE(sandbox.exists("/run/sd/DCIM/100_ZUVO"));
    EXPECT_EQ(dirs(dcf), std::vector<std::string>{"100_ZUVO"});
    EXPECT_TRUE(files(dcf, "100_ZUVO").empty());
    EXPECT_EQ(dcf.getNextFileInfo(0, kStills).dcimPath, "DCIM/100_ZUVO/IMAG0001.JPG");

    // Scanned again on an unchanged card: the same list.
    layOut("/run/sd", {"102ABCDE=1"});
    // Two scans in a row show that each one replaces the list; appending would name both folders
    // twice.
    ASSERT_TRUE(dcf.scan_dcim(dcf::DCF_DEVICE_CURRENT));
    ASSERT_TRUE(dcf.scan_dcim(dcf::DCF_DEVICE_CURRENT));
    EXPECT_EQ(dirs(dcf), (std::vector<std::string>{"102ABCDE", "100_ZUVO"}));
}

TEST_F(DcfTest, anUnmountedMediumIsRefusedAndNothingIsCreated)
{
    // /run/sdcard begins with /run/sd, so comparing only the start of the mount point would
    // wrongly find the card mounted.
    mountTable("/dev/sda1 /run/usb vfat rw 0 0\nzodofs /run/sdcard zodofs rw 0 0\n");
    ClDcfController dcf(dcf::DCF_DEVICE_SD);
    EXPECT_FALSE(dcf.scan_dcim(dcf::DCF_DEVICE_SD));
    EXPECT_TRUE(logged("Failed scan : /run/sd is not mounted")) << LogCapture::instance().text();
    // A folder made now would land on the file system beneath the mount point and be hidden by the
    // next mount.
    EXPECT_FALSE(sandbox.exists("/run/sd/DCIM"));
    EXPECT_EQ(dcf.getNextFileInfo(0, kStills).fullPath, "");
    EXPECT_TRUE(dcf.getDcfDirList().empty());
}

TEST_F(DcfTest, aMediumUnmountedAfterTheScanGivesNoName)
{
    layOut("/run/usb", {"100_ZUVO=1"});
    ClDcfController dcf(dcf::DCF_DEVICE_USB);
    // Only the table changes and the files stay in place, so the refusal shows that the mount
    // state is read again for each name and not kept from the scan.
    mountTable("zodofs /run/sd zodofs rw 0 0\n");
    EXPECT_EQ(dcf.getNextFileInfo(0, kStills).fullPath, "");
    EXPECT_TRUE(logged("Failed next file : /run/usb is not mounted")) << LogCapture::instance().text();
}

TEST_F(DcfTest, aReadOnlyMediumIsListedButGetsNoNameAndNoFolder)
{
    // The table alone says read-only; the sandbox folder stays writable, which lets layOut add
    // files between the three steps.
    mountTable("zodofs /run/sd zodofs ro,relatime 0 0\n");
    ClDcfController empty(dcf::DCF_DEVICE_SD);
    EXPECT_FALSE(sandbox.exists("/run/sd/DCIM"));
    EXPECT_TRUE(logged("Failed mkdir : /run/sd/DCIM (/run/sd is read-only)")) << LogCapture::instance().text();

    layOut("/run/sd", {"101ABCDE=3"});
    ClDcfController foreignOnly(dcf::DCF_DEVICE_SD);
    EXPECT_FALSE(sandbox.exists("/run/sd/DCIM/100_ZUVO"));
    EXPECT_TRUE(logged("Failed mkdir : /run/sd/DCIM/100_ZUVO (/run/sd is read-only)"));

    layOut("/run/sd", {"100_ZUVO=1-2"});
    ClDcfController dcf(dcf::DCF_DEVICE_SD);
    EXPECT_EQ(dirs(dcf), (std::vector<std::string>{"101ABCDE", "100_ZUVO"}));
    EXPECT_EQ(files(dcf, "100_ZUVO"), (std::vector<std::string>{"IMAG0001.JPG", "IMAG0002.JPG"}));
    // Listing works on a read-only medium, but no name is given even though IMAG0003.JPG would be
    // free.
    EXPECT_EQ(dcf.getNextFileInfo(0, kStills).fullPath, "");
    EXPECT_TRUE(logged("Failed next file : /run/sd is read-only"));
}

TEST_F(DcfTest, aLinkedDcimIsNeverFollowed)
{
    ASSERT_TRUE(sandbox.makeDirectory("/run/elsewhere"));
    ASSERT_TRUE(sandbox.writeFile("/run/elsewhere/IMAG0001.JPG", ""));
    // The system call knows nothing of the sandbox, so both paths are turned into host paths
    // first.
    ASSERT_EQ(::symlink(sandbox.hostPath("/run/elsewhere").c_str(), sandbox.hostPath("/run/sd/DCIM").c_str()), 0);
    ClDcfController dcf(dcf::DCF_DEVICE_SD);
    EXPECT_TRUE(logged("Failed scan : /run/sd/DCIM is a symbolic link")) << LogCapture::instance().text();
    EXPECT_FALSE(sandbox.exists("/run/elsewhere/100_ZUVO"));
    EXPECT_EQ(dcf.getNextFileInfo(0, kStills).fullPath, "");
    EXPECT_TRUE(dcf.getDcfDirList().empty());
    ASSERT_TRUE(dcfmedia::clear("/run/sd", nullptr));
    EXPECT_TRUE(sandbox.exists("/run/elsewhere/IMAG0001.JPG"));  // the link went, not what it named
}

TEST_F(DcfTest, aDcimThatIsAFileFailsTheScan)
{
    ASSERT_TRUE(sandbox.writeFile("/run/sd/DCIM", "not a folder"));
    ClDcfController dcf(dcf::DCF_DEVICE_SD);
    // The file passes as an existing DCIM, and the failure shows only when the own folder is to be
    // made beneath it.
    EXPECT_TRUE(logged("Failed mkdir : /run/sd/DCIM/100_ZUVO")) << LogCapture::instance().text();
    EXPECT_EQ(dcf.getNextFileInfo(0, kStills).fullPath, "");
}

TEST_F(DcfTest, fileListsHoldTheDcfFilesOfAScannedFolderInNameOrder)
{
    layOut("/run/sd", {"100_ZUVO=MOV_0002.MP4,IMAG0001.JPG,notes.txt,imag0004.jpg,IMAG0003.JPEG,IMAG0000.JPG,"
                       "IMAG01.JPG,IMAG0005.JPG\n,MOV_0006.THM",
                       "100_ZUVO/IMAG0007.JPG", "link:100_ZUVO/IMAG0008.JPG=IMAG0001.JPG",
                       "101ABCDE=DSC_0001.JPG,DSC_0002.mp4", "1000_ZUVO=1"});
    ClDcfController dcf(dcf::DCF_DEVICE_SD);
    // The order ignores case: by byte value imag0004.jpg would come after MOV_0002.MP4. Number 0,
    // two-digit numbers, a trailing newline, other extensions, the folder IMAG0007.JPG and the
    // link IMAG0008.JPG all drop out.
    EXPECT_EQ(files(dcf, "100_ZUVO"),
              (std::vector<std::string>{"IMAG0001.JPG", "IMAG0003.JPEG", "imag0004.jpg", "MOV_0002.MP4"}));
    EXPECT_EQ(files(dcf, "100_ZUVO", "MP4|mp4"), std::vector<std::string>{"MOV_0002.MP4"});
    // Files with another prefix are listed, although they do not count towards the next number.
    EXPECT_EQ(files(dcf, "101ABCDE"), (std::vector<std::string>{"DSC_0001.JPG", "DSC_0002.mp4"}));
    EXPECT_EQ(dcf.getDcfFileList(QStringLiteral("101ABCDE"), QStringLiteral("(JPG|JPEG|jpg|jpeg)")),
              QStringList{QStringLiteral("DSC_0001.JPG")});

    // Only folders of the scan, matched with case; a vanished folder gives nothing either.
    EXPECT_TRUE(files(dcf, "1000_ZUVO").empty());
    EXPECT_TRUE(files(dcf, "100_zuvo").empty());
    // The argument has to equal a scanned folder's name; a path that leads to the same folder
    // gives nothing.
    EXPECT_TRUE(files(dcf, "../sd/DCIM/100_ZUVO").empty());
    // The folder is still on the scan's list when its files are asked for, and its absence must
    // give an empty list without an error in the log.
    ASSERT_TRUE(am::testkit::removeTree(sandbox.hostPath("/run/sd/DCIM/101ABCDE")));
    EXPECT_TRUE(files(dcf, "101ABCDE").empty());
    EXPECT_FALSE(loggedError()) << LogCapture::instance().text();
}

TEST_F(DcfTest, theFolderListIsReadDirectly)
{
    // Laid out so that sorting by number alone would fail: 102ABCDE is expected ahead of 100_ZUVO
    // and 101_ZUVO.
    layOut("/run/usb", {"102ABCDE", "100_ZUVO", "101_ZUVO"});
    const auto dcf = std::make_unique<ClDcfController>(dcf::DCF_DEVICE_USB);
    EXPECT_EQ(dcf->dcfDirList(),
              (QStringList{QStringLiteral("102ABCDE"), QStringLiteral("100_ZUVO"), QStringLiteral("101_ZUVO")}));
}

}  // namespace
