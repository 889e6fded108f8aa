// UVC thread of feedward: runs the gadget loop and turns its hooks into status and control reports for the hub.
#pragma once

#include "uvc-gadget-ift.h"

#include <QObject>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace apps_service {

// The reports of one delay, one per message id, each the last one given.
struct stPENDING_REPORTS_t {
    std::mutex mutex;  // guards reports: the UVC thread fills them, the delay's thread sends them
    std::map<int, camera_setting_value> reports;
};

class clUvcThread : public QObject {
    Q_OBJECT
public:
    static constexpr int kReportDelayMs = 200;

    clUvcThread();
    ~clUvcThread() override;

    // Only one gadget loop runs at a time: true when the caller may start one.
    static bool claimLoop();

    // Report bodies (json11 form).
    static std::string statusBody(const std::string& status);
    static std::string streamonBody(const uvc_device& dev);
    static std::string focusActionBody();

public slots:
    void mainloop();

signals:
    void sigClosed();
    void sigStartTimer();
    void sigStartTimerFocusDirect();
    void sigStartTimerFocusAction();

private:
    enum eDELAY { DELAY_SETTING, DELAY_DIRECT, DELAY_ACTION, DELAY_COUNT };

    void createDelay(eDELAY delay, void (clUvcThread::*startSignal)());
    void installHooks();
    void store(eDELAY delay, const camera_setting_value& value);

    // Shared with the delays' timers, which outlive this object.
    std::shared_ptr<stPENDING_REPORTS_t> m_pending[DELAY_COUNT];
};

}  // namespace apps_service
