// The setting screens in this process on the offscreen platform, with panelward's service loop and the hub's end on 2003: the region choice's keys, the menus' key moves, every choice's message and the level sliders against the queue.
#include "ClQmlApplicationEngine.h"
#include "ClQmlEventWatcher.h"
#include "screen_test_support.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Before the model exists: scenes are drawn offscreen by the software renderer.
const bool kOffscreen = [] {
    // The initialiser of a namespace constant runs before main, so both variables are set before a
    // test can build the application object. Qt chooses its platform plugin when that object is
    // constructed, so setting them later would have no effect. The last argument 1 replaces a
    // value already present in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    return true;
}();

using am::json::Json;
using screen_test::kEndpoint;
using screen_test::kPoll;
using screen_test::model;

// The GUI thread's events for a moment, with the deletions the event loop would carry out.
void processEvents(int ms = 20)
{
    // The wait comes first and the deletions second, so an object that a handler hands to
    // deleteLater during the wait is gone when this returns.
    screen_test::processEvents(ms);
    // No test here runs an event loop with exec(), and a plain processing of events leaves
    // deferred deletions pending. The null receiver sends them for objects of the whole thread;
    // without this, replaced scenes and windows would linger beside the new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One service loop and one engine for the program; the engine starts on the region choice (the
// sandbox has no camera settings file).
struct stScene_t;

// The engine and the service loop end with the program's tear-down, then the application.
struct stEnd_t : ::testing::Environment {
    // The scene is passed in rather than fetched with get(), and this object takes over its
    // ownership: TearDown deletes it. GoogleTest in turn owns this environment object once it is
    // registered.
    explicit stEnd_t(stScene_t* scene) : m_scene(scene) {}
    void TearDown() override;
    stScene_t* m_scene;
};

// Holds the service loop and the engine that all the tests share, so a test finds the window,
// scene stack and settings as the one before left them. Tests therefore begin with toMain(),
// except the region test, which needs the engine still on its first window.
struct stScene_t {
    static stScene_t& get()
    {
        // The lambda runs on the first call alone. A raw pointer is kept so that no static
        // destructor touches Qt objects after the application has gone; the registered environment
        // deletes the scene at tear-down instead.
        static stScene_t* scene = [] {
            model();
            ClQmlEventWatcher::registerType();
            // Constructing the object starts the service and the engine, its two members, which is
            // why the model and the watcher's type are set up just above. The environment is
            // registered while tests already run, so its SetUp would come too late; it has a
            // TearDown alone.
            auto* made = new stScene_t;
            ::testing::AddGlobalTestEnvironment(new stEnd_t(made));
            return made;
        }();
        return *scene;
    }
    // Searches the engine's root objects from the newest back, because a window can be replaced by
    // another: the region choice by the main window, or the main window by itself after a language
    // change. While none is visible the result is null, so callers that may meet such a moment
    // check for it.
    QQuickWindow* window() const
    {
        const QList<QObject*> roots = engine.rootObjects();
        for (auto it = roots.crbegin(); it != roots.crend(); ++it) {
            if (auto* w = qobject_cast<QQuickWindow*>(*it); w != nullptr && w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }
    // The named control that holds the key focus (the focus item or the nearest named item above it).
    QString focus() const
    {
        // An empty string comes back when there is no window, no focus item, or no named item on
        // the way up, so a comparison with a name then fails instead of crashing.
        QQuickWindow* w = window();
        // The item with the active focus may be an unnamed part inside a control, so the walk
        // follows the visual parents upwards until one has an object name.
        for (QQuickItem* item = w != nullptr ? w->activeFocusItem() : nullptr; item; item = item->parentItem()) {
            if (!item->objectName().isEmpty()) {
                return item->objectName();
            }
        }
        return {};
    }
    // Takes a pointer to one of the model's key signals, which lets the tests keep key sequences
    // as tables. It emits the signal as a key press from the service would arrive.
    void key(void (ClScreenMsgProc::*signal)(), int count = 1)
    {
        for (int k = 0; k < count; ++k) {
            emit(model().*signal)();
            // Each press is worked off before the next one, so the following key goes to the
            // control that has the focus by then.
            processEvents(15);
        }
    }
    // The component pushed, on an emptied scene stack or over what it holds.
    void open(const char* component, bool clear = true)
    {
        // The component argument is the name of a window property that holds the QML component.
        // With no window or no stack view nothing is pushed and nothing is reported; the caller's
        // next check of the screen or focus shows it.
        QQuickWindow* w = window();
        QObject* stack = w != nullptr ? w->findChild<QObject*>(QStringLiteral("stackView")) : nullptr;
        if (stack == nullptr) {
            return;
        }
        // With clear set to false the scenes below stay, which the tests use to check where a
        // screen returns to: a menu is opened first and the choice screen is pushed over it.
        if (clear) {
            QMetaObject::invokeMethod(stack, "clear");
        }
        // A function written in QML takes and returns QVariant, so the call must name a return
        // slot of that type even though the value is not used.
        QVariant ignored;
        QMetaObject::invokeMethod(w, "pushScene", Q_RETURN_ARG(QVariant, ignored),
                                  Q_ARG(QVariant, w->property(component)));
        // Gives the pushed scene time to be built and to take the key focus before the caller
        // looks at it.
        processEvents(30);
    }
    QQuickItem* top() const
    {
        // The stack is looked up afresh on each call, as a rebuilt window brings a new one. An
        // empty stack gives a null item.
        QObject* stack = window() != nullptr ? window()->findChild<QObject*>(QStringLiteral("stackView")) : nullptr;
        return stack != nullptr ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    }
    // The named item of the scene on top (items a repeater made are no object children of their parent).
    QQuickItem* item(const QString& name, QQuickItem* from = nullptr) const
    {
        // A null start means the scene on top. The recursion passes real children, so this default
        // applies to the outermost call alone.
        if (from == nullptr && (from = top()) == nullptr) {
            return nullptr;
        }
        if (from->objectName() == name) {
            return from;
        }
        // Depth first in child order: when several items share a name, such as the captions of the
        // menu rows, the first one met wins. Callers narrow the search by passing the row as the
        // start.
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = item(name, child)) {
                return found;
            }
        }
        return nullptr;
    }
    int screen() const
    {
        // The scene's own number is compared with the QML_SCENE constants; -1 stands for an empty
        // stack or a missing window.
        QQuickItem* scene = top();
        return scene != nullptr ? scene->property("current_screen_name").toInt() : -1;
    }
    std::vector<stIPCHEADER_t> drain()
    {
        // Handlers still pending may send messages, so they run before the queue is read. Without
        // this a message could turn up in the next drain and be counted for the wrong step.
        processEvents(30);
        return am::testkit::drainQueue(kEndpoint, kPoll, 1);
    }
    // The main window up (the region chosen), the menu shown, the queue empty.
    void toMain()
    {
        // Skipped when the main window is already up, so the tests can call this in any position.
        // Nothing here leads back to the region choice, which is why the region test must come
        // before the first call.
        if (window() == nullptr || window()->objectName() != QStringLiteral("mainWindow")) {
            model().camerajsonExistNotify("US");
            // The window is looked up again in each round because the change of windows can leave
            // none visible for a while. The limit of 100 rounds of 30 ms, about three seconds,
            // keeps a start that fails from hanging the program.
            for (int k = 0; k < 100 && (window() == nullptr || window()->objectName() != QStringLiteral("mainWindow"));
                 ++k) {
                processEvents(30);
            }
        }
        // Throws away what the start or an earlier test has sent, so later counts cover the test's
        // own steps.
        drain();
    }

    // Declared before the engine, so it is constructed first and destroyed after it: the service
    // loop is there for as long as the engine and its scenes exist.
    screen_test::ScreenServiceInProcess service;
    ClQmlApplicationEngine engine;
};

// Defined here because it deletes the scene, whose type must be complete at that point.
void stEnd_t::TearDown()
{
    delete m_scene;
    // Deleting the engine can queue further deletions. They are carried out now, while the
    // application object still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    screen_test::environment().app.reset();  // the animation timers go with the main thread's application
}

// Gives the record's text as it was sent, so comparisons with it also fix the order of the members
// and the spaces between them.
std::string text(const stIPCHEADER_t& record) { return am::testkit::recordText(record); }

TEST(ScreenSettingScene, RegionKeysSelectByTheirTableAndOkSendsTheRegionWord)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    stScene_t& s = stScene_t::get();
    ASSERT_NE(s.window(), nullptr);
    // Holds only while no earlier test has called toMain(), so this test has to stay the first in
    // the file.
    ASSERT_EQ(s.window()->objectName(), QStringLiteral("Scene_Destination"));
    processEvents(100);
    EXPECT_EQ(s.focus(), QStringLiteral("region_e"));

    // From North America: each step a key and the region it leads to.
    struct Step {
        // A pointer to the signal and the name expected afterwards. The start of a step is the
        // focus the step before it ended on, so the order of the table matters.
        void (ClScreenMsgProc::*key)();
        const char* focus;
    } steps[] = {
        {&ClScreenMsgProc::getKeyUp, "region_e"},   {&ClScreenMsgProc::getKeyLeft, "region_e"},
        {&ClScreenMsgProc::getKeyRight, "region_j"}, {&ClScreenMsgProc::getKeyRight, "region_j"},
        {&ClScreenMsgProc::getKeyDown, "region_d"},  {&ClScreenMsgProc::getKeyDown, "region_z"},
        {&ClScreenMsgProc::getKeyDown, "region_z"},  {&ClScreenMsgProc::getKeyUp, "region_f"},
        {&ClScreenMsgProc::getKeyDown, "region_z"},  {&ClScreenMsgProc::getKeyUp, "region_f"},
        {&ClScreenMsgProc::getKeyRight, "region_d"}, {&ClScreenMsgProc::getKeyLeft, "region_f"},
        {&ClScreenMsgProc::getKeyUp, "region_e"},    {&ClScreenMsgProc::getKeyDown, "region_f"},
    };
    // The path shows that moves are not always reversible: Down leads from region_d to region_z,
    // but Up from there leads to region_f. At an edge the focus stays, as with Up on region_e or a
    // second Right on region_j. The last step ends on region_f, which the rest of the test relies
    // on.
    for (const Step& step : steps) {
        s.key(step.key);
        EXPECT_EQ(s.focus(), QString::fromLatin1(step.focus));
    }
    // France: the question, Cancel back to France, the question again and OK.
    s.key(&ClScreenMsgProc::getKeyEnter);
    // The question opens with OK focused, so a single further Enter would confirm; Left from there
    // has nowhere to go.
    EXPECT_EQ(s.focus(), QStringLiteral("question_ok"));
    // The window already holds the chosen region's letter while the question is open, before
    // anything is confirmed.
    EXPECT_EQ(s.window()->property("destination").toString(), QStringLiteral("f"));
    s.key(&ClScreenMsgProc::getKeyLeft);
    EXPECT_EQ(s.focus(), QStringLiteral("question_ok"));
    s.key(&ClScreenMsgProc::getKeyRight);
    EXPECT_EQ(s.focus(), QStringLiteral("question_cancel"));
    s.key(&ClScreenMsgProc::getKeyEnter);
    // Cancel puts the focus back on the region that asked, not on the first one.
    EXPECT_EQ(s.focus(), QStringLiteral("region_f"));
    EXPECT_FALSE(s.window()->property("show_dialog").toBool());
    // Three presses of Enter follow: this one opens the question again, the next confirms, and the
    // last confirms a second time.
    s.key(&ClScreenMsgProc::getKeyEnter);
    s.key(&ClScreenMsgProc::getKeyEnter);
    s.key(&ClScreenMsgProc::getKeyEnter);  // a second OK sends the word again
    const auto sent = s.drain();
    // The queue was not emptied earlier in this test, so exactly two records also prove that the
    // moves, the first question and its Cancel sent nothing.
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& record : sent) {
        EXPECT_EQ(record.id, 172);
        // What goes out is the word of a region group and not the letter: the choice "f" is sent
        // as "EU".
        EXPECT_EQ(text(record), R"({"dest": "system", "destination": "EU", "src": "screen"})");
    }
    EXPECT_EQ(s.window()->objectName(), QStringLiteral("Scene_Destination"));  // the window stays
}

