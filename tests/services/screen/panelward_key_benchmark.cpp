// Screen service key path: a message 25 on 2003 until its key press reaches a test window's root item, beside a bare poll's round trip.
// Binds 2003: run in a private network, e.g. tests/testkit/ns-run <build>/tests/services/screen/panelward_key_benchmark
#include "screen_test_support.h"

#include "hubMessageIds.h"

#include <benchmark/benchmark.h>

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The root item of a test window, counting the key presses that reach it.
class ClKeyCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        presses += event->type() == QEvent::KeyPress;
        return false;
    }
    int presses = 0;
};

struct stKeyPath_t {
    stKeyPath_t()
    {
        screen_test::sandbox().writeFile("/run/shm/camera.conf", std::string(4096, '\0'));
        service = std::make_unique<screen_test::ScreenServiceInProcess>();
        window = std::make_unique<QQuickWindow>();
        window->contentItem()->installEventFilter(&counter);
        // The engine's key slot as the main window gets it: a posted key press on the root item.
        QObject::connect(&screen_test::model(), &ClScreenMsgProc::getKeyUp, window.get(), [this] {
            QCoreApplication::postEvent(window->contentItem(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier));
        });
        hub = std::make_unique<am::testkit::FakeHub>(screen_test::kEndpoint, screen_test::kPoll);
    }

    std::unique_ptr<screen_test::ScreenServiceInProcess> service;
    std::unique_ptr<QQuickWindow> window;
    ClKeyCounter counter;
    std::unique_ptr<am::testkit::FakeHub> hub;
};

stKeyPath_t& path()
{
    static stKeyPath_t instance;
    return instance;
}

void BM_OperationKeyToRootItem(benchmark::State& state)
{
    stKeyPath_t& p = path();
    const std::string body = R"({"dest": "screen", "operation key notify": "up", "src": "system"})";
    for (auto _ : state) {
        const int before = p.counter.presses;
        if (!p.hub->request(IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY, body)) {
            state.SkipWithError("no answer on 2003");
            return;
        }
        while (p.counter.presses == before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
}

void BM_BarePoll(benchmark::State& state)
{
    stKeyPath_t& p = path();
    for (auto _ : state) {
        if (!p.hub->poll()) {
            state.SkipWithError("no answer on 2003");
            return;
        }
    }
}

BENCHMARK(BM_OperationKeyToRootItem)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BarePoll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
