// Journey 3c, a late verdict is still the verdict: an action the hub took is answered with its
// outcome however late it comes (a slow camera, the hub or the service stopped meanwhile), and a stop
// signal never leaves a command carried out and answered as failed.
#include "journey.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kMovieStill = 0x50300u;  // sub 0x200 the record start, 0x400 the still
const std::string kSdFolder = "/run/sd/DCIM/100_ZUVO";
constexpr auto kWaitLine = "Starting wait response...";
// Longer than the hub's delay before it writes camera.json.
constexpr auto kSaveSettled = std::chrono::seconds(5);

class LateVerdict : public DeviceTest {
protected:
    void TearDown() override
    {
        unsetenv("AM_PORTWARD_WAITS_MS");
        unsetenv("AM_LANWARD_WAITS_MS");
        unsetenv("AM_LINK_HEARTBEAT_MS");
    }

    int recording() { return device.block(offsetof(stAllSettingValue_t, iRecordState)).value_or(-1); }
    int contrast() { return device.cameraJson()["camera"].value("contrast", -1); }

    // One action, asked by ask() (which returns its answer), with meanwhile() run once the service
    // waits for the hub's verdict: answered ok once, and carried out.
    struct stACTION_t {
        const char* what;
        const char* service;  // the program that waits for the verdict
        std::function<std::string()> ask;
        std::string ok;
        bool still;  // a still, else a record start
    };

    std::vector<stACTION_t> actions()
    {
        SerialLine& line = device.serial();
        const auto lineAsk = [&line](const char* payload) {
            return [&line, payload] {
                EXPECT_TRUE(line.writeFrame(payload));
                std::string replies = line.readFrame(90s);
                // One answer only: nothing follows it.
                replies += line.read(1s);
                return replies;
            };
        };
        return {
            {"line still", "portward", lineAsk("@BTN;STL"), SerialLine::frame("@BTN;STL;OK"), true},
            {"line record", "portward", lineAsk("@BTN;REC;ON"), SerialLine::frame("@BTN;REC;OK"), false},
            {"LAN record", "lanward", [this] { return device.lanText(R"({"record": "start"})", 90s).value_or("none"); },
             lanOk("record"), false},
        };
    }

    // Each action asked with meanwhile(service) run once its service waits for the verdict.
    void expectOneAgreeingAnswer(const std::vector<stACTION_t>& list, const std::function<void(const char*)>& meanwhile)
    {
        for (const auto& action : list) {
            SCOPED_TRACE(action.what);
            const auto before = folderFiles(device.sandbox(), kSdFolder);
            const int waits = device.countInLog(action.service, kWaitLine);
            const auto askedAt = Clock::now();
            auto answer = std::async(std::launch::async, action.ask);
            ASSERT_TRUE(waitUntil([&] { return device.countInLog(action.service, kWaitLine) > waits; }, 30s))
                << device.log(action.service);
            meanwhile(action.service);
            const std::string replies = answer.get();
            std::printf("%s: %s after %lld ms\n", action.what, replies.c_str(),
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - askedAt).count()));
            EXPECT_EQ(replies, action.ok) << device.log(action.service) << "\n" << device.log("kelvane");
            if (action.still) {
                EXPECT_TRUE(waitUntil([&] { return added(before, folderFiles(device.sandbox(), kSdFolder)).size() == 1; }))
                    << device.log("kelvane");
            } else {
                EXPECT_TRUE(waitUntil([&] { return recording() == 1; })) << device.log("kelvane");
                const int entries = device.countInLog("kelvane", "]: ClStateCamera\n");
                EXPECT_EQ(device.serialAsk("@BTN;REC;OFF", 30s), SerialLine::frame("@BTN;REC;OK"));
                EXPECT_TRUE(waitUntil([&] { return recording() == 0; }));
                // Back in the live camera: a request while the recording ends is not served.
                ASSERT_TRUE(device.waitForLiveCamera(entries + 1, 30s, false));
            }
        }
    }

    // The hub started again alone, in the live camera.
    ::testing::AssertionResult hubBackLive()
    {
        const int entries = device.countInLog("kelvane", "]: ClStateCamera\n");
        if (auto started = device.startProgram("kelvane"); !started) {
            return started;
        }
        return device.waitForLiveCamera(entries + 1, std::chrono::seconds(60), false);
    }

    void expectTheVerdictBeforeTheEnd(const struct stLONG_ACTION_t& action);
    void expectAStillThroughLanwardsStall(std::chrono::seconds stall);
    void expectNoHubToAnswerWithinTheTimeOfArrival(std::chrono::milliseconds answerTime);
    void expectOneAnswerAcrossAStopSignal(bool still, const std::vector<struct stSIGNALLED_t>& cases);

    // SIGTERM to the hub; true when it ended within limit. The time it took is printed.
    bool stopHub(int signalNumber, std::chrono::milliseconds limit, const char* what)
    {
        const auto signalled = Clock::now();
        const bool ended = device.process("kelvane")->stop(signalNumber, limit);
        std::printf("%s: the hub ended %lld ms after the signal\n", what,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled).count()));
        return ended;
    }
};