// ---- the menus ----

void setWords(const std::function<void(stAllSettingValue_t&)>& change)
{
    // The block is static, so words set in one call stay for the next, across tests too. A change
    // that must not depend on earlier ones starts with b = {}; one that sets two words keeps the
    // rest as it was.
    static stAllSettingValue_t block{};
    change(block);
    model().updateSettingValue(&block);
    // A long wait, since new settings can change many bindings of the open scene and the rows its
    // keys may reach.
    processEvents(200);
}

// Each table case sets the words, opens the menu and walks it key by key. The later part changes
// the words under the open menu to check that the rows are judged at the time of the key press.
TEST(ScreenSettingScene, SystemMenuKeysSkipRowsTheCameraStateRulesOut)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    stScene_t& s = stScene_t::get();
    s.toMain();
    const auto up = &ClScreenMsgProc::getKeyUp;
    const auto down = &ClScreenMsgProc::getKeyDown;
    // The words to set, the row that has the focus on opening, and the moves from there, each with
    // the row it must reach.
    struct Case {
        const char* name;
        std::function<void(stAllSettingValue_t&)> words;
        const char* start;
        std::vector<std::pair<void (ClScreenMsgProc::*)(), const char*>> moves;
    } cases[] = {
        {"no switchable output",
         [](stAllSettingValue_t& b) { b = {}; b.iCameraOutputState = 0; b.iSoundSwitchState = 0; },
         "sys_Flicker",
         {{up, "sys_SaveDestination"}, {down, "sys_Flicker"}, {up, "sys_SaveDestination"}, {up, "sys_AutoStart"},
          {up, "sys_Rotation"}, {down, "sys_AutoStart"}}},
        {"audio off",
         [](stAllSettingValue_t& b) { b = {}; b.iCameraOutputState = 1; b.iSoundSwitchState = 3; },
         "sys_Resolution",
         {{down, "sys_AspectRatio"}, {down, "sys_Flicker"}, {down, "sys_AudioSwitch"}, {down, "sys_RecQuality"},
          {up, "sys_AudioSwitch"}, {up, "sys_Flicker"}, {up, "sys_AspectRatio"}, {up, "sys_Resolution"},
          {up, "sys_SaveDestination"}, {up, "sys_AutoStart"}, {up, "sys_Memory"}, {up, "sys_Rotation"}}},
    };
    for (const Case& c : cases) {
        // Set before opening, because the first row depends on them: with output state 0 the menu
        // starts on Flicker, and Up goes past Resolution and AspectRatio to SaveDestination, and
        // later past Memory to Rotation. With output state 1 those rows are reached, while sound
        // switch state 3 makes Down go from AudioSwitch straight to RecQuality, past SoundVol.
        setWords(c.words);
        s.open("componentSettingSystem");
        ASSERT_EQ(s.screen(), ClScreenMsgProc::QML_SCENE_SETTING_SYSTEM) << c.name;
        EXPECT_EQ(s.focus(), QString::fromLatin1(c.start)) << c.name;
        for (const auto& [key, focus] : c.moves) {
            s.key(key);
            EXPECT_EQ(s.focus(), QString::fromLatin1(focus)) << c.name;
        }
    }
    // Recording with only the SD card mounted; then no medium and no recording.
    setWords([](stAllSettingValue_t& b) {
        // No reset here: output state 1 and sound switch state 3 from the last table case still
        // hold.
        b.iSdMountState = 1;
        b.iRecordState = 1;
    });
    s.open("componentSettingSystem");
    // Walks Down until Language has the focus. The limit of 12 presses turns a row that cannot be
    // reached into a failed assertion instead of an endless loop.
    for (int k = 0; k < 12 && s.focus() != QStringLiteral("sys_Language"); ++k) {
        s.key(down);
    }
    ASSERT_EQ(s.focus(), QStringLiteral("sys_Language"));
    // Down passes over Initialize and both format rows while recording, and lands on Rotation. Up
    // from Rotation does not mirror this: it stops on SDFormat, since the SD card is mounted.
    s.key(down);
    EXPECT_EQ(s.focus(), QStringLiteral("sys_Rotation"));
    s.key(up);
    EXPECT_EQ(s.focus(), QStringLiteral("sys_SDFormat"));
    setWords([](stAllSettingValue_t& b) {
        // The card goes while its own row has the focus. The focus stays there until the next key,
        // and Up then leads to Initialize.
        b.iSdMountState = 0;
        b.iRecordState = 0;
    });
    s.key(up);
    EXPECT_EQ(s.focus(), QStringLiteral("sys_Initialize"));
    // With no medium mounted, Down from Initialize passes both format rows, and Up from Rotation
    // takes the same way back.
    s.key(down);
    EXPECT_EQ(s.focus(), QStringLiteral("sys_Rotation"));
    s.key(up);
    EXPECT_EQ(s.focus(), QStringLiteral("sys_Initialize"));

    // Right to the back button and Left to the row it left; Menu: the on-screen menu, 154 "off".
    s.key(&ClScreenMsgProc::getKeyRight);
    EXPECT_EQ(s.focus(), QStringLiteral("backCursor"));
    s.key(&ClScreenMsgProc::getKeyLeft);
    EXPECT_EQ(s.focus(), QStringLiteral("sys_Initialize"));
    // Empties the queue so that the one message counted below is the Menu key's.
    s.drain();
    s.key(&ClScreenMsgProc::getKeyMenu);
    EXPECT_EQ(s.screen(), ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD);
    const auto sent = s.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(text(sent[0]), R"({"dest": "system", "menu display notify": "off", "src": "screen"})");
}

