// Request words of the state machine: each change one atomic read-modify-write, from any thread; the
// verdicts the requests set owe.
#include "ClStateMachine.h"

#include "AbstState.h"
#include "am_log.h"

#include <mutex>

namespace {

// The verdicts' guard: a verdict's send and the stop bound's closing one after the other.
std::mutex& verdictGuard()
{
    static std::mutex guard;
    return guard;
}

}  // namespace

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
    s_pInstance->m_uiOwedVerdicts.store(0);
}

bool ClStateMachine::owesVerdict()
{
    if (s_pInstance == nullptr || s_pInstance->m_uiOwedVerdicts.load() == 0) {
        return false;
    }
    // The live camera with no such request pending has no action under way: a mark left over (a
    // request its state let go unanswered) owes nothing.
    if (AbstState::currentStateId() != STATE_CAMERA) {
        return true;
    }
    for (const auto& entry : request_words::kVerdictRequests) {
        if (isRequestSet(entry.bit, entry.word)) {
            return true;
        }
    }
    return false;
}

void ClStateMachine::verdictOwed(const char* verdict)
{
    const int index = request_words::verdictIndex(verdict);
    if (s_pInstance != nullptr && index >= 0) {
        s_pInstance->m_uiOwedVerdicts.fetch_or(1u << index);
    }
}

void ClStateMachine::verdictSent(const char* verdict)
{
    const int index = request_words::verdictIndex(verdict);
    if (s_pInstance != nullptr && index >= 0) {
        s_pInstance->m_uiOwedVerdicts.fetch_and(~(1u << index));
    }
}

bool ClStateMachine::isVerdictOwed(const char* verdict)
{
    const int index = request_words::verdictIndex(verdict);
    return s_pInstance != nullptr && index >= 0 && (s_pInstance->m_uiOwedVerdicts.load() & (1u << index)) != 0;
}

bool ClStateMachine::sendVerdict(const char* verdict, const std::function<void()>& send)
{
    std::lock_guard<std::mutex> lock(verdictGuard());
    if (s_pInstance != nullptr && s_pInstance->m_bVerdictsClosed) {
        LOG_WARN("the stop's bound has passed: the \"%s\" verdict is not sent", verdict);
        return false;
    }
    send();
    verdictSent(verdict);
    return true;
}

void ClStateMachine::closeVerdicts(const std::function<void(const char* verdict)>& fail)
{
    std::lock_guard<std::mutex> lock(verdictGuard());
    if (s_pInstance == nullptr || s_pInstance->m_bVerdictsClosed) {
        return;
    }
    s_pInstance->m_bVerdictsClosed = true;
    const uint32_t owed = s_pInstance->m_uiOwedVerdicts.exchange(0);
    for (size_t i = 0; i < sizeof(request_words::kVerdictWords) / sizeof(request_words::kVerdictWords[0]); ++i) {
        if ((owed & (1u << i)) != 0) {
            fail(request_words::kVerdictWords[i]);
        }
    }
    // What was asked and not yet taken is not carried out: its requester has had its answer.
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
