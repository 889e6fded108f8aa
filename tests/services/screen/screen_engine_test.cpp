// The QML engine in this process on the offscreen platform: the first window, the reloads on language changes, the connections and the key presses.
#include "ClQmlApplicationEngine.h"
#include "ClQmlEventWatcher.h"
#include "ClScreenMsgProc.h"

#include "am_testkit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

using am::testkit::LogCapture;

// The sandbox holds the camera settings before the model is made; the main window's imports
// are registered as the program registers them. The application ends with the test program's
// tear-down, before the static objects of Qt and its plugins go.
struct stEngineEnvironment_t : ::testing::Environment {
    stEngineEnvironment_t()
    {
        LogCapture::instance();
        sandbox = std::make_unique<am::testkit::SandboxRoot>();
        sandbox->writeFile("/usr/share/setting/camera.json", "{}");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_QUICK_BACKEND", "software", 1);
        app = std::make_unique<QGuiApplication>(argc, argv);
        ClScreenMsgProc::instance();
        ClQmlEventWatcher::registerType();
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
        sandbox.reset();
    }
    int argc = 1;
    char name[16] = "screen_engine";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<am::testkit::SandboxRoot> sandbox;
    std::unique_ptr<QGuiApplication> app;
};

ClScreenMsgProc& model()
{
    static auto* environment = static_cast<stEngineEnvironment_t*>(
        ::testing::AddGlobalTestEnvironment(new stEngineEnvironment_t));
    (void)environment;
    return *ClScreenMsgProc::instance();
}

void processEvents(int ms = 50)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the event loop does
    } while (timer.elapsed() < ms);
}

int logCount(const std::string& message)
{
    int count = 0;
    for (const std::string& m : LogCapture::instance().messages()) {
        count += m == message;
    }
    return count;
}

QQuickWindow* window(ClQmlApplicationEngine& engine)
{
    const QList<QObject*> roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.last());
}

// The named control that holds the key focus (the focus item or the nearest named item above it).
QString focusName(ClQmlApplicationEngine& engine)
{
    QQuickWindow* w = window(engine);
    for (QQuickItem* item = w != nullptr ? w->activeFocusItem() : nullptr; item != nullptr; item = item->parentItem()) {
        if (!item->objectName().isEmpty()) {
            return item->objectName();
        }
    }
    return {};
}

TEST(ScreenEngine, LanguageChangesReloadTheMainWindowAndEverySignalReachesItsSlotOnce)
{
    ClScreenMsgProc& m = model();
    ClQmlApplicationEngine engine;
    ASSERT_EQ(engine.rootObjects().size(), 1);
    EXPECT_EQ(engine.rootObjects().first()->metaObject()->className(), QByteArray("QQuickWindowQmlImpl"));
    EXPECT_EQ(engine.connections().size(), 7);

    // Before the first reload the Menu key is not connected.
    LogCapture::instance().mark();
    emit m.getKeyMenu();
    emit m.getKeyUp();
    processEvents();
    EXPECT_EQ(logCount("QmlApp_Menu"), 0);
    EXPECT_EQ(logCount("QmlApp_up"), 1);

    QSignalSpy live(&engine, &ClQmlApplicationEngine::sigSendChangeStateLive);
    m.changeLanguage(QStringLiteral("D"));
    m.changeLanguage(QStringLiteral("D"));
    EXPECT_EQ(live.size(), 2);
    processEvents(200);
    EXPECT_EQ(engine.connections().size(), 13);
    ASSERT_EQ(engine.rootObjects().size(), 1);  // the old windows are gone
    QQuickWindow* main = window(engine);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->objectName(), QStringLiteral("mainWindow"));
    EXPECT_EQ(m.get_state_scene(), QStringLiteral("scene_menu_setting_osd"));
    EXPECT_EQ(focusName(engine), QStringLiteral("hideCursor"));

    LogCapture::instance().mark();
    live.clear();
    for (auto key : {&ClScreenMsgProc::getKeyUp, &ClScreenMsgProc::getKeyDown, &ClScreenMsgProc::getKeyLeft,
                     &ClScreenMsgProc::getKeyRight, &ClScreenMsgProc::getKeyEnter, &ClScreenMsgProc::getKeyMenu}) {
        emit(m.*key)();
    }
    processEvents();
    for (const char* text : {"QmlApp_up", "QmlApp_down", "QmlApp_left", "QmlApp_right", "QmlApp_Enter", "QmlApp_Menu"}) {
        EXPECT_EQ(logCount(text), 1) << text;
    }

    // A key posted while the old window waits for deletion reaches the new one (with the menu shown).
    stAllSettingValue_t block{};
    block.iMenuDisplayState = 1;
    m.updateSettingValue(&block);
    processEvents();
    m.changeLanguage(QStringLiteral("E"));
    EXPECT_EQ(live.size(), 1);
    emit m.getKeyLeft();
    processEvents(200);
    ASSERT_EQ(engine.rootObjects().size(), 1);
    EXPECT_EQ(focusName(engine), QStringLiteral("supportRow"));
}

}  // namespace