// ---- the value pictures beside the rows ----

// The picture beside a row of the menu on top, as its caption item names it ("" for none).
struct stCaption_t {
    std::string source;
};
// Finds the row's cursor by name in the scene on top, then searches the caption below the cursor's
// parent. Starting at the parent matters, since the caption name is shared by the rows.
stCaption_t captionOf(const stScene_t& s, const char* row)
{
    QQuickItem* cursor = s.item(QString::fromLatin1(row));
    QQuickItem* caption = cursor != nullptr ? s.item(QStringLiteral("caption"), cursor->parentItem()) : nullptr;
    if (caption == nullptr) {
        // A text that no picture can have. An empty string would look like a row that rightly
        // shows no picture, and a missing row would then pass.
        return {"<no caption item>"};
    }
    return {caption->property("source").toUrl().toString().toStdString()};
}

// For every menu, row and code the word is written into a settings block, handed to the model and
// the caption's source is compared. The test then checks that the picture exists in three language
// packs.
TEST(ScreenSettingScene, EveryValueWordOfTheSettingsShowsItsPictureBesideItsRow)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    stScene_t& s = stScene_t::get();
    s.toMain();
    // Each word the hub's settings can hold, by the code it keeps; "" for a row without a picture.
    using Field = int32_t stAllSettingValue_t::*;
    // One menu row, the settings word behind it as a pointer to member, and the codes to try with
    // the picture each must show. The codes are written in the listed order.
    struct stRow_t {
        const char* row;
        Field field;
        std::vector<std::pair<int, const char*>> pictures;
    };
    const QString all = QStringLiteral("qrc:/qmls/images/KDOSD_R0_Set2State_all_");
    const QString language = QStringLiteral("qrc:/qmls/images/KDOSD_R0_Set2State_Language_");
    const struct {
        const char* component;
        std::vector<stRow_t> rows;
    } menus[] = {
        {"componentSettingSystem",
         {{"sys_Resolution", &stAllSettingValue_t::iResolutionState,
           {{0, "Auto"}, {1, "=HD"}, {2, "=UHD"}, {3, "=UXGA"}, {4, "=FHD"}, {5, "=XGA"}}},
          {"sys_AspectRatio", &stAllSettingValue_t::iAspectRatioState, {{0, "Normal"}, {1, "Full"}}},
          {"sys_Flicker", &stAllSettingValue_t::iFlickerState, {{2, ""}}},
          {"sys_AudioSwitch", &stAllSettingValue_t::iSoundSwitchState,
           {{0, "Built-in"}, {2, "HDMIaudio"}, {3, "AudioOff"}, {4, "Line"}, {1, "Mic"}}},
          {"sys_SoundVol", &stAllSettingValue_t::iSoundVolumeState, {{0, "=00"}, {7, "=07"}, {10, "=10"}}},
          {"sys_RecQuality", &stAllSettingValue_t::iVideoRecQualityState,
           {{0, "RecQuality1"}, {1, "RecQuality2"}, {2, "RecQuality3"}, {3, "RecQuality4"}, {4, "RecQuality5"}}},
          {"sys_RecCompression", &stAllSettingValue_t::iVideoCompressionTypeState, {{0, "=HEVC"}, {1, "=H264"}}},
          {"sys_RecMode", &stAllSettingValue_t::iVideoModeState, {{0, "NormalRec"}, {1, "TimelapseRec"}}},
          {"sys_TimelapseInterval", &stAllSettingValue_t::iTimelapseState,
           {{0, "01m"}, {1, "10m"}, {2, "30m"}, {3, "01h"}, {4, "03h"}, {5, "06h"}}},
          {"sys_PowerSaving", &stAllSettingValue_t::iLowPowerMode,
           {{0, "OFF"}, {1, "30m"}, {2, "01h"}, {3, "02h"}, {4, "03h"}}},
          {"sys_Language", &stAllSettingValue_t::iLanguageState,
           {{0, "~E"}, {1, "~J"}, {2, "~D"}, {3, "~F"}, {4, "~Z"}}},
          {"sys_Initialize", &stAllSettingValue_t::iLanguageState, {{0, ""}}},
          {"sys_SDFormat", &stAllSettingValue_t::iSdMountState, {{1, ""}}},
          {"sys_USBFormat", &stAllSettingValue_t::iUsbMountState, {{1, ""}}},
          {"sys_Rotation", &stAllSettingValue_t::iRotationAngleState, {{0, "=Rotation90"}, {1, "=Rotation180"}}},
          {"sys_Memory", &stAllSettingValue_t::iScreenOutputState, {{1, ""}}},
          {"sys_AutoStart", &stAllSettingValue_t::iAutoPowerOn, {{0, "OFF"}, {1, "ON"}}},
          {"sys_SaveDestination", &stAllSettingValue_t::iSaveDestination, {{0, "SaveSD"}, {1, "SaveUSB"}}}}},
        {"componentSettingCamera",
         {{"cam_CameraAF", &stAllSettingValue_t::iAfModeState, {{0, "Onepush"}, {1, "Zoomsync"}, {2, "Continuous"}}},
          {"cam_CameraDZoom", &stAllSettingValue_t::iDigitalzoomModeState, {{1, "ON"}, {0, "OFF"}}},
          {"cam_CameraAntiReflection", &stAllSettingValue_t::iAntireflectionState, {{1, "ON"}, {0, "OFF"}}},
          {"cam_CameraWhiteBalance", &stAllSettingValue_t::iWhitebalanceState,
           {{0, "Auto"}, {1, "Onepush"}, {2, "FluorescentLamp"}, {3, "Outdoor"}, {4, "Indoor"}}},
          {"cam_CameraImageMode", &stAllSettingValue_t::iImageModeState,
           {{0, "Normal"}, {1, "Emphasis"}, {2, "ColorEmphasis"}, {3, "WB"}, {4, "DLPPJ"}}},
          {"cam_CameraContourCorrect", &stAllSettingValue_t::iContourCorrectState, {{0, "=00"}, {5, "=05"}, {10, "=10"}}},
          {"cam_CameraContrast", &stAllSettingValue_t::iContrastState, {{3, "=03"}, {10, "=10"}, {0, "=00"}}},
          {"cam_NoiseReduction", &stAllSettingValue_t::iNoiseReduction, {{1, "ON"}, {0, "OFF"}}}}},
        {"componentSettingSystemFlickerMode",
         {{"button_setting3_Flicker", &stAllSettingValue_t::iFlickerState,
           {{0, "Auto"}, {1, "50Hz"}, {2, "60Hz"}, {3, "OFF"}}},
          {"button_setting3_Nd_Filter", &stAllSettingValue_t::iNdFilter, {{2, "ON"}, {3, "OFF"}, {0, ""}, {1, ""}}}}},
    };
    // "=" a picture of all the languages, "~" a language's picture, "" none, else one at the root of
    // the language's pack.
    const auto expected = [&](const char* picture) {
        const QString word = QString::fromLatin1(picture);
        if (word.isEmpty()) {
            return std::string();
        }
        if (word.startsWith('=')) {
            return (all + word.mid(1) + QStringLiteral(".png")).toStdString();
        }
        if (word.startsWith('~')) {
            return (language + word.mid(1) + QStringLiteral(".png")).toStdString();
        }
        return (QStringLiteral("qrc:///") + word + QStringLiteral(".png")).toStdString();
    };
    // A block of its own, apart from the one setWords() keeps. Values stay from row to row, so the
    // order of the codes counts: the AudioSwitch list ends with 1, which leaves the microphone
    // selected for the SoundVol row after it, and the Initialize row sets the language back to 0.
    stAllSettingValue_t block{};
    block.iCameraOutputState = 1;
    block.iSoundSwitchState = 1;  // the microphone: its volume is the one shown
    for (const auto& menu : menus) {
        // Passed on before the menu opens, so that the scene is built with the values the previous
        // menu's rows left.
        model().updateSettingValue(&block);
        s.open(menu.component);
        for (const stRow_t& row : menu.rows) {
            for (const auto& [code, picture] : row.pictures) {
                block.*row.field = code;
                model().updateSettingValue(&block);
                processEvents(5);
                const stCaption_t caption = captionOf(s, row.row);
                EXPECT_EQ(caption.source, expected(picture)) << row.row << " " << code;
                // The picture is one of every language's pack (this sandbox registers packs without pictures).
                const bool root = caption.source.rfind("qrc:///", 0) == 0;
                const std::string file = caption.source.substr(std::min<std::size_t>(caption.source.size(), root ? 7 : 5));
                if (!caption.source.empty()) {
                    for (const char* pack : {"j", "d", "e"}) {
                        EXPECT_FALSE(screen_test::packPicture(pack, file).isNull()) << file << " in " << pack;
                    }
                }
            }
        }
    }
    // Pictures follow the settings also under the screen a row opened.
    s.open("componentSettingCamera");
    s.key(&ClScreenMsgProc::getKeyEnter);
    EXPECT_EQ(s.screen(), ClScreenMsgProc::QML_SCENE_SETTING_CAMERA_AF);
    // The menu is covered by the focus screen at this moment, so its caption has to follow the
    // word while it is out of sight.
    block.iAfModeState = 1;
    model().updateSettingValue(&block);
    processEvents(5);
    // As with pushScene, the QML function needs QVariant for its result and its argument. The
    // empty QVariant reaches it as undefined, which pops just the scene on top.
    QVariant popped;
    QMetaObject::invokeMethod(s.window()->findChild<QObject*>(QStringLiteral("stackView")), "pop",
                              Q_RETURN_ARG(QVariant, popped), Q_ARG(QVariant, QVariant()));
    processEvents(30);
    EXPECT_EQ(s.screen(), ClScreenMsgProc::QML_SCENE_SETTING_CAMERA);
    EXPECT_EQ(captionOf(s, "cam_CameraAF").source, expected("Zoomsync"));
    s.drain();
}