// The hub stopped past the services' verdict waits (shortened to 6 s, a still's verdict takes
// seconds here) once they wait for its verdict: the stall does not count, the resumed hub's verdict
// is the answer.
TEST_F(LateVerdict, TheHubStoppedPastTheVerdictWaitAfterItTookAnAction)
{
    setenv("AM_PORTWARD_WAITS_MS", "6000,6000", 1);
    setenv("AM_LANWARD_WAITS_MS", "6000,6000", 1);
    ASSERT_TRUE(device.start());
    // The still's verdict waits for the camera's end-of-capture notice: the slow case has it.
    auto list = actions();
    list.erase(list.begin());
    expectOneAgreeingAnswer(list, [&](const char*) {
        ASSERT_TRUE(device.pause("kelvane"));
        std::this_thread::sleep_for(8s);
        ASSERT_TRUE(device.resume("kelvane"));
    });
}

// The service itself stopped past its verdict wait (5 s) once it waits: the verdict that came
// meanwhile is the answer, not "ERR3" on its resumption.
TEST_F(LateVerdict, TheServiceStoppedInsideItsVerdictWait)
{
    setenv("AM_PORTWARD_WAITS_MS", "5000,5000", 1);
    setenv("AM_LANWARD_WAITS_MS", "5000,5000", 1);
    ASSERT_TRUE(device.start());
    expectOneAgreeingAnswer(actions(), [&](const char* service) {
        ASSERT_TRUE(device.pause(service));
        std::this_thread::sleep_for(6s);
        ASSERT_TRUE(device.resume(service));
    });
}

// lanward stopped inside a LAN still's verdict wait past the hub's heartbeat: the hub counts it
// missing and, when it answers again, sends its start messages ahead of the verdict. That is the same
// hub's link back, not a new hub: the still is answered ok, with its picture. The heartbeat is
// shortened to 2 s here (lanward stopped 4 s); the slow entry has the real 30 s one (stopped 35 s).
void LateVerdict::expectAStillThroughLanwardsStall(std::chrono::seconds stall)
{
    ASSERT_TRUE(device.start());
    // The still's verdict comes seconds after the hand-over, while lanward stands still.
    device.rtos().addRule({{"main", kMovieStill}, {"sub", 0x400u}, {"action", "delay"}, {"delay_ms", 2000}});
    const int resent = device.countInLog("kelvane", "start messages sent again");
    expectOneAgreeingAnswer({{"LAN still", "lanward",
                              [this] { return device.lanText(R"({"still capture": "action"})", 90s).value_or("none"); },
                              lanOk("still capture"), true}},
                            [&](const char* service) {
                                ASSERT_TRUE(device.pause(service));
                                std::this_thread::sleep_for(stall);
                                ASSERT_TRUE(device.resume(service));
                            });
    EXPECT_GT(device.countInLog("kelvane", "start messages sent again"), resent) << "the hub never counted lanward missing";
}

TEST_F(LateVerdict, LanwardStoppedPastTheHubsHeartbeatInsideAStillsVerdictWait)
{
    setenv("AM_LINK_HEARTBEAT_MS", "2000", 1);
    expectAStillThroughLanwardsStall(4s);
}

TEST_F(LateVerdict, LanwardStoppedThirtyFiveSecondsInsideAStillsVerdictWait)
{
    expectAStillThroughLanwardsStall(35s);
}

