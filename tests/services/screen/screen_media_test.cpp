// Media lists of the engine over sandbox DCF trees, the capture-date scanner and the picture checker over pictures written byte by byte.
#include "ClQmlApplicationEngine.h"
#include "clalert_check.h"
#include "dcfmedia_layout.h"
#include "screen_pictures.h"
#include "screen_test_support.h"

#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace {

using screen_pictures::exifPicture;
using screen_pictures::jfifPicture;
using screen_pictures::stExifPicture_t;
using screen_pictures::stJfifPicture_t;
using screen_test::logCount;
using screen_test::model;
using screen_test::sandbox;

// Checks what the screen makes of media files, from listing them to judging each picture. The
// fixture empties both media and mounts them again before a test, since the sandbox and the model
// are shared by the whole process. The tests then lay out folders or write single pictures and
// call the engine or the checker directly, except the last one, which goes through the model and
// needs the event loop to receive its reports. Tables of cases hold the rules, and their titles
// appear in the failure messages.
const char* const kBothMedia = "zodofs /run/sd zodofs rw,relatime 0 0\n/dev/sda1 /run/usb vfat rw,relatime 0 0\n";
// Both prefixes end in a slash and a device path begins with one, so a joined URL has two slashes
// after the provider's name.
const std::string kStill = "image://image_provider_thumbnail/";
const std::string kImage = "image://image_provider/";

class ScreenMedia : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes sure the shared model exists before the media are touched. The mark in the
        // captured log comes last, after the media are prepared.
        model();
        std::string error;
        ASSERT_TRUE(dcfmedia::clear("/run/sd", &error)) << error;
        ASSERT_TRUE(dcfmedia::clear("/run/usb", &error)) << error;
        ASSERT_TRUE(sandbox().writeFile("/proc/mounts", kBothMedia));
        am::testkit::LogCapture::instance().mark();
    }
    // Returns void because ASSERT macros need it. A failure in here ends only this helper, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    static void layOut(const std::string& medium, const std::vector<std::string>& items)
    {
        std::string error;
        ASSERT_TRUE(dcfmedia::layOut(medium, items, &error)) << error;
    }
    static std::vector<std::string> list(const char* type, int retry = 0)
    {
        std::vector<std::string> urls;
        for (const QString& url : ClQmlApplicationEngine::fileList(QString::fromLatin1(type), retry)) {
            urls.push_back(url.toStdString());
        }
        return urls;
    }
};

// In a layout, "100_ZUVO=1-2" stands for pictures IMAG0001.JPG and IMAG0002.JPG, "mov:1" for a
// movie, a full name for that very file, and a folder without "=" stays empty. The urls are
// compared in order, so a case checks the sorting as well as the choice of files.
struct stListCase_t {
    const char* title;
    const char* medium;
    std::vector<std::string> layout;
    const char* type;
    int retry;
    std::vector<std::string> urls;
};

TEST_F(ScreenMedia, ListsRunFromTheNewestFolderAndNameDownWithTwoSlashesAfterTheProvider)
{
    // Names are sorted as text within a folder: IMAG0003.JPG comes before DSCF0007.jpeg although 7
    // is the higher number. The kind of folder counts before its number, so 102ABCDE follows
    // 100_ZUVO. A movie with no thumbnail file is still listed, under a .thm name that does not
    // exist on the card.
    const stListCase_t cases[] = {
        {"the _ZUVO folders from the highest down", "/run/sd", {"100_ZUVO=1-2", "101_ZUVO=1"}, "SDimage", 0,
         {kStill + "/run/sd/DCIM/101_ZUVO/IMAG0001.JPG", kStill + "/run/sd/DCIM/100_ZUVO/IMAG0002.JPG",
          kStill + "/run/sd/DCIM/100_ZUVO/IMAG0001.JPG"}},
        {"another camera's folder after them", "/run/sd", {"100_ZUVO=1", "102ABCDE=1-2"}, "SDimage", 0,
         {kStill + "/run/sd/DCIM/100_ZUVO/IMAG0001.JPG", kStill + "/run/sd/DCIM/102ABCDE/IMAG0002.JPG",
          kStill + "/run/sd/DCIM/102ABCDE/IMAG0001.JPG"}},
        {"number 0000 and short names never", "/run/sd", {"100_ZUVO=IMAG0000.JPG,IMAG01.JPG,3,DSCF0007.jpeg"},
         "SDimage", 0, {kStill + "/run/sd/DCIM/100_ZUVO/IMAG0003.JPG", kStill + "/run/sd/DCIM/100_ZUVO/DSCF0007.jpeg"}},
        {"a movie by its .THM", "/run/sd", {"100_ZUVO=mov:1,MOV_0001.THM"}, "SDvideo", 0,
         {kImage + "/run/sd/DCIM/100_ZUVO/MOV_0001.THM"}},
        {"a movie by its .thm", "/run/sd", {"100_ZUVO=mov:1,MOV_0001.thm"}, "SDvideo", 0,
         {kImage + "/run/sd/DCIM/100_ZUVO/MOV_0001.thm"}},
        {"a movie without thumbnail by .thm", "/run/sd", {"100_ZUVO=mov:1-2"}, "SDvideo", 0,
         {kImage + "/run/sd/DCIM/100_ZUVO/MOV_0002.thm", kImage + "/run/sd/DCIM/100_ZUVO/MOV_0001.thm"}},
        {"movies of another camera's folder left out", "/run/sd", {"100_ZUVO", "102ABCDE=mov:1"}, "SDvideo", 0, {}},
        {"the USB memory", "/run/usb", {"100_ZUVO=5", "101_ZUVO"}, "USBimage", 0,
         {kStill + "/run/usb/DCIM/100_ZUVO/IMAG0005.JPG"}},
        {"no list for USB movies", "/run/usb", {"100_ZUVO=mov:1,1"}, "USBvideo", 0, {}},
        {"no list for an empty type", "/run/sd", {"100_ZUVO=1"}, "", 0, {}},
    };
    for (const stListCase_t& c : cases) {
        // The cases share one test, so the media are emptied by hand; otherwise files of the case
        // before would show up in this list.
        SetUp();
        ASSERT_NO_FATAL_FAILURE(layOut(c.medium, c.layout));
        EXPECT_EQ(list(c.type, c.retry), c.urls) << c.title;
    }
}

