// The real panelward on its own Xvfb display with the hub's end on 2003 and sandbox media: media choice, thumbnails, players, deletion and comparison through keys and hub messages.
#include "dcfmedia_layout.h"
#include "screen_pictures.h"
#include "screen_ui_support.h"

#include <QColor>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;
using screen_ui::kAlready;
using screen_ui::PanelwardOnDisplay;
using screen_ui::references;
using screen_ui::screenBody;

// Drives the running program from outside: keys and requests go in as hub messages, and the
// results are read from its log, its outgoing messages, screenshots and the sandbox files. One
// process serves the whole suite, so each case lays out its own card and then asks for a known
// screen. Waits work on counts: a case notes how often a screen has been logged, triggers the
// change and waits for one more. The count must therefore be taken before the trigger, or a quick
// change is missed.
const char* const kSdOnly = "zodofs /run/sd zodofs rw,relatime 0 0\n";

// Tile n of the page: the picture's centre in the 6 x 6 grid at (101, 9), cells of 100 x 75.
QColor tileColour(const QImage& shot, int n)
{
    // Tile 7 is column 1 in row 1, so its centre is x = 101 + 100 + 50 = 251 and y = 9 + 75 + 37 =
    // 121.
    return shot.pixelColor(101 + 100 * (n % 6) + 50, 9 + 75 * (n / 6) + 37);
}

bool near(const QColor& a, const QColor& b)
{
    // JPEG coding and scaling shift colours a little, so each channel may differ by up to 39. The
    // pure red, green and blue of the tests remain far apart.
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

std::string picturePath(int folder, int number)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/run/sd/DCIM/%d_ZUVO/IMAG%04d.JPG", folder, number);
    return path;
}

// One panelward for the whole suite: the cases follow each other from the play selection.
class ScreenMediaUi : public ::testing::Test {
protected:
    // Outside a private network this returns with s_run still null. Mount table and settings block
    // are written before the start, so the program finds the card and its language from the
    // beginning.
    static void SetUpTestSuite()
    {
        if (!am::testkit::inPrivateNetwork()) {
            return;
        }
        s_run = new PanelwardOnDisplay;
        ASSERT_NO_FATAL_FAILURE(s_run->prepare());
        ASSERT_TRUE(s_run->sandbox.writeFile("/proc/mounts", kSdOnly));
        ASSERT_NO_FATAL_FAILURE(writeBlock(0));
        ASSERT_NO_FATAL_FAILURE(s_run->startToMenu());
    }
    static void TearDownTestSuite()
    {
        // The pointer is null when the suite was not set up, so the stop is guarded; delete
        // accepts null.
        if (s_run != nullptr) {
            s_run->stopService();
        }
        delete s_run;
        s_run = nullptr;
    }
    void SetUp() override
    {
        // The network check must come before the pointer check, because s_run is null on purpose
        // where there is no private network. The check of the child then shows a program that died
        // in an earlier case, with its log, before this case waits in vain.
        AM_REQUIRE_PRIVATE_NETWORK();
        ASSERT_NE(s_run, nullptr);
        ASSERT_TRUE(s_run->service->child().running()) << s_run->service->log();
    }

    // German, menu shown, the SD card mounted, the input word as given.
    static void writeBlock(int input)
    {
        // The whole block is replaced and all other fields become zero, so language, menu and
        // mount state are set again on each call, even when just the input word changes.
        stAllSettingValue_t block{};
        block.iLanguageState = 2;
        block.iMenuDisplayState = 1;
        block.iSdMountState = 1;
        block.iSwitchInputState = input;
        ASSERT_NO_FATAL_FAILURE(s_run->writeBlock(block));
        std::this_thread::sleep_for(150ms);  // the screen copies the block every 50 ms
    }
    static void layOut(const std::vector<std::string>& items)
    {
        std::string error;
        // The card is emptied first, so pictures have to be written after this call; files from an
        // earlier case would otherwise shift the tiles.
        ASSERT_TRUE(dcfmedia::clear("/run/sd", &error)) << error;
        ASSERT_TRUE(dcfmedia::layOut("/run/sd", items, &error)) << error;
    }
    // Replaces a laid-out file by a picture with a known width and thumbnail colour. The width
    // decides whether the picture gets the alert, the colour lets a screenshot tell which file a
    // tile shows.
    static void writePicture(const std::string& path, uint32_t width, QColor thumbnail)
    {
        screen_pictures::stExifPicture_t picture;
        picture.width = width;
        picture.height = 480;
        picture.thumbnail = screen_pictures::colouredJpeg(thumbnail.red(), thumbnail.green(), thumbnail.blue());
        ASSERT_TRUE(s_run->sandbox.writeFile(path, screen_pictures::exifPicture(picture)));
    }