// The hub killed inside a still's verdict wait, a contrast set written 2 s later behind it, on the line
// and the LAN: with no hub each is answered as failed within the answer time of its own arrival, and a
// hub started afterwards carries out neither. The waits are shortened to 6 s here; the slow entry has
// the real 30 s.
void LateVerdict::expectNoHubToAnswerWithinTheTimeOfArrival(std::chrono::milliseconds answerTime)
{
    ASSERT_TRUE(device.start());
    SerialLine& line = device.serial();
    // The camera holds the still's answer past the kill, so the verdict never comes.
    device.rtos().addRule({{"main", kMovieStill}, {"sub", 0x400u}, {"action", "delay"}, {"delay_ms", 20000}});
    // An answer and when it came.
    using Timed = std::pair<std::string, Clock::time_point>;
    std::vector<std::future<Timed>> lan;
    const auto lanAsk = [&](std::string request) {
        lan.push_back(std::async(std::launch::async, [this, request] {
            std::string answer = device.lanText(request, 60s).value_or("none");
            return Timed(answer, Clock::now());
        }));
    };
    const auto lanAnswers = [&] {
        Timed first = lan.at(0).get();
        Timed second = lan.at(1).get();
        lan.clear();
        return std::make_pair(first, second);
    };
    const auto lineAnswers = [&] {
        Timed first(line.readFrame(answerTime + 20s), Clock::now());
        Timed second(line.readFrame(answerTime + 20s), Clock::now());
        return std::make_pair(first, second);
    };
    const struct {
        const char* how;
        const char* service;
        std::function<void()> askStill;
        std::function<void(int)> askSet;
        std::function<std::pair<Timed, Timed>()> answers;
        std::string stillFailed, setFailed;
    } kWays[] = {
        {"line", "portward", [&] { EXPECT_TRUE(line.writeFrame("@BTN;STL")); },
         [&](int value) { EXPECT_TRUE(line.writeFrame("@MNS;CTR;" + std::to_string(value))); }, lineAnswers,
         SerialLine::frame("@BTN;STL;ERR3"), SerialLine::frame("@MNS;CTR;ERR3")},
        {"LAN", "lanward", [&] { lanAsk(R"({"still capture": "action"})"); },
         [&](int value) { lanAsk(R"({"contrast": )" + std::to_string(value) + "}"); }, lanAnswers,
         R"({"still capture": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})",
         R"({"contrast": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})"},
    };
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.how);
        const int before = contrast();
        const int value = before == 6 ? 7 : 6;
        line.drain();
        const int waits = device.countInLog(way.service, kWaitLine);
        const auto stillAt = Clock::now();
        way.askStill();
        ASSERT_TRUE(waitUntil([&] { return device.countInLog(way.service, kWaitLine) > waits; }, 30s))
            << device.log(way.service);
        ASSERT_TRUE(device.kill("kelvane"));
        ASSERT_TRUE(device.waitForExit("kelvane", 10s));
        std::this_thread::sleep_for(2s - (Clock::now() - stillAt));
        const auto setAt = Clock::now();
        way.askSet(value);
        const auto [still, set] = way.answers();
        const std::string& stillAnswer = still.first;
        const std::string& setAnswer = set.first;
        const auto stillAfter = still.second - stillAt;
        const auto setAfter = set.second - setAt;
        std::printf("%s: still %s after %lld ms, set %s after %lld ms\n", way.how, stillAnswer.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stillAfter).count()),
                    setAnswer.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(setAfter).count()));
        EXPECT_EQ(stillAnswer, way.stillFailed) << device.log(way.service);
        EXPECT_EQ(setAnswer, way.setFailed) << device.log(way.service);
        // Each within its answer time and a margin for a loaded machine.
        EXPECT_LT(stillAfter, answerTime + 3s);
        EXPECT_LT(setAfter, answerTime + 3s);
        // A hub started now finds nothing to carry out: no still for the camera, the contrast as it
        // was (a set it applied would be in camera.json after the save's delay).
        const uint64_t since = device.rtos().logNext();
        ASSERT_TRUE(hubBackLive());
        std::this_thread::sleep_for(kSaveSettled);
        EXPECT_TRUE(camlinkFrames(device.rtos(), since, kMovieStill, 0x400).empty()) << "a later hub took the still";
        EXPECT_EQ(contrast(), before) << "a later hub applied the set";
        EXPECT_EQ(line.read(1s), "") << "a second answer";
    }
}

