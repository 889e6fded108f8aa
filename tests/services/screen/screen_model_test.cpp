// Screen model in-process, offscreen: readers over blocks, the refresh and its signals, lock timer, language, profile, notices, QML writes.
#include "screen_test_support.h"

#include "ClQmlApplicationEngine.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QThread>

#include <functional>
#include <thread>
#include <vector>

namespace {

using screen_test::model;
using screen_test::processEvents;
using screen_test::sandbox;
using screen_test::ClRecordingOverlay;
using screen_test::screenBody;

// The fixture works on the one model that model() returns, which outlives a single test. Its
// settings are reset before a test, but the language, profile texts, scene and overlay pointer are
// not, so a test that changes them has to put them back or later tests see the change.
class ScreenModel : public ::testing::Test {
protected:
    // Pushing a zeroed block undoes the setting words of the test before. Draining the event loop
    // afterwards lets work queued to the model's thread, such as stopping the lock timer, finish
    // before the test looks at it.
    void SetUp() override
    {
        block = stAllSettingValue_t{};
        apply();
        processEvents();
    }
    // Hands over the whole block. The model compares it with the one it had, so the signals a test
    // sees depend on what was pushed before.
    void apply() { model().updateSettingValue(&block); }

    // Kept between pushes within a test, so a further apply() differs from the last one just in
    // the words set in between.
    stAllSettingValue_t block{};
};

// ---- readers ----

TEST_F(ScreenModel, ReadersTurnCodesIntoWordsWithTheirOtherwise)
{
    using Reader = QString (ClScreenMsgProc::*)() const;
    // A row fills a zeroed block through set, and reader is a pointer to the member function whose
    // word is checked. Play points are hours, minutes and seconds without padding: 3725 = 1 * 3600
    // + 2 * 60 + 5 gives "1:2:5", and -5 gives "0:0:-5". A 19-character version text comes back as
    // its first 16 bytes, and the Latin-1 byte e9 comes back as the UTF-8 pair c3 a9.
    const struct {
        const char* name;
        std::function<void(stAllSettingValue_t&)> set;
        Reader reader;
        const char* word;
    } cases[] = {
        {"input 4 has no word", [](auto& s) { s.iSwitchInputState = 4; }, &ClScreenMsgProc::get_state_input, ""},
        {"input 11", [](auto& s) { s.iSwitchInputState = 11; }, &ClScreenMsgProc::get_state_input, "whiteboard"},
        {"resolution 9", [](auto& s) { s.iResolutionState = 9; }, &ClScreenMsgProc::get_S1_01, ""},
        {"resolution 4", [](auto& s) { s.iResolutionState = 4; }, &ClScreenMsgProc::get_S1_01, "FHD"},
        {"HDMI audio", [](auto& s) { s.iSoundSwitchState = 2; }, &ClScreenMsgProc::get_S1_05, "HDMIaudio"},
        {"language 4", [](auto& s) { s.iLanguageState = 4; }, &ClScreenMsgProc::get_S1_15, "Z"},
        {"language 5", [](auto& s) { s.iLanguageState = 5; }, &ClScreenMsgProc::get_S1_15, ""},
        {"auto lock 1", [](auto& s) { s.iAutoLock = 1; }, &ClScreenMsgProc::get_S1_27_lock, "ON"},
        {"auto lock 2", [](auto& s) { s.iAutoLock = 2; }, &ClScreenMsgProc::get_S1_27_lock, "OFF"},
        {"pen colour 7", [](auto& s) { s.iPen1Color = 7; }, &ClScreenMsgProc::get_pen1_color, "red"},
        {"pen colour 2", [](auto& s) { s.iPen2Color = 2; }, &ClScreenMsgProc::get_pen2_color, "black"},
        {"eraser 9", [](auto& s) { s.iEraserSize = 9; }, &ClScreenMsgProc::get_size_of_eraser, "standard"},
        {"compare select media", [](auto& s) { s.iComparePictureState = 3; }, &ClScreenMsgProc::get_comparepicture, "OFF"},
        {"compare USB", [](auto& s) { s.iComparePictureState = 2; }, &ClScreenMsgProc::get_comparepicture, "USB ON"},
        {"digital zoom on", [](auto& s) { s.iDigitalzoomModeState = 1; }, &ClScreenMsgProc::get_C1_2, "ON"},
        // The word at offset 272, the USB-video resolution.
        {"digital zoom under UVC resolution 7",
         [](auto& s) { s.iDigitalzoomModeState = 1; s.iUvcModeState = 1; s.iUvcResolution = 7; }, &ClScreenMsgProc::get_C1_2, "OFF"},
        {"digital zoom under UVC resolution 4",
         [](auto& s) { s.iDigitalzoomModeState = 1; s.iUvcModeState = 1; s.iUvcResolution = 4; }, &ClScreenMsgProc::get_C1_2, "ON"},
        {"digital zoom: the format word at 264 is not the one",
         [](auto& s) { s.iDigitalzoomModeState = 1; s.iUvcModeState = 1; s.iUvcFormat = 7; s.iUvcResolution = 2; }, &ClScreenMsgProc::get_C1_2, "ON"},
        {"digital zoom under resolution 7 without streaming",
         [](auto& s) { s.iDigitalzoomModeState = 1; s.iUvcModeState = 0; s.iUvcResolution = 7; }, &ClScreenMsgProc::get_C1_2, "ON"},
        {"white balance 4", [](auto& s) { s.iWhitebalanceState = 4; }, &ClScreenMsgProc::get_C1_3, "Indoor"},
        {"play point 3725", [](auto& s) { s.iPlaybackTime = 3725; }, &ClScreenMsgProc::get_play_point, "1:2:5"},
        {"play point 3600", [](auto& s) { s.iPlaybackTime = 3600; }, &ClScreenMsgProc::get_play_point, "1:0:0"},
        {"play point 60", [](auto& s) { s.iPlaybackTime = 60; }, &ClScreenMsgProc::get_play_point, "0:1:0"},
        {"play point 59", [](auto& s) { s.iPlaybackTime = 59; }, &ClScreenMsgProc::get_play_point, "0:0:59"},
        {"play point negative", [](auto& s) { s.iPlaybackTime = -5; }, &ClScreenMsgProc::get_play_point, "0:0:-5"},
        {"version of 16 bytes", [](auto& s) { screen_test::setVersion(s.cVerMain, "0123456789abcdefXYZ"); },
         &ClScreenMsgProc::get_P1_3_main, "0123456789abcdef"},
        {"version with Latin-1", [](auto& s) { screen_test::setVersion(s.cVerLens, "V1\xe9"); },
         &ClScreenMsgProc::get_P1_3_lens, "V1\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two pushes per row: the first clears the words the previous row left, the second brings
        // in this row's words. Without the first, a streaming flag or resolution set by one
        // digital zoom row would leak into the next.
        block = stAllSettingValue_t{};
        block.iRecordState = 1;  // a block that differs from the last one
        apply();
        c.set(block);
        apply();
        // The inner parentheses are required because a call binds tighter than the .* operator.
        // toStdString() yields UTF-8, which is why the expected words are written as UTF-8 bytes.
        EXPECT_EQ((model().*c.reader)().toStdString(), c.word);
    }
}

TEST_F(ScreenModel, TheVolumeIsThatOfTheSelectedInput)
{
    // Three different non-zero volumes, so a reader that picks the wrong word is caught, and so is
    // one that returns a volume for an input that has none.
    block.iSoundBuiltInVolumeState = 3;
    block.iSoundVolumeState = 5;
    block.iSoundLineInVolumeState = 7;
    // Selector 0 reads the built-in volume, 1 the general one and 4 the line-in one. Selectors 2
    // and 3 have no volume of their own and must read 0 although the three volume words are set.
    const struct {
        int input;
        int volume;
    } cases[] = {{0, 3}, {1, 5}, {4, 7}, {2, 0}, {3, 0}};
    for (const auto& c : cases) {
        block.iSoundSwitchState = c.input;
        apply();
        EXPECT_EQ(model().get_S1_06(), c.volume) << c.input;
    }
}

// ---- refresh ----

TEST_F(ScreenModel, AnUnchangedBlockEmitsNothingAndEveryChangedWordIsCopied)
{
    // SetUp has already pushed this same block, so the apply() that follows is a repeat and must
    // stay silent.
    QSignalSpy changed(&model(), &ClScreenMsgProc::changedSetting);
    apply();
    EXPECT_EQ(changed.count(), 0);

    // Words the old comparison never looked at are copied now.
    block.iInternalStillState = 1;
    screen_test::setVersion(block.cVerKernel, "5.10.1");
    apply();
    // Two words changed in this push, yet changedSetting comes once: it belongs to the refresh as
    // a whole and not to a single word.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model().get_internal_memory_data(), 1);
    EXPECT_EQ(model().get_P1_3_kernel().toStdString(), "5.10.1");
}

TEST_F(ScreenModel, TheRefreshEmitsTheSignalsOfTheChangedWordsInOrder)
{
    ClScreenMsgProc& m = model();
    // Filled by the slots below as the signals arrive. Functors connected without a context object
    // run directly inside the emit, so the vector shows the true order of emission.
    std::vector<std::string> order;
    // The connections are kept because the recording lambdas hold a reference to the local vector,
    // while the model lives on after this test.
    std::vector<QMetaObject::Connection> links;
    // The generic parameter pack lets one recorder serve signals with different arguments. The
    // name is copied as a pointer, which is fine for string literals since they last for the whole
    // program.
    auto record = [&](const char* name) { return [&order, name](auto&&...) { order.push_back(name); }; };
    links.push_back(QObject::connect(&m, &ClScreenMsgProc::sigLockedStateChanged, record("locked")));
    links.push_back(QObject::connect(&m, &ClScreenMsgProc::focusStateChanged, record("focus")));
    links.push_back(QObject::connect(&m, &ClScreenMsgProc::brightnessStateChanged, record("brightness")));
    links.push_back(QObject::connect(&m, &ClScreenMsgProc::stillCaptured, record("still")));
    links.push_back(QObject::connect(&m, &ClScreenMsgProc::sigSdMoundChanged, record("sd")));
    links.push_back(QObject::connect(&m, &ClScreenMsgProc::sigUsbMoundChanged, record("usb")));
    links.push_back(QObject::connect(&m, &ClScreenMsgProc::sigMoviePlaybackChanged, record("movie")));
    links.push_back(QObject::connect(&m, &ClScreenMsgProc::sigMenuDisplayChanged, record("menu")));
    links.push_back(QObject::connect(&m, &ClScreenMsgProc::changedSetting, record("changed")));
    QSignalSpy locked(&m, &ClScreenMsgProc::sigLockedStateChanged);
    QSignalSpy resets(&m, &ClScreenMsgProc::sigLockCountReset);

    // The order of these assignments has no influence on the result. The model sees one finished
    // block, and its refresh decides the order in which the signals go out.
    block.iAutoLockState = 1;
    block.iAfState = 1;
    block.iBrightnessState = 9;
    block.iStillCapturedState = 1;
    block.iSdMountState = 1;
    block.iUsbMountState = 1;
    // Input 9 is needed for the "movie" entry below; the second half of the test shows that the
    // movie word stays silent under input 8.
    block.iSwitchInputState = 9;
    block.iMoviePlaybackState = 1;
    block.iRecordState = 1;       // an earlier word: menu state 2 still follows
    block.iMenuDisplayState = 1;
    apply();
    EXPECT_EQ(order, (std::vector<std::string>{"locked", "focus", "brightness", "still", "sd", "usb", "movie", "menu",
                                               "changed"}));
    ASSERT_EQ(locked.count(), 1);
    EXPECT_TRUE(locked.at(0).at(0).toBool());
    // The change of the auto lock state word gives both signals: the locked state with its new
    // value and a reset of the lock count.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(m.get_current_menu_state2(), 1);
    EXPECT_EQ(m.get_current_menu_state(), 1);

    // A movie state change outside SD video playback is not announced.
    order.clear();
    block.iSwitchInputState = 8;
    block.iMoviePlaybackState = 0;
    block.iMenuDisplayState = 0;
    apply();
    // Three words changed here, but the input has no signal in the list and the movie change is
    // held back, leaving the menu and the closing changedSetting. The words left at their earlier
    // values, such as brightness 9, stay quiet.
    EXPECT_EQ(order, (std::vector<std::string>{"menu", "changed"}));
    EXPECT_EQ(m.get_current_menu_state2(), 0);
    // Has to happen before the function returns, otherwise the next refresh would write into a
    // vector that no longer exists.
    for (const auto& link : links) {
        QObject::disconnect(link);
    }
}

TEST_F(ScreenModel, LockWordsStartRestartAndStopTheLockTimer)
{
    ClScreenMsgProc& m = model();
    // Relies on SetUp having pushed a zero auto lock word and run the queued stop, in case an
    // earlier test left the timer going.
    EXPECT_FALSE(m.lockTimerActive());
    block.iAutoLock = 1;  // word 296
    apply();
    EXPECT_FALSE(m.lockTimerActive());  // queued to the model's thread
    // The queued start runs here. Checking the timer before and after this call shows that a
    // refresh does not touch the timer directly but leaves it to the thread that owns it.
    processEvents();
    EXPECT_TRUE(m.lockTimerActive());
    EXPECT_EQ(m.lockTimerInterval(), ClScreenMsgProc::kLockTimeoutMs);

    QSignalSpy resets(&m, &ClScreenMsgProc::sigLockCountReset);
    // With auto lock on, a change of the lock state signals one reset of the count and leaves the
    // timer running.
    block.iAutoLockState = 1;  // word 300
    apply();
    processEvents();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_TRUE(m.lockTimerActive());

    // Turning auto lock off stops the timer. The lock state change that follows must not start it
    // again, since that word restarts the timer just while auto lock is on.
    block.iAutoLock = 0;
    apply();
    processEvents();
    EXPECT_FALSE(m.lockTimerActive());
    block.iAutoLockState = 0;
    apply();
    processEvents();
    EXPECT_FALSE(m.lockTimerActive());
}

// ---- screens and wait times ----

TEST_F(ScreenModel, TheCurrentScreenDrivesThePredicatesAndIsLoggedOnceByName)
{
    ClScreenMsgProc& m = model();
    using S = ClScreenMsgProc;
    // In these rows supportOrComparison is true exactly when support is true or the comparison
    // type is not 0. The comparison type tells the plain comparison screen (1) from its thumbnail
    // screen (2). The tablet and live flags overlap: the two tablet rows count as live as well,
    // while the plain scene is live without being a tablet screen.
    const struct {
        S::QML_SCREEN_NAME screen;
        bool tablet, live, support, supportOrComparison;
        int comparison;
    } cases[] = {
        {S::QML_SCENE, false, true, false, false, 0},
        {S::QML_SCENE_TABLET_OSD_CAMERA, true, true, false, false, 0},
        {S::QML_SCENE_MENU_SETTING_OSD_DUMMY, true, true, false, false, 0},
        {S::QML_SCENE_SETTING_CAMERA_MASK, false, false, true, true, 0},
        {S::QML_SCENE_INPUT_SELECTMEDIA_COMPARISON, false, false, false, true, 1},
        {S::QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_COMPARISON, false, false, false, true, 2},
        {S::QML_SCENE_SETTING, false, false, false, false, 0},
    };
    for (const auto& c : cases) {
        m.setCurrentScreenToC(c.screen);
        EXPECT_EQ(m.isTabletOsdScreen(), c.tablet) << c.screen;
        EXPECT_EQ(m.isLiveOrOsdScreen(), c.live) << c.screen;
        EXPECT_EQ(m.isSupportFunctionScreen(), c.support) << c.screen;
        EXPECT_EQ(m.isSupportOrComparisonScreen(), c.supportOrComparison) << c.screen;
        EXPECT_EQ(m.getComparisonScreenType(), c.comparison) << c.screen;
    }
    // The mark limits the log count below to lines written from here on, so the screen changes of
    // the loop above do not count.
    am::testkit::LogCapture::instance().mark();
    QSignalSpy changed(&m, &ClScreenMsgProc::changedSetting);
    m.setCurrentScreenToC(S::QML_SCENE_SETTING_PRODUCTINFO_LICENSE);
    // Setting the current screen again must have no effect: one changedSetting and one log line
    // for the two calls.
    m.setCurrentScreenToC(S::QML_SCENE_SETTING_PRODUCTINFO_LICENSE);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(screen_test::logCount("screen name :QML_SCENE_SETTING_PRODUCTINFO_LICENSE"), 1);
    EXPECT_EQ(m.get_current_screen_state(), S::QML_SCENE_SETTING_PRODUCTINFO_LICENSE);
    const QMetaEnum names = QMetaEnum::fromType<S::QML_SCREEN_NAME>();
    // Counts names and not values. The value of the last enumerator is checked separately in the
    // QML test and is larger, so the two numbers must not be mixed up when a screen is added.
    EXPECT_EQ(names.keyCount(), 73);  // 72 screens and the count
}

TEST_F(ScreenModel, MenuWaitsAreSixteenthsBelow64AndWholeSecondsAbove)
{
    ClScreenMsgProc& m = model();
    // Turns a time into milliseconds as a double, so that deadline and start can be subtracted
    // without handling the borrow between seconds and nanoseconds.
    auto ms = [](const timespec& t) { return t.tv_sec * 1000.0 + t.tv_nsec / 1e6; };
    // Below 64 a count is worth 62.5 ms: 4 gives 250 and 63 gives 3937.5. From 64 on the count is
    // divided by 16 and the rest is dropped, so 70 waits 4 s and not 4.375 s. A count of 0 gives a
    // deadline of now.
    const struct {
        int count;
        double waitMs;
    } cases[] = {{16, 1000}, {4, 250}, {63, 3937.5}, {64, 4000}, {70, 4000}, {0, 0}};
    for (const auto& c : cases) {
        timespec before{};
        // The deadline is an absolute time, so it has to be compared with the same clock. The
        // reading is taken before the call, and the 20 ms tolerance covers the time that passes
        // between the two.
        clock_gettime(CLOCK_MONOTONIC_RAW, &before);
        m.startMenuWait(c.count);
        const timespec deadline = m.getMenuWaitTime();
        // Adding the fraction to the current nanoseconds can pass one second, for example 900 ms +
        // 937.5 ms. The carry must then go into tv_sec, as a timespec with a larger tv_nsec is not
        // valid.
        EXPECT_LT(deadline.tv_nsec, 1000000000L);
        EXPECT_NEAR(ms(deadline) - ms(before), c.waitMs, 20) << c.count;
    }
    // A zero time is stored as it is and replaces the deadline the loop left behind.
    m.setMenuWaitTime(timespec{});
    EXPECT_EQ(m.getMenuWaitTime().tv_sec, 0);
    timespec before{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &before);
    // The tablet wait has a deadline of its own and takes no count. Its 250 ms equal a menu wait
    // with count 4.
    m.startTabletWait();
    EXPECT_NEAR(ms(m.getTabletWaitTime()) - ms(before), 250, 20);
}

// ---- language ----

TEST_F(ScreenModel, OneLanguageAtATimeWithItsResourceAndTranslator)
{
    // The model looks up a resource file by its language letter, so the six files must be in the
    // sandbox before the first changeLanguage().
    for (const char* l : {"e", "j", "d", "f", "z", "a"}) {
        ASSERT_TRUE(sandbox().writeFile(std::string("/usr/share/misc/resource_screen_") + l + ".rcc",
                                        screen_test::fileBytes(std::string(SCREEN_FILES "/resource_screen_") + l + ".rcc")));
    }
    ClScreenMsgProc& m = model();
    QSignalSpy changes(&m, &ClScreenMsgProc::sigSendChangeLanguage);
    // The same resource path has to yield a different letter after a change, so this shows which
    // resource file is in force. A file left registered from the previous language would show up
    // as the wrong letter, and a missing one as "none".
    auto pictures = [] {
        QFile file(QStringLiteral(":/screen/letter.txt"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("none");
    };
    auto say = [](const char* text) { return QCoreApplication::translate("screen", text).toStdString(); };
    // Resource and translator are chosen separately: J, Z and A bring their own pictures but the
    // text of the English translator. The match is case-sensitive, so "j" falls back to "e" just
    // as an empty argument does.
    const struct {
        const char* argument;
        const char* letter;
        const char* hello;  // the translator in force
    } cases[] = {
        {"J", "j", "Hello-e"}, {"F", "f", "Bonjour"}, {"D", "d", "Hallo"}, {"E", "e", "Hello-e"},
        {"j", "e", "Hello-e"}, {"", "e", "Hello-e"}, {"Z", "z", "Hello-e"}, {"A", "a", "Hello-e"}, {"D", "d", "Hallo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const int before = changes.count();
        m.changeLanguage(QString::fromLatin1(c.argument));
        EXPECT_EQ(m.languageLetter().toStdString(), c.letter);
        EXPECT_EQ(pictures(), c.letter);
        EXPECT_EQ(say("Hello"), c.hello);
        // The signal is sent once per call even if the letter stays the same, as in the step from
        // "j" to the empty argument, both of which end in "e".
        EXPECT_EQ(changes.count(), before + 1);
    }
    // The last row left German in force. "OnlyD" is a text that French lacks, and translate()
    // returns the source text when no installed translator knows it, so after the switch a
    // leftover German translator would give itself away.
    EXPECT_EQ(say("OnlyD"), "Nur-D");
    m.changeLanguage(QStringLiteral("F"));
    EXPECT_EQ(say("OnlyD"), "OnlyD");  // the German translator is gone

    // From another thread the change is made on the GUI thread.
    std::thread([&] { m.changeLanguage(QStringLiteral("D")); }).join();
    // The thread has already been joined, yet the letter is still the old one: the call from
    // outside only posts the change, and the event loop carries it out.
    EXPECT_EQ(m.languageLetter().toStdString(), "f");
    processEvents();
    EXPECT_EQ(m.languageLetter().toStdString(), "d");

    // A destination of a freshly set-up device.
    const struct {
        // An unknown destination falls back to "j", unlike an unknown language argument, which
        // falls back to "e". Since "CH" comes just before and leaves "z", the last row shows that
        // the fallback is really set and not merely left over.
        const char* destination;
        const char* letter;
    } regions[] = {{"JP", "j"}, {"US", "e"}, {"EU", "e"}, {"AS", "e"}, {"CH", "z"}, {"XX", "j"}};
    am::testkit::LogCapture::instance().mark();
    for (const auto& r : regions) {
        m.camerajsonExistNotify(r.destination);
        EXPECT_EQ(m.languageLetter().toStdString(), r.letter) << r.destination;
    }
    EXPECT_TRUE(m.cameraJsonExist());
    EXPECT_EQ(screen_test::logCount("no parameter:XX"), 1);
}

// ---- profile and notices ----

TEST_F(ScreenModel, TheProfileSetsTheProductTexts)
{
    ClScreenMsgProc& m = model();
    const std::string path = "/usr/share/setting/profile.json";
    // Without the file readProfile() returns false and the name stays at its initial value. This
    // has to come before the rows below, because texts once read remain in the model.
    sandbox().remove(path);
    EXPECT_FALSE(m.readProfile());
    EXPECT_EQ(m.get_product_name().toStdString(), "KD-6");
    // The rows build on one another. A key that is missing or not a string keeps the earlier text,
    // an empty string sets the default, and text that is not JSON changes nothing. The day is put
    // together from the first four characters, the two after them and the last two, so "2024035"
    // becomes "2024-03-35".
    const struct {
        const char* text;
        const char* product;
        const char* serial;
        const char* day;
        const char* mac;
    } cases[] = {
        {R"({"model name": "Q-47T", "serial number": "1234567890",
             "create day": "20240315", "mac address": "0011223344AA"})",
         "Q-47T", "1234567890", "2024-03-15", "0011223344AA"},
        {R"({"create day": "2024035"})", "Q-47T", "1234567890", "2024-03-35", "0011223344AA"},
        {R"({"model name": 5, "serial number": ""})", "Q-47T", "0000000000", "2024-03-35", "0011223344AA"},
        {R"({"model name": "", "create day": "", "mac address": ""})", "Document Camera", "0000000000", "0000-00-00",
         "000000000000"},
        {"{\"model name\":\n \"Split\"\n}", "Split", "0000000000", "0000-00-00", "000000000000"},
        {"{not json", "Split", "0000000000", "0000-00-00", "000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(sandbox().writeFile(path, c.text));
        // Marked again in every pass, so the count after the loop covers the last row alone, the
        // one that is not JSON.
        am::testkit::LogCapture::instance().mark();
        // True even for the broken text: the result tells that the file was there, not that it
        // could be parsed.
        EXPECT_TRUE(m.readProfile());
        EXPECT_EQ(m.get_product_name().toStdString(), c.product);
        EXPECT_EQ(m.get_serial_number().toStdString(), c.serial);
        EXPECT_EQ(m.get_create_day().toStdString(), c.day);
        EXPECT_EQ(m.get_N1_mac_address().toStdString(), c.mac);
    }
    EXPECT_EQ(screen_test::logCount("error profile.json:", true), 1);
    EXPECT_FALSE(m.get_is_kd85());
    EXPECT_TRUE(m.get_is_uhd());
}

TEST_F(ScreenModel, NoticesComeInChunksOfTwentyLinesPerFile)
{
    ClScreenMsgProc& m = model();
    const std::string folder = "/usr/share/misc/license";
    // A missing folder is reported by the return value and by one log line.
    sandbox().remove(folder);
    am::testkit::LogCapture::instance().mark();
    EXPECT_FALSE(m.readLicense());
    EXPECT_EQ(screen_test::logCount("License file is not found"), 1);

    // 45 lines make chunks of 20, 20 and 5, which covers full chunks as well as a shorter last
    // one.
    std::string lines45;
    for (int i = 1; i <= 45; ++i) {
        lines45 += "line " + std::to_string(i) + "\n";
    }
    // The names mix upper and lower case on purpose for the order: the result is A-short, b-long,
    // E-crlf, so case is ignored, whereas plain byte order would put E before b. The empty file
    // and the folder add no chunk.
    ASSERT_TRUE(sandbox().writeFile(folder + "/b-long", lines45));
    ASSERT_TRUE(sandbox().writeFile(folder + "/A-short", "only\xc3\xa9 one"));
    ASSERT_TRUE(sandbox().writeFile(folder + "/c-empty", ""));
    ASSERT_TRUE(sandbox().makeDirectory(folder + "/d-folder"));
    // Written on another system: its lines end in CRLF, read as plain line ends.
    std::string crlf;
    std::string crlfRead;
    // 21 lines are one more than a chunk holds, so the conversion of line ends is checked across a
    // cut too.
    for (int i = 1; i <= 21; ++i) {
        crlf += "crlf line " + std::to_string(i) + "\r\n";
        crlfRead += "crlf line " + std::to_string(i) + "\n";
    }
    ASSERT_TRUE(sandbox().writeFile(folder + "/E-crlf", crlf));
    // Emptied first so that the count below can come from this reading alone.
    m.set_list_license({});
    EXPECT_TRUE(m.readLicense());
    const QStringList chunks = m.get_list_license();
    // One chunk for A-short, three for b-long and two for E-crlf.
    ASSERT_EQ(chunks.size(), 6);
    // The file has no line end after its last line, and none is added.
    EXPECT_EQ(chunks[0], QStringLiteral("only\u00e9 one"));
    EXPECT_EQ(chunks[1].count(QLatin1Char('\n')), 20);
    EXPECT_EQ(chunks[2].count(QLatin1Char('\n')), 20);
    EXPECT_EQ(chunks[3].count(QLatin1Char('\n')), 5);
    // Joined together the chunks must equal the file again, so no line is lost or doubled at a
    // cut.
    EXPECT_EQ((chunks[1] + chunks[2] + chunks[3]).toStdString(), lines45);
    EXPECT_EQ(chunks[4].count(QLatin1Char('\n')), 20);
    EXPECT_EQ(chunks[5].toStdString(), "crlf line 21\n");
    EXPECT_EQ((chunks[4] + chunks[5]).toStdString(), crlfRead);
}

// ---- overlay and QML ----


TEST_F(ScreenModel, OverlayCallsAreSkippedWithoutAnOverlayAndRecordedWithOne)
{
    ClScreenMsgProc& m = model();
    m.startMenuWait(16);  // no overlay: only the deadline
    m.set_showAllIcon(true);

    ClRecordingOverlay overlay;
    // The model reaches the overlay through this static pointer. The overlay is a local object, so
    // the pointer must be cleared again before the test ends.
    ClDrawImage::m_pDrawImage.store(&overlay);
    m.startMenuWait(4);
    m.set_showAllIcon(false);
    m.tabletMenuOnForUvc();
    m.tabletMenuOffForUvc();
    // The recorder keeps the calls in one list, so this checks their order as well as their
    // content. The last two entries come from the UVC menu being switched on and off.
    EXPECT_EQ(overlay.calls, (std::vector<std::string>{"busy", "count 15", "hide cursor", "rewrite",
                                                       "mode TabletUVCMode", "mode TabletCameraMode"}));

    // Record state: only with a tablet available.
    overlay.calls.clear();
    // The tablet word is still 0 here, so the write is refused: the state stays false and the
    // list, cleared just before, gets no entry.
    m.set_notisfy_record_state(true);
    EXPECT_FALSE(m.get_notisfy_record_state());
    block.iTabletAvailability = 1;
    block.iRecordState = 1;
    apply();
    // Selects a screen that counts as a tablet screen before the record state is written again.
    m.setCurrentScreenToC(ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD_DUMMY);
    m.set_notisfy_record_state(true);
    m.set_notisfy_record_state(false);
    EXPECT_FALSE(m.get_notisfy_record_state());
    // True asks for page 2 and false for page 1. That the list holds nothing else also proves that
    // the refused write above sent no call.
    EXPECT_EQ(overlay.calls, (std::vector<std::string>{"page 2", "page 1"}));
    ClDrawImage::m_pDrawImage.store(nullptr);
}

TEST_F(ScreenModel, QmlWritesReachTheSettersAndTheIgnoredOnesChangeNothing)
{
    // The QML import can be resolved only once the type is registered, so this must come before
    // the component is loaded.
    ClQmlApplicationEngine::registerModel();
    ClScreenMsgProc& m = model();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The writes sit in Component.onCompleted and run during create(), and the three properties
    // bring values back out through bindings. Writes to state_set2_S1_08 and state_set2_P1_3_main
    // are accepted by QML but must leave the values alone.
    component.setData(R"(
        import QtQml 2.0
        import zuvo.ScreenMsgProc 1.0
        QtObject {
            Component.onCompleted: {
                ScreenMsgProc.state_set2_S1_08 = "written"
                ScreenMsgProc.state_set2_P1_3_main = "written"
                ScreenMsgProc.restore_state_input = "HDMI2"
                ScreenMsgProc.state_zoom = "tele"
                ScreenMsgProc.text_debug_log = "debug text"
                ScreenMsgProc.state_set2_N1_hostname = "camera-7"
                ScreenMsgProc.alert_message_list = ["one"]
            }
            property string versionMain: ScreenMsgProc.state_set2_P1_3_main
            property bool uhd: ScreenMsgProc.is_uhd
            property int screens: ScreenMsgProc.QML_SCREEN_NUM_MAX
        })",
                      QUrl());
    // Has to exist before create(), because the zoom write happens inside that call.
    QSignalSpy zoom(&m, &ClScreenMsgProc::stateChangedZoom);
    // The caller owns the object that create() returns. It is declared after the engine and the
    // component, so it is destroyed before them.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(m.get_S1_08().toStdString(), "");
    EXPECT_EQ(m.get_restore_state_input().toStdString(), "HDMI2");
    EXPECT_EQ(m.get_state_zoom().toStdString(), "tele");
    EXPECT_EQ(zoom.count(), 1);
    EXPECT_EQ(m.get_text_debug_log().toStdString(), "debug text");
    EXPECT_EQ(m.get_N1_hostname().toStdString(), "camera-7");
    EXPECT_EQ(m.get_alert_message_list(), QStringList{QStringLiteral("one")});
    EXPECT_EQ(object->property("versionMain").toString().toStdString(), "");
    EXPECT_TRUE(object->property("uhd").toBool());
    // This is the value of the enumerator and not the number of names. With 73 names a plain count
    // from zero would end at 72, so the numbering has gaps.
    EXPECT_EQ(object->property("screens").toInt(), 78);
    // Puts the shared model back to the camera, which the scene test expects when it leaves the
    // input screen.
    m.set_restore_state_input(QStringLiteral("Camera"));
}

// Runs last in the program: the user interface's ready step happens once per process.
TEST_F(ScreenModel, ScenesWaitForTheLiveScreenThenFollowTheirRules)
{
    ClScreenMsgProc& m = model();
    QSignalSpy commands(&m, &ClScreenMsgProc::sigCommand);
    QSignalSpy scenes(&m, &ClScreenMsgProc::stateChangedScene);
    QSignalSpy brightness(&m, &ClScreenMsgProc::sigInitBrightnessState);
    // Returns the number and the parsed body of a recorded command. Comparing parsed JSON keeps
    // the checks independent of spacing and key order.
    auto sent = [&](int index) {
        return std::make_pair(commands.at(index).at(0).toInt(),
                              am::json::parse(commands.at(index).at(1).toString().toStdString()));
    };

    // The step to live cannot be undone within the process, so the test stops here if it has
    // already been taken.
    ASSERT_FALSE(m.liveStarted());
    m.set_state_scene(QStringLiteral("state_input"));
    EXPECT_EQ(scenes.count(), 0);  // only pending

    // Before the user interface is ready a tablet changes only use_tablet_enable.
    {
        ClRecordingOverlay overlay;
        screen_test::stOverlayInPlace_t inPlace(overlay);
        am::testkit::LogCapture::instance().mark();
        m.setTabletEnable(true);
        EXPECT_TRUE(m.get_use_tablet_enable());
        m.setTabletEnable(false);
        EXPECT_FALSE(m.get_use_tablet_enable());
        EXPECT_EQ(commands.count(), 0);
        EXPECT_TRUE(overlay.calls.empty());
        // One line for each of the two calls: they set the flag but send neither a command nor an
        // overlay call.
        EXPECT_EQ(screen_test::logCount("language initialize is not yet"), 2);
    }

    block.iBrightnessState = 7;
    apply();
    m.slotRecvChangeStateLive();
    // The second call must change nothing. The counts of 1 below for the brightness signal and the
    // command cover both calls.
    m.slotRecvChangeStateLive();
    // The scene after going live is the menu scene and not the "state_input" that was asked for
    // earlier.
    EXPECT_EQ(m.get_state_scene().toStdString(), "scene_menu_setting_osd");
    ASSERT_EQ(brightness.count(), 1);
    EXPECT_EQ(brightness.at(0).at(0).toInt(), 7);
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(sent(0), std::make_pair(150, screenBody("splash", 0)));

    m.set_state_scene(QStringLiteral("scene_menu_setting_osd"));
    // The one emission counted here came from going live.
    EXPECT_EQ(scenes.count(), 1);  // the same scene again emits nothing

    // Leaving the input screen for the settings asks for the camera again when it was left.
    block.iSwitchInputState = 8;
    // Input 8 is not the camera, so going from the input scene to the settings sends command 134
    // with input 0. With "SD Still Playback" as the input to restore, the same path sends nothing.
    apply();
    m.set_state_scene(QStringLiteral("state_input"));
    m.set_state_scene(QStringLiteral("state_setting"));
    ASSERT_EQ(commands.count(), 2);
    EXPECT_EQ(sent(1), std::make_pair(134, screenBody("switch input", 0)));
    m.set_restore_state_input(QStringLiteral("SD Still Playback"));
    m.set_state_scene(QStringLiteral("state_input"));
    m.set_state_scene(QStringLiteral("state_setting"));
    EXPECT_EQ(commands.count(), 2);
    m.set_restore_state_input(QStringLiteral("Camera"));

    // While a format runs, scene writes are dropped.
    m.set_format_running(true);
    m.set_state_scene(QStringLiteral("state_rec_failure"));
    // Still the scene from before the format began.
    EXPECT_EQ(m.get_state_scene().toStdString(), "state_setting");
    m.set_format_running(false);

    // The menu toggle acts on the camera and the playback inputs only.
    block.iSwitchInputState = 6;
    apply();
    // Input 6 is neither the camera nor a playback input, so the command count stays at 2.
    m.updateMenuState();
    EXPECT_EQ(commands.count(), 2);
    block.iSwitchInputState = 0;
    block.iMenuDisplayState = 1;
    apply();
    am::testkit::LogCapture::instance().mark();
    m.updateMenuState();
    ASSERT_EQ(commands.count(), 3);
    EXPECT_EQ(sent(2), std::make_pair(154, screenBody("menu display notify", "off")));
    // The model's own menu state follows at once, although the last block pushed still has the
    // menu word at 1.
    EXPECT_EQ(m.get_current_menu_state2(), 0);
    // One line tells the case; the body is not logged again.
    EXPECT_EQ(am::testkit::LogCapture::instance().messages(), std::vector<std::string>{"menu off"});
    m.unlockedScreen();
    ASSERT_EQ(commands.count(), 4);
    EXPECT_EQ(sent(3), std::make_pair(152, screenBody("auto lock state", "unlock")));
}

TEST_F(ScreenModel, AlertsKeepTheNewestHundredWithTheirTime)
{
    ClScreenMsgProc& m = model();
    // Starts from an empty list, so the numbers below do not depend on alerts of earlier tests.
    m.set_alert_message_list({});
    QSignalSpy alerts(&m, &ClScreenMsgProc::alertMessage);
    for (int i = 0; i < 105; ++i) {
        m.appendAlertMessage(QStringLiteral("alert %1").arg(i));
    }
    const QStringList list = m.get_alert_message_list();
    ASSERT_EQ(list.size(), ClScreenMsgProc::kAlertMessagesKept);
    // Of the alerts 0 to 104 the newest 100 remain, so 0 to 4 have been dropped and 5 is the
    // oldest. An entry is the text, an empty line and then the time.
    EXPECT_TRUE(list.first().startsWith(QStringLiteral("alert 5\n\n")));
    // Takes what follows the empty line and parses it. A time written in another format would give
    // an invalid date.
    EXPECT_TRUE(QDateTime::fromString(list.last().section(QStringLiteral("\n\n"), 1), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                    .isValid());
    // Dropping old entries does not hold back the signal: it comes once per appended alert.
    EXPECT_EQ(alerts.count(), 105);
}

}  // namespace