TEST_F(ScreenMedia, AnUnmountedMediumGivesAnEmptyList)
{
    ASSERT_NO_FATAL_FAILURE(layOut("/run/sd", {"100_ZUVO=1"}));
    // The picture stays in its folder and just the mount table is emptied, so the empty list must
    // come from the mount check and not from a missing file.
    ASSERT_TRUE(sandbox().writeFile("/proc/mounts", ""));
    EXPECT_TRUE(list("SDimage").empty());
}

// A USB memory that fills its folder 250 ms after the request; the retries of one list wait 3 s
// in all, however many folders stay empty.
TEST_F(ScreenMedia, TheUsbRetryWaitsForLateFilesAndAtMostThreeSecondsPerList)
{
    ASSERT_NO_FATAL_FAILURE(layOut("/run/usb", {"100_ZUVO"}));
    // Writes from a second thread because the list call below blocks this one while it retries.
    std::thread late([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        sandbox().writeFile("/run/usb/DCIM/100_ZUVO/IMAG0001.JPG", "x");
    });
    QElapsedTimer timer;
    timer.start();
    // EXPECT and not ASSERT: returning before the join would destroy a running std::thread, which
    // ends the whole program.
    EXPECT_EQ(list("USBimage", 1), std::vector<std::string>{kStill + "/run/usb/DCIM/100_ZUVO/IMAG0001.JPG"});
    late.join();
    EXPECT_LT(timer.elapsed(), 2900) << "found by a retry, before the retries' 3 s are over";

    // Removes the late picture again, so that 100_ZUVO is truly empty for the second half.
    SetUp();
    // Two empty folders and one filled one tell a limit per list from a limit per folder: the
    // shared limit ends after about 3 s, separate ones would take about 6 s.
    ASSERT_NO_FATAL_FAILURE(layOut("/run/usb", {"100_ZUVO", "101_ZUVO", "102_ZUVO=1"}));
    timer.restart();
    EXPECT_EQ(list("USBimage", 0), std::vector<std::string>{kStill + "/run/usb/DCIM/102_ZUVO/IMAG0001.JPG"});
    EXPECT_LT(timer.elapsed(), 2900) << "without retry an empty folder is not read again";
    timer.restart();
    EXPECT_EQ(list("USBimage", 1).size(), 1u);
    // The lower bound proves that the retries really waited, with 100 ms of slack. The upper bound
    // adds the lateness allowed for timers on a busy machine.
    EXPECT_GE(timer.elapsed(), 2900);
    EXPECT_LT(timer.elapsed(), 3000 + am::testkit::TIMER_LATENESS.count());
}

struct stDateCase_t {
    const char* title;
    std::string bytes;
    const char* date;
};