TEST_F(LateVerdict, NoHubInsideAStillsVerdictWaitAndASetAfter)
{
    setenv("AM_PORTWARD_WAITS_MS", "6000,6000", 1);
    setenv("AM_LANWARD_WAITS_MS", "6000,6000", 1);
    expectNoHubToAnswerWithinTheTimeOfArrival(6s);
}

TEST_F(LateVerdict, NoHubForThirtySecondsInsideAStillsVerdictWaitAndASetAfter)
{
    expectNoHubToAnswerWithinTheTimeOfArrival(30s);
}

// The camera answering the record start and the still 10.5 s late, past its own answer wait's
// nominal 10 s, with the real timers (waited out once: labelled slow).
TEST_F(LateVerdict, TheCameraAnsweringTenAndAHalfSecondsLate)
{
    ASSERT_TRUE(device.start());
    for (const uint32_t sub : {0x200u, 0x400u}) {
        device.rtos().addRule({{"main", kMovieStill}, {"sub", sub}, {"action", "delay"}, {"delay_ms", 10500}});
    }
    expectOneAgreeingAnswer(actions(), [](const char*) {});
}

// The hub stopped 15 s after it took a still and 35 s after it took a record start, past the verdict
// wait and the answer timer, with the real timers (slow).
TEST_F(LateVerdict, TheHubStoppedFifteenAndThirtyFiveSecondsAfterItTookAnAction)
{
    ASSERT_TRUE(device.start());
    auto list = actions();
    list.pop_back();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto stall = i == 0 ? 15s : 35s;
        expectOneAgreeingAnswer({list[i]}, [&](const char*) {
            ASSERT_TRUE(device.pause("kelvane"));
            std::this_thread::sleep_for(stall);
            ASSERT_TRUE(device.resume("kelvane"));
        });
    }
}

// A LAN set and a stop signal 0 to 40 ms later: answered ok and in camera.json, or answered as
// failed and not applied; never answered as failed and kept.
TEST_F(LateVerdict, ASetAndAStopSignalMillisecondsLater)
{
    ASSERT_TRUE(device.start());
    int value = 1;
    for (const int delayMs : {0, 5, 20, 40}) {
        for (const int signalNumber : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::to_string(delayMs) + " ms, signal " + std::to_string(signalNumber));
            const int before = contrast();
            value = value % 9 + 1;
            if (value == before) {
                value = value % 9 + 1;
            }
            const std::string set = R"({"contrast": )" + std::to_string(value) + "}";
            auto answer = std::async(std::launch::async, [&] { return device.lanText(set, 40s).value_or("none"); });
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            ASSERT_TRUE(stopHub(signalNumber, 5s, "set")) << device.log("kelvane");
            const std::string replied = answer.get();
            const int kept = contrast();
            std::printf("contrast %d, %d ms: %s, camera.json %d\n", value, delayMs, replied.c_str(), kept);
            if (replied == lanOk("contrast")) {
                EXPECT_EQ(kept, value);
            } else {
                EXPECT_NE(replied.find("\"error\": -3"), std::string::npos) << replied;
                EXPECT_EQ(kept, before) << "answered as failed and kept";
            }
            ASSERT_TRUE(hubBackLive());
        }
    }
}

// A stop signal 0.1 to 4 s after a line still or a record stop: the hub carries the action it took to
// its verdict and sends it before it ends; the one answer agrees with the card or the recording.
struct stSIGNALLED_t {
    int signalNumber;
    std::chrono::milliseconds after;
};

