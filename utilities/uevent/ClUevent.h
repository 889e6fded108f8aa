// Uevent listener: one thread that hands every kernel device event to the hub's callback.
#pragma once

#include "ueventSource.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>

class ClUevent {
public:
    typedef void (*fnEVENT)(const char* message);

    // Bytes of one message; the callback's buffer has one more, always NUL, so a full
    // datagram is still a terminated text.
    static constexpr size_t kMessageSize = 512;
    // Failed receives retried at the idle pause before the pauses grow.
    static constexpr int kRetryBudget = 3;
    // The longest pause between retries once the budget is spent, in idle pauses.
    static constexpr int kMaxBackoffPauses = 32;

    // 0 when a listener exists afterwards (an existing one is kept with its callback), -1 when
    // its socket could not be opened or bound. With a source, that source is used instead of
    // the process's own (the netlink socket, or the sandbox's socket).
    static int create_instance(fnEVENT callback);
    static int create_instance(fnEVENT callback, std::unique_ptr<AbstUeventSource> source);
    // The listener; one without callback is made when none exists (null when that fails).
    static ClUevent* getInstance();
    static void destroy_instance();
    static void* pThreadRun(void* argument);

    // The idle pause of the thread (1000 ms on the device).
    static void setPauseMs(int milliseconds);

    virtual ~ClUevent();
    virtual int start();
    virtual void stop();
    virtual int initialize(fnEVENT callback);
    virtual void setCallback(fnEVENT callback);

    ClUevent(const ClUevent&) = delete;
    ClUevent& operator=(const ClUevent&) = delete;

private:
    explicit ClUevent(std::unique_ptr<AbstUeventSource> source);
    static int createLocked(fnEVENT callback, std::unique_ptr<AbstUeventSource> source);
    void run();
    // Waits pauses x the idle pause, or less when stop is requested.
    void pause(int pauses);

    std::unique_ptr<AbstUeventSource> m_source;  // owned; open while initialised
    bool m_bInitialized = false;
    std::atomic<bool> m_bStopRequest{false};
    pthread_t m_thread = 0;
    std::atomic<fnEVENT> m_callback{nullptr};
    // Wakes a pausing thread when stop is requested.
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;
};