// ---- the choice screens: every choice's command and the message it sends ----

struct stChoice_t {
    // One button of one choice screen and the message it must send. The word is both the ending of
    // the button's "choice_" name and part of the text shown on a failure.
    const char* component;
    const char* word;
    int id;
    const char* member;
    // Json rather than a number, because the settings differ in kind: "hd" is a string, the aspect
    // ratio a number, noise reduction a boolean and the focus mode an object of its own.
    Json value;
};

// Opens each choice's screen over a light scene, runs the button and notes the expected message.
// The notes are compared with the queue once a screen's choices are through, and the stack shows
// whether the screen stayed or left.
TEST(ScreenSettingScene, EveryChoiceSendsItsSettingOnce)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    stScene_t& s = stScene_t::get();
    s.toMain();
    // Rows of one screen must stand together, since the queue is checked whenever the component
    // changes. The language rows end with "E", so later tests run in that language again.
    const std::vector<stChoice_t> table = {
        {"componentSettingSystemResolution", "Auto", 101, "resolution", "auto"},
        {"componentSettingSystemResolution", "HD", 101, "resolution", "hd"},
        {"componentSettingSystemResolution", "UHD", 101, "resolution", "uhd"},
        {"componentSettingSystemResolution", "XGA", 101, "resolution", "xga"},
        {"componentSettingSystemResolution", "FHD", 101, "resolution", "fhd"},
        {"componentSettingSystemAspectRatio", "Normal", 102, "aspect ratio", 0},
        {"componentSettingSystemAspectRatio", "Full", 102, "aspect ratio", 1},
        {"componentSettingSystemFlicker", "50Hz", 103, "flicker mode", 1},
        {"componentSettingSystemFlicker", "60Hz", 103, "flicker mode", 2},
        {"componentSettingSystemFlicker", "OFF", 103, "flicker mode", 3},
        {"componentSettingSystemNdFilter", "ON", 141, "nd filter", "insert"},
        {"componentSettingSystemNdFilter", "OFF", 141, "nd filter", "eject"},
        {"componentSettingSystemAudioSwitch", "Built-in", 105, "audio switching", 0},
        {"componentSettingSystemAudioSwitch", "Mic", 105, "audio switching", 1},
        {"componentSettingSystemAudioSwitch", "Line", 105, "audio switching", 4},
        {"componentSettingSystemAudioSwitch", "AudioOff", 105, "audio switching", 3},
        {"componentSettingSystemRecQuality", "RecQuality1", 108, "recording quality", 0},
        {"componentSettingSystemRecQuality", "RecQuality2", 108, "recording quality", 1},
        {"componentSettingSystemRecQuality", "RecQuality3", 108, "recording quality", 2},
        {"componentSettingSystemRecQuality", "RecQuality4", 108, "recording quality", 3},
        {"componentSettingSystemRecQuality", "RecQuality5", 108, "recording quality", 4},
        {"componentSettingSystemRecCompression", "H264", 109, "compression method", 1},
        {"componentSettingSystemRecCompression", "HEVC", 109, "compression method", 0},
        {"componentSettingSystemRecMode", "NormalRec", 110, "recording mode", 0},
        {"componentSettingSystemRecMode", "TimelapseRec", 110, "recording mode", 1},
        {"componentSettingSystemTimelapseInterval", "01m", 111, "timelapse time", 0},
        {"componentSettingSystemTimelapseInterval", "10m", 111, "timelapse time", 1},
        {"componentSettingSystemTimelapseInterval", "30m", 111, "timelapse time", 2},
        {"componentSettingSystemTimelapseInterval", "01h", 111, "timelapse time", 3},
        {"componentSettingSystemTimelapseInterval", "03h", 111, "timelapse time", 4},
        {"componentSettingSystemTimelapseInterval", "06h", 111, "timelapse time", 5},
        {"componentSettingSystemPowerSaving", "OFF", 113, "power saving mode", 0},
        {"componentSettingSystemPowerSaving", "30m", 113, "power saving mode", 1},
        {"componentSettingSystemPowerSaving", "01h", 113, "power saving mode", 2},
        {"componentSettingSystemPowerSaving", "02h", 113, "power saving mode", 3},
        {"componentSettingSystemPowerSaving", "03h", 113, "power saving mode", 4},
        {"componentSettingSystemRotation", "Rotation90", 119, "rotation angle", 0},
        {"componentSettingSystemRotation", "Rotation180", 119, "rotation angle", 1},
        {"componentSettingSystemAutoStart", "ON", 139, "auto power on", 1},
        {"componentSettingSystemAutoStart", "OFF", 139, "auto power on", 0},
        {"componentSettingSystemSaveDestination", "SaveSD", 142, "save destination", 0},
        {"componentSettingSystemSaveDestination", "SaveUSB", 142, "save destination", 1},
        {"componentSettingCameraAF", "Zoom sync", 137, "focus", Json{{"autofocus mode", 1}}},
        {"componentSettingCameraAF", "One-push", 137, "focus", Json{{"autofocus mode", 0}}},
        {"componentSettingCameraDZoom", "ON", 122, "digital zoom", 1},
        {"componentSettingCameraDZoom", "OFF", 122, "digital zoom", 0},
        {"componentSettingCameraWhiteBalance", "Auto", 123, "white balance", 0},
        {"componentSettingCameraWhiteBalance", "One-push", 123, "white balance", 1},
        {"componentSettingCameraWhiteBalance", "Flourescent", 123, "white balance", 2},
        {"componentSettingCameraWhiteBalance", "Indoors", 123, "white balance", 4},
        {"componentSettingCameraWhiteBalance", "Outdoors", 123, "white balance", 3},
        {"componentSettingCameraImageMode", "Normal", 124, "image mode", 0},
        {"componentSettingCameraImageMode", "Emphasis", 124, "image mode", 1},
        {"componentSettingCameraImageMode", "Color emphasis", 124, "image mode", 2},
        {"componentSettingCameraImageMode", "Black/white", 124, "image mode", 3},
        {"componentSettingCameraImageMode", "DLPPJ", 124, "image mode", 4},
        {"componentSettingCameraAntiReflection", "ON", 132, "antireflection", 1},
        {"componentSettingCameraAntiReflection", "OFF", 132, "antireflection", 0},
        {"componentSettingCameraNoiseReduction", "ON", 175, "noise reduction", true},
        {"componentSettingCameraNoiseReduction", "OFF", 175, "noise reduction", false},
        {"componentSettingSystemLanguage", "J", 114, "language settings", 1},
        {"componentSettingSystemLanguage", "D", 114, "language settings", 2},
        {"componentSettingSystemLanguage", "F", 114, "language settings", 3},
        {"componentSettingSystemLanguage", "Z", 114, "language settings", 4},
        {"componentSettingSystemLanguage", "E", 114, "language settings", 0},
    };
    // Screens that remain open after a choice so that its effect can be seen on the button; after
    // a choice on another screen the number of the scene on top must differ.
    const std::vector<std::string> stays = {"componentSettingCameraWhiteBalance", "componentSettingCameraImageMode",
                                            "componentSettingCameraAntiReflection",
                                            "componentSettingCameraNoiseReduction", "componentSettingSystemLanguage"};
    // The messages of a screen's choices are drained together, in order.
    std::vector<const stChoice_t*> waiting;
    // Compares the queue with the waiting rows pair by pair, so a message that is missing, doubled
    // or out of order fails. It reads the first waiting row for its failure text and must
    // therefore be called with at least one row noted.
    const auto check = [&] {
        const auto sent = s.drain();
        ASSERT_EQ(sent.size(), waiting.size()) << waiting.front()->component;
        for (std::size_t k = 0; k < sent.size(); ++k) {
            const std::string name = std::string(waiting[k]->component) + " " + waiting[k]->word;
            EXPECT_EQ(sent[k].id, waiting[k]->id) << name;
            EXPECT_EQ(screen_test::body(sent[k]), screen_test::screenBody(waiting[k]->member, waiting[k]->value))
                << name;
        }
        waiting.clear();
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        const stChoice_t& c = table[i];
        const std::string name = std::string(c.component) + " " + c.word;
        s.open("componentEnd");  // a light scene to return to
        // Pushed without clearing, so a screen that leaves after the choice uncovers the light
        // scene, whose number is compared below.
        s.open(c.component, false);
        QQuickItem* cursor = s.item(QStringLiteral("choice_") + QString::fromUtf8(c.word));
        ASSERT_NE(cursor, nullptr) << name;
        // The name belongs to the focus frame; the button with the run function and the letter is
        // its parent.
        QQuickItem* button = cursor->parentItem();
        // Read before the button runs, because the screen may be gone afterwards.
        const int screen = s.screen();
        // Runs the button directly, without keys, so the table does not depend on how the focus
        // moves; the next test covers the keys.
        QMetaObject::invokeMethod(button, "run");
        processEvents(20);
        waiting.push_back(&c);
        if (std::string(c.component) == "componentSettingSystemLanguage") {
            // Checked after each language instead of once for the screen, so nothing is left
            // waiting while the window is rebuilt.
            check();  // the window returned to its initial screen and was built anew
            continue;
        }
        const bool stay = std::find(stays.begin(), stays.end(), c.component) != stays.end();
        // One comparison for both kinds of screen: the number is unchanged exactly when the screen
        // is on the list of those that stay.
        EXPECT_EQ(s.screen() == screen, stay) << name;
        if (stay) {
            // The button is looked at only when its screen stayed; otherwise it may have been
            // deleted together with its scene. The letter "S" marks the chosen button.
            EXPECT_EQ(button->property("letter").toString(), QStringLiteral("S")) << name;
        }
        // The end of the table is tested first, so the row after the last one is not read.
        if (i + 1 == table.size() || std::string(table[i + 1].component) != c.component) {
            check();
        }
    }
    // The resolution screen greys its buttons before it goes: a second press is swallowed.
    s.open("componentSettingSystem");
    s.open("componentSettingSystemResolution", false);
    QQuickItem* hd = s.item(QStringLiteral("choice_HD"))->parentItem();
    // The button's grandparent is the scene that carries setDisable and isIgnore.
    QQuickItem* scene = hd->parentItem()->parentItem();
    QMetaObject::invokeMethod(scene, "setDisable");
    EXPECT_TRUE(scene->property("isIgnore").toBool());
    // The letter "D" is the greyed look, as "S" is the look of the chosen button.
    EXPECT_EQ(hd->property("letter").toString(), QStringLiteral("D"));
    s.drain();
}

