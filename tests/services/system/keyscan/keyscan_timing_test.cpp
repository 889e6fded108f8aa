// Key timing of the scanner: press and release sequences written to the sandbox's key input, with
// the notifications they give and when.
#include "keyscan_fixture.h"

#include <linux/input-event-codes.h>
#include <sys/stat.h>

using namespace keyscantest;
using am::testkit::writeKeyRecord;

namespace {

// The values are the reverse of the usual evdev ones, where 1 is a press and 0 a release, so steps
// should use these names and not bare numbers.
constexpr int kDown = 0;  // this panel's key-down value
constexpr int kUp = 1;
constexpr int kAutoRepeat = 2;

// atMs counts from the start of the recording, not from the step before. Steps must stand in
// rising time order, because one whose time has passed is written at once.
struct stKEY_STEP_t {
    long atMs;
    uint16_t code;
    int32_t value;
    uint16_t type = EV_KEY;
};
struct stEXPECTED_t {
    const char* kind;
    int code;
    long atMs;
    // Compared for every notification, so -1 also checks that a plain press, hold, repeat or
    // release names no second key.
    int second = -1;
};
struct stTIMING_CASE_t {
    const char* name;
    std::vector<stKEY_STEP_t> steps;
    // Counted from the start like the steps. It has to outlast the last expected time plus its
    // late margin, and also leave room for an unwanted notification to show: ShortPress ends at
    // 200 ms but watches to 1400, past the 1000 ms hold.
    long runMs;  // how long the case watches
    std::vector<stEXPECTED_t> expected;
};

// A notification is on time when it comes no earlier than 30 ms before and no later than 250 ms
// after its time (a loaded machine runs timers late, never early).
constexpr long kEarlyMs = 30;
// A hold due at 1000 ms thus passes anywhere from 970 to 1250 ms.
constexpr long kLateMs = 250;

// What a row leaves out matters as much as what it lists. After a hold or a pair, the releases
// give nothing. In ReleaseOfAnotherKeyResets the stray release of 30 makes the scanner forget 48,
// so neither a hold nor the release at 200 ms follows. In AutoRepeatCancelsTheHold the record at
// 500 ms stops only the hold, and the release at 1300 ms is still reported.
const stTIMING_CASE_t kTimingCases[] = {
    {"ShortPress", {{0, 48, kDown}, {200, 48, kUp}}, 1400, {{"press", 48, 0}, {"release", 48, 200}}},
    {"HoldAfterOneSecond", {{0, 48, kDown}, {1300, 48, kUp}}, 1500, {{"press", 48, 0}, {"hold", 48, 1000}}},
    {"KeyThirtyFiveIsNotHeldAtOneSecond", {{0, 35, kDown}, {1500, 35, kUp}}, 1700,
     {{"press", 35, 0}, {"release", 35, 1500}}},
    {"RepeatAtPressThen700ThenEvery350",
     {{0, 36, kDown}, {1550, 36, kUp}},
     1800,
     {{"press", 36, 0}, {"repeat", 36, 0}, {"repeat", 36, 700}, {"repeat", 36, 1050}, {"repeat", 36, 1400},
      {"release", 36, 1550}}},
    {"SecondKeyWhileHeldIsAPair",
     {{0, 23, kDown}, {100, 36, kDown}, {200, 36, kUp}, {300, 23, kUp}},
     1400,
     {{"press", 23, 0}, {"repeat", 23, 0}, {"pair", 23, 100, 36}}},
    {"ReleaseOfAnotherKeyResets", {{0, 48, kDown}, {100, 30, kUp}, {200, 48, kUp}}, 1400, {{"press", 48, 0}}},
    {"AutoRepeatCancelsTheHold",
     {{0, 48, kDown}, {500, 48, kAutoRepeat}, {1300, 48, kUp}},
     1500,
     {{"press", 48, 0}, {"release", 48, 1300}}},
};

class KeyTiming : public ScannerTest, public ::testing::WithParamInterface<stTIMING_CASE_t> {};

// Writes the steps at their times, then watches until the case's end.
std::vector<stNOTE_t> play(Recorder& recorder, const std::vector<stKEY_STEP_t>& steps, long runMs)
{
    // Restart comes first because it sets the zero that both the steps and the recorded times are
    // measured from; it also drops the notes of an earlier play, which tests that play twice rely
    // on.
    recorder.restart();
    const auto start = recorder.start();
    for (const auto& step : steps) {
        // Sleeping until an absolute time keeps a slow write from pushing back all later steps.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(step.atMs));
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(writeKeyRecord(step.code, step.value, step.type));
    }
    std::this_thread::sleep_until(start + std::chrono::milliseconds(runMs));
    return recorder.notes();
}

}  // namespace

