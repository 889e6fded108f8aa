// The states' answers to the network and serial services and their notices to the screen service.
#pragma once

#include "hubMessageIds.h"

#include <cstdint>
#include <string>

namespace state_answer {

// Where a send is made, for its "Failed sender" line.
struct stSEND_ORIGIN_t {
    const char* function;
    const char* file;
    int line;
};
#define STATE_SEND_ORIGIN (state_answer::stSEND_ORIGIN_t{__PRETTY_FUNCTION__, __FILE__, __LINE__})

// The answer keys; each fixes the message id to either service.
enum class eANSWER_KEY { Resolution, StillCapture, Record, SwitchInput };
// {"status": "ok"}; {"detail": "busy", "result": -1, "status": "ng"}; or, for a verdict the hub's stop
// could not wait for, {"detail": "stopped", "result": -3, "status": "ng"} (not known to be done).
enum class eANSWER_FORM { Ok, Busy, Failed };

constexpr int IPC_SYSTEM_NETWORK_RESOLUTION_NOTIFY = 15;
constexpr int IPC_SYSTEM_NETWORK_CAPTURE_NOTIFY = 16;
constexpr int IPC_SYSTEM_NETWORK_RECORD_NOTIFY = 17;
constexpr int IPC_SYSTEM_NETWORK_SWITCH_INPUT_NOTIFY = 18;
constexpr int IPC_SYSTEM_SERIAL_RESOLUTION_NOTIFY = 19;
constexpr int IPC_SYSTEM_SERIAL_CAPTURE_NOTIFY = 20;
constexpr int IPC_SYSTEM_SERIAL_RECORD_NOTIFY = 21;
constexpr int IPC_SYSTEM_SERIAL_SWITCH_INPUT_NOTIFY = 22;
constexpr int IPC_SYSTEM_SCREEN_INSERTION_EXTRACTION_MEDIA_NOTIFY = 34;

// The answer to the network service, then to the serial service (also when the first send
// failed); each failed send is logged "Failed sender" at origin. Nothing once the stop's bound has
// answered the verdicts (ClStateMachine::sendVerdict).
void sendAnswer(eANSWER_KEY key, eANSWER_FORM form, const stSEND_ORIGIN_t& origin);
// The answer only when a requester waits for a verdict of that key: for what the screen's own picks
// lead to as well, which nobody waits for.
void sendOwedAnswer(eANSWER_KEY key, eANSWER_FORM form, const stSEND_ORIGIN_t& origin);
// The stop's bound: every verdict owed answered Failed, none sent after (ClStateMachine::closeVerdicts);
// a still the camera reported saved (markStillSaved) is answered Ok, as its judge would have.
void failOwedVerdicts();
// The still capture's picture reported saved (true) until the state ends or the camera reports a
// failure (false); any thread.
void markStillSaved(bool saved);
// A request bit whose requester waits for a verdict, cleared unserved (a state that drops it or
// cannot serve it): answered busy at once, as a state that refuses it does, so the requester is not
// left to its time-out. Other bits: nothing.
void refuseDropped(int word, uint32_t bit, const stSEND_ORIGIN_t& origin);

// Message 6 to the screen: subject ("video", "still") {"result": reason, "status": "ng"}.
void sendOutcomeNotice(const char* subject, const std::string& reason, const stSEND_ORIGIN_t& origin);
// Message 5 to the screen: {"screen": screen}.
void sendScreenRequest(const std::string& screen, const stSEND_ORIGIN_t& origin);
// Message 8 to the screen: {"resolution": "complete"}.
void sendResolutionComplete(const stSEND_ORIGIN_t& origin);
// Message 6 to the screen: {"playback": {"still": {"result": reason, "status": "ng"}}}.
void sendPlaybackNotice(const std::string& reason, const stSEND_ORIGIN_t& origin);
// Message 34 to the screen: {"insertion extraction media": "removed"}.
void sendMediaRemovedNotice(const stSEND_ORIGIN_t& origin);
// Message 10 to the screen: {"playback still image of memory": "complete"}.
void sendMemoryStillCompleteNotice(const stSEND_ORIGIN_t& origin);

}  // namespace state_answer
