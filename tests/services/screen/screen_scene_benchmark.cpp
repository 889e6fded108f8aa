// Scene change to the frame that shows it: a hub message 6 on 2003 through the handler and the model, against the same scene name written on the main thread.
// Binds 2003: run in a private network, e.g. tests/testkit/ns-run <build>/tests/services/screen/screen_scene_benchmark
#include "ClQmlApplicationEngine.h"
#include "ClQmlEventWatcher.h"
#include "screen_test_support.h"

#include "hubMessageIds.h"

#include <benchmark/benchmark.h>

#include <QQuickItem>
#include <QQuickWindow>

namespace {

const std::string kMediaFull =
    R"({"dest": "screen", "src": "system", "video": {"status": "ng", "result": "media full"}})";

// The real main window in this process, its frames counted.
struct stScenePath_t {
    stScenePath_t()
    {
        setenv("QT_QUICK_BACKEND", "software", 1);
        ClScreenMsgProc& m = screen_test::model();
        screen_test::sandbox().writeFile("/run/shm/camera.conf", std::string(4096, '\0'));
        ClQmlEventWatcher::registerType();
        service = std::make_unique<screen_test::ScreenServiceInProcess>();
        engine = std::make_unique<ClQmlApplicationEngine>();
        m.camerajsonExistNotify("EU");  // the region is known: the main window is loaded
        screen_test::processEvents(500);
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().last());
        QObject::connect(window, &QQuickWindow::frameSwapped, [this] { ++frames; });
        stack = window->findChild<QObject*>(QStringLiteral("stackView"));
        hub = std::make_unique<am::testkit::FakeHub>(screen_test::kEndpoint, screen_test::kPoll);
    }

    int screenShown() const
    {
        auto* item = stack != nullptr ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
        return item != nullptr ? item->property("current_screen_name").toInt() : -1;
    }
    // Runs the main thread until a frame has been drawn with the screen on top of the stack.
    bool waitForFrameOf(int screen)
    {
        QElapsedTimer timer;
        timer.start();
        int seen = frames;
        while (timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the event loop does
            if (screenShown() != screen) {
                seen = frames;
            } else if (frames > seen) {
                return true;
            } else {
                window->update();  // a frame is drawn for the new scene, once it is on top
            }
        }
        return false;
    }
    void backToMenu(benchmark::State& state)
    {
        state.PauseTiming();
        screen_test::model().set_state_scene(QStringLiteral("scene_menu_setting_osd"));
        if (!waitForFrameOf(ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD)) {
            state.SkipWithError("the menu was not shown");
        }
        state.ResumeTiming();
    }

    std::unique_ptr<screen_test::ScreenServiceInProcess> service;
    std::unique_ptr<ClQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    QObject* stack = nullptr;
    int frames = 0;
    std::unique_ptr<am::testkit::FakeHub> hub;
};

stScenePath_t& path()
{
    static stScenePath_t instance;
    return instance;
}

void BM_HubMessage6ToFrame(benchmark::State& state)
{
    stScenePath_t& p = path();
    for (auto _ : state) {
        p.backToMenu(state);
        if (!p.hub->request(IPC_SYSTEM_SCREEN_STATUS_NOTIFY, kMediaFull) ||
            !p.waitForFrameOf(ClScreenMsgProc::QML_SCENE_MSG_REC_FAILURE_FULL)) {
            state.SkipWithError("no message scene");
            return;
        }
    }
}

void BM_SceneWriteOnMainThreadToFrame(benchmark::State& state)
{
    stScenePath_t& p = path();
    for (auto _ : state) {
        p.backToMenu(state);
        screen_test::model().set_state_scene(QStringLiteral("state_rec_failure_full"));
        if (!p.waitForFrameOf(ClScreenMsgProc::QML_SCENE_MSG_REC_FAILURE_FULL)) {
            state.SkipWithError("no message scene");
            return;
        }
    }
}

BENCHMARK(BM_HubMessage6ToFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_SceneWriteOnMainThreadToFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