    PanelwardOnDisplay& run() { return *s_run; }
    int screenCount(const std::string& screen) { return run().service->countInLog("screen name :" + screen); }
    // Waits until the screen has been logged once more than before. The caller takes that number
    // with screenCount ahead of the action, since a screen may have been shown in earlier cases
    // too.
    bool nextScreen(const std::string& screen, int before, std::chrono::milliseconds timeout = 10s)
    {
        return run().waitForScreen(screen, before + 1, timeout);
    }
    void key(const char* word)
    {
        // The hub's word is "enter" but the log writes "QmlApp_Enter"; other words are the same in
        // both. The comparison goes through std::string because comparing two char pointers would
        // compare addresses.
        const int before = run().service->countInLog(std::string("QmlApp_") + (word == std::string("enter") ? "Enter" : word));
        ASSERT_TRUE(run().request(IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY,
                                       screenBody("operation key notify", std::string("\"") + word + "\"")));
        // Sending the request does not mean the key was handled, so the next step waits for the
        // log. This keeps a sequence of keys in order and loses none of them.
        ASSERT_TRUE(am::testkit::waitUntil([&] {
            return run().service->countInLog(std::string("QmlApp_") + (word == std::string("enter") ? "Enter" : word)) >
                   before;
        }));
        std::this_thread::sleep_for(60ms);  // the posted key reaches its item
    }
    void keys(std::initializer_list<const char*> words)
    {
        for (const char* word : words) {
            // Stops at the first key that fails; the keys after it would act on the wrong item.
            ASSERT_NO_FATAL_FAILURE(key(word));
        }
    }
    // The play selection, then Enter on SD still pictures: the thumbnails of the card.
    void openSdThumbnails()
    {
        const int choice = screenCount("QML_SCENE_INPUT_SELECTMEDIA");
        ASSERT_TRUE(run().request(IPC_SYSTEM_SCREEN_REQ, screenBody("screen", "\"play selection\"")));
        ASSERT_TRUE(nextScreen("QML_SCENE_INPUT_SELECTMEDIA", choice)) << run().service->log();
        // Counted just before Enter, so a thumbnail screen from an earlier case cannot satisfy the
        // wait below.
        const int thumbnails = screenCount("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE");
        ASSERT_NO_FATAL_FAILURE(key("enter"));
        // Also takes the notice out of the way, so that a later wait for the same message, as
        // after the removal of a medium, sees the new one.
        ASSERT_TRUE(run().nextOf(ClScreenMsgProc::IPC_SCREEN_THUMBNAIL_DEVICE_NOTIFY));
        ASSERT_TRUE(nextScreen("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE", thumbnails)) << run().service->log();
        std::this_thread::sleep_for(400ms);  // the push's transition
    }
    std::string bodyOf(const std::optional<stIPCHEADER_t>& message)
    {
        // A missing message becomes the text "(none)", so the comparison fails with a readable
        // difference and no empty optional is dereferenced.
        return message ? am::testkit::recordText(*message) : std::string("(none)");
    }

    // Shared by all cases and owned by the suite: created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static PanelwardOnDisplay* s_run;
};

PanelwardOnDisplay* ScreenMediaUi::s_run = nullptr;