void LateVerdict::expectOneAnswerAcrossAStopSignal(bool still, const std::vector<stSIGNALLED_t>& cases)
{
    ASSERT_TRUE(device.start());
    SerialLine& line = device.serial();
    for (const auto& signalled : cases) {
        SCOPED_TRACE(std::string(still ? "still" : "record stop") + ", signal " + std::to_string(signalled.signalNumber) +
                     " after " + std::to_string(signalled.after.count()) + " ms");
        if (!still) {
            ASSERT_EQ(device.serialAsk("@BTN;REC;ON", 30s), SerialLine::frame("@BTN;REC;OK"));
            ASSERT_TRUE(waitUntil([&] { return recording() == 1; }));
        }
        line.drain();
        const auto before = folderFiles(device.sandbox(), kSdFolder);
        const uint64_t since = device.rtos().logNext();
        const char* handler = still ? "Called ON_IPC_SERIAL_CAPTURE_ACTION" : "Called ON_IPC_SERIAL_RECORDING_ACTION";
        const int taken = device.countInLog("kelvane", handler);
        ASSERT_TRUE(line.writeFrame(still ? "@BTN;STL" : "@BTN;REC;OFF"));
        const auto askedAt = Clock::now();
        auto answer = std::async(std::launch::async, [&] {
            std::string replies = line.readFrame(40s);
            const auto answeredAt = Clock::now();
            replies += line.read(1s);  // one answer only
            return std::make_pair(replies, answeredAt);
        });
        // The time counts from the hub's taking it: the action is the hub's from there.
        ASSERT_TRUE(waitUntil([&] { return device.countInLog("kelvane", handler) > taken; }, 10s, 1ms));
        std::this_thread::sleep_for(signalled.after);
        ASSERT_TRUE(stopHub(signalled.signalNumber, 15s, still ? "still" : "record stop")) << device.log("kelvane");
        const auto endedAt = Clock::now();
        const auto [replied, answeredAt] = answer.get();
        std::printf("answered %s after %lld ms\n", replied.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(answeredAt - askedAt).count()));
        const std::string ok = SerialLine::frame(still ? "@BTN;STL;OK" : "@BTN;REC;OK");
        EXPECT_EQ(replied, ok) << device.log("kelvane");
        // The verdict left the hub before its end; portward writes it at once.
        EXPECT_LT(answeredAt, endedAt + 1s);
        if (still) {
            EXPECT_EQ(added(before, folderFiles(device.sandbox(), kSdFolder)).size(), replied == ok ? 1u : 0u);
        } else {
            const auto modes = camlinkFrames(device.rtos(), since, kChangeMode, 0x100);
            const bool stopped = !modes.empty() && modes.back().at(0) == 2u;
            EXPECT_EQ(stopped, replied == ok) << "the answer and the recording disagree";
        }
        ASSERT_TRUE(hubBackLive());
    }
}

TEST_F(LateVerdict, AStopSignalSoonAfterAStill)
{
    expectOneAnswerAcrossAStopSignal(true, {{SIGTERM, 100ms}, {SIGINT, 1000ms}, {SIGQUIT, 4000ms}});
}

TEST_F(LateVerdict, AStopSignalSoonAfterARecordStop)
{
    expectOneAnswerAcrossAStopSignal(false, {{SIGQUIT, 100ms}, {SIGTERM, 1000ms}, {SIGINT, 4000ms}});
}

// A set written to a stopped hub, then SIGTERM and SIGCONT: the answer and camera.json agree, on the
// line and the LAN (the answer timers shortened to 3 s).
TEST_F(LateVerdict, ASetToAStoppedHubThenAStopSignal)
{
    setenv("AM_PORTWARD_WAITS_MS", "3000,3000", 1);
    setenv("AM_LANWARD_WAITS_MS", "3000,3000", 1);
    ASSERT_TRUE(device.start());
    const struct {
        const char* how;
        std::function<std::string()> set;
        std::string ok;
        int value;
    } kSets[] = {
        {"line", [&] { return device.serialAsk("@MNS;CTR;7", 40s); }, SerialLine::frame("@MNS;CTR;OK"), 7},
        {"LAN", [&] { return device.lanText(R"({"contrast": 4})", 40s).value_or("none"); }, lanOk("contrast"), 4},
    };
    for (const auto& set : kSets) {
        SCOPED_TRACE(set.how);
        const int before = contrast();
        ASSERT_NE(before, set.value);
        ASSERT_TRUE(device.pause("kelvane"));
        auto answer = std::async(std::launch::async, set.set);
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(device.signal("kelvane", SIGTERM));
        ASSERT_TRUE(device.resume("kelvane"));
        ASSERT_TRUE(device.waitForExit("kelvane", 10s)) << device.log("kelvane");
        const std::string replied = answer.get();
        const int kept = contrast();
        std::printf("%s: %s, camera.json %d\n", set.how, replied.c_str(), kept);
        EXPECT_EQ(kept, replied == set.ok ? set.value : before) << replied;
        ASSERT_TRUE(hubBackLive());
    }
}

