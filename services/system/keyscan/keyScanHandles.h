// Key scanner's libuv handles: owned by the scanner until closed, then by the loop until released.
#pragma once

#include "ClKeyScan.h"

#include <map>
#include <vector>

// The timers carry what their callback needs; all of it is touched on the loop thread only.
struct stKEY_TIMER_t {
    uv_timer_t timer{};
    ClKeyScan* scanner = nullptr;
    int kind = 0;            // ClKeyScan::eTimer
    input_event current{};   // the key the timer was started for
    uint64_t step = 0;       // the step that started it
    int code = -1;           // virtual release timers: the attached key code, -1 when none
};

struct ClKeyScan::stHANDLES_t {
    uv_poll_t keyPoll{};
    uv_poll_t touchPoll{};
    stKEY_TIMER_t keyTimer;
    std::map<int, stKEY_TIMER_t*> virtualKeyTimers;
    uv_async_t commands{};
    bool keyPollReady = false;
    bool touchPollReady = false;
    bool timerReady = false;
    bool commandsReady = false;
    int open = 0;  // handles not yet closed

    static void onClosed(uv_handle_t* handle)
    {
        auto* handles = static_cast<stHANDLES_t*>(handle->data);
        if (--handles->open == 0) {
            delete handles;
        }
    }
    void closeAll()
    {
        std::vector<uv_handle_t*> toClose;
        if (keyPollReady) toClose.push_back(reinterpret_cast<uv_handle_t*>(&keyPoll));
        if (touchPollReady) toClose.push_back(reinterpret_cast<uv_handle_t*>(&touchPoll));
        if (timerReady) toClose.push_back(reinterpret_cast<uv_handle_t*>(&keyTimer.timer));
        if (commandsReady) toClose.push_back(reinterpret_cast<uv_handle_t*>(&commands));
        for (auto& entry : virtualKeyTimers) {
            if (entry.second->scanner != nullptr) {
                toClose.push_back(reinterpret_cast<uv_handle_t*>(&entry.second->timer));
            }
        }
        open = static_cast<int>(toClose.size());
        if (open == 0) {
            delete this;
            return;
        }
        for (uv_handle_t* handle : toClose) {
            handle->data = this;
            uv_close(handle, &stHANDLES_t::onClosed);
        }
    }
    ~stHANDLES_t()
    {
        for (auto& entry : virtualKeyTimers) {
            delete entry.second;
        }
    }
};