TEST_F(ScreenMediaUi, PlaySelectionShowsTheNewestTileFirstAndEnterPlaysItHalfASecondLater)
{
    ASSERT_NO_FATAL_FAILURE(layOut({"100_ZUVO=1-2", "101_ZUVO=1"}));
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
    // The three colours follow the order of the list: 101/0001 is the newest, then 100/0002, then
    // 100/0001. Each tile can thus be matched to its file.
    ASSERT_NO_FATAL_FAILURE(writePicture(picturePath(101, 1), 640, red));
    ASSERT_NO_FATAL_FAILURE(writePicture(picturePath(100, 2), 640, green));
    ASSERT_NO_FATAL_FAILURE(writePicture(picturePath(100, 1), 640, blue));

    const int choice = screenCount("QML_SCENE_INPUT_SELECTMEDIA");
    ASSERT_TRUE(run().request(IPC_SYSTEM_SCREEN_REQ, screenBody("screen", "\"play selection\"")));
    ASSERT_TRUE(nextScreen("QML_SCENE_INPUT_SELECTMEDIA", choice)) << run().service->log();
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(am::testkit::matchesReference(run().settled(), references(), "media_choice_de"));

    ASSERT_NO_FATAL_FAILURE(key("enter"));
    const auto device = run().nextOf(161);
    // The body is compared as text, so key order and spacing count as well as the values.
    EXPECT_EQ(bodyOf(device), R"({"dest": "system", "src": "screen", "thumbnail device": "sd still thumbnail"})");
    // A plain 1 is enough here because this case is the first of the suite to open this screen. A
    // case placed before it that shows thumbnails would make the wait pass too early.
    ASSERT_TRUE(run().waitForScreen("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE", 1)) << run().service->log();
    std::this_thread::sleep_for(400ms);
    const QImage tiles = run().settled();
    EXPECT_TRUE(am::testkit::matchesReference(tiles, references(), "media_thumbnails_de"));
    // The provider exchanges red and blue, as the output does.
    EXPECT_TRUE(near(tileColour(tiles, 0), blue)) << tileColour(tiles, 0).name().toStdString();
    EXPECT_TRUE(near(tileColour(tiles, 1), green)) << tileColour(tiles, 1).name().toStdString();
    // The oldest picture was written blue and is expected red after the exchange; green in the
    // middle is the same either way.
    EXPECT_TRUE(near(tileColour(tiles, 2), red)) << tileColour(tiles, 2).name().toStdString();

    ASSERT_NO_FATAL_FAILURE(key("enter"));
    const auto play = run().nextOf(ClScreenMsgProc::IPC_SCREEN_PLAYPARAM_SET);
    ASSERT_TRUE(play) << run().service->log();
    // Taken when the play message has been received, so a slow read makes the measured time
    // shorter. The lower bound of 400 ms leaves room for that below the half second.
    const auto asked = std::chrono::steady_clock::now();
    const am::json::Json param = am::json::parse(am::testkit::recordText(*play))["play param"];
    // The path goes out without the mount point and with backslashes. After parsing there is one
    // between the parts; the next check looks at the raw text, where JSON needs each of them
    // doubled.
    EXPECT_EQ(param["file path"].get<std::string>(), "DCIM\\101_ZUVO\\IMAG0001.JPG");
    EXPECT_NE(am::testkit::recordText(*play).find(R"("DCIM\\101_ZUVO\\IMAG0001.JPG")"), std::string::npos);
    // The number is a text that keeps its leading zeros, not the integer 1.
    EXPECT_EQ(param["file number"].get<std::string>(), "0001");
    EXPECT_EQ(param["playback type"].get<std::string>(), "jpg");
    ASSERT_TRUE(run().waitForScreen("QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER", 1)) << run().service->log();
    const auto shown = std::chrono::steady_clock::now() - asked;
    EXPECT_GE(shown, 400ms);
    EXPECT_LE(shown, 1500ms);
    EXPECT_TRUE(am::testkit::matchesReference(run().settled(), references(), "media_player_de"));

    // The mask icon, the last of the support icons: the player asks the hub for the mask (its
    // screen joins with the setting screens).
    ASSERT_NO_FATAL_FAILURE(keys({"down", "down", "down", "left", "enter"}));
    EXPECT_EQ(bodyOf(run().nextOf(ClScreenMsgProc::IPC_SCREEN_MASK_STATE_NOTIFY)),
              R"({"dest": "system", "mask state notify": "on", "src": "screen"})");
}

