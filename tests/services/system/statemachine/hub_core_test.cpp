// The hub's core in one process: request words set from many threads, the discard of unserved requests,
// the state factory's id table, the region-choice state's tick, the key-input block and the judgement of
// what the device serves.
#include "hub_settings_fixture.h"

#include "ClStateDestination.h"
#include "requestWords.h"

#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace request_words;
using am::testkit::LogCapture;

// The initialiser runs before main, so the environment is registered in time for the first test.
// GoogleTest takes ownership of the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new hubtest::HubEnvironment);

// The request words live in the one machine that the tests share, so they are cleared on both
// sides of each test; a bit left over would change what the next one discards or reads.
class HubCoreTest : public hubtest::HubSettingsTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the words are cleared while it
        // is in place.
        HubSettingsTest::SetUp();
        clearWords();
    }
    void TearDown() override
    {
        clearWords();
        HubSettingsTest::TearDown();
    }
    static void clearWords()
    {
        // The arguments are bit mask, word index and value; a full mask with value 0 empties the
        // word.
        ClStateMachine::setRequest(0xFFFFFFFFu, 0, 0);
        ClStateMachine::setRequest(0xFFFFFFFFu, 1, 0);
    }
    static uint32_t word(int index) { return machine().m_uiRequest[index].load(); }
};

TEST_F(HubCoreTest, RequestWordsChangeOnlyTheGivenBitsOfWords0And1)
{
    ClStateMachine::setRequest(0x40, 0, 1);
    // Clearing the same bit in word 1 must leave word 0 alone.
    ClStateMachine::setRequest(0x40, 1, 0);
    EXPECT_EQ(word(0), 0x40u);
    // Indexes 2 and -1 name no word, so these calls must change nothing; bit 0 would show up in
    // one of the words if they did.
    ClStateMachine::setRequest(0x1, 2, 1);
    ClStateMachine::setRequest(0x1, -1, 1);
    EXPECT_EQ(word(0), 0x40u);
    EXPECT_EQ(word(1), 0u);
    EXPECT_FALSE(ClStateMachine::isRequestSet(0x40, 2));
    ClStateMachine::setRequest(0x1, 1, 1);
    // Only bit 0 of the mask 0x3 is set at this point. The answer is true only when the whole mask
    // is present, so it changes once 0x2 is added.
    EXPECT_FALSE(ClStateMachine::isRequestSet(0x3, 1));
    ClStateMachine::setRequest(0x2, 1, 1);
    EXPECT_TRUE(ClStateMachine::isRequestSet(0x3, 1));
    // An empty mask asks for no bits and therefore counts as set.
    EXPECT_TRUE(ClStateMachine::isRequestSet(0, 0));
}

TEST_F(HubCoreTest, BitsSetFromManyThreadsAtOnceAreAllKept)
{
    // Each thread owns bit t, which it only sets, and bit t + 8, which it sets and clears. The end
    // value is thus fixed whatever the interleaving, while an update that was not atomic could
    // write back a stale word and lose another thread's bit.
    std::vector<std::thread> setters;
    for (int t = 0; t < 8; ++t) {
        setters.emplace_back([t] {
            for (int round = 0; round < 2000; ++round) {
                ClStateMachine::setRequest(1u << t, t % 2, 1);
                ClStateMachine::setRequest(1u << (t + 8), t % 2, 1);
                ClStateMachine::setRequest(1u << (t + 8), t % 2, 0);
            }
        });
    }
    for (auto& setter : setters) {
        setter.join();
    }
    // Even threads use word 0 and leave bits 0, 2, 4 and 6, which is 0x55; odd threads use word 1
    // and leave bits 1, 3, 5 and 7, which is 0xAA. The toggled upper bits end cleared.
    EXPECT_EQ(word(0), 0x55u);
    EXPECT_EQ(word(1), 0xAAu);
}