// A still right after a record stop, then a contrast set behind it, on the line and the LAN: the
// still is answered within a few seconds, as the card shows it (ok with one new picture, refused with
// none), and the set right behind it.
TEST_F(LateVerdict, AStillRightAfterARecordStopAndASetBehindIt)
{
    ASSERT_TRUE(device.start());
    SerialLine& line = device.serial();
    using Reply = std::function<std::string()>;
    const struct {
        const char* how;
        std::function<std::string()> stop;
        std::function<std::pair<Reply, Reply>(int)> stillThenSet;  // each answer once it came
        std::string stopOk, stillOk, setOk;
        std::string stillRefused;
    } kWays[] = {
        {"line", [&] { return device.serialAsk("@BTN;REC;OFF", 30s); },
         [&](int value) {
             EXPECT_TRUE(line.writeFrame("@BTN;STL"));
             EXPECT_TRUE(line.writeFrame("@MNS;CTR;" + std::to_string(value)));
             const Reply reply = [&line] { return line.readFrame(40s); };
             return std::make_pair(reply, reply);
         },
         SerialLine::frame("@BTN;REC;OK"), SerialLine::frame("@BTN;STL;OK"), SerialLine::frame("@MNS;CTR;OK"),
         SerialLine::frame("@BTN;STL;ERR1")},
        {"LAN", [&] { return device.lanText(R"({"record": "stop"})", 30s).value_or("none"); },
         [&](int value) {
             auto still = std::make_shared<std::future<std::string>>(std::async(std::launch::async, [&] {
                 return device.lanText(R"({"still capture": "action"})", 40s).value_or("none");
             }));
             std::this_thread::sleep_for(100ms);
             auto set = std::make_shared<std::future<std::string>>(std::async(std::launch::async, [&, value] {
                 return device.lanText(R"({"contrast": )" + std::to_string(value) + "}", 40s).value_or("none");
             }));
             return std::make_pair(Reply([still] { return still->get(); }), Reply([set] { return set->get(); }));
         },
         lanOk("record"), lanOk("still capture"), lanOk("contrast"), lanBusy("still capture")},
    };
    int value = 3;
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.how);
        value = value == 3 ? 8 : 3;
        ASSERT_EQ(device.serialAsk("@BTN;REC;ON", 30s), SerialLine::frame("@BTN;REC;OK"));
        ASSERT_TRUE(waitUntil([&] { return recording() == 1; }));
        const int entries = device.countInLog("kelvane", "]: ClStateCamera\n");
        line.drain();
        ASSERT_EQ(way.stop(), way.stopOk);
        const auto before = folderFiles(device.sandbox(), kSdFolder);
        const auto askedAt = Clock::now();
        const auto [still, set] = way.stillThenSet(value);
        const std::string stillAnswer = still();
        const auto stillAfter = Clock::now() - askedAt;
        const std::string setAnswer = set();
        const auto setAfter = Clock::now() - askedAt;
        std::printf("%s: still %s after %lld ms, set %s after %lld ms\n", way.how, stillAnswer.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stillAfter).count()),
                    setAnswer.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(setAfter).count()));
        // Seconds, not the 30 s of a verdict wait: the state that drops the still answers it.
        EXPECT_LT(stillAfter, 10s) << device.log("kelvane");
        EXPECT_LT(setAfter - stillAfter, 5s);
        EXPECT_EQ(setAnswer, way.setOk);
        EXPECT_TRUE(waitUntil([&] { return contrast() == value; }, 15s)) << "the set behind the still was not applied";
        if (stillAnswer == way.stillOk) {
            EXPECT_TRUE(waitUntil([&] { return added(before, folderFiles(device.sandbox(), kSdFolder)).size() == 1; }));
        } else {
            EXPECT_EQ(stillAnswer, way.stillRefused);
            std::this_thread::sleep_for(3s);  // a picture taken after all would be on the card by now
            EXPECT_TRUE(added(before, folderFiles(device.sandbox(), kSdFolder)).empty()) << "refused, yet taken";
        }
        ASSERT_TRUE(device.waitForLiveCamera(entries + 1, 30s, false));
    }
}