TEST_F(ScreenMediaUi, AMovieTileOpensTheMoviePlayerWhoseControlsWriteTheirWords)
{
    ASSERT_NO_FATAL_FAILURE(layOut({"100_ZUVO=mov:1-2"}));
    for (int n = 1; n <= 2; ++n) {
        char path[64];
        std::snprintf(path, sizeof(path), "/run/sd/DCIM/100_ZUVO/MOV_%04d.THM", n);
        // The movies are laid out without thumbnails, so a plain JPEG of 160 x 120 is put beside
        // each. Its upper-case ending is the name the list then shows.
        ASSERT_TRUE(run().sandbox.writeFile(path, screen_pictures::colouredJpeg(0, 0, 255, 160, 120)));
    }
    const int choice = screenCount("QML_SCENE_INPUT_SELECTMEDIA");
    ASSERT_TRUE(run().request(IPC_SYSTEM_SCREEN_REQ, screenBody("screen", "\"play selection\"")));
    ASSERT_TRUE(nextScreen("QML_SCENE_INPUT_SELECTMEDIA", choice)) << run().service->log();
    const int thumbnails = screenCount("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE");
    ASSERT_NO_FATAL_FAILURE(keys({"right", "enter"}));
    EXPECT_EQ(bodyOf(run().nextOf(ClScreenMsgProc::IPC_SCREEN_THUMBNAIL_DEVICE_NOTIFY)),
              R"({"dest": "system", "src": "screen", "thumbnail device": "sd video thumbnail"})");
    ASSERT_TRUE(nextScreen("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE", thumbnails)) << run().service->log();
    std::this_thread::sleep_for(400ms);

    const int players = screenCount("QML_SCENE_INPUT_SELECTMEDIA_SDVIDEOPLAYER");
    ASSERT_NO_FATAL_FAILURE(key("enter"));
    const auto play = run().nextOf(ClScreenMsgProc::IPC_SCREEN_PLAYPARAM_SET);
    ASSERT_TRUE(play) << run().service->log();
    // The tile belongs to MOV_0002.THM, the newest, but the message must name the movie itself,
    // with the ending .MP4.
    EXPECT_NE(am::testkit::recordText(*play).find(R"("DCIM\\100_ZUVO\\MOV_0002.MP4")"), std::string::npos)
        << am::testkit::recordText(*play);
    ASSERT_TRUE(nextScreen("QML_SCENE_INPUT_SELECTMEDIA_SDVIDEOPLAYER", players)) << run().service->log();

    // Back, volume up (Enter), volume down, hide, repeat, fast forward, next movie, play (Enter).
    ASSERT_NO_FATAL_FAILURE(keys({"down", "enter"}));
    EXPECT_EQ(bodyOf(run().nextOf(ClScreenMsgProc::IPC_SCREEN_VOLUME_SET)),
              R"({"dest": "system", "playback volume": "up", "src": "screen"})");
    ASSERT_NO_FATAL_FAILURE(keys({"down", "down", "left", "left", "left", "left", "enter"}));
    EXPECT_TRUE(run().nextOf(ClScreenMsgProc::IPC_SCREEN_PLAY_ACTION)) << run().service->log();
    EXPECT_TRUE(am::testkit::matchesReference(run().settled(), references(), "media_movie_player_de"));
}