// Walks two choice screens by keys alone and lets Enter choose, then does the same for the
// language, whose choice empties the stack and needs a longer wait.
TEST(ScreenSettingScene, ChoiceKeysMoveInTheirColumnAndRowAndEnterChooses)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    stScene_t& s = stScene_t::get();
    s.toMain();
    const auto up = &ClScreenMsgProc::getKeyUp;
    const auto down = &ClScreenMsgProc::getKeyDown;
    const auto left = &ClScreenMsgProc::getKeyLeft;
    const auto right = &ClScreenMsgProc::getKeyRight;
    setWords([](stAllSettingValue_t& b) {
        b = {};
        // The screen opens on the button of the current value, so this word decides where the walk
        // below begins.
        b.iFlickerState = 2;     // 60Hz
        b.iResolutionState = 0;  // Auto
    });
    s.open("componentSettingSystemFlicker");
    EXPECT_EQ(s.focus(), QStringLiteral("choice_60Hz"));
    struct Move {
        void (ClScreenMsgProc::*key)();
        const char* focus;
    };
    // 50Hz and OFF share a column in which Up and Down wrap round, while 60Hz is alone in the
    // other, so there they do nothing. Right from 50Hz goes to 60Hz, but from OFF straight to the
    // back button, and Left from the back button returns to whichever choice it was left from. The
    // walk ends on OFF, which Enter then sends as 3.
    for (const Move& m : std::vector<Move>{{up, "choice_60Hz"}, {down, "choice_60Hz"}, {left, "choice_50Hz"},
                                           {down, "choice_OFF"}, {down, "choice_50Hz"}, {up, "choice_OFF"},
                                           {up, "choice_50Hz"}, {left, "choice_50Hz"}, {right, "choice_60Hz"},
                                           {right, "backCursor"}, {up, "backCursor"}, {left, "choice_60Hz"},
                                           {down, "choice_60Hz"}, {left, "choice_50Hz"}, {down, "choice_OFF"},
                                           {right, "backCursor"}, {left, "choice_OFF"}}) {
        s.key(m.key);
        EXPECT_EQ(s.focus(), QString::fromLatin1(m.focus));
    }
    s.key(&ClScreenMsgProc::getKeyEnter);
    auto sent = s.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(text(sent[0]), R"({"dest": "system", "flicker mode": 3, "src": "screen"})");

    // Resolution by keys: Auto, Down to UHD, Right to XGA, Down to the wrapped-around HD column's end.
    s.open("componentSettingSystem");
    s.open("componentSettingSystemResolution", false);
    EXPECT_EQ(s.focus(), QStringLiteral("choice_Auto"));
    s.key(down);
    s.key(&ClScreenMsgProc::getKeyEnter);
    sent = s.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(text(sent[0]), R"({"dest": "system", "resolution": "uhd", "src": "screen"})");
    // The choice closed its screen, and the system menu kept below it is on top again.
    EXPECT_EQ(s.screen(), ClScreenMsgProc::QML_SCENE_SETTING_SYSTEM);

    // The language by Enter: the menu forced off first, then the language; the stack emptied.
    s.open("componentSettingSystem");
    s.open("componentSettingSystemLanguage", false);
    s.key(down);
    s.key(&ClScreenMsgProc::getKeyEnter);
    // Longer than for other choices, since the language change also empties the stack and builds
    // the window anew before the queue is read.
    processEvents(300);
    sent = s.drain();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(text(sent[0]), R"({"dest": "system", "menu display notify": "off", "src": "screen"})");
    EXPECT_EQ(sent[1].id, 114);
}