TEST_P(KeyTiming, NotificationsFollowTheKeyTable)
{
    ASSERT_EQ(scanner->startScan(), 0);
    loop.run();
    const auto& c = GetParam();
    const auto notes = play(recorder, c.steps, c.runMs);
    // Fatal because the loop below indexes both lists by the same i. It also catches surplus
    // notifications.
    ASSERT_EQ(notes.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(std::to_string(i) + ": " + notes[i].kind + " " + std::to_string(notes[i].code) + " at " +
                     std::to_string(notes[i].atMs) + " ms");
        EXPECT_EQ(notes[i].kind, c.expected[i].kind);
        EXPECT_EQ(notes[i].code, c.expected[i].code);
        EXPECT_EQ(notes[i].second, c.expected[i].second);
        EXPECT_GE(notes[i].atMs, c.expected[i].atMs - kEarlyMs);
        EXPECT_LE(notes[i].atMs, c.expected[i].atMs + kLateMs);
    }
}

// The row's name becomes the last part of the test name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Scanner, KeyTiming, ::testing::ValuesIn(kTimingCases),
                         [](const ::testing::TestParamInfo<stTIMING_CASE_t>& info) { return info.param.name; });

// Waited out once, in its own ctest entry (keyscan_long_hold_test, labelled slow).
TEST_F(ScannerTest, LongHoldOfKey35ComesAfterFiveSeconds)
{
    ASSERT_EQ(scanner->startScan(), 0);
    loop.run();
    // The key goes up at 5300 ms, after the latest accepted hold at 5250, so a late but valid hold
    // is not cut off by the release.
    const auto notes = play(recorder, {{0, 35, kDown}, {5300, 35, kUp}}, 5500);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].kind, "press");
    EXPECT_EQ(notes[1].kind, "hold");
    EXPECT_GE(notes[1].atMs, 5000 - kEarlyMs);
    EXPECT_LE(notes[1].atMs, 5000 + kLateMs);
}

TEST_F(ScannerTest, TimerMadeRecordsCarryThePressTimePlusOneSecondAndTheirValue)
{
    ASSERT_EQ(scanner->startScan(), 0);
    loop.run();
    // Wide margins around the 1000 ms hold and the 700 ms repeat, so a loaded machine keeps the order.
    const auto notes = play(recorder, {{0, 48, kDown}, {1600, 48, kUp}, {1700, 36, kDown}, {2900, 36, kUp}}, 3000);
    // Six are certain: press and hold of 48, then press, two repeats and release of 36. A third
    // repeat falls due at 1700 + 1050 = 2750 ms, close enough to the release at 2900 that it is
    // not required.
    ASSERT_GE(notes.size(), 6u);
    const stNOTE_t& press = notes[0];
    const stNOTE_t& hold = notes[1];
    EXPECT_EQ(hold.kind, "hold");
    EXPECT_EQ(hold.value, 16);
    // Exact, with no margin: the stamp is worked out from the press record, so a timer that runs
    // late does not change it.
    EXPECT_EQ(hold.sec, press.sec + 1);
    EXPECT_EQ(hold.usec, press.usec);
    // The repeat key: its own record at the press, timer-made ones (value 32) after 700 ms.
    EXPECT_EQ(notes[3].kind, "repeat");
    EXPECT_EQ(notes[3].value, 0);
    EXPECT_EQ(notes[4].kind, "repeat");
    EXPECT_EQ(notes[4].value, 32);
}

