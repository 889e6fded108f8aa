// UVC thread of feedward: runs the gadget loop and turns its hooks into status and control reports for the hub.
#include "clUvcThread.h"

#include "hubMessageIds.h"
#include "serviceShell.h"

#include "am_json.h"
#include "am_log.h"

#include <QThread>
#include <QTimer>

#include <atomic>

namespace apps_service {

namespace {

// Shared by the whole process: claimLoop() sets it and mainloop() clears it, so at most one gadget
// loop is claimed at a time.
std::atomic<bool> g_loopRunning{false};

am::json::Json body()
{
    return am::json::Json{{"dest", "system"}, {"src", "stream"}};
}

// The result is dropped: while no service object exists, pushToService gives -1 and the report is
// lost, not retried.
void queue(int id, const am::json::Json& json)
{
    am::service::pushToService(id, am::json::dump(json));
}

// The body of a delayed report: key: value, key: {sub-key: value} or key: sub-key.
am::json::Json reportBody(int delay, const camera_setting_value& r)
{
    am::json::Json json = body();
    // The cases are the numeric values of eDELAY, which createDelay hands through as an int, so
    // reordering its enumerators would change the shape of the reports.
    switch (delay) {
    case 0: json[r.key] = r.value; break;
    case 1: json[r.key] = am::json::Json{{r.subKey, r.value}}; break;
    default: json[r.key] = r.subKey; break;
    }
    return json;
}

const char* formatName(uint32_t fcc)
{
    return fcc == UVC_FOURCC_YUYV ? "yuv2" : fcc == UVC_FOURCC_MJPG ? "mjpeg" : "h264";
}

const char* resolutionName(uint32_t width, uint32_t height)
{
    struct stRESOLUTION_t {
        uint32_t width;
        uint32_t height;
        const char* name;
    };
    static const stRESOLUTION_t kNames[] = {
        {1024, 768, "xga"},   {1280, 720, "hd"},     {1600, 1200, "uxga"},
        {1920, 1080, "fhd"}, {3200, 2400, "quxga"}, {3840, 2160, "uhd"},
    };
    for (const stRESOLUTION_t& r : kNames) {
        if (r.width == width && r.height == height) {
            return r.name;
        }
    }
    // Every size missing from the table ends here, so 640x480 and 800x600 are both reported as
    // vga.
    return "vga";
}

}  // namespace

clUvcThread::clUvcThread()
{
    // The timeout handler in createDelay holds its own reference to its block, so the mutex and
    // map stay valid for it even after this object is gone.
    for (auto& pending : m_pending) {
        pending = std::make_shared<stPENDING_REPORTS_t>();
    }
}

clUvcThread::~clUvcThread() = default;

bool clUvcThread::claimLoop()
{
    // Of several threads calling at once exactly one sees false become true; the others get false
    // until mainloop() clears the flag.
    bool expected = false;
    return g_loopRunning.compare_exchange_strong(expected, true);
}

std::string clUvcThread::statusBody(const std::string& status)
{
    am::json::Json json = body();
    json["uvc"] = am::json::Json{{"status", status}};
    return am::json::dump(json);
}

std::string clUvcThread::streamonBody(const uvc_device& dev)
{
    am::json::Json json = body();
    // UVC counts the frame interval in units of 100 ns, so 166666 gives 10000000 / 166666, about
    // 60 frames a second; any other interval is reported as 30.
    json["uvc"] = am::json::Json{
        {"status", "streamon"},
        {"streamon",
         {{"format", formatName(dev.fcc)},
          {"speed", dev.speed == UVC_SPEED_SUPER ? "super" : "high"},
          {"resolution", resolutionName(dev.width, dev.height)},
          {"framerate", dev.interval == 166666 ? 60 : 30}}},
    };
    return am::json::dump(json);
}

std::string clUvcThread::focusActionBody()
{
    am::json::Json json = body();
    json["focus"] = "action";
    return am::json::dump(json);
}

void clUvcThread::createDelay(eDELAY delay, void (clUvcThread::*startSignal)())
{
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    auto* thread = new QThread;
    thread->setObjectName("uvc-report-delay");
    timer->moveToThread(thread);
    connect(thread, &QThread::finished, timer, &QObject::deleteLater);
    std::shared_ptr<stPENDING_REPORTS_t> pending = m_pending[delay];
    connect(
        timer, &QTimer::timeout, timer,
        [pending, delay] {
            // Swapping the map out keeps the lock short: store() never waits for the sending, and
            // a value stored after the swap goes out with the next timeout. Reports leave in order
            // of message id, not of arrival.
            std::map<int, camera_setting_value> reports;
            {
                std::lock_guard<std::mutex> lock(pending->mutex);
                reports.swap(pending->reports);
            }
            for (const auto& entry : reports) {
                queue(entry.first, reportBody(delay, entry.second));
            }
        },
        Qt::DirectConnection);
    // A QTimer may only be started from its own thread, so the signal is queued to the timer's
    // thread, whichever thread emits it.
    connect(
        this, startSignal, timer,
        [timer] {
            if (!timer->isActive()) {
                timer->setInterval(kReportDelayMs);
            }
            // Starting a running timer begins its wait again. With a delay of D, signals at 0 and
            // D/2 give one timeout at 1.5 D, and a steady stream closer than D holds the reports
            // back until it pauses.
            timer->start();
        },
        Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
}

void clUvcThread::store(eDELAY delay, const camera_setting_value& value)
{
    std::lock_guard<std::mutex> lock(m_pending[delay]->mutex);
    // One entry per message id: a second value for the same id replaces the first before it is
    // sent, while different ids are all kept.
    m_pending[delay]->reports[value.messageId] = value;
}

void clUvcThread::installHooks()
{
    setUvcHookConnect([](uvc_device*) {});
    setUvcHookDisconnect([](uvc_device*) { am::service::pushToService(IPC_STREAM_UVC_STATUS_NOTIFY, statusBody("disconnected")); });
    setUvcHookSetup([](uvc_device*) {});
    setUvcHookData([](uvc_device*) {});
    setUvcHookStreamon([](uvc_device* dev) { am::service::pushToService(IPC_STREAM_UVC_STATUS_NOTIFY, streamonBody(*dev)); });
    setUvcHookStreamoff([](uvc_device*) { am::service::pushToService(IPC_STREAM_UVC_STATUS_NOTIFY, statusBody("streamoff")); });
    setUvcHookCameraCommand([](camlink_cmd* cmd) {
        // Only this exact pair is reported, at once and without a delay timer; every command is
        // answered with 0.
        if (cmd->mainCommand == 0x10100 && cmd->subCommand == 0x1000) {
            am::service::pushToService(IPC_STREAM_UVC_FOCUS_ACTION, focusActionBody());
        }
        return 0;
    });
    setUvcHookSetting([this](const camera_setting_value& v) {
        // The value must be stored before the signal, or the timeout could find the map without
        // it.
        store(DELAY_SETTING, v);
        emit sigStartTimer();
    });
    setUvcHookSettingDirect([this](const camera_setting_value& v) {
        store(DELAY_DIRECT, v);
        emit sigStartTimerFocusDirect();
    });
    setUvcHookSettingAction([this](const camera_setting_value& v) {
        camera_setting_value action = v;
        action.value = 0;
        store(DELAY_ACTION, action);
        emit sigStartTimerFocusAction();
    });
}

void clUvcThread::mainloop()
{
    // The timers are connected before the hooks exist, as a signal emitted without a connection is
    // lost and its report would stay in the map until a later one.
    createDelay(DELAY_SETTING, &clUvcThread::sigStartTimer);
    createDelay(DELAY_DIRECT, &clUvcThread::sigStartTimerFocusDirect);
    createDelay(DELAY_ACTION, &clUvcThread::sigStartTimerFocusAction);
    installHooks();
    uvc_gadget_run();
    // Cleared before sigClosed, so a receiver of that signal can claim the loop again.
    g_loopRunning = false;
    emit sigClosed();
}

}  // namespace apps_service
