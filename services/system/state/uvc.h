// The USB-video streaming states of the camera picture (9) and of the external input (10): one design, the
// difference table below; the keep-awake, the tablet menu, the format watch, the judge and the leave sequence.
#pragma once

#include "AbstState.h"
#include "stateJudge.h"
#include "stateOutputs.h"

#include <cstdint>
#include <vector>

class AbstStateUvc;

// How the two streaming states differ.
struct stUVC_STREAM_FORM_t {
    int stateId;
    const char* name;             // initialize()'s first line
    int32_t switchInput;          // iSwitchInputState on entry
    stMODE_OUTPUT_t entry[3];     // the picture-source lines on entry, in order
    int leaveId;                  // after the stream ended without a restart
    int restartId;                // after a restart in the leave sequence
    bool recordsResolutionSwitch; // the leave sequence asks the resolution decision for a switch
    // The judge's lines that differ (by their number in the shared table).
    stJUDGE_ROW_t<AbstStateUvc> differences[3];
};

class AbstStateUvc : public AbstState {
public:
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

    using Row = stJUDGE_ROW_t<AbstStateUvc>;
    using Origin = state_answer::stSEND_ORIGIN_t;
    // The judge's actions.
    static void onStillCapture(AbstStateUvc& s, const Origin& o);
    static void onRecordStart(AbstStateUvc& s, const Origin& o);
    static void toExtInput(AbstStateUvc& s, const Origin& o);
    static void toCamera(AbstStateUvc& s, const Origin& o);
    static void onSameInput(AbstStateUvc& s, const Origin& o);
    static void onStreamOff(AbstStateUvc& s, const Origin& o);
    static void onDisconnected(AbstStateUvc& s, const Origin& o);

protected:
    explicit AbstStateUvc(int stateId);

private:
    // The format watch of the first ticks; true: stay on this tick.
    bool watchFormat();
    AbstState* leaveSequence();
    // What leaving the stream tells the resolution decision that follows (a stream that did not
    // restart, a host that disconnected): the USB-video resolution counts as changed.
    void markStreamLeft() const;
    void sendTabletMenu();

    const stUVC_STREAM_FORM_t& m_form;
    int32_t m_keepAwakeTicks = 6000;
    int32_t m_lastTabletAvailability = 0;
    bool m_streamOff = false;
    // Made by the twin's input switch: "switch input" ok on the first tick, once the entry lines are driven.
    bool m_bSwitchAnswerOwed = false;
    int32_t m_leaveTicks = 12;
    int32_t m_nextStateId = STATE_NONE;
    bool m_nextStateChosen = false;
    int32_t m_formatCheckTicks = 10;
    int32_t m_formatCheckRetries = 1;
};

class ClStateUvc : public AbstStateUvc {
public:
    ClStateUvc() : AbstStateUvc(STATE_UVC) {}
};

class ClStateUvcForExtInput : public AbstStateUvc {
public:
    ClStateUvcForExtInput() : AbstStateUvc(STATE_UVC_FOR_EXT_INPUT) {}
};