TEST_F(ScannerTest, ASlowNotificationHoldsUpTheKeysThatFollowInOrder)
{
    ASSERT_EQ(scanner->startScan(), 0);
    loop.run();
    scanner->setReleaseCallback([this](input_event e) {
        // The sleep comes before the note, so the release of 48, written at 10 ms, is recorded at
        // about 310 ms, and the press of 30, written at 20 ms, only after that. The second release
        // sleeps too and lands near 610 ms, inside the 900 ms watched.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        recorder.note("release", e);
        return 0;
    });
    const auto notes = play(recorder, {{0, 48, kDown}, {10, 48, kUp}, {20, 30, kDown}, {30, 30, kUp}}, 900);
    std::vector<std::string> order;
    for (const auto& n : notes) {
        order.push_back(n.kind + " " + std::to_string(n.code));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"press 48", "release 48", "press 30", "release 30"}));
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_GE(notes[2].atMs, 300);  // the second key waited for the first one's release
}

TEST_F(ScannerTest, DisabledReleaseIsSilentAndComesBackWithItsCallable)
{
    ASSERT_EQ(scanner->startScan(), 0);
    loop.run();
    scanner->setReleaseEnable(false);
    auto notes = play(recorder, {{0, 48, kDown}, {100, 48, kUp}}, 300);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, "press");
    // No callback is set again here, so the release below shows that switching off kept the old
    // one.
    scanner->setReleaseEnable(true);
    notes = play(recorder, {{0, 48, kDown}, {100, 48, kUp}}, 300);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].kind, "release");
}

// The mass-storage state switches the short press off before the screen's start sets the operation
// callbacks: a callback set while switched off waits for the switch on.
TEST_F(ScannerTest, ACallbackSetWhileItsEventIsOffWaitsForTheSwitchOn)
{
    ASSERT_EQ(scanner->startScan(), 0);
    loop.run();
    scanner->setReleaseEnable(false);
    // The different kind tells this callback apart from the one the fixture had set, which would
    // record a plain release.
    scanner->setReleaseCallback([this](input_event e) {
        recorder.note("new release", e);
        return 0;
    });
    auto notes = play(recorder, {{0, 48, kDown}, {100, 48, kUp}}, 300);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, "press");
    scanner->setReleaseEnable(true);
    notes = play(recorder, {{0, 48, kDown}, {100, 48, kUp}}, 300);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].kind, "new release");
}

TEST_F(ScannerTest, KeyEventsOffLeavesTheRepeatWorking)
{
    ASSERT_EQ(scanner->startScan(), 0);
    loop.run();
    scanner->setKeyEventsEnable(false);
    // The same steps as SecondKeyWhileHeldIsAPair, where press, repeat and pair come. With key
    // events off, only the repeat sent at the press of 23 is left.
    const auto notes = play(recorder, {{0, 23, kDown}, {100, 36, kDown}, {200, 36, kUp}, {300, 23, kUp}}, 500);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, "repeat");
    EXPECT_EQ(notes[0].code, 23);
}

TEST_F(ScannerTest, VirtualKeysActLikeTheirPanelKeys)
{
    ASSERT_EQ(scanner->startScan(), 0);
    loop.run();
    recorder.restart();
    scanner->create_virtualkeyevent(46, KEY_STATE_PRESS);
    scanner->create_virtualkeyevent(46, KEY_STATE_RELEASE);
    // A virtual key can only be pressed or released; this third state is refused with the log
    // message checked below.
    scanner->create_virtualkeyevent(46, KEY_STATE_REPEAT);
    ASSERT_TRUE(am::testkit::waitUntil([&] { return recorder.notes().size() >= 2; }));
    const auto notes = recorder.notes();
    EXPECT_EQ(notes[0].kind, "press");
    EXPECT_EQ(notes[0].code, 46);
    EXPECT_EQ(notes[1].kind, "release");
    EXPECT_TRUE(logged("Invalied Parameter"));
}