TEST_F(HubCoreTest, TheCatalogueUsesNoReservedBit)
{
    const uint32_t word0 = REQ_STILL_CAPTURE | REQ_RECORD_START | REQ_SWITCH_CAMERA | REQ_EXTERNAL_HDMI_EVENT |
                           REQ_RESOLUTION_CHANGE | REQ_STATUS_CHANGED | REQ_SD_STILL_PLAYBACK | REQ_USB_STILL_PLAYBACK |
                           REQ_SD_VIDEO_PLAYBACK | REQ_PLAYBACK_PLAY | REQ_MEMORY_STILL_COMPLETE | REQ_PLAYBACK_PAUSE |
                           REQ_MASS_STORAGE | REQ_USB_DISCONNECTED | REQ_SD_FORMAT | REQ_USB_MEMORY_REMOVED |
                           REQ_VIDEO_4GB_LIMIT | REQ_VIDEO_2HOUR_LIMIT | REQ_VIDEO_MEDIA_FULL | REQ_PLAY_POINT |
                           REQ_STILL_SUCCESS | REQ_STILL_FAILURE | REQ_STILL_TO_MEMORY | REQ_MEMORY_STILL_PLAYBACK |
                           REQ_PLAYBACK_STILL_SUCCESS | REQ_PLAYBACK_STILL_FAILURE | REQ_PLAYBACK_VIDEO_SUCCESS |
                           REQ_PLAYBACK_VIDEO_FAILURE;
    const uint32_t word1 = REQ_RECORD_ACTION_START | REQ_RECORD_STOP | REQ_UVC_START | REQ_UVC_STOP | REQ_VIDEO_SUCCESS |
                           REQ_VIDEO_FAILURE | REQ_PLAYBACK_ERROR | REQ_PLAY_SELECTION | REQ_EXT_INPUT |
                           REQ_PLAYBACK_STOP | REQ_THUMBNAIL_DEVICE | REQ_FORCE_CAMERA | REQ_WHITEBOARD |
                           REQ_DESTINATION_NOTIFY | REQ_COMPARE_ON | REQ_COMPARE_SELECT_MEDIA | REQ_COMPARE_THUMBNAIL |
                           REQ_COMPARE_EXECUTE;
    // The two checks per word work together: no listed request overlaps the unused mask, and both
    // together fill all 32 bits. A bit newly put to use has to leave the mask and join the list
    // above.
    EXPECT_EQ(word0 & kUnusedWord0, 0u);
    EXPECT_EQ(word1 & kUnusedWord1, 0u);
    EXPECT_EQ(word0 | kUnusedWord0, 0xFFFFFFFFu);
    EXPECT_EQ(word1 | kUnusedWord1, 0xFFFFFFFFu);
}

// The two request words before one discard, and what they must hold after it.
struct stDISCARD_CASE_t {
    uint32_t word0, word1;
    uint32_t after0, after1;
};

TEST_F(HubCoreTest, TheLowestPendingBitIsDiscardedWord0First)
{
    const stDISCARD_CASE_t cases[] = {
        {0x20, 0x1, 0x20, 0x0},               // lower position first, whatever the word
        {0x8, 0x8, 0x0, 0x8},                 // same position: word 0 first
        {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u},  // bit 31 is never discarded
        {0, 0, 0, 0},
        {0x80000001u, 0, 0x80000000u, 0},
    };
    ClStateDestination state;
    for (const auto& c : cases) {
        clearWords();
        ClStateMachine::setRequest(c.word0, 0, 1);
        ClStateMachine::setRequest(c.word1, 1, 1);
        state.discardOneRequest();
        EXPECT_EQ(word(0), c.after0) << std::hex << c.word0 << "/" << c.word1;
        EXPECT_EQ(word(1), c.after1) << std::hex << c.word0 << "/" << c.word1;
    }
    // Pending bits go one per call, lowest first, until only bit 31 is left.
    clearWords();
    ClStateMachine::setRequest(0x80000000u | 0x400 | 0x2, 0, 1);
    ClStateMachine::setRequest(0x100, 1, 1);
    // Pending are bits 1 and 10 in word 0 and bit 8 in word 1. They go in the order 1, 8, 10,
    // crossing between the words, and the fourth call finds only bit 31 and changes nothing.
    const uint32_t expected[][2] = {{0x80000400u, 0x100}, {0x80000400u, 0}, {0x80000000u, 0}, {0x80000000u, 0}};
    for (const auto& step : expected) {
        state.discardOneRequest();
        EXPECT_EQ(word(0), step[0]);
        EXPECT_EQ(word(1), step[1]);
    }
}

TEST_F(HubCoreTest, TheFactoryMakesTheStartUpStatesAndRecordsReturnModes)
{
    ClStateDestination maker;
    AbstState* before = nullptr;
    // The pointer is kept only to be compared later, to show that a refused id leaves the current
    // state in place.
    AbstState::withCurrentState([&](AbstState* current) { before = current; });
    const int modeBefore = machine().m_iStateMode;
    // Ids that make no state must return null without touching the current state or m_iStateMode,
    // both checked after the loop.
    for (int id : {0, 23, 38, -1, 1000}) {
        EXPECT_EQ(maker.createState(id), nullptr) << id;
    }
    AbstState::withCurrentState([&](AbstState* current) { EXPECT_EQ(current, before); });
    EXPECT_EQ(machine().m_iStateMode, modeBefore);

    for (int id : {STATE_WAIT_STARTUP, STATE_BEFORE_DESTINATION, STATE_DESTINATION}) {
        std::unique_ptr<AbstState> state(maker.createState(id));
        ASSERT_NE(state, nullptr) << id;
        EXPECT_EQ(state->getStateId(), id);
        // Nothing else has run since createState(), so making the object also made it the current
        // state.
        EXPECT_EQ(AbstState::currentStateId(), id);
        // The state has to be forgotten before the unique_ptr deletes it at the end of the round,
        // or the current-state pointer would be left dangling.
        AbstState::forgetState(state.get());
        EXPECT_EQ(AbstState::currentStateId(), STATE_NONE);
    }
    // Every state is built; the unused id 23 and ids past the table make nothing.
    for (int id : {23, 38, -1}) {
        EXPECT_EQ(maker.createState(id), nullptr) << id;
    }

    // Pairs of state id and the return mode expected for it. Several ids share a mode, such as 6,
    // 7 and 8 with 31, or 19 and 33 with 4, while 9, 1 and the unused 23 give 0.
    const std::pair<int, int> modes[] = {{37, 36}, {36, 36}, {35, 35}, {6, 31}, {7, 31}, {8, 31}, {31, 31},
                                         {30, 30}, {19, 4}, {33, 4}, {4, 4}, {5, 5}, {9, 0}, {1, 0}, {23, 0}};
    for (const auto& [id, mode] : modes) {
        EXPECT_EQ(AbstState::returnModeOf(id), mode) << id;
    }
}

