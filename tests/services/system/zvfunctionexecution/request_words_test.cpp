// The request words: set and clear per word, tests of several bits, bits set from many threads at once.
#include "function_fixture.h"

#include <thread>

namespace {

using namespace request_words;

// Checks the two request words of the state machine through setRequest and isRequestSet, reading
// m_uiRequest directly where the exact bits matter. One test covers masks and word numbers, one
// hammers the words from eight threads, and one proves that the named bits and the unused masks
// together fill both words without overlap.
class RequestWordsTest : public fetest::FunctionTest {};

TEST_F(RequestWordsTest, WordsOutsideZeroAndOneChangeNothing)
{
    ClStateMachine::setRequest(0x40, 0, 1);
    ClStateMachine::setRequest(0x40, 1, 0);
    // Word numbers 2 and -1 must be ignored, not wrapped into a neighbour: bit 0x1 must not turn
    // up in either word below.
    ClStateMachine::setRequest(0x1, 2, 1);
    ClStateMachine::setRequest(0x1, -1, 1);
    EXPECT_EQ(machine().m_uiRequest[0].load(), 0x40u);
    EXPECT_EQ(machine().m_uiRequest[1].load(), 0u);
    EXPECT_FALSE(ClStateMachine::isRequestSet(0x40, 2));
    // The test asks whether all bits of the mask are set, so an empty mask is met by a word that
    // is 0.
    EXPECT_TRUE(ClStateMachine::isRequestSet(0, 1));
    ClStateMachine::setRequest(0x1, 0, 1);
    // With 0x1 set but not 0x2, the mask 0x3 is only half met and the answer stays false.
    EXPECT_FALSE(ClStateMachine::isRequestSet(0x3, 0));
    ClStateMachine::setRequest(0x2, 0, 1);
    EXPECT_TRUE(ClStateMachine::isRequestSet(0x3, 0));
    // Word 0 holds 0x43 here; clearing 0x41 leaves 0x2.
    ClStateMachine::setRequest(0x41, 0, 0);
    EXPECT_EQ(machine().m_uiRequest[0].load(), 0x2u);
    EXPECT_FALSE(ClStateMachine::isRebootRequested(REQ_REBOOT));
}

TEST_F(RequestWordsTest, BitsSetFromManyThreadsAtOnceAreAllKept)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                ClStateMachine::setRequest(1u << t, t % 2, 1);
                // Toggling a second bit in the same word keeps other threads' updates colliding
                // with the set above, so an update that is not atomic could lose a bit.
                ClStateMachine::setRequest(1u << (t + 16), t % 2, i % 2);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Threads 0, 2, 4 and 6 use word 0, giving 0x01 + 0x04 + 0x10 + 0x40 = 0x55; the odd ones give
    // 0xAA in word 1. The mask drops the toggled bits from 16 upwards.
    EXPECT_EQ(machine().m_uiRequest[0].load() & 0xFF, 0x55u);
    EXPECT_EQ(machine().m_uiRequest[1].load() & 0xFF, 0xAAu);
}

TEST_F(RequestWordsTest, TheCatalogueLeavesTheReservedBitsAlone)
{
    const uint32_t word0[] = {REQ_STILL_CAPTURE, REQ_RECORD_START, REQ_SWITCH_CAMERA, REQ_EXTERNAL_HDMI_EVENT,
                              REQ_RESOLUTION_CHANGE, REQ_STATUS_CHANGED, REQ_SD_STILL_PLAYBACK, REQ_USB_STILL_PLAYBACK,
                              REQ_SD_VIDEO_PLAYBACK, REQ_PLAYBACK_PLAY, REQ_MEMORY_STILL_COMPLETE, REQ_PLAYBACK_PAUSE,
                              REQ_MASS_STORAGE, REQ_USB_DISCONNECTED, REQ_SD_FORMAT, REQ_USB_MEMORY_REMOVED,
                              REQ_VIDEO_4GB_LIMIT, REQ_VIDEO_2HOUR_LIMIT, REQ_VIDEO_MEDIA_FULL, REQ_PLAY_POINT,
                              REQ_STILL_SUCCESS, REQ_STILL_FAILURE, REQ_STILL_TO_MEMORY, REQ_MEMORY_STILL_PLAYBACK,
                              REQ_PLAYBACK_STILL_SUCCESS, REQ_PLAYBACK_STILL_FAILURE, REQ_PLAYBACK_VIDEO_SUCCESS,
                              REQ_PLAYBACK_VIDEO_FAILURE};
    const uint32_t word1[] = {REQ_RECORD_ACTION_START, REQ_RECORD_STOP, REQ_UVC_START, REQ_UVC_STOP,
                              REQ_VIDEO_SUCCESS, REQ_VIDEO_FAILURE, REQ_PLAYBACK_ERROR, REQ_PLAY_SELECTION,
                              REQ_EXT_INPUT, REQ_PLAYBACK_STOP, REQ_THUMBNAIL_DEVICE, REQ_FORCE_CAMERA,
                              REQ_WHITEBOARD, REQ_DESTINATION_NOTIFY, REQ_COMPARE_ON, REQ_COMPARE_SELECT_MEDIA,
                              REQ_COMPARE_THUMBNAIL, REQ_COMPARE_EXECUTE};
    uint32_t all0 = 0, all1 = 0;
    for (uint32_t b : word0) {
        EXPECT_EQ(all0 & b, 0u);
        all0 |= b;
    }
    for (uint32_t b : word1) {
        EXPECT_EQ(all1 & b, 0u);
        all1 |= b;
    }
    // Equality works both ways: a request placed on an unused bit breaks it, and so does a free
    // bit missing from the unused mask.
    EXPECT_EQ(all0, ~kUnusedWord0);
    EXPECT_EQ(all1, ~kUnusedWord1);
}

}  // namespace