namespace {

QObject* stackOf(ClQmlApplicationEngine& engine)
{
    QQuickWindow* w = window(engine);
    return w != nullptr ? w->findChild<QObject*>(QStringLiteral("stackView")) : nullptr;
}

QQuickItem* topOf(QObject* stack) { return stack->property("currentItem").value<QQuickItem*>(); }

int screenOf(QObject* stack)
{
    QQuickItem* top = topOf(stack);
    return top != nullptr ? top->property("current_screen_name").toInt() : -1;
}

// The model's list and date requests through the main window's connections: one answer each,
// with the mode handed back, also for a type that has no list.
TEST(ScreenEngine, EveryListRequestIsAnsweredOnceWithItsModeAndTheDateWithoutTheProviderPrefix)
{
    ClScreenMsgProc& m = model();
    ClQmlApplicationEngine engine;
    m.changeLanguage(QStringLiteral("E"));
    processEvents(200);
    QSignalSpy lists(&engine, &ClQmlApplicationEngine::sigSendListFilePath);
    QSignalSpy dates(&engine, &ClQmlApplicationEngine::sigSendImageDateTime);
    emit m.sigSendListFilePath(QStringLiteral("USBvideo"), 1, QStringLiteral("DeleteMode"));
    emit m.sigSendListFilePath(QString(), 0, QStringLiteral("NoDeleteMode"));
    ASSERT_EQ(lists.size(), 2);
    EXPECT_TRUE(lists[0][0].toStringList().isEmpty());
    EXPECT_EQ(lists[0][1].toString(), QStringLiteral("DeleteMode"));
    EXPECT_EQ(lists[1][1].toString(), QStringLiteral("NoDeleteMode"));
    EXPECT_TRUE(m.get_list_filepath().isEmpty());

    LogCapture::instance().mark();
    emit m.sigSendImageDateTime(QStringLiteral("image://image_provider_thumbnail//run/sd/DCIM/100_ZUVO/IMAG0001.JPG"));
    ASSERT_EQ(dates.size(), 1);
    EXPECT_EQ(dates[0][0].toString(), QStringLiteral("0000-00-00 00:00:00"));
    EXPECT_EQ(m.get_datetime_play(), QStringLiteral("0000-00-00 00:00:00"));
}

TEST(ScreenEngine, TheStackFollowsItsStatesAndOtherNamesLeaveIt)
{
    ClScreenMsgProc& m = model();
    ClQmlApplicationEngine engine;
    m.changeLanguage(QStringLiteral("E"));
    processEvents(200);
    QQuickWindow* main = window(engine);
    QObject* stack = stackOf(engine);
    ASSERT_NE(stack, nullptr);
    auto scene = [&](const char* name) {
        m.set_state_scene(QString::fromLatin1(name));
        processEvents();
    };
    scene("scene_menu_setting_osd");
    ASSERT_EQ(screenOf(stack), ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD);

    // The current name again keeps the scene; changeState with it builds it anew.
    QPointer<QQuickItem> menu = topOf(stack);
    scene("scene_menu_setting_osd");
    EXPECT_EQ(topOf(stack), menu.data());
    QMetaObject::invokeMethod(main, "changeState", Q_ARG(QVariant, QStringLiteral("scene_menu_setting_osd")));
    processEvents();
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(screenOf(stack), ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD);
    EXPECT_EQ(stack->property("depth").toInt(), 1);

    // A name that is no state of the stack leaves its scene; the play failure shows its overlay
    // and the brightness state right after it keeps the stack.
    menu = topOf(stack);
    scene("SDimage");
    EXPECT_EQ(topOf(stack), menu.data());
    QObject* failure = main->findChild<QObject*>(QStringLiteral("msg_07"));
    ASSERT_NE(failure, nullptr);
    scene("state_play_failure");
    EXPECT_TRUE(failure->property("visible").toBool());
    EXPECT_TRUE(main->property("visible_msg").toBool());
    scene("state_brightness");
    EXPECT_FALSE(failure->property("visible").toBool());
    EXPECT_FALSE(main->property("visible_msg").toBool());
    EXPECT_EQ(topOf(stack), menu.data());

    // The live state is remembered; the brightness screen now rebuilds the stack and returns to it.
    scene("state_live");
    EXPECT_EQ(screenOf(stack), ClScreenMsgProc::QML_SCENE);
    EXPECT_EQ(m.get_initial_component(), QStringLiteral("componentLive"));
    scene("state_brightness");
    EXPECT_EQ(screenOf(stack), ClScreenMsgProc::QML_SCENE_BRIGHTNESS);
    QVariant back;
    QMetaObject::invokeMethod(main, "changeInitialComponent", Q_RETURN_ARG(QVariant, back));
    processEvents();
    EXPECT_TRUE(back.toBool());
    EXPECT_EQ(m.get_state_scene(), QStringLiteral("state_live"));
    EXPECT_EQ(screenOf(stack), ClScreenMsgProc::QML_SCENE);

    // The Menu key on the live scene asks for the menu and pushes it.
    emit m.getKeyMenu();
    processEvents();
    EXPECT_EQ(screenOf(stack), ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD);
    EXPECT_EQ(stack->property("depth").toInt(), 2);
}

// A window loaded anew shows the scene of a held stack state; for any other held name (the settings
// icon's "state_setting" above all) the on-screen menu, which then takes the keys.
TEST(ScreenEngine, AReloadShowsTheHeldStateOrElseTheOnScreenMenu)
{
    ClScreenMsgProc& m = model();
    ClQmlApplicationEngine engine;
    m.changeLanguage(QStringLiteral("E"));
    processEvents(200);
    stAllSettingValue_t block{};
    block.iMenuDisplayState = 0;  // as a restarted hub leaves it
    m.updateSettingValue(&block);
    const struct {
        const char* held;
        const char* after;
        int screen;
    } cases[] = {
        {"state_setting", "scene_menu_setting_osd", ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD},
        {"state_input", "scene_menu_setting_osd", ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD},
        {"SDimage", "scene_menu_setting_osd", ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD},
        {"state_selectmedia_comparison", "scene_menu_setting_osd", ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD},
        {"state_live", "state_live", ClScreenMsgProc::QML_SCENE},
        {"state_rgb", "state_rgb", ClScreenMsgProc::QML_SCENE_MSG_RGB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        m.set_state_scene(QStringLiteral("state_end"));  // a scene of its own before each
        processEvents();
        m.set_state_scene(QString::fromLatin1(c.held));
        processEvents();
        m.changeLanguage(QStringLiteral("E"));
        processEvents(200);
        ASSERT_EQ(engine.rootObjects().size(), 1);
        QObject* stack = stackOf(engine);
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(m.get_state_scene(), QString::fromLatin1(c.after));
        EXPECT_EQ(screenOf(stack), c.screen);
        EXPECT_EQ(stack->property("depth").toInt(), 1);
    }

    // On the menu the keys act: Menu asks the hub to show it.
    m.set_state_scene(QStringLiteral("state_setting"));
    processEvents();
    m.changeLanguage(QStringLiteral("E"));
    processEvents(200);
    EXPECT_EQ(focusName(engine), QStringLiteral("hideCursor"));
    LogCapture::instance().mark();
    emit m.getKeyMenu();
    processEvents();
    EXPECT_EQ(logCount("menu on notify"), 1);
}

}  // namespace

namespace {

// Counts what reaches the watched object.
class ClEventCounter : public QObject {
public:
    bool event(QEvent* e) override
    {
        ++events;
        return QObject::event(e);
    }
    int events = 0;
};

TEST(ScreenEventWatcher, TouchesRestartTheLockPeriodOnlyWhileAutoLockIsOn)
{
    ClScreenMsgProc& m = model();
    ClQmlApplicationEngine engine;
    auto* watcher = static_cast<ClQmlEventWatcher*>(ClQmlEventWatcher::create(&engine, &engine));
    QSignalSpy resets(watcher, &ClQmlEventWatcher::sigLockCountReset);
    ClEventCounter watched;
    watcher->listenTo(nullptr);
    watcher->listenTo(&watched);

    struct Case {
        int autoLock;
        QEvent::Type type;
        int resets;
    } cases[] = {
        {1, QEvent::TouchBegin, 1}, {1, QEvent::TouchUpdate, 1}, {1, QEvent::TouchEnd, 1},
        {0, QEvent::TouchBegin, 0}, {1, QEvent::MouseButtonPress, 0}, {1, QEvent::KeyPress, 0},
    };
    int delivered = 0;
    for (const Case& c : cases) {
        stAllSettingValue_t block{};
        block.iAutoLock = c.autoLock;
        block.iMenuDisplayState = 1;
        m.updateSettingValue(&block);
        resets.clear();
        QEvent event(c.type);
        QCoreApplication::sendEvent(&watched, &event);
        EXPECT_EQ(resets.size(), c.resets) << c.type << " with auto-lock " << c.autoLock;
        EXPECT_EQ(watched.events, ++delivered);  // the event goes on to its object
    }
}

}  // namespace

namespace {

// The window's content as drawn.
QImage grab(QQuickWindow* window)
{
    QSharedPointer<QQuickItemGrabResult> result = window->contentItem()->grabToImage();
    QImage image;
    if (result) {
        QObject::connect(result.data(), &QQuickItemGrabResult::ready, [&] { image = result->image(); });
        for (int k = 0; k < 100 && image.isNull(); ++k) {
            processEvents(20);
        }
    }
    return image;
}

// The zoom bar as drawn: its fill at a point of the bar's own coordinates (the bar is a layer
// scaled by 0.65 about (10, 10), the bar item at (10, 60) of the window).
QRgb zoomFillAt(const QImage& frame, int barY)
{
    const int x = qRound(20 + (24 - 10) * 0.65);
    const int y = qRound(70 + (barY - 10) * 0.65);
    return frame.pixel(x, y) & 0xffffff;
}

TEST(ScreenEngine, TheZoomBarFillsToTheOpticalEndOrWithDigitalZoomToItsMaximum)
{
    ClScreenMsgProc& m = model();
    ClQmlApplicationEngine engine;
    m.changeLanguage(QStringLiteral("E"));
    processEvents(200);
    m.set_state_scene(QStringLiteral("scene_menu_setting_osd"));
    m.setCurrentScreenToC(ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD);
    QQuickWindow* main = window(engine);
    ASSERT_NE(main, nullptr);

    const QRgb bar = 0xdc781e;    // shown colours: Define's values are stored red and blue exchanged
    const QRgb digital = 0xc8b41e;
    struct Case {
        int digitalZoom;
        int position;
        int maximum;
        QRgb upper;  // the fill's colour in its upper half (bar y 150)
    } cases[] = {
        {0, 16384, 65535, bar},      // the optical end fills the bar
        {1, 32768, 32768, digital},  // the maximum fills it, its upper part turquoise
    };
    for (const Case& c : cases) {
        stAllSettingValue_t block{};
        block.iMenuDisplayState = 1;
        block.iDigitalzoomModeState = c.digitalZoom;
        block.iZoomPos = c.position;
        block.iZoomMaxPos = c.maximum;
        block.iZoomState = 1;  // moving: the bar fades in
        m.updateSettingValue(&block);
        processEvents(500);
        const QImage frame = grab(main);
        ASSERT_EQ(frame.size(), QSize(800, 480));
        EXPECT_EQ(zoomFillAt(frame, 95), c.upper) << "top of a 350 high fill";
        EXPECT_EQ(zoomFillAt(frame, 150), c.upper);
        EXPECT_EQ(zoomFillAt(frame, 400), bar);
        EXPECT_NE(zoomFillAt(frame, 70), bar) << "nothing above the fill";
    }
}


// The movie player over a position the block reports: rewind, fast forward and a seek, each the
// position it writes (seconds of message 148) or nothing; the input guard held off through its flag,
// and started by play / pause as by a move.
TEST(ScreenEngine, TheMoviePlayerMovesBackTenAndOnThirtySecondsWithinTheMovie)
{
    ClScreenMsgProc& m = model();
    ClQmlApplicationEngine engine;
    m.changeLanguage(QStringLiteral("E"));
    processEvents(200);
    QQuickWindow* main = window(engine);
    ASSERT_NE(main, nullptr);
    QObject* stack = main->findChild<QObject*>(QStringLiteral("stackView"));
    ASSERT_NE(stack, nullptr);
    QVariant ignored;
    QMetaObject::invokeMethod(main, "pushScene", Q_RETURN_ARG(QVariant, ignored),
                              Q_ARG(QVariant, main->property("componentInputSelectMediaSDVideoPlayer")));
    processEvents(400);
    auto* player = stack->property("currentItem").value<QObject*>();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->property("fastForardTime").isValid());