TEST_F(ScreenMediaUi, EightyPicturesPageWithWrapAnOversizedOneIsMarkedAndTwoAreDeleted)
{
    ASSERT_NO_FATAL_FAILURE(layOut({"100_ZUVO=1-80"}));
    for (int n = 1; n <= 80; ++n) {
        // Picture 80 is the newest and therefore the first tile of page 1; at 4001 it is one pixel
        // over the width limit. The 80 pictures fill pages of 36, 36 and 8 tiles.
        ASSERT_NO_FATAL_FAILURE(writePicture(picturePath(100, n), n == 80 ? 4001 : 640, QColor(0, 0, 255)));
    }
    ASSERT_NO_FATAL_FAILURE(openSdThumbnails());
    const QImage first = run().settled();
    EXPECT_TRUE(am::testkit::matchesReference(first, references(), "media_alert_page1_de"));

    // The oversized newest picture: no playback asked, the player shows its alert.
    const int players = screenCount("QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER");
    ASSERT_NO_FATAL_FAILURE(key("enter"));
    // This has to wait the full second, since a message that must not come can be shown missing
    // only by letting time pass.
    EXPECT_FALSE(run().nextOf(ClScreenMsgProc::IPC_SCREEN_PLAYPARAM_SET, 1s));
    // Counted while the player is up and before the Enter that leaves it, so the thumbnail screen
    // it came from is not taken for the return.
    const int back = screenCount("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE");
    ASSERT_TRUE(nextScreen("QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER", players)) << run().service->log();
    EXPECT_TRUE(am::testkit::matchesReference(run().settled(), references(), "media_player_alert_de"));
    ASSERT_NO_FATAL_FAILURE(key("enter"));  // back
    ASSERT_TRUE(nextScreen("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE", back)) << run().service->child().stderrText();

    // Three pages: previous from page 1 wraps to page 3, next from page 3 to page 1.
    ASSERT_NO_FATAL_FAILURE(keys({"left", "enter"}));
    EXPECT_TRUE(am::testkit::matchesReference(run().settled(), references(), "media_page3_de"));
    ASSERT_NO_FATAL_FAILURE(keys({"right", "right", "right", "right", "right", "right", "right", "enter"}));
    // Compares just the corner with the page number, because the focus is not where it was in the
    // first picture of page 1.
    const QRect pageNumber(0, 440, 100, 40);
    EXPECT_TRUE(am::testkit::picturesAlike(run().settled().copy(pageNumber), first.copy(pageNumber)));

    // Delete mode from the trash, two marks (a new page has its first tile focused), the start
    // icon and both questions answered Yes.
    ASSERT_NO_FATAL_FAILURE(keys({"down", "enter", "enter", "right", "enter"}));
    ASSERT_NO_FATAL_FAILURE(keys({"right", "right", "right", "right", "right", "down"}));
    ASSERT_NO_FATAL_FAILURE(keys({"enter"}));
    EXPECT_TRUE(am::testkit::matchesReference(run().settled(), references(), "media_delete_question_de"));
    // Noted before the questions are answered; the new list logged after the deletion is the sign
    // that the files can be checked.
    const int lists = run().service->countInLog("filePath_update");
    ASSERT_NO_FATAL_FAILURE(keys({"left", "enter", "left", "enter"}));
    ASSERT_TRUE(am::testkit::waitUntil([&] { return run().service->countInLog("filePath_update") > lists; }))
        << run().service->log();
    EXPECT_FALSE(run().sandbox.exists(picturePath(100, 80)));
    EXPECT_FALSE(run().sandbox.exists(picturePath(100, 79)));
    // The neighbour of the two marked pictures must survive, which shows that the deletion stops
    // at the marks.
    EXPECT_TRUE(run().sandbox.exists(picturePath(100, 78)));

    // A medium removed during SD still playback: the failure message, then the thumbnails again.
    ASSERT_NO_FATAL_FAILURE(openSdThumbnails());
    const int playing = screenCount("QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER");
    ASSERT_NO_FATAL_FAILURE(key("enter"));
    ASSERT_TRUE(run().nextOf(ClScreenMsgProc::IPC_SCREEN_PLAYPARAM_SET)) << run().service->log();
    ASSERT_TRUE(nextScreen("QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER", playing)) << run().service->log();
    // The input word changes before the hub's notice goes out, and writeBlock waits until the
    // screen has copied it. The program thus has the new word when it handles the removal.
    ASSERT_NO_FATAL_FAILURE(writeBlock(8));
    const int thumbnails = screenCount("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE");
    ASSERT_TRUE(run().request(IPC_SYSTEM_SCREEN_INSERTION_EXTRACTION_MEDIA_NOTIFY,
                                   screenBody("insertion extraction media", "\"removed\"")));
    const auto removed = std::chrono::steady_clock::now();
    // Looks at the screen well inside the time the failure message stands; later the thumbnails
    // would already be back.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(am::testkit::matchesReference(run().settled(), references(), "media_play_failure_de"));
    const auto device = run().nextOf(161, 5s);
    EXPECT_EQ(bodyOf(device), R"({"dest": "system", "src": "screen", "thumbnail device": "sd still thumbnail"})");
    // The request for the thumbnails may come no sooner than about 3 s after the removal, so the
    // message stays long enough to be read.
    EXPECT_GE(std::chrono::steady_clock::now() - removed, 2900ms);
    EXPECT_TRUE(nextScreen("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE", thumbnails)) << run().service->log();
    // Puts the input word back, because the next case runs in the same process and reads the same
    // block.
    ASSERT_NO_FATAL_FAILURE(writeBlock(0));
}