// Follows the SD format dialogue through both confirmations, then checks that the hidden No button
// leaves it, that a failure scene set from outside is refused, and that the hub's own result is
// still shown.
TEST(ScreenSettingScene, AfterTheSecondYesTheHiddenNoButtonStillTakesEnter)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    stScene_t& s = stScene_t::get();
    s.toMain();
    setWords([](stAllSettingValue_t& b) {
        b = {};
        b.iCameraOutputState = 1;
        // With a card mounted the format row can take the focus; without one the keys pass over
        // it.
        b.iSdMountState = 1;
    });
    s.open("componentSettingSystem");
    // A limited walk, so a row out of reach ends in the assertion below.
    for (int k = 0; k < 14 && s.focus() != QStringLiteral("sys_SDFormat"); ++k) {
        s.key(&ClScreenMsgProc::getKeyDown);
    }
    ASSERT_EQ(s.focus(), QStringLiteral("sys_SDFormat"));
    s.drain();
    s.key(&ClScreenMsgProc::getKeyEnter);
    ASSERT_EQ(s.screen(), ClScreenMsgProc::QML_SCENE_SETTING_SYSTEM_SDFORMAT);
    // The dialogue opens on No, so each Yes needs a Left first, and Enter pressed twice by
    // accident does not format.
    EXPECT_EQ(s.focus(), QStringLiteral("noCursor"));
    s.key(&ClScreenMsgProc::getKeyLeft);
    s.key(&ClScreenMsgProc::getKeyEnter);  // "OK to format?"
    // The second question puts the focus back on No, which forces the same deliberate Left again.
    EXPECT_EQ(s.focus(), QStringLiteral("noCursor"));
    // The first Yes just changes the question; the command goes out after the second.
    EXPECT_TRUE(s.drain().empty());
    s.key(&ClScreenMsgProc::getKeyLeft);
    s.key(&ClScreenMsgProc::getKeyEnter);  // "Formatting...": only the progress message remains
    auto sent = s.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(text(sent[0]), R"({"dest": "system", "sd format": "action", "src": "screen"})");
    // Both buttons are hidden now, but No keeps the key focus, which the next press depends on.
    EXPECT_FALSE(s.top()->property("visibleButton").toBool());
    s.key(&ClScreenMsgProc::getKeyEnter);  // No, though hidden: back to the system menu
    EXPECT_EQ(s.screen(), ClScreenMsgProc::QML_SCENE_SETTING_SYSTEM);
    EXPECT_TRUE(s.drain().empty());
    model().set_state_scene(QStringLiteral("state_sdformat_failure"));  // refused until the result
    processEvents(50);
    EXPECT_EQ(s.screen(), ClScreenMsgProc::QML_SCENE_SETTING_SYSTEM);
    // The hub's result still comes: the success scene.
    am::testkit::FakeHub hub(kEndpoint, kPoll);
    // Sends the result as the hub would, through the queue and the service loop, in contrast to
    // the state set directly on the model above.
    ASSERT_TRUE(hub.request(6, R"({"dest": "screen", "src": "system", "sd format": {"status": "ok"}})"));
    processEvents(100);
    EXPECT_EQ(s.screen(), ClScreenMsgProc::QML_SCENE_MSG_SDFORMAT_SUCCESS);
    s.drain();
}

// ---- the level screens ----

TEST(ScreenSettingScene, TenStepsOfEachSliderAreTenVolumesButOneLatestContourOrContrast)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    stScene_t& s = stScene_t::get();
    s.toMain();
    // All words at zero, so each slider starts at 0 and ten steps take it exactly to its upper
    // end.
    setWords([](stAllSettingValue_t& b) { b = {}; });
    struct Case {
        // The menu that lies below the slider screen while it is open.
        const char* backComponent;
        const char* component;
        int id;
        const char* member;
        std::vector<int> levels;  // the levels the hub reads, oldest first
    } cases[] = {
        {"componentSettingSystem", "componentSettingSystemSoundVol", 106, "audio volume", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"componentSettingCamera", "componentSettingCameraContourCorrect", 126, "contour correction", {10}},
        {"componentSettingCamera", "componentSettingCameraContrast", 127, "contrast", {10}},
    };
    for (const Case& c : cases) {
        s.open(c.backComponent);
        s.open(c.component, false);
        EXPECT_EQ(s.focus(), QStringLiteral("sliderCursor")) << c.component;
        // Nothing reads the queue during the ten presses. The volume leaves ten messages, 1 to 10,
        // whereas for contour and contrast a newer level replaces the one still waiting, so a
        // single message with 10 remains.
        s.key(&ClScreenMsgProc::getKeyRight, 10);
        QQuickItem* ones = s.item(QStringLiteral("ones"));
        QQuickItem* tens = s.item(QStringLiteral("tens"));
        ASSERT_TRUE(ones && tens);
        // The level is drawn as two digit pictures: 10 is a visible tens digit beside the ones
        // picture ending in "_0".
        EXPECT_TRUE(ones->property("source").toString().endsWith(QStringLiteral("KDOSD_R0_TEXT2_0.png")));
        EXPECT_TRUE(tens->isVisible());
        const auto sent = s.drain();
        ASSERT_EQ(sent.size(), c.levels.size()) << c.component;
        for (std::size_t k = 0; k < sent.size(); ++k) {
            EXPECT_EQ(sent[k].id, c.id);
            EXPECT_EQ(screen_test::body(sent[k]), screen_test::screenBody(c.member, c.levels[k])) << c.component;
        }
        // At 10 Right writes 10 again; Left shows 9 without the tens digit; Enter writes and leaves.
        s.key(&ClScreenMsgProc::getKeyRight);
        s.key(&ClScreenMsgProc::getKeyLeft);
        EXPECT_TRUE(ones->property("source").toString().endsWith(QStringLiteral("KDOSD_R0_TEXT2_9.png")));
        EXPECT_FALSE(tens->isVisible());
        // Discards what Right and Left have just written, so that the message counted below comes
        // from leaving alone.
        s.drain();
        s.key(&ClScreenMsgProc::getKeyDown);
        EXPECT_EQ(s.focus(), QStringLiteral("backCursor"));
        s.key(&ClScreenMsgProc::getKeyEnter);
        const auto last = s.drain();
        // Moving to the back button writes nothing; leaving writes the level shown, 9, once more.
        ASSERT_EQ(last.size(), 1u) << c.component;
        EXPECT_EQ(screen_test::body(last[0]), screen_test::screenBody(c.member, 9));
    }
}

}  // namespace

