// Playback of the one still kept in the internal memory ("/usr/share/setting/TEST0000.JPG"), until the
// screen reports it shown.
#pragma once

#include "AbstState.h"
#include "stateAnswer.h"
#include "stateJudge.h"
#include "stillPlaybackShared.h"

#include <cstdint>

// A playback state built on AbstState's initialize, execute and judge hooks, whose judge table
// names static handlers that receive the state as an argument and so can reach its private
// members.
class ClStateStillPlaybackOfInternalMemory : public AbstState {
public:
    ClStateStillPlaybackOfInternalMemory();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    using Origin = state_answer::stSEND_ORIGIN_t;
    using Row = stJUDGE_ROW_t<ClStateStillPlaybackOfInternalMemory>;

    static void onMassStorage(ClStateStillPlaybackOfInternalMemory& s, const Origin& o);
    static void onUvcStart(ClStateStillPlaybackOfInternalMemory& s, const Origin& o);
    static void onForcedStop(ClStateStillPlaybackOfInternalMemory& s, const Origin& o);
    static const Row s_judge[];

    bool m_bPlaybackSucceeded = true;
    bool m_bFirstTickDone = false;
    // Starts at 6000, the same full count that keepAwake() puts back after each user-activity
    // event.
    int32_t m_iPowerSaveCount = still_playback::kPowerSaveTicks;
};
