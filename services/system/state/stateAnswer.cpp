// The states' answers and notices: one zeroed record per service, the body in json11's compact form.
#include "stateAnswer.h"

#include "ClStateMachine.h"
#include "am_json.h"
#include "am_log.h"
#include "connecterMessage.h"
#include "requestWords.h"

#include <atomic>
#include <cstring>

namespace state_answer {

namespace {

using Json = am::json::Json;

// Builds the JSON answers and notices of the states and hands each to sendToService with its
// message id. Verdict answers take their ids and member name from kAnswers. sendOwedAnswer and
// refuseDropped end in sendAnswer, which sends inside ClStateMachine::sendVerdict, while
// failOwedVerdicts sends from the closeVerdicts callback. Screen notices need no table row and go
// straight to send. The one value kept between calls is the saved-still flag, atomic because it is
// set and read without a lock.
std::atomic<bool> s_stillSaved{false};

struct stANSWER_ROW_t {
    eANSWER_KEY key;
    const char* word;
    int networkId;
    int serialId;
};

// The word does two jobs: it is the member name in the JSON body and the verdict name that is
// compared with ClStateMachine's and request_words' names. Changing it on one side alone leaves
// requesters unanswered. A key without a row here is sent nothing.
const stANSWER_ROW_t kAnswers[] = {
    {eANSWER_KEY::Resolution, "resolution", IPC_SYSTEM_NETWORK_RESOLUTION_NOTIFY, IPC_SYSTEM_SERIAL_RESOLUTION_NOTIFY},
    {eANSWER_KEY::StillCapture, "still capture", IPC_SYSTEM_NETWORK_CAPTURE_NOTIFY, IPC_SYSTEM_SERIAL_CAPTURE_NOTIFY},
    {eANSWER_KEY::Record, "record", IPC_SYSTEM_NETWORK_RECORD_NOTIFY, IPC_SYSTEM_SERIAL_RECORD_NOTIFY},
    {eANSWER_KEY::SwitchInput, "switch input", IPC_SYSTEM_NETWORK_SWITCH_INPUT_NOTIFY,
     IPC_SYSTEM_SERIAL_SWITCH_INPUT_NOTIFY},
};

// A form that is neither Ok nor Failed falls through to busy, so a new form needs its own branch.
Json statusOf(eANSWER_FORM form)
{
    if (form == eANSWER_FORM::Ok) {
        return Json{{"status", "ok"}};
    }
    if (form == eANSWER_FORM::Failed) {
        return Json{{"status", "ng"}, {"result", -3}, {"detail", "stopped"}};
    }
    return Json{{"status", "ng"}, {"result", -1}, {"detail", "busy"}};
}

// A recording answered Ok goes to the network service as id 17 with dest "network", src "system"
// and record {"status": "ok"}. A failed send is logged under the caller's origin and not tried
// again.
void send(const char* service, int id, const char* subject, const Json& value, const stSEND_ORIGIN_t& origin)
{
    const Json body{{"dest", service}, {"src", "system"}, {subject, value}};
    if (sendToService(service, id, body) < 0) {
        logError(origin.function, origin.file, origin.line, "Failed sender");
    }
}

}  // namespace

void sendAnswer(eANSWER_KEY key, eANSWER_FORM form, const stSEND_ORIGIN_t& origin)
{
    for (const auto& row : kAnswers) {
        if (row.key == key) {
            const Json status = statusOf(form);
            // The callback captures row, status and origin by reference, so it may run only before
            // this function returns.
            ClStateMachine::sendVerdict(row.word, [&] {
                send("network", row.networkId, row.word, status, origin);
                send("serial", row.serialId, row.word, status, origin);
            });
            return;
        }
    }
}

void sendOwedAnswer(eANSWER_KEY key, eANSWER_FORM form, const stSEND_ORIGIN_t& origin)
{
    for (const auto& row : kAnswers) {
        // The owed check comes first because sendAnswer itself does not ask whether somebody
        // waits.
        if (row.key == key && ClStateMachine::isVerdictOwed(row.word)) {
            sendAnswer(key, form, origin);
        }
    }
}

void failOwedVerdicts()
{
    // These sends bypass sendAnswer, since sendVerdict lets nothing through once the verdicts are
    // closed. A verdict name without a row is skipped.
    ClStateMachine::closeVerdicts([](const char* verdict) {
        for (const auto& row : kAnswers) {
            if (std::strcmp(row.word, verdict) == 0) {
                // The flag counts for the still row alone: with it set, an owed "still capture" is
                // answered ok, but an owed "record" still gets result -3.
                const bool done = row.key == eANSWER_KEY::StillCapture && s_stillSaved.load();
                const Json status = statusOf(done ? eANSWER_FORM::Ok : eANSWER_FORM::Failed);
                LOG_WARN("the stop's bound: \"%s\" answered as %s", row.word,
                         done ? "done (the picture saved)" : "not done");
                send("network", row.networkId, row.word, status, STATE_SEND_ORIGIN);
                send("serial", row.serialId, row.word, status, STATE_SEND_ORIGIN);
            }
        }
    });
}

void markStillSaved(bool saved)
{
    s_stillSaved.store(saved);
}

void refuseDropped(int word, uint32_t bit, const stSEND_ORIGIN_t& origin)
{
    const char* verdict = request_words::verdictOf(word, bit);
    if (verdict == nullptr) {
        return;
    }
    for (const auto& row : kAnswers) {
        if (std::strcmp(row.word, verdict) == 0) {
            // Looked up for the log line only; the busy answer goes out even when no name is
            // found.
            const request_words::stREQUEST_NAME_t* entry = request_words::findRequest(word, bit);
            logInfo(origin.function, origin.file, origin.line, "%s dropped: answered busy",
                    entry != nullptr ? entry->name : "request");
            sendAnswer(row.key, eANSWER_FORM::Busy, origin);
            return;
        }
    }
}

void sendOutcomeNotice(const char* subject, const std::string& reason, const stSEND_ORIGIN_t& origin)
{
    send("screen", IPC_SYSTEM_SCREEN_STATUS_NOTIFY, subject, Json{{"status", "ng"}, {"result", reason}}, origin);
}

void sendScreenRequest(const std::string& screen, const stSEND_ORIGIN_t& origin)
{
    send("screen", IPC_SYSTEM_SCREEN_REQ, "screen", screen, origin);
}

void sendResolutionComplete(const stSEND_ORIGIN_t& origin)
{
    send("screen", IPC_SYSTEM_SCREEN_RESOLUTION_COMPLETE_NOTIFY, "resolution", "complete", origin);
}

void sendPlaybackNotice(const std::string& reason, const stSEND_ORIGIN_t& origin)
{
    // The result sits one level deeper than in sendOutcomeNotice, under "still" inside "playback".
    send("screen", IPC_SYSTEM_SCREEN_STATUS_NOTIFY, "playback",
         Json{{"still", Json{{"status", "ng"}, {"result", reason}}}}, origin);
}

void sendMediaRemovedNotice(const stSEND_ORIGIN_t& origin)
{
    send("screen", IPC_SYSTEM_SCREEN_INSERTION_EXTRACTION_MEDIA_NOTIFY, "insertion extraction media", "removed", origin);
}

void sendMemoryStillCompleteNotice(const stSEND_ORIGIN_t& origin)
{
    send("screen", IPC_SYSTEM_SCREEN_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY, "playback still image of memory",
         "complete", origin);
}

}  // namespace state_answer