TEST_F(HubCoreTest, BaseInitialiseRunsOnceThenOnlyLogs)
{
    ClStateDestination state;
    EXPECT_EQ(state.initialize(), 0);
    // The mark limits the log search to the second call; the first one has already done the work.
    LogCapture::instance().mark();
    EXPECT_EQ(state.initialize(), 0);
    EXPECT_TRUE(LogCapture::instance().contains("Already initialization"));
}

TEST_F(HubCoreTest, KeyBlockEndsAfterTheLastCallsDuration)
{
    machine().blockKeyInput1500ms();
    runLoopFor(1000ms);
    EXPECT_TRUE(machine().m_bKeyBlocked);
    // The shorter block replaces the longer one. It starts at about 1000 ms and ends near 1200 ms,
    // so keys are still blocked at 1100 ms and free at 1350 ms, before the first call's 1500 ms
    // would have run out.
    machine().blockKeyInput200ms();
    runLoopFor(100ms);
    EXPECT_TRUE(machine().m_bKeyBlocked);
    runLoopFor(250ms);
    EXPECT_FALSE(machine().m_bKeyBlocked);
}

TEST_F(HubCoreTest, RecordingLimitRunsOnlyForNormalRecordingInTheEu)
{
    stAllSettingValue_t& block = *machine().m_pSettingBlock;
    // The block is shared with the other tests, so both fields are saved here and restored at the
    // end.
    const auto saved = std::make_pair(block.iVideoModeState, block.iDestination);
    block.iVideoModeState = 1;
    // The destination stays 2 in both halves, so the video mode alone decides whether the timer
    // counts.
    block.iDestination = 2;
    machine().startRecordingLimitTimer();
    runLoopFor(50ms);
    EXPECT_EQ(machine().m_iRecordingLimitCount, 0);

    block.iVideoModeState = 0;
    machine().startRecordingLimitTimer();
    runLoopFor(50ms);
    EXPECT_EQ(machine().m_iRecordingLimitCount, 1);  // first expiry at once
    // The count passed the limit: every expiry asks for the stop.
    machine().m_iRecordingLimitCount = ClStateMachine::kRecordingLimitCount + 1;
    runLoopFor(1100ms);
    EXPECT_TRUE(ClStateMachine::isRequestSet(REQ_RECORD_STOP, 1));
    // Stopped before the settings are restored, so that no further expiry can raise
    // REQ_RECORD_STOP during a later test.
    machine().stopRecordingLimitTimer();
    block.iVideoModeState = saved.first;
    block.iDestination = saved.second;
}

// The one judgement the line, the LAN, the USB host and hot-plug ask: in standby only the power-off, the
// wake-up and the queries; in the region choice also its keys and what the peripherals bring.
TEST(ServesRequest, StandbyServesOnlyThePowerTheWakeUpAndTheQueries)
{
    using K = eREQUEST_KIND;
    // Each row gives a request kind, the state, standby or not, and the expected answer. Standby
    // outweighs the state: a ChoiceKey is refused in STATE_DESTINATION in standby, though the
    // region choice takes such keys when awake. Out of standby the state decides: Other is refused
    // in STATE_DESTINATION and served in STATE_CAMERA.
    const struct {
        K kind;
        int state;
        bool standby;
        bool served;
    } kRows[] = {
        {K::PowerOff, STATE_CAMERA, true, true},        {K::Wake, STATE_CAMERA, true, true},
        {K::Query, STATE_UVC, true, true},              {K::Peripheral, STATE_CAMERA, true, false},
        {K::Peripheral, STATE_UVC, true, false},        {K::Peripheral, STATE_MASS_STORAGE, true, false},
        {K::Peripheral, STATE_WAIT_STARTUP, true, false}, {K::Other, STATE_CAMERA, true, false},
        {K::ChoiceKey, STATE_DESTINATION, true, false}, {K::Peripheral, STATE_CAMERA, false, true},
        {K::Peripheral, STATE_DESTINATION, false, true}, {K::Other, STATE_DESTINATION, false, false},
        {K::ChoiceKey, STATE_BEFORE_DESTINATION, false, true}, {K::Other, STATE_CAMERA, false, true},
    };
    for (const auto& row : kRows) {
        EXPECT_EQ(servesRequest(row.kind, row.state, row.standby), row.served)
            << static_cast<int>(row.kind) << " in state " << row.state << (row.standby ? " in standby" : "");
    }
}

}  // namespace
