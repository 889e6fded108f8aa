// The one way a state judges its pending requests: its table walked in order, then the discard.
#pragma once

#include "AbstState.h"
#include "ClStateMachine.h"
#include "stateAnswer.h"

#include <cstddef>
#include <cstdint>

// One line of a judge's table: the request tested, what serving it does besides clearing the
// bit, and the state it leads to (STATE_NONE: stay). A kept request is left pending for the
// state that follows and ends the walk without a discard.
template <typename State>
struct stJUDGE_ROW_t {
    int order;  // the test's number in the state's table
    int word;
    uint32_t bit;
    void (*action)(State& state, const state_answer::stSEND_ORIGIN_t& origin);  // null: nothing
    int nextId;
    bool kept;
};

// The first pending request of the table is served (its bit cleared first, then its action, then
// the factory's state for its next id); none pending: AbstState::discardOneRequest. At most one
// request per call. origin names the judge in the actions' log lines.
template <typename State>
AbstState* judgeByRows(State& state, const stJUDGE_ROW_t<State>* rows, size_t count,
                       const state_answer::stSEND_ORIGIN_t& origin)
{
    for (size_t i = 0; i < count; ++i) {
        const auto& row = rows[i];
        if (!ClStateMachine::isRequestSet(row.bit, row.word)) {
            continue;
        }
        if (row.kept) {
            return nullptr;
        }
        ClStateMachine::setRequest(row.bit, row.word, 0);
        if (row.action != nullptr) {
            row.action(state, origin);
        }
        return row.nextId == STATE_NONE ? nullptr : state.createState(row.nextId);
    }
    state.discardOneRequest();
    return nullptr;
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

// A record stop where nothing records: "record" ok, then the recording limit timer stopped.
template <typename State>
void recordStopAction(State&, const state_answer::stSEND_ORIGIN_t& origin)
{
    state_answer::sendAnswer(state_answer::eANSWER_KEY::Record, state_answer::eANSWER_FORM::Ok, origin);
    ClStateMachine::s_pInstance->stopRecordingLimitTimer();
}