TEST_F(ScannerTest, NonKeyEventsAndOtherValuesAreIgnored)
{
    ASSERT_EQ(scanner->startScan(), 0);
    loop.run();
    // While 48 is down: a relative-axis event and a key value the machine does not know.
    const auto notes = play(recorder, {{0, 48, kDown}, {50, 0, 1, EV_REL}, {60, 48, 7}, {100, 48, kUp}}, 300);
    // Had the axis event been taken for a key, its value 1 would read as the release of another
    // key and reset 48, and the release would be missing.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].kind, "press");
    EXPECT_EQ(notes[1].kind, "release");
}

TEST_F(ScannerTest, NothingIsReadBeforeTheScanStartsOrAfterItStops)
{
    loop.run();
    auto notes = play(recorder, {{0, 48, kDown}, {100, 48, kUp}}, 200);
    EXPECT_TRUE(notes.empty());  // the two records wait in the device until the scan starts
    ASSERT_EQ(scanner->startScan(), 0);
    ASSERT_TRUE(am::testkit::waitUntil([&] { return recorder.notes().size() == 2; }));
    scanner->stopScan();
    // play() clears the two late notes first, so an empty result means nothing was read after the
    // stop.
    notes = play(recorder, {{50, 48, kDown}, {100, 48, kUp}}, 300);
    EXPECT_TRUE(notes.empty());
}

TEST_F(ScannerTest, ASecondCreateKeepsTheFirstScanner)
{
    LoopThread other;
    // A result of 0 therefore does not mean that a new scanner was made.
    EXPECT_EQ(ClKeyScan::create_instance(other.loop()), 0);
    EXPECT_EQ(ClKeyScan::getInstance(), scanner);
}

// Starts without a scanner, unlike ScannerTest: creation could not fail here if an instance
// already existed.
class KeyScanStart : public SuiteSandbox {};

TEST_F(KeyScanStart, AnUninitialisedScannerDoesNotStart)
{
    am::testkit::LogCapture::instance().mark();
    // Built directly and not through create_instance, so initialize() has not run.
    ClKeyScan scanner(KEYSCAN_BUILD_MODEL, makeSpiTransport());
    EXPECT_EQ(scanner.startScan(), -1);
    EXPECT_TRUE(am::testkit::LogCapture::instance().contains("do not initialize yet"));
}

TEST_F(KeyScanStart, MissingDevicesFailTheCreation)
{
    // An empty remove or control skips that step for the row.
    struct stCASE_t {
        const char* remove;
        const char* control;
        std::vector<std::string> messages;
    };
    const stCASE_t cases[] = {
        {"/dev/input/event1", "", {"Failed open 1", "Failed initialize_v9m"}},
        {"/dev/spidev1.0", "", {"Failed open 1", "Failed initialize_v9m"}},
        {"", R"({"fail_setup": ["WR_MODE32"]})", {"can't set spi mode", "Failed initialize_v9m"}},
        {"", R"({"fail_setup": ["RD_MAX_SPEED_HZ"]})", {"can't get max speed hz", "Failed initialize_v9m"}},
    };
    for (const auto& c : cases) {
        clearModels();
        // Every row expects the same closing message, so the log is marked anew for each, or the
        // row before could satisfy this one.
        am::testkit::LogCapture::instance().mark();
        if (*c.remove != '\0') {
            ASSERT_TRUE(s_sandbox->remove(c.remove));
        }
        if (*c.control != '\0') {
            ASSERT_TRUE(am::testkit::setSpiControl(c.control));
        }
        LoopThread loop;
        EXPECT_EQ(ClKeyScan::create_instance(loop.loop()), -1) << c.remove << c.control;
        // A failed creation must leave no instance behind, or the next row's create_instance would
        // keep it and return 0.
        EXPECT_EQ(ClKeyScan::getInstance(), nullptr);
        for (const auto& m : c.messages) {
            EXPECT_TRUE(am::testkit::LogCapture::instance().contains(m)) << m;
        }
        // The devices back for the next case.
        ::mkfifo(s_sandbox->hostPath("/dev/input/event1").c_str(), 0666);
        // For rows that left the FIFO in place, mkfifo above just fails with EEXIST, so its result
        // is not checked.
        ASSERT_TRUE(s_sandbox->writeFile("/dev/spidev1.0", ""));
    }
}
