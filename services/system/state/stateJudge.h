// The one way a state judges its pending requests: its table walked in order, then the discard.
#pragma once

#include "AbstState.h"
#include "ClStateMachine.h"
#include "stateAnswer.h"

#include <cstddef>
#include <cstdint>

// One line of a judge's table: the request tested, what serving it does besides clearing the
// bit, and the state it leads to (STATE_NONE: stay). A kept request is left pending for the
// state that follows and ends the walk without a discard. A line with no action that stays drops
// its request: one whose requester waits for a verdict is answered busy.
template <typename State>
struct stJUDGE_ROW_t {
    int order;  // the test's number in the state's table
    int word;
    uint32_t bit;
    void (*action)(State& state, const state_answer::stSEND_ORIGIN_t& origin);  // null: nothing
    int nextId;
    bool kept;
};

// What one walk of a table did: no tested request pending, one served (its next id, STATE_NONE
// to stay), or one kept pending for the next state.
enum class eJUDGE_WALK_t { NonePending, Served, Kept };
struct stJUDGE_WALK_t {
    eJUDGE_WALK_t outcome;
    int nextId;
};

// The walk alone: the first pending request of the table is served (its bit cleared first, then
// its action) or kept. With keepStateRows a row that names a state is kept too: a judge that has
// chosen its next state already leaves such requests to that state.
template <typename State>
stJUDGE_WALK_t walkJudgeRows(State& state, const stJUDGE_ROW_t<State>* rows, size_t count,
                             const state_answer::stSEND_ORIGIN_t& origin, bool keepStateRows = false)
{
    for (size_t i = 0; i < count; ++i) {
        const auto& row = rows[i];
        if (!ClStateMachine::isRequestSet(row.bit, row.word)) {
            continue;
        }
        if (row.kept || (keepStateRows && row.nextId != STATE_NONE)) {
            return {eJUDGE_WALK_t::Kept, STATE_NONE};
        }
        ClStateMachine::setRequest(row.bit, row.word, 0);
        if (row.action != nullptr) {
            row.action(state, origin);
        } else if (row.nextId == STATE_NONE) {
            state_answer::refuseDropped(row.word, row.bit, origin);
        }
        return {eJUDGE_WALK_t::Served, row.nextId};
    }
    return {eJUDGE_WALK_t::NonePending, STATE_NONE};
}

template <typename State, size_t N>
stJUDGE_WALK_t walkJudgeTable(State& state, const stJUDGE_ROW_t<State> (&table)[N],
                              const state_answer::stSEND_ORIGIN_t& origin, bool keepStateRows = false)
{
    return walkJudgeRows(state, table, N, origin, keepStateRows);
}

// The first pending request of the table is served (its bit cleared first, then its action, then
// the factory's state for its next id); none pending: AbstState::discardOneRequest. At most one
// request per call. origin names the judge in the actions' log lines.
template <typename State>
AbstState* judgeByRows(State& state, const stJUDGE_ROW_t<State>* rows, size_t count,
                       const state_answer::stSEND_ORIGIN_t& origin)
{
    const stJUDGE_WALK_t walk = walkJudgeRows(state, rows, count, origin);
    if (walk.outcome == eJUDGE_WALK_t::NonePending) {
        state.discardOneRequest();
        return nullptr;
    }
    return walk.nextId == STATE_NONE ? nullptr : state.createState(walk.nextId);
}

template <typename State, size_t N>
AbstState* judgeByTable(State& state, const stJUDGE_ROW_t<State> (&table)[N], const state_answer::stSEND_ORIGIN_t& origin)
{
    return judgeByRows(state, table, N, origin);
}

// The busy and ok answers as table actions.
template <typename State, state_answer::eANSWER_KEY Key, state_answer::eANSWER_FORM Form>
void answerAction(State&, const state_answer::stSEND_ORIGIN_t& origin)
{
    state_answer::sendAnswer(Key, Form, origin);
}

// A record stop where nothing records: "record" ok to both services, then the recording limit
// timer stopped.
template <typename State>
void recordStopAction(State&, const state_answer::stSEND_ORIGIN_t& origin)
{
    state_answer::sendAnswer(state_answer::eANSWER_KEY::Record, state_answer::eANSWER_FORM::Ok, origin);
    ClStateMachine::s_pInstance->stopRecordingLimitTimer();
}
