// Camera channels opened once the camera is there: a service started before the camera's RTOS serves
// its hub meanwhile and opens them when the camera answers.
#pragma once

#include "am_log_spell.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace am::service {

// One try at opening: null once the channels are open, else the failure's text (nothing left open).
using ChannelOpen = std::function<const char*()>;

// The pace of the tries while the camera is not there.
inline constexpr int kChannelRetryMs = 250;

// Tries open until it succeeds, one try every kChannelRetryMs, on a thread that has nothing else to
// do meanwhile; what names the channels in the log lines (a literal). A failure is logged once for
// as long as the camera is missing, its count when the channels open; an open after failures once.
void openWhenCameraThere(const char* what, const ChannelOpen& open);

// The same for a service loop that must go on serving: the first try on the caller's thread, then,
// when it failed, the tries on a thread of its own. The object's end stops the tries (one in flight
// ends first).
class ClCameraChannelWait {
public:
    ClCameraChannelWait(const char* what, ChannelOpen open);
    ~ClCameraChannelWait();
    ClCameraChannelWait(const ClCameraChannelWait&) = delete;
    ClCameraChannelWait& operator=(const ClCameraChannelWait&) = delete;

    bool isOpen() const { return m_bOpen.load(); }

private:
    const char* m_pWhat;
    ChannelOpen m_open;
    std::atomic<bool> m_bOpen{false};
    ClLogSpell m_spell;  // the tries' failure lines, ended at the open or the object's end
    std::mutex m_mutex;  // guards m_bStop, which ends the waits between tries
    std::condition_variable m_stopped;
    bool m_bStop = false;
    std::thread m_thread;  // the tries after the first; joined by the destructor
};

}  // namespace am::service