TEST_F(ScreenMedia, TheCaptureDateIsFoundByItsEntryInEitherByteOrder)
{
    // The count of 20 is the 19 characters of "2021:03:04 05:06:07" and the closing NUL. A case
    // passes 19 to show that an entry with another count is not taken.
    auto dated = [](bool big, const char* date, uint32_t count = 20) {
        stExifPicture_t picture;
        picture.bigEndian = big;
        picture.captureDate = date;
        picture.captureDateCount = count;
        return exifPicture(picture);
    };
    // The byte-order mark stands 6 bytes after the start of "Exif": four letters and two NUL
    // bytes. "IM" is neither "II" nor "MM", so the order of the numbers behind it is unknown.
    std::string badMark = dated(false, "2021:03:04 05:06:07");
    badMark.replace(badMark.find("Exif") + 6, 2, "IM");
    // In a found date just the two colons of the day part turn into dashes; those of the time
    // stay. Everything that cannot be read gives the same text of zeros, never an empty string.
    const stDateCase_t cases[] = {
        {"little-endian", dated(false, "2021:03:04 05:06:07"), "2021-03-04 05:06:07"},
        {"big-endian", dated(true, "2021:03:04 05:06:07"), "2021-03-04 05:06:07"},
        {"another count", dated(false, "2021:03:04 05:06:07", 19), "0000-00-00 00:00:00"},
        {"no tag", exifPicture(stExifPicture_t{}), "0000-00-00 00:00:00"},
        {"a text without colon", dated(true, "2021-03-04"), "0000-00-00 00:00:00"},
        {"a JFIF picture", jfifPicture(stJfifPicture_t{}), "0000-00-00 00:00:00"},
        {"an unknown byte order", badMark, "0000-00-00 00:00:00"},
        {"cut off after the entry", dated(false, "2021:03:04 05:06:07").substr(0, 60), "0000-00-00 00:00:00"},
    };
    for (const stDateCase_t& c : cases) {
        // Every case overwrites the same file, so the log count after the loop covers all eight of
        // them.
        ASSERT_TRUE(sandbox().writeFile("/run/sd/DCIM/100_ZUVO/IMAG0001.JPG", c.bytes));
        EXPECT_EQ(ClQmlApplicationEngine::getDateTime(QStringLiteral("/run/sd/DCIM/100_ZUVO/IMAG0001.JPG")).toStdString(),
                  c.date)
            << c.title;
    }
    // Exactly one of the eight cases may log this. Pictures that have an Exif block but no usable
    // date give zeros without the message. The searched text has to match the program's log word
    // for word.
    EXPECT_EQ(logCount("/run/sd/DCIM/100_ZUVO/IMAG0001.JPG >> Exif is nof found"), 1);
    EXPECT_EQ(ClQmlApplicationEngine::getDateTime(QStringLiteral("/run/sd/DCIM/none.JPG")).toStdString(),
              "0000-00-00 00:00:00");
}

// One entry for the checker with the file behind it. A result of 1 means the picture is reported
// as unfit, 0 that it is accepted.
struct stCheckCase_t {
    const char* title;
    const char* file;          // device path, written with the bytes unless null bytes
    // Works as a switch and is not written itself: "x" stores content, an empty text stores a file
    // of zero bytes.
    const char* bytes;
    std::string content;
    const char* url;           // the entry
    int result;
};