// The LAN's record and still keys while the menu is shown navigate it: each is answered busy at once
// (the key took no picture and started no recording), not after the verdict wait.
TEST_F(LateVerdict, ALanRecordOrStillKeyTheMenuTakesIsAnsweredAtOnce)
{
    ASSERT_TRUE(device.start());
    ASSERT_TRUE(pressUntilLogged(device, KEY_F, "panelward", kMenuOn)) << device.log("panelward");
    ASSERT_TRUE(waitUntil([&] { return device.block(offsetof(stAllSettingValue_t, iMenuDisplayState)) == 1; }));
    for (const char* word : {"record", "still capture"}) {
        SCOPED_TRACE(word);
        const auto before = folderFiles(device.sandbox(), kSdFolder);
        const std::string request = std::string(R"({")") + word + R"(": ")" + (word == std::string("record") ? "start" : "action") + R"("})";
        const auto askedAt = Clock::now();
        const std::string replied = device.lanText(request, 40s).value_or("none");
        EXPECT_LT(Clock::now() - askedAt, 5s);
        EXPECT_EQ(replied, lanBusy(word)) << device.log("kelvane");
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(recording(), 0);
        EXPECT_TRUE(added(before, folderFiles(device.sandbox(), kSdFolder)).empty());
    }
}

// A stop signal half a second into an action that takes seconds: the hub sends the action's verdict
// before it ends, and the verdict is what the device did. Each on a device of its own: a power-off
// leaves the camera in standby across hub restarts.
struct stLONG_ACTION_t {
    const char* what;
    std::function<void()> before;
    std::function<std::string()> ask;
    std::string ok;
    bool standby;  // carried out: the camera in standby; else the factory settings
};

void LateVerdict::expectTheVerdictBeforeTheEnd(const stLONG_ACTION_t& action)
{
    ASSERT_TRUE(device.start());
    action.before();
    device.serial().drain();
    auto& rtos = device.rtos();
    const uint64_t since = rtos.logNext();
    auto answer = std::async(std::launch::async, [&] { return action.ask(); });
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(stopHub(SIGTERM, 15s, action.what)) << device.log("kelvane");
    const std::string replied = answer.get();
    std::printf("%s: %s\n", action.what, replied.c_str());
    EXPECT_EQ(replied, action.ok) << "the verdict was lost\n" << device.log("kelvane");
    if (action.standby) {
        const auto modes = camlinkFrames(rtos, since, kChangeMode, 0x100);
        EXPECT_EQ(replied == action.ok, !modes.empty() && modes.back().at(0) == 15u) << replied;
    } else {
        // The reset removes camera.json (the next start asks for the region) or rewrites it.
        const auto settings = device.cameraJson();
        EXPECT_EQ(replied == action.ok, settings.is_discarded() || settings["camera"].value("contrast", -1) != 2)
            << replied;
    }
}

TEST_F(LateVerdict, AStopSignalDuringALinePowerOffWhileRecording)
{
    expectTheVerdictBeforeTheEnd({"line power-off while recording",
                                  [this] {
                                      ASSERT_EQ(device.serialAsk("@BTN;REC;ON", 30s), SerialLine::frame("@BTN;REC;OK"));
                                      ASSERT_TRUE(waitUntil([&] { return recording() == 1; }));
                                  },
                                  [this] { return device.serialAsk("@BTN;PWR;OFF", 30s); },
                                  SerialLine::frame("@BTN;PWR;OK"), true});
}

TEST_F(LateVerdict, AStopSignalDuringALanPowerOff)
{
    expectTheVerdictBeforeTheEnd({"LAN power-off", [] {},
                                  [this] { return device.lanText(R"({"power": "off"})", 30s).value_or("none"); },
                                  lanOk("power"), true});
}

TEST_F(LateVerdict, AStopSignalDuringAFactoryReset)
{
    expectTheVerdictBeforeTheEnd({"factory reset",
                                  [this] {
                                      ASSERT_EQ(device.serialAsk("@MNS;CTR;2"), SerialLine::frame("@MNS;CTR;OK"));
                                  },
                                  [this] { return device.serialAsk("@MNS;FSV", 30s); },
                                  SerialLine::frame("@MNS;FSV;OK"), false});
}

}  // namespace