TEST_F(ScreenMediaUi, ThreeMarkedTilesStartTheComparisonAndTheHubsOffEndsItAtTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(layOut({"100_ZUVO=1-3"}));
    for (int n = 1; n <= 3; ++n) {
        ASSERT_NO_FATAL_FAILURE(writePicture(picturePath(100, n), 640, QColor(0, 255, 0)));
    }
    const int menu = screenCount("QML_SCENE_MENU_SETTING_OSD");
    // Leaves whatever the case before had open and starts from the menu, where the way to the
    // comparison begins.
    ASSERT_TRUE(run().request(IPC_SYSTEM_SCREEN_REQ, screenBody("screen", "\"camera live\"")));
    ASSERT_TRUE(nextScreen("QML_SCENE_MENU_SETTING_OSD", menu)) << run().service->log();

    // The last support icon of the menu is the comparison.
    const int choices = screenCount("QML_SCENE_INPUT_SELECTMEDIA_COMPARISON");
    // One step left from the first icon wraps round to the last one.
    ASSERT_NO_FATAL_FAILURE(keys({"left", "enter"}));
    ASSERT_TRUE(nextScreen("QML_SCENE_INPUT_SELECTMEDIA_COMPARISON", choices)) << run().service->log();
    const int compares = screenCount("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_COMPARISON");
    ASSERT_NO_FATAL_FAILURE(key("enter"));
    ASSERT_TRUE(nextScreen("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_COMPARISON", compares)) << run().service->log();
    // Called for the wait alone: the keys must not start until the picture has come to rest.
    run().settled();
    ASSERT_NO_FATAL_FAILURE(keys({"enter", "right", "enter", "right", "enter"}));
    EXPECT_TRUE(am::testkit::matchesReference(run().settled(), references(), "media_compare_marks_de"));

    // Past the last tile to the start icon (one page, three marks).
    ASSERT_NO_FATAL_FAILURE(keys({"right", "right", "enter"}));
    const auto files = run().nextOf(ClScreenMsgProc::IPC_SCREEN_START_COMPARE_PICTURE_SET);
    ASSERT_TRUE(files) << run().service->log();
    const std::string body = am::testkit::recordText(*files);
    // Three tiles are marked, and the body must still carry the text "no path" for a place that
    // has no picture.
    EXPECT_NE(body.find("no path"), std::string::npos) << body;
    ASSERT_TRUE(run().waitForScreen("QML_SCENE_INPUT_SELECTMEDIA_COMPARISON_MENU", 1)) << run().service->log();
    EXPECT_TRUE(am::testkit::matchesReference(run().settled(), references(), "media_compare_menu_de"));

    // The menu was already shown at the start of this case, so it is counted again here; the
    // earlier number would let the last wait pass at once.
    const int osd = screenCount("QML_SCENE_MENU_SETTING_OSD");
    ASSERT_TRUE(run().request(IPC_SYSTEM_SCREEN_COMPAREPICTURE_EXECUTE, screenBody("comparepicture execute", "\"off\"")));
    const auto off = run().nextOf(ClScreenMsgProc::IPC_SCREEN_MENU_DISPLAY_NOTIFY);
    // Ending the comparison has two effects to check: the hub is told that the menu display is
    // off, and the menu screen is logged once more.
    EXPECT_EQ(bodyOf(off), R"({"dest": "system", "menu display notify": "off", "src": "screen"})");
    EXPECT_TRUE(nextScreen("QML_SCENE_MENU_SETTING_OSD", osd)) << run().service->log();
}

}  // namespace
