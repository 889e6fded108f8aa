// Request words of the state machine: each change one atomic read-modify-write, from any thread.
#include "ClStateMachine.h"

void ClStateMachine::setRequest(uint32_t bits, int word, int value)
{
    if (s_pInstance == nullptr || word < 0 || word >= request_words::kWordCount) {
        return;
    }
    std::atomic<uint32_t>& target = s_pInstance->m_uiRequest[word];
    if (value != 0) {
        target.fetch_or(bits);
    } else {
        target.fetch_and(~bits);
    }
}

void ClStateMachine::clearRequests()
{
    if (s_pInstance == nullptr) {
        return;
    }
    for (std::atomic<uint32_t>& word : s_pInstance->m_uiRequest) {
        word.store(0);
    }
}

bool ClStateMachine::isRequestSet(uint32_t bits, int word)
{
    if (s_pInstance == nullptr || word < 0 || word >= request_words::kWordCount) {
        return false;
    }
    return (s_pInstance->m_uiRequest[word].load() & bits) == bits;
}

bool ClStateMachine::isRebootRequested(uint32_t bits)
{
    return s_pInstance != nullptr && (s_pInstance->m_uiExitRequest.load() & bits) == bits;
}
