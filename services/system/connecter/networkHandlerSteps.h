// Steps the network connecter's handlers share: the envelope run, what they read of the hub, their notices.
#pragma once

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "connecterReply.h"
#include "stAllSettingValue.h"

namespace network_steps {

using connecter_reply::ClReplyEnvelope;
using Json = am::json::Json;

// The handler of the id in the network envelope, its log lines under site.
int answer(int id, const connecter_reader::stLOG_SITE_t& site, void* message, int length,
           const ClReplyEnvelope::Work& work);

// The settings block; the hub maps it before any polling thread runs.
inline stAllSettingValue_t& settings()
{
    return *ClStateMachine::s_pInstance->m_pSettingBlock;
}

// The current state's id as the hub core publishes it; STATE_NONE while there is none, and also while the
// recording and still capture states start (they store their ids in initialize()).
int stateId();
// No current state exists yet: the one case the handlers answer "busy" for lack of a state.
bool noCurrentState();

// The operation on the function library; -1 while there is none.
template <typename Operation>
int withLibrary(Operation operation)
{
    ClZuvoFunctionExecution* library = ClZuvoFunctionExecution::getInstance();
    return library == nullptr ? -1 : operation(*library);
}

using connecter_reply::numberOrAction;

// The user-activity event 32, offered to the mini state machines; its answer is not used.
void userActivity();

// A notice for the screen service; one that cannot be queued is logged "Failed sender".
void notifyScreen(const ClReplyEnvelope& envelope, int line, int id, const Json& body);
// {"dest": "screen", "operation key notify": direction, "src": "system"} (id 25).
void navigationKey(const ClReplyEnvelope& envelope, int line, const char* direction);
// {"dest": "screen", key: {"result": "", "status": "ng"}, "src": "system"} (id 6).
void refusedOnScreen(const ClReplyEnvelope& envelope, int line, const char* key);

// A menu, the play-selection screen or the thumbnails are shown: the action keys navigate.
bool screenNavigates();
// A picture comparison is shown.
bool comparisonShown();

}  // namespace network_steps