    struct Case {
        int position;
        int length;
        const char* action;
        int argument;
        int written;  // -1: nothing
    } cases[] = {
        {7, 100, "rewind", 0, 0},
        {40, 100, "rewind", 0, 30},
        {40, 100, "fastForward", 0, 70},
        {70, 100, "fastForward", 0, -1},  // 30 s before the end
        {0, 100, "seek", 95, 95},
    };
    for (const Case& c : cases) {
        stAllSettingValue_t block{};
        block.iMenuDisplayState = 1;
        block.iPlaybackTime = c.position;
        block.iPlaybackLastTime = c.length;
        m.updateSettingValue(&block);
        processEvents(50);
        player->setProperty("isTimerRun", false);
        QSignalSpy sent(&m, &ClScreenMsgProc::sigCommand);
        if (std::string(c.action) == "seek") {
            QMetaObject::invokeMethod(player, c.action, Q_RETURN_ARG(QVariant, ignored), Q_ARG(QVariant, c.argument));
        } else {
            QMetaObject::invokeMethod(player, c.action, Q_RETURN_ARG(QVariant, ignored));
        }
        processEvents(50);
        EXPECT_EQ(player->property("isTimerRun").toBool(), std::string(c.action) != "seek") << c.action;
        if (c.written < 0) {
            EXPECT_EQ(sent.size(), 0) << c.action << " at " << c.position;
            continue;
        }
        ASSERT_EQ(sent.size(), 1) << c.action << " at " << c.position;
        EXPECT_EQ(sent[0][0].toInt(), ClScreenMsgProc::IPC_SCREEN_PLAYPOINT_SET);
        EXPECT_NE(sent[0][1].toString().indexOf(QStringLiteral("\"play point\": %1").arg(c.written)), -1)
            << sent[0][1].toString().toStdString();
    }
    // A second rewind within the guard does nothing.
    player->setProperty("isTimerRun", false);
    QSignalSpy sent(&m, &ClScreenMsgProc::sigCommand);
    QMetaObject::invokeMethod(player, "rewind", Q_RETURN_ARG(QVariant, ignored));
    QMetaObject::invokeMethod(player, "rewind", Q_RETURN_ARG(QVariant, ignored));
    processEvents(50);
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(player->property("playtime").toString(), QStringLiteral("00:00:00"));