TEST_F(ScreenMedia, TheCheckerReportsEveryEntryInOrderThenCloses)
{
    auto exif = [](uint32_t width, uint32_t height, bool ifd1 = true) {
        stExifPicture_t picture;
        picture.width = width;
        picture.height = height;
        picture.ifd1 = ifd1;
        return exifPicture(picture);
    };
    // One JFIF picture has a frame one pixel too wide, the other has densities above both limits
    // but a normal frame. Just the first may be reported, which shows that the densities are not
    // taken for a size.
    stJfifPicture_t wideJfif;
    wideJfif.width = 4001;
    stJfifPicture_t denseJfif;
    denseJfif.xDensity = 5000;
    denseJfif.yDensity = 4000;
    const std::string d = "/run/sd/DCIM/100_ZUVO/";
    // The limits are inclusive: 4000 x 3000 passes, while 4001 x 3000 and 4000 x 3001 are each
    // reported for one side alone. The 6000 x 4000 picture passes because it has no IFD1.
    const stCheckCase_t cases[] = {
        {"an empty movie thumbnail", "/run/sd/DCIM/100_ZUVO/MOV_0001.THM", "", "", "MOV_0001.THM", 1},
        // Not measured: a movie thumbnail is only sized.
        {"a movie thumbnail", "/run/sd/DCIM/100_ZUVO/MOV_0002.thm", "x", exif(4001, 3000), "MOV_0002.thm", 0},
        {"4000 x 3000", "/run/sd/DCIM/100_ZUVO/IMAG0001.JPG", "x", exif(4000, 3000), "IMAG0001.JPG", 0},
        {"4001 wide", "/run/sd/DCIM/100_ZUVO/IMAG0002.JPG", "x", exif(4001, 3000), "IMAG0002.JPG", 1},
        {"3001 high", "/run/sd/DCIM/100_ZUVO/IMAG0003.JPG", "x", exif(4000, 3001), "IMAG0003.JPG", 1},
        {"no IFD1", "/run/sd/DCIM/100_ZUVO/IMAG0004.JPG", "x", exif(6000, 4000, false), "IMAG0004.JPG", 0},
        {"a wide JFIF frame", "/run/sd/DCIM/100_ZUVO/IMAG0005.JPG", "x", jfifPicture(wideJfif), "IMAG0005.JPG", 1},
        {"JFIF densities", "/run/sd/DCIM/100_ZUVO/IMAG0006.JPG", "x", jfifPicture(denseJfif), "IMAG0006.JPG", 0},
        {"an empty picture", "/run/sd/DCIM/100_ZUVO/IMAG0007.JPG", "", "", "IMAG0007.JPG", 1},
        {"a missing picture", nullptr, nullptr, "", "IMAG0008.JPG", 1},
    };
    QStringList entries;
    std::vector<std::pair<std::string, int>> expected;
    for (const stCheckCase_t& c : cases) {
        // The row of the missing picture has null for both file and bytes, so this test must come
        // before bytes[0] is read.
        if (c.file != nullptr) {
            ASSERT_TRUE(sandbox().writeFile(c.file, c.bytes[0] == 'x' ? c.content : std::string()));
        }
        const bool movie = std::string(c.url).find("MOV") == 0;
        entries << QString::fromStdString((movie ? kImage : kStill) + d + c.url);
        expected.emplace_back(d + c.url, c.result);
    }
    // Without the program's resources the camera tile is missing.
    entries << QStringLiteral("image://image_provider/:/camera");
    expected.emplace_back(":/camera", 1);

    clalert_check checker;
    checker.setFiles(entries);
    // Both spies are attached before the call, because the checker runs in this thread and has
    // sent everything by the time the call returns.
    QSignalSpy reports(&checker, &clalert_check::alert_check_end);
    QSignalSpy closed(&checker, &clalert_check::sigClosed);
    checker.thumbnail_alert_get();
    // Has to be an ASSERT: the loop below reads reports by index and would run past the end if one
    // were missing.
    ASSERT_EQ(reports.size(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(reports[static_cast<int>(i)][0].toString().toStdString(), expected[i].first);
        // There are 11 expected reports but 10 cases, because the camera tile has no row. At i =
        // 10 the index is held at 9, so a failure there shows the last case's title.
        EXPECT_EQ(reports[static_cast<int>(i)][1].toInt(), expected[i].second) << cases[std::min(i, std::size(cases) - 1)].title;
    }
    EXPECT_EQ(closed.size(), 1);

    // With no files there is nothing to report, but the closing signal must still come once, so
    // that whoever waits for it can go on.
    clalert_check empty;
    QSignalSpy none(&empty, &clalert_check::alert_check_end);
    QSignalSpy emptyClosed(&empty, &clalert_check::sigClosed);
    empty.thumbnail_alert_get();
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(emptyClosed.size(), 1);
}

// A page of 36 through the model: one checker on its own thread, the reports in page order.
TEST_F(ScreenMedia, APageOfThirtySixGivesThirtySixReportsInOrderFromItsOwnThread)
{
    ASSERT_NO_FATAL_FAILURE(layOut("/run/sd", {"100_ZUVO=1-36"}));
    stExifPicture_t picture;
    QStringList page;
    // Counts down so that the page runs from the newest picture, as the lists do. Picture 7 alone
    // is too wide and ends up at index 29.
    for (int n = 36; n >= 1; --n) {
        char name[64];
        std::snprintf(name, sizeof(name), "/run/sd/DCIM/100_ZUVO/IMAG%04d.JPG", n);
        picture.width = n == 7 ? 4001 : 640;
        ASSERT_TRUE(sandbox().writeFile(name, exifPicture(picture)));
        page << QString::fromStdString(kStill + name);
    }
    QSignalSpy reports(&model(), &ClScreenMsgProc::sigAlertCheckEnd);
    model().dcf_alert_analyze_start(page);
    // The reports come from another thread and reach the spy through this thread's event loop, so
    // the wait has to process events. It accepts more than 36, to leave a surplus to the exact
    // check below and not run into the timeout.
    ASSERT_TRUE(am::testkit::waitUntil([&] {
        QCoreApplication::processEvents();
        return reports.size() >= 36;
    }));
    // Gives a report too many the time to arrive before the exact count is taken.
    screen_test::processEvents(100);
    ASSERT_EQ(reports.size(), 36);
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(kStill + reports[i][0].toString().toStdString(), page[i].toStdString());
        EXPECT_EQ(reports[i][1].toInt(), page[i].endsWith(QLatin1String("IMAG0007.JPG")) ? 1 : 0) << i;
    }
}

}  // namespace
