// State base: the once-only initialisation, the default judge, the discard of unserved requests (a requester's answered busy) and the
// shared-settings announcement of the start-up states.
#include "AbstState.h"

#include "ClStateMachine.h"
#include "am_json.h"
#include "am_log.h"
#include "connecterMessage.h"
#include "stateAnswer.h"

#include <thread>

// Holds what the states share by default: a wait that can be replaced, an initialisation that runs
// once, a judge that stays in the state, and the clearing of requests no state served. The wait
// object is borrowed, never deleted here; without one, waitBlocking sleeps the calling thread.
AbstStateWait* AbstState::s_pWait = nullptr;

void AbstState::setWait(AbstStateWait* wait)
{
    s_pWait = wait;
}

void AbstState::waitBlocking(std::chrono::milliseconds duration)
{
    if (s_pWait != nullptr) {
        s_pWait->waitFor(duration);
        return;
    }
    std::this_thread::sleep_for(duration);
}

int AbstState::initialize()
{
    if (m_bInitialized) {
        LOG_DEBUG("Already initialization");
        return 0;
    }
    m_bInitialized = true;
    return 0;
}

int AbstState::getStateId()
{
    return m_iStateId;
}

AbstState* AbstState::judgeNextStateTransition()
{
    return nullptr;
}

void AbstState::discardOneRequest()
{
    // Lowest bit first, and word 0 before word 1 for the same bit. One call clears one request at
    // most, so several pending ones take several calls.
    for (int position = 0; position < 31; ++position) {
        const uint32_t bit = 1u << position;
        for (int word = 0; word < 2; ++word) {
            if (ClStateMachine::isRequestSet(bit, word)) {
                ClStateMachine::setRequest(bit, word, 0);
                state_answer::refuseDropped(word, bit, STATE_SEND_ORIGIN);
                return;
            }
        }
    }
}

bool AbstState::sendSharedMemoryAnnouncement()
{
    // The first failure ends the round: if "event" fails, "screen" and "serial" have been told,
    // "network" and "stream" have not.
    for (const char* service : {"screen", "serial", "event", "network", "stream"}) {
        am::json::Json body = {{"dest", service}, {"src", "system"}, {"shared memory", "already"}};
        if (sendToService(service, IPC_SYSTEM_SHARED_MEMORY, body) < 0) {
            LOG_ERROR("Failed sender");
            return false;
        }
    }
    return true;
}
