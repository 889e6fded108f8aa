// Camera channels opened once the camera is there: the tries at a modest pace, their failure one run.
#include "cameraChannelWait.h"

#include "am_log.h"
#include "am_log_spell.h"

#include <chrono>

#include <pthread.h>

namespace am::service {

namespace {

// One try; a failure is a line of the wait's spell, so a camera 60 s late, or there but silent (each
// try then taking seconds), writes its failure once with a count at the open. True when open;
// failures counts the tries that were not.
bool tryOpen(const char* what, const ChannelOpen& open, long& failures)
{
    const char* failure = open();
    if (failure == nullptr) {
        if (failures > 0) {
            LOG_INFO("%s open: the camera answered after %ld tries", what, failures + 1);
        }
        return true;
    }
    if (failures++ == 0) {
        LOG_WARN("%s: the camera is not there yet, tried again every %d ms", what, kChannelRetryMs);
    }
    LOG_ERROR_SPELL("%s", failure);
    return false;
}

// Tries until open or pause() says stop (it waits one pace first).
bool tryUntilOpen(const char* what, const ChannelOpen& open, long& failures, const std::function<bool()>& pause)
{
    while (!tryOpen(what, open, failures)) {
        if (pause()) {
            return false;
        }
    }
    return true;
}

}  // namespace

void openWhenCameraThere(const char* what, const ChannelOpen& open)
{
    ClLogSpell spell;
    ClLogSpell::Scope scope(spell);
    long failures = 0;
    tryUntilOpen(what, open, failures, [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kChannelRetryMs));
        return false;
    });
}

ClCameraChannelWait::ClCameraChannelWait(const char* what, ChannelOpen open) : m_pWhat(what), m_open(std::move(open))
{
    long failures = 0;
    {
        ClLogSpell::Scope scope(m_spell);
        if (tryOpen(m_pWhat, m_open, failures)) {
            m_bOpen.store(true);
            return;
        }
    }
    m_thread = std::thread([this, failures]() mutable {
        ClLogSpell::Scope scope(m_spell);
        const bool opened = tryUntilOpen(m_pWhat, m_open, failures, [this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            return m_stopped.wait_for(lock, std::chrono::milliseconds(kChannelRetryMs), [this] { return m_bStop; });
        });
        m_bOpen.store(opened);
        m_spell.end();
    });
    pthread_setname_np(m_thread.native_handle(), "camera wait");
}

ClCameraChannelWait::~ClCameraChannelWait()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_stopped.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

}  // namespace am::service