namespace {

// ---- the support-function and mask screens ----

using screen_test::model;

// Builds the rectangle from four properties that share a prefix: "highlight" reads highlight_x,
// highlight_y, highlight_width and highlight_height. A property that does not exist reads as 0.
QRectF rectOf(QQuickItem* scene, const char* prefix)
{
    const std::string p(prefix);
    return {scene->property((p + "_x").c_str()).toReal(), scene->property((p + "_y").c_str()).toReal(),
            scene->property((p + "_width").c_str()).toReal(), scene->property((p + "_height").c_str()).toReal()};
}

// The item as drawn.
QImage grab(QQuickItem* item)
{
    // The grab is asynchronous: it returns at once and the picture follows when the scene has been
    // rendered. The shared pointer keeps the result object alive until then.
    QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
    QImage image;
    if (result) {
        QObject::connect(result.data(), &QQuickItemGrabResult::ready, [&] { image = result->image(); });
        // Events must run for the rendering to happen. After 100 rounds without a picture the null
        // image is returned, and converting it leaves it null, so callers test isNull() before
        // reading pixels.
        for (int k = 0; k < 100 && image.isNull(); ++k) {
            processEvents(20);
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Enters the highlight screen by keys from the on-screen menu, steps the window to both of its
// limits and ends with the model's stop signal in place of the back icon.
TEST(ScreenSettingScene, TheHighlightWindowWidensAndNarrowsInItsStepsAndTheHubEndsIt)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    stScene_t& s = stScene_t::get();
    s.toMain();
    setWords([](stAllSettingValue_t& b) {
        b = {};
        b.iMenuDisplayState = 1;
    });
    s.open("componentMenuSettingOSD");
    s.drain();
    // From the hide-menu icon: four times Left to the highlight icon, Enter.
    s.key(&ClScreenMsgProc::getKeyLeft, 4);
    s.key(&ClScreenMsgProc::getKeyEnter);
    ASSERT_EQ(s.screen(), ClScreenMsgProc::QML_SCENE_SETTING_CAMERA_SUPPORT_HIGHLIGHT);
    auto sent = s.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(text(sent[0]), R"({"dest": "system", "highlight state notify": "on", "src": "screen"})");
    QQuickItem* scene = s.top();
    // Half the screen, centred: (800 - 400) / 2 = 200 and (480 - 240) / 2 = 120.
    EXPECT_EQ(rectOf(scene, "highlight"), QRectF(200, 120, 400, 240));

    // Widen five times (the fifth reaches the full screen), once more (no change), then narrow down.
    s.key(&ClScreenMsgProc::getKeyRight);
    // A step adds 80 by 48 and moves the corner by half of that, 40 and 24, so the centre stays.
    // After five steps 400 + 5 * 80 = 800 fills the width, and the sixth must change nothing.
    const std::vector<QRectF> wider = {{160, 96, 480, 288}, {120, 72, 560, 336}, {80, 48, 640, 384},
                                       {40, 24, 720, 432},  {0, 0, 800, 480},    {0, 0, 800, 480}};
    for (const QRectF& r : wider) {
        s.key(&ClScreenMsgProc::getKeyEnter);
        EXPECT_EQ(rectOf(scene, "highlight"), r);
        if (r.width() == 480) {
            // As drawn over a light window: the window shows it, black left of it, above and below it.
            s.window()->setColor(Qt::white);
            // The white background set just before shows through the open window, which sets it
            // apart from the black around it.
            const QImage frame = grab(s.window()->contentItem());
            // Restored before the assertion, since a failed one leaves the test at once and the
            // white would stay for the tests that follow.
            s.window()->setColor(Qt::transparent);
            ASSERT_FALSE(frame.isNull());
            // The window covers x from 160 to 640 and y from 96 to 384. The two light points lie
            // just inside opposite corners, and the three black ones just outside the left, upper
            // and lower edges.
            EXPECT_GT(qGray(frame.pixel(170, 110)), 200);
            EXPECT_GT(qGray(frame.pixel(630, 380)), 200);
            EXPECT_EQ(frame.pixel(150, 110), qRgba(0, 0, 0, 255));
            EXPECT_EQ(frame.pixel(400, 90), qRgba(0, 0, 0, 255));
            EXPECT_EQ(frame.pixel(400, 390), qRgba(0, 0, 0, 255));
        }
    }
    s.key(&ClScreenMsgProc::getKeyRight);
    for (int k = 0; k < 12; ++k) {
        s.key(&ClScreenMsgProc::getKeyEnter);
    }
    // Nine steps lead from 800 by 480 to 80 by 48, with the corner at 9 * 40 = 360 and 9 * 24 =
    // 216. The remaining three of the twelve presses must leave this smallest size alone.
    EXPECT_EQ(rectOf(scene, "highlight"), QRectF(360, 216, 80, 48));

    // The hub ends it: the screen goes and the hub hears "off".
    emit model().stopHighlight();
    processEvents(100);
    EXPECT_EQ(s.screen(), ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD);
    sent = s.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(text(sent[0]), R"({"dest": "system", "highlight state notify": "off", "src": "screen"})");
}

// Where a named item of the scene on top stands in the window.
QRectF placeOf(stScene_t& s, const char* name)
{
    // Looks the item up in the scene on top and maps its own rectangle to the window's content. A
    // name that is not found gives an empty rectangle, which no expected place equals.
    QQuickItem* item = s.item(QString::fromLatin1(name));
    if (item == nullptr) {
        return {};
    }
    return item->mapRectToItem(s.window()->contentItem(), QRectF(0, 0, item->width(), item->height()));
}

// Highlight and mask are as wide as the picture (600 under the aspect "Full"), the microscope's menu
// always 800: the show/hide icon 14 pixels from the screen's right and bottom edges. The microscope
// has one end icon in place of a row, framed when it holds the focus, its label 9 pixels above.
TEST(ScreenSettingScene, TheSupportScreensPlaceTheirIconsOnTheirOwnWidth)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    stScene_t& s = stScene_t::get();
    s.toMain();
    const struct {
        const char* component;
        qreal normal;  // the screen's width under "Normal" and "Full"
        qreal full;
    } screens[] = {{"componentSupportHighlight", 800, 600},
                   {"componentSettingCameraMask", 800, 600},
                   {"componentSupportMicroscope", 800, 800}};
    // The aspect word is set before the screens open, and each is opened anew under both values.
    for (const int aspect : {0, 1}) {
        setWords([&](stAllSettingValue_t& b) {
            b = {};
            b.iMenuDisplayState = 1;
            b.iAspectRatioState = aspect;
        });
        for (const auto& c : screens) {
            SCOPED_TRACE(std::string(c.component) + (aspect == 0 ? " normal" : " full"));
            const qreal w = aspect == 0 ? c.normal : c.full;
            s.open(c.component);
            // For a width of 800 the icon's corner is at 726, 406, and for 600 at 526, 406.
            EXPECT_EQ(placeOf(s, "switchIcon"), QRectF(w - 14 - 60, 480 - 14 - 60, 60, 60));
        }
    }
    // Under "Full" the highlight's darkened parts end at 600: the picture's right of it is not the
    // screen's.
    s.open("componentSupportHighlight");
    QQuickItem* scene = s.top();
    ASSERT_NE(scene, nullptr);
    QMetaObject::invokeMethod(scene, "action", Q_ARG(QString, QStringLiteral("expand_highlight")));
    // The steps scale with the width: 360 is 480 * 600 / 800 and x is 160 * 600 / 800 = 120, while
    // the vertical values are those of the wide screen's first step.
    EXPECT_EQ(rectOf(scene, "highlight"), QRectF(120, 96, 360, 288));
    s.window()->setColor(Qt::white);
    const QImage frame = grab(s.window()->contentItem());
    s.window()->setColor(Qt::transparent);
    ASSERT_FALSE(frame.isNull());
    // Both points lie right of the highlight window, which ends at 480. The one at 590 is still on
    // the 600 wide screen and is darkened; the one at 610 is past its edge and shows the white
    // window.
    EXPECT_EQ(frame.pixel(590, 200), qRgba(0, 0, 0, 255));
    EXPECT_GT(qGray(frame.pixel(610, 200)), 200);

    // The microscope: the end icon at the bottom left, its frame and label while it holds the focus.
    s.open("componentMenuSettingOSD");
    // Opened over the on-screen menu, so that ending the microscope has a scene to return to.
    s.open("componentSupportMicroscope", false);
    s.drain();
    EXPECT_EQ(s.focus(), QStringLiteral("endCursor"));
    const QRectF end = placeOf(s, "endIcon");
    EXPECT_EQ(end, QRectF(14, 480 - 14 - 60, 60, 60));
    // The frame reaches 9 pixels beyond the icon on each side: 78 by 78 with its corner at 5, 397.
    EXPECT_EQ(placeOf(s, "endCursor"), end.adjusted(-9, -9, 9, 9));
    QQuickItem* label = s.item(QStringLiteral("endLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->property("source").toString().endsWith(QStringLiteral("BACK_MENU_STR")));
    const QRectF labelAt = placeOf(s, "endLabel");
    EXPECT_EQ(labelAt.left(), end.left() - 9);
    EXPECT_EQ(labelAt.bottom(), end.top() - 9);
    EXPECT_FALSE(s.item(QStringLiteral("iconRow"))->isVisible());
    // Left does nothing, Right goes to the show/hide icon and Left back; Enter ends the microscope.
    s.key(&ClScreenMsgProc::getKeyLeft);
    EXPECT_EQ(s.focus(), QStringLiteral("endCursor"));
    s.key(&ClScreenMsgProc::getKeyRight);
    EXPECT_EQ(s.focus(), QStringLiteral("switchCursor"));
    // The label belongs to the focus and disappears when the show/hide icon takes it.
    EXPECT_FALSE(label->isVisible());
    s.key(&ClScreenMsgProc::getKeyLeft);
    EXPECT_EQ(s.focus(), QStringLiteral("endCursor"));
    // Moving between the two icons must not tell the hub anything; the message counted later is
    // then the end alone.
    EXPECT_TRUE(s.drain().empty());
    s.key(&ClScreenMsgProc::getKeyEnter);
    processEvents(100);
    EXPECT_EQ(s.screen(), ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD);
    const auto sent = s.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(text(sent[0]), R"({"dest": "system", "microscope state notify": "off", "src": "screen"})");
}

// Drives the mask through the scene's action function for both picture widths: to nothing, to the
// full picture, through the four halves, and on from two of them. The end by the model's signal is
// checked once.
TEST(ScreenSettingScene, TheMaskMovesOneStepAtATimeWithinThePictureAndTurnsToTheNextHalf)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    stScene_t& s = stScene_t::get();
    s.toMain();
    struct Case {
        int aspect;  // 0 Normal (800 wide), 1 Full (600)
        const char* name;
    } cases[] = {{0, "normal"}, {1, "full"}};
    for (const Case& c : cases) {
        setWords([&](stAllSettingValue_t& b) {
            b = {};
            b.iMenuDisplayState = 1;
            b.iAspectRatioState = c.aspect;
        });
        // The expected rectangles are all given in terms of this width; the height is 480 in both
        // cases.
        const qreal w = c.aspect == 0 ? 800 : 600;
        s.open("componentSettingCameraMask");
        QQuickItem* scene = s.top();
        ASSERT_EQ(s.screen(), ClScreenMsgProc::QML_SCENE_SETTING_CAMERA_MASK) << c.name;
        EXPECT_EQ(rectOf(scene, "mask"), QRectF(0, 0, w / 2, 480)) << c.name;
        // Calls the scene directly, without keys or waiting, so the properties can be read
        // straight after. The captured scene is valid until the next open() clears the stack.
        const auto act = [&](const char* name, int times) {
            for (int k = 0; k < times; ++k) {
                QMetaObject::invokeMethod(scene, "action", Q_ARG(QString, QString::fromLatin1(name)));
            }
        };
        // A horizontal step is a twentieth of the width: 40 of 800 or 30 of 600. The left half is
        // therefore used up after ten.
        act("upleft_move", 11);  // ten steps to nothing, the eleventh does nothing
        EXPECT_EQ(rectOf(scene, "mask"), QRectF(0, 0, 0, 480)) << c.name;
        // Twenty steps lead from nothing to the whole width, and the twenty-first must not go past
        // the picture's edge.
        act("downright_move", 21);
        EXPECT_EQ(rectOf(scene, "mask"), QRectF(0, 0, w, 480)) << c.name;
        // The order in which switching goes round, starting from the left half: top, right, bottom
        // and left again. Each switch sets the whole rectangle, so the full-width mask left by the
        // moves above does not carry over.
        const std::vector<std::pair<int, QRectF>> presets = {
            {2, {0, 0, w, 240}}, {3, {w / 2, 0, w / 2, 480}}, {4, {0, 240, w, 240}}, {1, {0, 0, w / 2, 480}}};
        for (const auto& [flag, r] : presets) {
            act("mask_switching", 1);
            EXPECT_EQ(scene->property("move_direction_flg").toInt(), flag) << c.name;
            EXPECT_EQ(rectOf(scene, "mask"), r) << c.name << " preset " << flag;
        }
        act("mask_switching", 2);  // the right half: left moves uncover it from its left edge
        act("upleft_move", 1);
        // With 800 the left edge goes from 400 to 360 and the width from 400 to 440, so the right
        // edge stays at 800.
        EXPECT_EQ(rectOf(scene, "mask"), QRectF(w / 2 - w / 20, 0, w / 2 + w / 20, 480)) << c.name;
        act("mask_switching", 1);  // the bottom half: up grows it by 24 lines
        act("upleft_move", 1);
        EXPECT_EQ(rectOf(scene, "mask"), QRectF(0, 216, w, 264)) << c.name;
        // Eleven steps of 24 lines take away all of the 264, which leaves an empty mask at the
        // lower edge.
        act("downright_move", 11);
        EXPECT_EQ(rectOf(scene, "mask"), QRectF(0, 480, w, 0)) << c.name;
    }
    // The hub ends it as the back icon does: "OFF" goes to the hub, the screen goes.
    s.open("componentMenuSettingOSD");
    s.open("componentSettingCameraMask", false);
    // Opening the screens may have sent messages of their own; they are removed so that the single
    // "off" below comes from the stop signal.
    s.drain();
    emit model().stopMask();
    processEvents(100);
    EXPECT_EQ(s.screen(), ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD);
    const auto sent = s.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(text(sent[0]), R"({"dest": "system", "mask state notify": "off", "src": "screen"})");
}

}  // namespace
