// Uevent listener: the netlink (or sandbox) socket read without waiting, one callback per datagram.
#include "ClUevent.h"

#include "am_command.h"
#include "am_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Keeps one listener for the process and passes each uevent datagram to a callback on the
// listener's own thread. Creating the instance opens and binds the source; start then launches the
// thread, which finds the listener through g_pInstance and loops in run. The source is polled:
// when nothing is pending, the thread sleeps in pause, which stop can cut short. g_instanceMutex
// serialises creation and destruction, while the stop flag and m_pauseMutex link stop with the
// sleeping thread.
std::mutex g_instanceMutex;
std::atomic<ClUevent*> g_pInstance{nullptr};  // written under g_instanceMutex
// Length of one pause, read anew at each wait, so a change counts from the next one.
std::atomic<int> g_pauseMs{1000};

}  // namespace

ClUevent::ClUevent(std::unique_ptr<AbstUeventSource> source) : m_source(std::move(source)) {}

ClUevent::~ClUevent()
{
    // The thread is joined before the socket closes, so run never receives on a closed source.
    stop();
    m_source->closeSocket();
}

void ClUevent::setPauseMs(int milliseconds)
{
    g_pauseMs = milliseconds;
}

// The caller holds g_instanceMutex. When a listener exists, the result is 0 and the callback and
// source passed in are dropped; the first ones stay in use.
int ClUevent::createLocked(fnEVENT callback, std::unique_ptr<AbstUeventSource> source)
{
    if (g_pInstance.load() != nullptr) {
        LOG_DEBUG("instance is already");
        return 0;
    }
    auto* listener = new ClUevent(std::move(source));
    g_pInstance = listener;
    if (listener->initialize(callback) < 0) {
        g_pInstance = nullptr;
        delete listener;
        return -1;
    }
    return 0;
}

int ClUevent::create_instance(fnEVENT callback)
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // Checked before makeUeventSource, so no source is built just to be discarded.
    if (g_pInstance.load() != nullptr) {
        LOG_DEBUG("instance is already");
        return 0;
    }
    return createLocked(callback, makeUeventSource());
}

int ClUevent::create_instance(fnEVENT callback, std::unique_ptr<AbstUeventSource> source)
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return createLocked(callback, std::move(source));
}

// Creates the listener without a callback if there is none; datagrams are then read and dropped
// until setCallback. Returns null when the source can't be opened or bound.
ClUevent* ClUevent::getInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_pInstance.load() == nullptr) {
        (void)createLocked(nullptr, makeUeventSource());
    }
    return g_pInstance.load();
}

void ClUevent::destroy_instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    ClUevent* listener = g_pInstance.load();
    if (listener != nullptr) {
        // The thread finds the instance through the pointer: it has ended before the pointer clears.
        delete listener;
        g_pInstance = nullptr;
    }
}

int ClUevent::initialize(fnEVENT callback)
{
    // A repeated call succeeds but keeps the earlier callback; setCallback is the way to change
    // it.
    if (m_bInitialized) {
        return 0;
    }
    if (m_source->openSocket() < 0) {
        LOG_ERROR("got error from socket");
        return -1;
    }
    if (m_source->bindSocket() < 0) {
        LOG_ERROR("got error from bind");
        m_source->closeSocket();
        return -1;
    }
    setCallback(callback);
    m_bInitialized = true;
    return 0;
}

void ClUevent::setCallback(fnEVENT callback)
{
    m_callback = callback;
}

int ClUevent::start()
{
    if (!m_bInitialized) {
        return -1;
    }
    // Clears the request left by an earlier stop, otherwise a restarted thread would leave run at
    // once.
    m_bStopRequest = false;
    pthread_t thread = 0;
    if (pthread_create(&thread, nullptr, &ClUevent::pThreadRun, nullptr) == 0) {
        pthread_setname_np(thread, "uevent");
        m_thread = thread;
    }
    return 0;
}

void ClUevent::stop()
{
    {
        // Setting the flag under the pause mutex closes the gap between the sleeper's check and
        // its sleep; without it the notification could be missed and the join would last a whole
        // pause.
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_bStopRequest = true;
    }
    m_pauseWake.notify_all();
    if (m_thread != 0) {
        pthread_join(m_thread, nullptr);
        // The handle stays set, but a thread is joined once.
        m_thread = 0;
    }
}

void* ClUevent::pThreadRun(void*)
{
    // Read without g_instanceMutex: destroy_instance holds that mutex while it joins this thread,
    // so locking here could block both for good.
    ClUevent* listener = g_pInstance.load();
    if (listener != nullptr) {
        listener->run();
    }
    LOG_DEBUG("End of thread");
    return nullptr;
}

void ClUevent::pause(int pauses)
{
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    m_pauseWake.wait_for(lock, std::chrono::milliseconds(static_cast<long long>(g_pauseMs.load()) * pauses),
                         [this] { return m_bStopRequest.load(); });
}

void ClUevent::run()
{
    // The extra byte stays zero, so even a message of kMessageSize bytes reaches the callback as
    // terminated text.
    char buffer[kMessageSize + 1] = {};
    int budget = kRetryBudget;
    int backoff = 1;  // pauses before the next retry once the budget is spent
    while (!m_bStopRequest) {
        const ssize_t got = m_source->receive(buffer, kMessageSize);
        if (got >= 0) {
            // Loaded once, so the null check and the call see the same pointer even if setCallback
            // runs in between.
            const fnEVENT callback = m_callback.load();
            if (callback != nullptr) {
                callback(buffer);
            }
            // Without this a shorter message would be followed by the tail of the one before.
            std::memset(buffer, 0, sizeof(buffer));
            continue;
        }
        // A datagram from a refused sender costs neither a pause nor a retry; the next one is read
        // at once.
        if (got == AbstUeventSource::kRefusedSender) {
            continue;
        }
        // Nothing pending means the socket works, so earlier failures are forgotten. An event
        // arriving now waits up to one pause, 1000 ms by default.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            budget = kRetryBudget;
            backoff = 1;
            pause(1);
            continue;
        }
        LOG_ERROR("Failed recv : %s", std::strerror(errno));
        if (budget > 0) {
            if (am::runCommandStatus({"/usr/bin/free"}) > 0) {
                LOG_ERROR("fail call free");
            }
            --budget;
            LOG_WARN("Retry again");
            pause(1);
            continue;
        }
        // Hot-plug must not be lost for good: keep trying, with growing pauses.
        backoff = backoff * 2 > kMaxBackoffPauses ? kMaxBackoffPauses : backoff * 2;
        // backoff doubles before the wait: with 1000 ms pauses the waits are 2000, 4000, 8000 ms
        // and so on, up to kMaxBackoffPauses pauses.
        LOG_WARN("Retry again in %d ms", backoff * g_pauseMs.load());
        pause(backoff);
    }
}