    // Play / pause starts the guard too: within its second a tap on the background and a rewind
    // do nothing (no event turn between them, so the guard cannot expire meanwhile); after it,
    // the tap toggles the controls and the rewind moves.
    player->setProperty("isTimerRun", false);
    QMetaObject::invokeMethod(player, "playPause", Q_RETURN_ARG(QVariant, ignored));
    EXPECT_TRUE(player->property("isTimerRun").toBool());
    for (bool expired : {false, true}) {
        SCOPED_TRACE(expired ? "after the guard" : "within the guard");
        if (expired) {
            ASSERT_TRUE(am::testkit::waitUntil([&] {
                processEvents(20);
                return !player->property("isTimerRun").toBool();
            }));
        }
        QSignalSpy acted(&m, &ClScreenMsgProc::sigCommand);
        QTest::mousePress(main, Qt::LeftButton, Qt::NoModifier, QPoint(400, 200));
        QTest::mouseRelease(main, Qt::LeftButton, Qt::NoModifier, QPoint(400, 200));
        QMetaObject::invokeMethod(player, "rewind", Q_RETURN_ARG(QVariant, ignored));
        int toggles = 0;
        int seeks = 0;
        for (const QList<QVariant>& message : acted) {
            toggles += message[0].toInt() == ClScreenMsgProc::IPC_SCREEN_MENU_DISPLAY_NOTIFY;
            seeks += message[0].toInt() == ClScreenMsgProc::IPC_SCREEN_PLAYPOINT_SET;
        }
        EXPECT_EQ(toggles, expired ? 1 : 0);
        EXPECT_EQ(seeks, expired ? 1 : 0);
    }
}


// The still player over three pictures: next from the last wraps to the first, once per second;
// a swipe of exactly 50 pixels toggles the controls, one of 51 to the left is the next picture.
TEST(ScreenEngine, TheStillPlayerChangesPictureOncePerSecondAndTellsASwipeFromATap)
{
    ClScreenMsgProc& m = model();
    ClQmlApplicationEngine engine;
    m.changeLanguage(QStringLiteral("E"));
    processEvents(200);
    QQuickWindow* main = window(engine);
    ASSERT_NE(main, nullptr);
    QStringList files;
    for (int n = 3; n >= 1; --n) {
        const QString path = QStringLiteral("/run/sd/DCIM/100_ZUVO/IMAG000%1.JPG").arg(n);
        QDir().mkpath(QFileInfo(ClScreenMsgProc::mediaFile(path)).absolutePath());
        QFile file(ClScreenMsgProc::mediaFile(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
        files << QStringLiteral("image://image_provider_thumbnail/") + path;
    }
    m.set_list_filepath(files);
    m.set_filepath_play(files[2]);
    main->setProperty("indexThumbnail", 2);
    stAllSettingValue_t block{};
    block.iMenuDisplayState = 1;
    m.updateSettingValue(&block);
    QVariant ignored;
    QMetaObject::invokeMethod(main, "pushScene", Q_RETURN_ARG(QVariant, ignored),
                              Q_ARG(QVariant, main->property("componentInputSelectMediaImagePlayer")));
    processEvents(400);
    auto* player = main->findChild<QObject*>(QStringLiteral("stackView"))->property("currentItem").value<QObject*>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->property("filename").toString(), QStringLiteral("100_ZUVO/IMAG0001"));

    QSignalSpy pages(player, SIGNAL(thumbnailPageUpdate()));
    player->setProperty("isTimerRun", false);
    QMetaObject::invokeMethod(player, "fast_forward_action", Q_RETURN_ARG(QVariant, ignored));
    QMetaObject::invokeMethod(player, "fast_forward_action", Q_RETURN_ARG(QVariant, ignored));
    EXPECT_EQ(main->property("indexThumbnail").toInt(), 0);
    EXPECT_EQ(m.get_filepath_play(), files[0]);
    EXPECT_EQ(pages.size(), 1);

    struct Swipe {
        int from;
        int to;
        bool menuToggled;
        int index;  // indexThumbnail after it
    } swipes[] = {{300, 350, true, 0}, {400, 349, false, 1}};
    for (const Swipe& swipe : swipes) {
        player->setProperty("isTimerRun", false);
        QSignalSpy sent(&m, &ClScreenMsgProc::sigCommand);
        QTest::mousePress(main, Qt::LeftButton, Qt::NoModifier, QPoint(swipe.from, 240));
        QTest::mouseRelease(main, Qt::LeftButton, Qt::NoModifier, QPoint(swipe.to, 240));
        processEvents(50);
        bool toggled = false;
        for (const QList<QVariant>& message : sent) {
            toggled |= message[0].toInt() == ClScreenMsgProc::IPC_SCREEN_MENU_DISPLAY_NOTIFY;
        }
        EXPECT_EQ(toggled, swipe.menuToggled) << swipe.from << " to " << swipe.to;
        EXPECT_EQ(main->property("indexThumbnail").toInt(), swipe.index) << swipe.from << " to " << swipe.to;
    }
}

}  // namespace

namespace {

// A shared component of the resource tree, made alone.
std::unique_ptr<QObject> makeComponent(QQmlEngine& engine, const char* type)
{
    QQmlComponent component(&engine);
    component.setData(QByteArray("import QtQuick 2.4\nimport \"qrc:/qmls\"\n") + type + " {}\n", QUrl());
    std::unique_ptr<QObject> object(component.create());
    EXPECT_NE(object, nullptr) << component.errorString().toStdString();
    return object;
}

TEST(ScreenComponents, TheMenuRowCaptionIsThePictureOfItsValue)
{
    model();
    QQmlEngine engine;
    ClQmlApplicationEngine::registerModel();
    auto row = makeComponent(engine, "Button_Setting2");
    ASSERT_NE(row, nullptr);
    const std::pair<const char*, const char*> cases[] = {
        {"7", "images/KDOSD_R0_Set2State_all_07.png"}, {"10", "images/KDOSD_R0_Set2State_all_10.png"},
        {"HD", "images/KDOSD_R0_Set2State_all_HD.png"}, {"Rotation180", "images/KDOSD_R0_Set2State_all_Rotation180.png"},
        {"D", "images/KDOSD_R0_Set2State_Language_D.png"}, {"Camera", "qrc:///Camera.png"}, {"", ""},
    };
    for (const auto& c : cases) {
        QVariant picture;
        QMetaObject::invokeMethod(row.get(), "caption", Q_RETURN_ARG(QVariant, picture),
                                  Q_ARG(QVariant, QString::fromLatin1(c.first)));
        EXPECT_EQ(picture.toString(), QString::fromLatin1(c.second)) << c.first;
    }
}

TEST(ScreenComponents, OptionCommandsWriteTheirWordsAndUnlistedParametersNothing)
{
    ClScreenMsgProc& m = model();
    QQmlEngine engine;
    ClQmlApplicationEngine::registerModel();
    auto option = makeComponent(engine, "Button_Setting3");
    ASSERT_NE(option, nullptr);
    struct Case {
        const char* command;
        const char* parameter;
        int id;             // the message the model sends, 0 for none
        const char* text;   // a part of its body
    } cases[] = {
        {"Resolution", "UHD", 101, R"("resolution": "uhd")"},
        {"Flicker", "OFF", 103, R"("flicker mode": 3)"},
        {"AF", "Zoom sync", 137, R"("autofocus mode": 1)"},
        {"WhiteBalance", "Flourescent", 123, R"("white balance": 2)"},
        {"ImageMode", "Black/white", 124, R"("image mode": 3)"},
        {"ImageMode", "Standard", 0, nullptr},
        {"nd_filter", "ON", 141, R"("nd filter": "insert")"},
        {"Anti_Reflection", "OFF", 132, R"("antireflection": 0)"},
        {"Destination", "Japan", 0, nullptr},
    };
    for (const Case& c : cases) {
        option->setProperty("strCmd", QString::fromLatin1(c.command));
        option->setProperty("strParam", QString::fromLatin1(c.parameter));
        QSignalSpy sent(&m, &ClScreenMsgProc::sigCommand);
        QMetaObject::invokeMethod(option.get(), "changeStateSettingSystem");
        processEvents(10);
        ASSERT_EQ(sent.size(), c.id != 0 ? 1 : 0) << c.command << " " << c.parameter;
        if (c.id != 0) {
            EXPECT_EQ(sent[0][0].toInt(), c.id) << c.command;
            EXPECT_TRUE(sent[0][1].toString().contains(QLatin1String(c.text))) << sent[0][1].toString().toStdString();
        }
    }
}

}  // namespace
