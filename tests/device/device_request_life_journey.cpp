// Journey 3e, one request life on the line and the LAN: a new hub ends the action a lost hub had and
// serves what waits behind it at once, the line's replies come in the order of its frames, a request
// at the device's stop is answered before its service ends, and a set a hub took is answered by what
// that hub did, also across a long stall of it.
#include "journey.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace journey;
using am::testkit::ChildProcess;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;
using Clock = std::chrono::steady_clock;

const std::string kSdFolder = "/run/sd/DCIM/100_ZUVO";
constexpr auto kWaitLine = "Starting wait response...";
constexpr uint32_t kContrastMain = 0x10100u;  // sub 0xE00 the contrast
constexpr uint32_t kMovieStill = 0x50300u;    // sub 0x400 the still
// Longer than the hub's delay before it writes camera.json.
constexpr auto kSaveSettled = std::chrono::seconds(5);
const std::string kLanFailedBody = R"({"error": -3, "result": "mechanical abnormality", "status": "ng"})";

long long msSince(Clock::time_point from)
{
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

std::string lanFailed(const std::string& word)
{
    return "{\"" + word + "\": " + kLanFailedBody + "}";
}

// An answer and when it came.
using Timed = std::pair<std::string, Clock::time_point>;

// Another program made to take the number pid had, in the test's own process ids (ns-run --pid): the
// kernel gives a freed number out again. Its pid, or 0 when no attempt got the number.
pid_t takePid(pid_t pid)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        {
            std::ofstream last("/proc/sys/kernel/ns_last_pid");
            last << pid - 1;
            if (!last.flush()) {
                return 0;  // not in a pid namespace of its own
            }
        }
        const pid_t child = fork();
        if (child == 0) {
            execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (child == pid) {
            return child;
        }
        // Another process or thread started meanwhile took it.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return 0;
}

std::string tail(const std::string& text)
{
    return text.size() <= 6000 ? text : text.substr(text.size() - 6000);
}

std::string commandName(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

class RequestLife : public DeviceTest {
protected:
    void TearDown() override
    {
        unsetenv("AM_PORTWARD_WAITS_MS");
        unsetenv("AM_LANWARD_WAITS_MS");
    }

    int contrast() { return device.cameraJson()["camera"].value("contrast", -1); }
    std::size_t pictures() { return folderFiles(device.sandbox(), kSdFolder).size(); }

    // A door's still and contrast set, each answered on a thread of its own.
    struct stDOOR_t {
        const char* how;
        const char* service;
        std::function<std::shared_future<Timed>()> still;
        std::function<std::shared_future<Timed>(int)> set;
        std::string stillOk, stillFailed, setOk, setFailed;
    };

    std::vector<stDOOR_t> doors()
    {
        SerialLine& line = device.serial();
        // The line's replies come in the frames' order: each is read once the one before it was.
        const auto lineAnswer = [this, &line](const std::string& payload) {
            EXPECT_TRUE(line.writeFrame(payload));
            const std::shared_future<Timed> previous = m_lineLast;
            m_lineLast = std::async(std::launch::async, [&line, previous] {
                if (previous.valid()) {
                    previous.wait();
                }
                // Read first, then timed: the arguments of one call come in no set order.
                std::string frame = line.readFrame(60s);
                return Timed(std::move(frame), Clock::now());
            }).share();
            return m_lineLast;
        };
        const auto lanAnswer = [this](std::string request) {
            return std::async(std::launch::async, [this, request] {
                std::string answer = device.lanText(request, 60s).value_or("none");
                return Timed(answer, Clock::now());
            }).share();
        };
        return {
            {"line", "portward", [=] { return lineAnswer("@BTN;STL"); },
             [=](int value) { return lineAnswer("@MNS;CTR;" + std::to_string(value)); }, SerialLine::frame("@BTN;STL;OK"),
             SerialLine::frame("@BTN;STL;ERR3"), SerialLine::frame("@MNS;CTR;OK"), SerialLine::frame("@MNS;CTR;ERR3")},
            {"LAN", "lanward", [=] { return lanAnswer(R"({"still capture": "action"})"); },
             [=](int value) { return lanAnswer(R"({"contrast": )" + std::to_string(value) + "}"); }, lanOk("still capture"),
             lanFailed("still capture"), lanOk("contrast"), lanFailed("contrast")},
        };
    }

    // A case on a quiet line: its contrast as it starts.
    int beginCase()
    {
        device.serial().drain();
        m_lineLast = {};
        return contrast();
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

    // A door's still, 0.3 s after its service began to wait for the verdict (the hub took it).
    std::shared_future<Timed> stillTaken(const stDOOR_t& door)
    {
        const int waits = device.countInLog(door.service, kWaitLine);
        auto still = door.still();
        EXPECT_TRUE(waitUntil([&] { return device.countInLog(door.service, kWaitLine) > waits; }, 30s))
            << device.log(door.service);
        std::this_thread::sleep_for(300ms);
        return still;
    }

    // A contrast set written on the line (its reply read by the case) or sent on the LAN, whose answer
    // comes on a thread of its own into *lanAnswer.
    bool sendContrast(bool line, int value, std::shared_future<Timed>* lanAnswer)
    {
        if (line) {
            return device.serial().writeFrame("@MNS;CTR;" + std::to_string(value));
        }
        *lanAnswer = std::async(std::launch::async, [this, value] {
            return Timed(device.lanText(R"({"contrast": )" + std::to_string(value) + "}", 10s, 4).value_or("none"),
                         Clock::now());
        }).share();
        return true;
    }

    void expectANewHubToEndTheStill(bool stoppedFirst);
    // The line's last answer asked for; the next one is read after it.
    std::shared_future<Timed> m_lineLast;
    void expectTheStopToAnswer(const char* moment);
    void expectATakenSetAnsweredByWhatTheHubDid(std::chrono::milliseconds answerTime, std::chrono::milliseconds stall);
    void expectAServiceEndedAloneToSayNothingFalse(const char* doorName, bool byHand);
};

// A still the hub took, the hub lost 0.3 s later (killed, or stopped and killed 3 s later) and a new
// hub started at once, a contrast set written 5 s after the still: the still is answered as not done
// within seconds of the new hub's start (the LAN's rule on both doors; the code before: 30 s on the
// line), and the set is served by the new hub right behind it, within 5 s, and applied.
void RequestLife::expectANewHubToEndTheStill(bool stoppedFirst)
{
    ASSERT_TRUE(device.start());
    for (const auto& door : doors()) {
        SCOPED_TRACE(door.how);
        const int value = beginCase() == 6 ? 7 : 6;
        const auto stillAt = Clock::now();
        auto still = stillTaken(door);
        ASSERT_FALSE(HasFailure());
        if (stoppedFirst) {
            ASSERT_TRUE(device.pause("kelvane"));
            std::this_thread::sleep_for(3s);
        }
        ASSERT_TRUE(device.kill("kelvane"));
        ASSERT_TRUE(device.waitForExit("kelvane", 10s));
        const auto newHubAt = Clock::now();
        const int entries = device.countInLog("kelvane", "]: ClStateCamera\n");
        ASSERT_TRUE(device.startProgram("kelvane"));
        std::this_thread::sleep_for(5s - (Clock::now() - stillAt));
        const auto setAt = Clock::now();
        auto set = door.set(value);
        const Timed stillAnswer = still.get();
        const Timed setAnswer = set.get();
        std::printf("%s: still %s %lld ms after the new hub's start, set %s %lld ms after it was written\n", door.how,
                    stillAnswer.first.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stillAnswer.second - newHubAt).count()),
                    setAnswer.first.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(setAnswer.second - setAt).count()));
        EXPECT_EQ(stillAnswer.first, door.stillFailed) << device.log(door.service);
        EXPECT_LT(stillAnswer.second - newHubAt, 15s) << "the still waited on a hub that is gone";
        EXPECT_EQ(setAnswer.first, door.setOk) << device.log(door.service);
        EXPECT_LT(setAnswer.second - setAt, 5s);
        ASSERT_TRUE(device.waitForLiveCamera(entries + 1, 60s, false));
        EXPECT_TRUE(waitUntil([&] { return contrast() == value; }, kSaveSettled + 5s)) << "the set was not applied";
        EXPECT_EQ(device.serial().read(1s), "") << "a second answer";
    }
}

TEST_F(RequestLife, ANewHubAfterAKillEndsTheStillAndServesTheSetBehindIt)
{
    expectANewHubToEndTheStill(false);
}

TEST_F(RequestLife, ANewHubAfterAStopAndAKillEndsTheStillAndServesTheSetBehindIt)
{
    expectANewHubToEndTheStill(true);
}

// A still the hub took, the hub killed 0.3 s later and no new hub: its link ended with its process, so
// the still is answered as not done at once on both doors, not at its 30 s; a hub started later serves
// the next still and set. Also when the service stood still over the kill and another program has
// the hub's pid by the time it sees the link end (the test's own process ids: ns-run --pid): a pid is
// the hub only while the hub's program holds it (the code before: 30.7 s).
TEST_F(RequestLife, AKilledHubsStillIsAnsweredAtOnceWithoutANewHub)
{
    ASSERT_TRUE(device.start());
    for (const bool pidTaken : {false, true}) {
        for (const auto& door : doors()) {
            SCOPED_TRACE(std::string(door.how) + (pidTaken ? ", its pid taken by another program" : ""));
            const int value = beginCase() == 6 ? 7 : 6;
            auto still = stillTaken(door);
            ASSERT_FALSE(HasFailure());
            const pid_t hub = device.process("kelvane")->pid();
            if (pidTaken) {
                ASSERT_TRUE(device.pause(door.service));
            }
            ASSERT_TRUE(device.kill("kelvane"));
            pid_t holder = 0;
            if (pidTaken) {
                ASSERT_TRUE(device.waitForExit("kelvane", 10s));
                holder = takePid(hub);
                ASSERT_NE(holder, 0) << "no process got the hub's pid " << hub << " (needs ns-run --pid)";
                EXPECT_TRUE(waitUntil([&] { return commandName(holder) == "sleep"; }, 5s));
                ASSERT_TRUE(device.resume(door.service));
            }
            const auto killedAt = Clock::now();
            ASSERT_EQ(still.wait_for(5s), std::future_status::ready) << "the still waited on a hub that is gone";
            const Timed stillAnswer = still.get();
            std::printf("%s: still %s %lld ms after the %s\n", door.how, stillAnswer.first.c_str(),
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stillAnswer.second - killedAt).count()),
                        pidTaken ? "service's resume, the hub's pid another program's" : "kill");
            EXPECT_EQ(stillAnswer.first, door.stillFailed) << device.log(door.service);
            if (holder != 0) {
                kill(holder, SIGKILL);
                waitpid(holder, nullptr, 0);
            }
            ASSERT_TRUE(device.waitForExit("kelvane", 10s));
            ASSERT_TRUE(hubBackLive());
            const std::size_t pictured = pictures();
            EXPECT_EQ(door.still().get().first, door.stillOk) << device.log(door.service);
            EXPECT_TRUE(waitUntil([&] { return pictures() == pictured + 1; }, 15s));
            EXPECT_EQ(door.set(value).get().first, door.setOk) << device.log(door.service);
            EXPECT_TRUE(waitUntil([&] { return contrast() == value; }, kSaveSettled + 5s)) << "the set was not applied";
        }
    }
}

// Eleven frames in one write, stills and sets: the replies come in the frames' order (each reply
// names its frame's command), however many are answered "ERR3" for want of time, so a controller
// reading them in order credits each to its own frame; the stills answered OK are the new pictures
// and the contrast is the last one answered OK. Paced one by one, every frame is OK.
TEST_F(RequestLife, ElevenFramesInOneWriteAreAnsweredInTheirOrder)
{
    ASSERT_TRUE(device.start());
    SerialLine& line = device.serial();
    const std::vector<std::string> kFrames = {"@BTN;STL",   "@MNS;CTR;1", "@BTN;STL", "@MNS;CTR;2",
                                              "@BTN;STL",   "@MNS;CTR;3", "@BTN;STL", "@MNS;CTR;4",
                                              "@BTN;STL",   "@MNS;CTR;6", "@BTN;LSW;ON"};
    for (const bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "one write" : "paced");
        ASSERT_EQ(device.serialAsk("@BTN;LSW;OFF", 30s), SerialLine::frame("@BTN;LSW;OK"));
        ASSERT_EQ(device.serialAsk("@MNS;CTR;5", 30s), SerialLine::frame("@MNS;CTR;OK"));
        line.drain();
        const std::size_t before = pictures();
        const auto writtenAt = Clock::now();
        const std::vector<std::string> replies = frameReplies(line, kFrames, atOnce, 40s);
        std::printf("%s: eleven answers after %lld ms:", atOnce ? "one write" : "paced", msSince(writtenAt));
        std::size_t stillsOk = 0;
        int lastContrast = 5;
        for (std::size_t i = 0; i < kFrames.size(); ++i) {
            std::printf(" %s", replies[i].substr(1, replies[i].size() > 2 ? replies[i].size() - 2 : 0).c_str());
            const std::string command = kFrames[i].substr(0, 8);
            const bool ok = replies[i] == SerialLine::frame(command + ";OK");
            EXPECT_TRUE(ok || replies[i] == SerialLine::frame(command + ";ERR3")) << i << ": " << replies[i];
            if (!atOnce) {
                EXPECT_TRUE(ok) << i << ": " << replies[i] << "\n" << device.log("portward");
            }
            if (ok && command == "@BTN;STL") {
                ++stillsOk;
            }
            if (ok && command == "@MNS;CTR") {
                lastContrast = std::stoi(kFrames[i].substr(9));
            }
        }
        std::printf("\n");
        EXPECT_EQ(line.read(1s), "") << "a second answer";
        EXPECT_TRUE(waitUntil([&] { return pictures() == before + stillsOk; }, 15s))
            << pictures() - before << " pictures for " << stillsOk << " stills answered OK";
        EXPECT_EQ(pictures(), before + stillsOk);
        EXPECT_TRUE(waitUntil([&] { return contrast() == lastContrast; }, kSaveSettled + 5s)) << contrast();
    }
}

// Eleven requests in one write on the line, in one send on a LAN connection (a contrast set the
// camera delays first, then stills and sets, and three gets), and a restart by hand of their service
// 1 s later. The set the hub took is answered by that hub's answer when it comes within the stop's
// 0.85 s (the camera's 1.5 s: OK), else not at all (3 s); every set and still behind it is "ERR3"/-3,
// in its order, and none is carried out; the gets are answered at once. The code before left those
// behind a set that got no answer unanswered (3 replies of 11). The control: no restart, and the ones
// behind the first set are carried out; on the LAN here, last (its first answers are read and the
// device's stop ends the rest), on the line ElevenFramesInOneWriteAreAnsweredInTheirOrder's one write.
TEST_F(RequestLife, WhatWaitsBehindARequestItsHubHasIsAnsweredAtARestartByHand)
{
    ASSERT_TRUE(device.start());
    const struct {
        const char* how;
        bool restart;
        int cameraMs;  // the camera's delay of the first set
    } kRows[] = {
        {"restart by hand 1 s in, the hub's answer 0.5 s after it", true, 1500},
        {"restart by hand 1 s in, the camera holding the first set 3 s", true, 3000},
        {"no restart (the control)", false, 1500},
    };
    // Each as the line's payload and the LAN's request; a get's reply comes at once.
    struct stREQUEST_t {
        std::string frame, lan;
        bool get;
    };
    for (const bool line : {true, false}) {
        const char* service = line ? "portward" : "lanward";
        // The reply a set or still is owed, as its door writes it.
        const auto replyOf = [line](const std::string& frame, bool ok) {
            if (line) {
                return frame.substr(0, 8) + (ok ? ";OK" : ";ERR3");
            }
            const std::string word = frame.rfind("@BTN;STL", 0) == 0 ? "still capture" : "contrast";
            return ok ? lanOk(word) : lanFailed(word);
        };
        const auto isGet = [line](const std::string& reply) {
            return line ? reply.rfind("@MNG;", 0) == 0 : reply.find("status") == std::string::npos;
        };
        for (const auto& row : kRows) {
            if (line && !row.restart) {
                continue;
            }
            SCOPED_TRACE(std::string(line ? "line, " : "LAN, ") + row.how);
            const int value = beginCase() == 6 ? 7 : 6;
            const std::vector<stREQUEST_t> kRequests = {
                {"@MNS;CTR;" + std::to_string(value), R"({"contrast": )" + std::to_string(value) + "}", false},
                {"@BTN;STL", R"({"still capture": "action"})", false},
                {"@MNG;CTR", R"({"contrast": "get"})", true},
                {"@MNS;CTR;1", R"({"contrast": 1})", false},
                {"@BTN;STL", R"({"still capture": "action"})", false},
                {"@MNG;CTR", R"({"contrast": "get"})", true},
                {"@MNS;CTR;2", R"({"contrast": 2})", false},
                {"@BTN;STL", R"({"still capture": "action"})", false},
                {"@MNG;CTR", R"({"contrast": "get"})", true},
                {"@MNS;CTR;3", R"({"contrast": 3})", false},
                {"@BTN;STL", R"({"still capture": "action"})", false},
            };
            device.rtos().addRule({{"main", kContrastMain}, {"sub", 0xE00}, {"param0", value}, {"action", "delay"},
                                   {"delay_ms", row.cameraMs}, {"count", 1}});
            const std::size_t picturesBefore = pictures();
            const uint64_t since = device.rtos().logNext();
            std::string bytes;
            for (const auto& request : kRequests) {
                bytes += line ? SerialLine::frame(request.frame) : request.lan;
            }
            am::testkit::LanClient client(2);
            const auto writtenAt = Clock::now();
            ASSERT_TRUE(line ? device.serial().write(bytes) : client.send(bytes));
            ASSERT_TRUE(waitUntil([&] { return !camlinkFrames(device.rtos(), since, kContrastMain, 0xE00).empty(); }, 5s))
                << "the camera never got the first set";
            if (row.restart) {
                ChildProcess* replaced = device.process(service);
                std::this_thread::sleep_until(writtenAt + 1s);
                ASSERT_TRUE(device.startByHand(service));
                ASSERT_TRUE(waitUntil([&] { return !replaced->running(); }, 5s)) << device.log(service);
            }
            // After a restart every reply the service gave (until none comes for a while, or its
            // connection closes); in the control the gets and three more.
            const bool firstUnanswered = row.restart && row.cameraMs > 2000;
            const std::size_t wanted = row.restart ? kRequests.size() - (firstUnanswered ? 1 : 0) : 6;
            std::vector<std::string> replies;
            while (replies.size() < wanted) {
                std::string reply;
                if (line) {
                    const std::string frame = device.serial().readFrame(row.restart ? 1s : 30s);
                    reply = frame.size() > 2 ? frame.substr(1, frame.size() - 2) : "";
                } else {
                    reply = client.receive(row.restart ? 5s : 30s).value_or("");
                }
                if (reply.empty()) {
                    break;
                }
                replies.push_back(reply);
            }
            if (row.restart) {
                EXPECT_EQ(line ? device.serial().readFrame(300ms) : client.receive(300ms).value_or(""), "") << "a reply more";
            }
            std::printf("%s, %s: %zu replies after %lld ms:", line ? "line" : "LAN", row.how, replies.size(), msSince(writtenAt));
            for (const std::string& reply : replies) {
                std::printf(" %s", reply.c_str());
            }
            std::printf("\n");
            EXPECT_EQ(replies.size(), wanted) << device.log(service);
            // The gets' replies at once, then what each set and still was answered, in their order: a
            // restart's "ERR3"/-3 behind the first; in the control OK.
            std::vector<std::string> ordered, owed;
            std::size_t gets = 0;
            for (const std::string& reply : replies) {
                if (isGet(reply)) {
                    ++gets;
                } else {
                    ordered.push_back(reply);
                }
            }
            EXPECT_EQ(gets, 3u);
            std::size_t stillsOk = 0;
            for (std::size_t n = 0; n < kRequests.size() && owed.size() < ordered.size(); ++n) {
                if (kRequests[n].get || (n == 0 && firstUnanswered)) {
                    continue;
                }
                const bool ok = !row.restart || n == 0;
                stillsOk += ok && kRequests[n].frame == "@BTN;STL" ? 1 : 0;
                owed.push_back(replyOf(kRequests[n].frame, ok));
            }
            EXPECT_EQ(ordered, owed) << device.log(service);
            device.rtos().clearRules();
            if (!row.restart) {
                // The last row: the device's stop ends what is left.
                EXPECT_TRUE(waitUntil([&] { return pictures() == picturesBefore + stillsOk; }, 15s))
                    << "the still answered OK saved no picture";
                EXPECT_GE(camlinkFrames(device.rtos(), since, kContrastMain, 0xE00).size(), 2u) << "the set behind never went out";
                continue;
            }
            ASSERT_TRUE(device.waitForLiveCamera(device.liveCameraEntries(), 60s, false));
            // The set the hub took is what the device keeps; none behind it went out.
            EXPECT_TRUE(waitUntil([&] { return contrast() == value; }, kSaveSettled + 5s)) << contrast();
            EXPECT_EQ(pictures(), picturesBefore) << "a still answered not done saved a picture";
            EXPECT_TRUE(camlinkFrames(device.rtos(), since, kMovieStill, 0x400).empty()) << "a still answered not done went out";
            EXPECT_EQ(camlinkFrames(device.rtos(), since, kContrastMain, 0xE00).size(), 1u) << "a set answered not done went out";
        }
    }
}

// The device's stop as the script does it (the hub first, then the services), a line and a LAN set
// written at one moment of it during a still: before the hub's stop signal (the control), 0.3 s
// after it, or once the hub has ended. Each set is answered before its service ends, and camera.json
// agrees with its answer; the still is answered too, as the card shows it.
void RequestLife::expectTheStopToAnswer(const char* moment)
{
    ASSERT_TRUE(device.start());
    const std::string when = moment;
    for (const auto& door : doors()) {
        SCOPED_TRACE(std::string(door.how) + ", " + moment);
        const int before = beginCase();
        const int value = before == 6 ? 7 : 6;
        const std::size_t picturesBefore = pictures();
        const int waits = device.countInLog(door.service, kWaitLine);
        auto still = door.still();
        ASSERT_TRUE(waitUntil([&] { return device.countInLog(door.service, kWaitLine) > waits; }, 30s))
            << device.log(door.service);
        std::shared_future<Timed> set;
        if (when == "before the signal") {
            set = door.set(value);
        }
        ASSERT_TRUE(device.signal("kelvane", SIGTERM));
        if (when == "0.3 s after the signal") {
            std::this_thread::sleep_for(300ms);
            set = door.set(value);
        }
        ASSERT_TRUE(device.waitForExit("kelvane", 15s)) << device.log("kelvane");
        if (when == "once the hub ended") {
            const int held = device.countInLog(door.service, "send command:") + device.countInLog(door.service, "push command queue");
            set = door.set(value);
            // The set has reached its service, which holds it for a hub.
            ASSERT_TRUE(waitUntil([&] {
                return device.countInLog(door.service, "send command:") + device.countInLog(door.service, "push command queue") > held;
            }, 5s)) << device.log(door.service);
            std::this_thread::sleep_for(300ms);
        }
        const auto signalledAt = Clock::now();
        ASSERT_TRUE(device.signal(door.service, SIGTERM));
        ASSERT_TRUE(device.waitForExit(door.service, 10s));
        const auto endedAt = Clock::now();
        const Timed stillAnswer = still.get();
        const Timed setAnswer = set.get();
        std::printf("%s, %s: still %s, set %s %lld ms after the service's signal, its end after %lld ms\n", door.how,
                    moment, stillAnswer.first.c_str(), setAnswer.first.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(setAnswer.second - signalledAt).count()),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - signalledAt).count()));
        EXPECT_TRUE(stillAnswer.first == door.stillOk || stillAnswer.first == door.stillFailed) << stillAnswer.first;
        EXPECT_TRUE(setAnswer.first == door.setOk || setAnswer.first == door.setFailed)
            << setAnswer.first << "\n" << device.log(door.service);
        EXPECT_LE(setAnswer.second, endedAt + 200ms) << "answered after its service ended";
        const std::size_t expected = picturesBefore + (stillAnswer.first == door.stillOk ? 1u : 0u);
        EXPECT_TRUE(waitUntil([&] { return pictures() == expected; }, 5s));
        EXPECT_EQ(pictures(), expected) << "the card and the still's answer disagree";
        EXPECT_EQ(contrast(), setAnswer.first == door.setOk ? value : before) << "camera.json and the answer disagree";
        ASSERT_TRUE(device.startProgram(door.service));
        ASSERT_TRUE(hubBackLive());
    }
}

TEST_F(RequestLife, AtTheStopSetsWrittenBeforeTheSignalAreAnswered)
{
    expectTheStopToAnswer("before the signal");
}

TEST_F(RequestLife, AtTheStopSetsWrittenJustAfterTheSignalAreAnswered)
{
    expectTheStopToAnswer("0.3 s after the signal");
}

TEST_F(RequestLife, AtTheStopSetsWrittenOnceTheHubEndedAreAnswered)
{
    expectTheStopToAnswer("once the hub ended");
}

// A contrast set the hub took, the camera slow on it (4 s), the hub standing still 1 s in past the
// set's answer time: the answer is what the hub did once it is back, and agrees with the value read
// after (the code before: "ERR3"/-3 and the value applied). The answer time shortened to 6 s with an
// 8 s stall here; the slow entry has the real 30 s with a 35 s stall (past the hub's heartbeat).
void RequestLife::expectATakenSetAnsweredByWhatTheHubDid(std::chrono::milliseconds answerTime,
                                                         std::chrono::milliseconds stall)
{
    if (answerTime != 30s) {
        const std::string waits = std::to_string(answerTime.count()) + "," + std::to_string(answerTime.count());
        setenv("AM_PORTWARD_WAITS_MS", waits.c_str(), 1);
        setenv("AM_LANWARD_WAITS_MS", waits.c_str(), 1);
    }
    ASSERT_TRUE(device.start());
    device.rtos().addRule({{"main", kContrastMain}, {"sub", 0xE00u}, {"action", "delay"}, {"delay_ms", 4000}});
    for (const auto& door : doors()) {
        SCOPED_TRACE(door.how);
        const int before = beginCase();
        const int value = before == 6 ? 7 : 6;
        const uint64_t since = device.rtos().logNext();
        const auto setAt = Clock::now();
        auto set = door.set(value);
        ASSERT_TRUE(waitUntil([&] { return !camlinkFrames(device.rtos(), since, kContrastMain, 0xE00).empty(); }, 10s))
            << "the camera never got the set";
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(device.pause("kelvane"));
        std::this_thread::sleep_for(stall);
        ASSERT_TRUE(device.resume("kelvane"));
        const Timed answer = set.get();
        std::this_thread::sleep_for(kSaveSettled);
        const int kept = contrast();
        std::printf("%s: %s after %lld ms, camera.json %d\n", door.how, answer.first.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(answer.second - setAt).count()),
                    kept);
        EXPECT_EQ(answer.first, door.setOk) << device.log(door.service);
        EXPECT_EQ(kept, answer.first == door.setOk ? value : before) << "the answer and the value disagree";
        EXPECT_EQ(device.serial().read(1s), "") << "a second answer";
    }
}

TEST_F(RequestLife, ATakenSetWhoseHubStandsStillPastItsAnswerTimeIsAnsweredByWhatItDid)
{
    expectATakenSetAnsweredByWhatTheHubDid(6s, 8s);
}

TEST_F(RequestLife, ATakenSetWhoseHubStandsStillThirtyFiveSecondsIsAnsweredByWhatItDid)
{
    expectATakenSetAnsweredByWhatTheHubDid(30s, 35s);
}

// A set and a still, their service stopped alone (SIGTERM) or restarted by hand (a second start,
// which sends the first SIGINT): what the hub does is the hub's to answer, and the service that ends
// says nothing false. The camera holding the request 3 s, the signal 0.6 s after the send: no
// "ERR3"/-3 (the line gets no frame, the LAN connection closes without an answer), and the value is
// applied (camera.json, the LAN get, the line's get and the camera agree) or the picture saved (the
// code before this rule: "ERR3"/-3, then carried out). The camera at its own speed, the signal 0.05 s
// after the send: the hub's answer comes inside the stop's bound and is passed on (a request the hub
// had not yet taken is "ERR3"/-3 and not carried out); whatever the answer, the device agrees. The
// control: the signal after the answer, which is OK. The service ends 1 s after its signal, well
// inside the 2 s a twin gives it.
void RequestLife::expectAServiceEndedAloneToSayNothingFalse(const char* doorName, bool byHand)
{
    ASSERT_TRUE(device.start());
    stDOOR_t door = doors()[std::string(doorName) == "line" ? 0 : 1];
    const bool line = std::string(door.how) == "line";
    enum eMOMENT_t { kJustAfterTheSend, kWhileTheCameraHoldsIt, kAfterTheAnswer };
    const char* const kMoments[] = {"signal 0.05 s after the send", "signal 0.6 s after the send, the camera holding it 3 s",
                                    "signal after the answer"};
    for (const bool still : {false, true}) {
        for (const eMOMENT_t moment : {kJustAfterTheSend, kWhileTheCameraHoldsIt, kAfterTheAnswer}) {
            SCOPED_TRACE(std::string(door.how) + (still ? ", still, " : ", set, ") + kMoments[moment]);
            const int before = beginCase();
            const int value = before == 6 ? 7 : 6;
            const std::size_t picturesBefore = pictures();
            const int liveEntries = device.liveCameraEntries();
            const uint32_t main = still ? kMovieStill : kContrastMain;
            const uint32_t sub = still ? 0x400u : 0xE00u;
            if (moment != kJustAfterTheSend) {
                device.rtos().addRule({{"main", main}, {"sub", sub}, {"action", still ? "hold" : "delay"},
                                       {"delay_ms", 3000}, {"count", 1}});
            }
            const uint64_t since = device.rtos().logNext();
            const auto sentAt = Clock::now();
            // The line's answer is read here, once: a reader thread would take what comes later.
            std::shared_future<Timed> lanAnswer;
            if (line) {
                EXPECT_TRUE(device.serial().writeFrame(still ? "@BTN;STL" : "@MNS;CTR;" + std::to_string(value)));
            } else {
                lanAnswer = still ? door.still() : door.set(value);
            }
            const auto cameraGotIt = [&] { return !camlinkFrames(device.rtos(), since, main, sub).empty(); };
            std::string answer;
            if (moment == kAfterTheAnswer) {
                answer = line ? device.serial().readFrame(30s) : lanAnswer.get().first;
                EXPECT_EQ(answer, still ? door.stillOk : door.setOk) << device.log(door.service);
            } else {
                if (moment == kWhileTheCameraHoldsIt) {
                    ASSERT_TRUE(waitUntil(cameraGotIt, 5s)) << "the camera never got it\n" << tail(device.log(door.service));
                    ASSERT_LT(Clock::now() - sentAt, 600ms) << "the camera got it late";
                }
                std::this_thread::sleep_until(sentAt + (moment == kJustAfterTheSend ? 50ms : 600ms));
            }
            ChildProcess* ended = device.process(door.service);
            const auto signalledAt = Clock::now();
            if (byHand) {
                ASSERT_TRUE(device.startByHand(door.service));
            } else {
                ASSERT_TRUE(device.signal(door.service, SIGTERM));
            }
            ASSERT_TRUE(waitUntil([&] { return !ended->running(); }, 5s)) << device.log(door.service);
            const long long endedAfter = msSince(signalledAt);
            if (moment != kAfterTheAnswer) {
                if (line) {
                    answer = device.serial().read(200ms);
                } else {
                    EXPECT_EQ(lanAnswer.wait_for(5s), std::future_status::ready) << "the connection stayed";
                    answer = lanAnswer.get().first;
                }
            }
            std::printf("%s, %s, %s: %s; the service ended %lld ms after %s\n", door.how, still ? "still" : "set",
                        kMoments[moment], answer.empty() ? "no answer" : answer.c_str(), endedAfter,
                        byHand ? "its twin's start" : "its SIGTERM");
            if (moment == kWhileTheCameraHoldsIt) {
                EXPECT_EQ(answer, line ? "" : "none") << "the ended service answered: " << device.log(door.service);
            }
            const std::string ok = still ? door.stillOk : door.setOk;
            const std::string failed = still ? door.stillFailed : door.setFailed;
            EXPECT_TRUE(answer == ok || answer == failed || answer == (line ? "" : "none")) << answer;
            if (!byHand) {
                ASSERT_TRUE(device.startProgram(door.service));
            }
            ASSERT_TRUE(device.waitForLiveCamera(device.liveCameraEntries(), 60s, false));
            EXPECT_EQ(device.countInLog(door.service, "This process is already exist"), 0);
            // What the device did: done when answered OK, not done when answered "ERR3"/-3, and done
            // when unanswered here (the camera has it).
            const bool done = answer != failed;
            if (still) {
                if (done) {
                    EXPECT_TRUE(waitUntil([&] { return pictures() == picturesBefore + 1; }, 15s)) << "no picture saved";
                    // Back in the live camera: a still before it is answered busy.
                    EXPECT_TRUE(device.waitForLiveCamera(liveEntries + 1, 30s, false));
                } else {
                    std::this_thread::sleep_for(1s);
                }
                EXPECT_EQ(pictures(), picturesBefore + (done ? 1u : 0u)) << "the card and the answer disagree";
            } else {
                const int expected = done ? value : before;
                if (done) {
                    EXPECT_TRUE(waitUntil([&] { return contrast() == value; }, kSaveSettled + 5s)) << "the set was not applied";
                } else {
                    std::this_thread::sleep_for(kSaveSettled);
                }
                EXPECT_EQ(contrast(), expected) << "camera.json and the answer disagree";
                EXPECT_EQ(device.lanText(R"({"contrast": "get"})"), R"({"contrast": )" + std::to_string(expected) + "}");
                EXPECT_EQ(device.serialAsk("@MNG;CTR"), SerialLine::frame("@MNG;CTR;" + std::to_string(expected)));
                const auto frames = camlinkFrames(device.rtos(), since, kContrastMain, 0xE00);
                EXPECT_EQ(frames.empty(), !done) << "the camera and the answer disagree";
                if (!frames.empty()) {
                    EXPECT_EQ(frames.back().front(), static_cast<uint32_t>(value)) << "the camera and camera.json disagree";
                }
            }
            EXPECT_EQ(device.serial().read(300ms), "") << "a late answer on the line";
        }
    }
}

TEST_F(RequestLife, LanwardStoppedAloneSaysNothingFalseForWhatItsHubThenDoes)
{
    expectAServiceEndedAloneToSayNothingFalse("LAN", false);
}

TEST_F(RequestLife, LanwardRestartedByHandSaysNothingFalseForWhatItsHubThenDoes)
{
    expectAServiceEndedAloneToSayNothingFalse("LAN", true);
}

TEST_F(RequestLife, PortwardStoppedAloneSaysNothingFalseForWhatItsHubThenDoes)
{
    expectAServiceEndedAloneToSayNothingFalse("line", false);
}

TEST_F(RequestLife, PortwardRestartedByHandSaysNothingFalseForWhatItsHubThenDoes)
{
    expectAServiceEndedAloneToSayNothingFalse("line", true);
}

// The hub restarted by hand (a second kelvane, whose start sends the running one SIGINT and takes its
// place if that one has gone 2 s later), idle and 0.5 s into a line and a LAN still or contrast set the
// camera holds 3 s, a contrast set answered OK just before: the hub replaced ends well inside its twin's
// 2 s (the code before: idle about as soon, inside the still or the set 3 s later, the twin gone and no
// hub at all), and camera.json holds the set answered OK as it ends. The new hub takes over (its log,
// the pid file); the still or the set held is answered once, OK and carried out or "ERR3"/-3 (the
// camera may still save the still; the set is not what the device keeps); a set and a still after it
// are OK and carried out.
TEST_F(RequestLife, TheHubRestartedByHandIdleOrInsideAStillOrASetTakesOver)
{
    ASSERT_TRUE(device.start());
    enum eHELD_t { kIdle, kStill, kSet };
    const struct {
        const char* how;
        std::size_t door;
        eHELD_t held;
    } kCases[] = {{"idle, line", 0, kIdle}, {"idle, LAN", 1, kIdle}, {"line still", 0, kStill},
                  {"LAN still", 1, kStill}, {"line set", 0, kSet},     {"LAN set", 1, kSet}};
    long long longest = 0;
    for (const auto& restart : kCases) {
        SCOPED_TRACE(restart.how);
        const stDOOR_t door = doors()[restart.door];
        const int value = beginCase() == 6 ? 7 : 6;
        const int other = value == 6 ? 7 : 6;
        ASSERT_EQ(door.set(value).get().first, door.setOk) << device.log(door.service);
        const std::size_t picturesBefore = pictures();
        const uint64_t since = device.rtos().logNext();
        std::shared_future<Timed> held;
        if (restart.held != kIdle) {
            const bool still = restart.held == kStill;
            const uint32_t main = still ? kMovieStill : kContrastMain;
            const uint32_t sub = still ? 0x400u : 0xE00u;
            device.rtos().addRule({{"main", main}, {"sub", sub}, {"action", still ? "hold" : "delay"}, {"delay_ms", 3000},
                                   {"count", 1}});
            const auto sentAt = Clock::now();
            held = still ? door.still() : door.set(other);
            ASSERT_TRUE(waitUntil([&] { return !camlinkFrames(device.rtos(), since, main, sub).empty(); }, 5s))
                << "the camera never got it\n" << tail(device.log("kelvane"));
            std::this_thread::sleep_until(sentAt + 500ms);
        }
        ChildProcess* replaced = device.process("kelvane");
        const int entries = device.liveCameraEntries();
        const auto startedAt = Clock::now();
        ASSERT_TRUE(device.startByHand("kelvane"));
        ASSERT_TRUE(waitUntil([&] { return !replaced->running(); }, 15s)) << tail(device.log("kelvane"));
        const long long took = msSince(startedAt);
        longest = std::max(longest, took);
        // Before the new hub could write anything: the one replaced wrote it at its stop.
        EXPECT_EQ(contrast(), value) << "the set answered OK is not in camera.json";
        std::string answer = "none";
        if (restart.held != kIdle) {
            ASSERT_EQ(held.wait_for(30s), std::future_status::ready);
            answer = held.get().first;
        }
        std::printf("%s: the hub replaced ended %lld ms after its twin's start; answered %s\n", restart.how, took,
                    answer.c_str());
        EXPECT_LT(took, 2000) << "the twin gave up on it";
        ASSERT_TRUE(device.waitForLiveCamera(entries + 1, 60s, false)) << "no hub took over";
        EXPECT_EQ(device.countInLog("kelvane", "This process is already exist"), 0);
        EXPECT_EQ(device.sandbox().readFile("/run/kelvane.pid"), std::to_string(device.process("kelvane")->pid()) + "\n");
        int kept = value;
        if (restart.held == kStill) {
            EXPECT_TRUE(answer == door.stillOk || answer == door.stillFailed) << answer;
            if (answer == door.stillOk) {
                EXPECT_TRUE(waitUntil([&] { return pictures() == picturesBefore + 1; }, 15s)) << "no picture saved";
            }
        } else if (restart.held == kSet) {
            EXPECT_TRUE(answer == door.setOk || answer == door.setFailed) << answer;
            kept = answer == door.setOk ? other : value;
        }
        // The camera's hold over, whatever it made of the request.
        std::this_thread::sleep_for(restart.held == kIdle ? 0s : 3s);
        EXPECT_TRUE(waitUntil([&] { return contrast() == kept; }, kSaveSettled + 5s)) << "camera.json and the answer disagree";
        EXPECT_EQ(device.lanText(R"({"contrast": "get"})"), R"({"contrast": )" + std::to_string(kept) + "}");
        const auto frames = camlinkFrames(device.rtos(), since, kContrastMain, 0xE00);
        if (!frames.empty()) {
            EXPECT_EQ(frames.back().front(), static_cast<uint32_t>(kept)) << "the camera and camera.json disagree";
        }
        const int after = kept == 6 ? 7 : 6;
        EXPECT_EQ(door.set(after).get().first, door.setOk) << device.log(door.service);
        const std::size_t pictured = pictures();
        EXPECT_EQ(door.still().get().first, door.stillOk) << device.log(door.service);
        EXPECT_TRUE(waitUntil([&] { return pictures() == pictured + 1; }, 15s)) << "no picture saved";
        EXPECT_TRUE(waitUntil([&] { return contrast() == after; }, kSaveSettled + 5s)) << "the set was not applied";
        EXPECT_EQ(device.serial().read(1s), "") << "a second answer";
    }
    std::printf("the replaced hub ended at most %lld ms after its twin's start\n", longest);
}

// The hub restarted by hand as a still's capture ends, on both doors (the camera answers the still and
// writes its picture at once, and reports it finished when the round says): ten rounds with the capture
// ending 0.5-0.7 s after the hub's SIGINT, four of them with the file system's flush taking 2 s (a loaded
// machine's; the sync stand-in held) once the hub has heard of the capture's end; the capture ending
// 0.2-0.3 s after the signal, the flush slow; over before the restart, the flush fast (the control) or
// the hub inside its wait's 2 s flush at the signal. The hub replaced ends within 1 s of its signal and
// the new one serves; the still is answered once, OK when the hub heard of the capture's end before its
// stop's bound ("capture finish success" before "the stop's bound" in its log), else "ERR3"/-3. The code
// before flushed with sync() itself, answering after it: a sync of 1-2 s on a loaded machine answered
// the saved still -3 at the bound and held the hub's end until it returned (the control here: 3.3 s,
// the twin gone and no hub left). The user's next still works.
TEST_F(RequestLife, TheHubRestartedByHandAsAStillsCaptureEndsEndsWithinItsSecond)
{
    ASSERT_TRUE(device.start());
    device.rtos().call({{"op", "behaviour"}, {"main", kMovieStill}, {"sub", 0x400}, {"replace", true},
                        {"steps", json::array({{{"file", ""}, {"content", "a picture"}}})}});
    enum eFLUSH_t { kFast, kSlowOnceHeard, kInsideTheWaitsFlush };
    const struct {
        std::size_t door;
        int endsAfterSignalMs;  // < 0: the capture ended before the restart
        eFLUSH_t flush;
    } kRounds[] = {// The ten rounds.
                   {0, 500, kFast}, {1, 600, kFast}, {0, 700, kFast}, {1, 500, kFast}, {0, 600, kFast},
                   {1, 700, kFast}, {0, 500, kSlowOnceHeard}, {1, 600, kSlowOnceHeard},
                   {0, 700, kSlowOnceHeard}, {1, 500, kSlowOnceHeard},
                   // Heard before the bound, then a slow flush.
                   {0, 200, kSlowOnceHeard}, {1, 300, kSlowOnceHeard},
                   // Over before the restart: the control, and the hub inside its wait's flush.
                   {0, -1, kFast}, {1, -1, kInsideTheWaitsFlush}};
    const char* const kFlushes[] = {"", ", the flush 2 s once heard", ", the hub inside its wait's 2 s flush"};
    const std::string kTwinLine = ": a twin (pid ";
    const std::string kHeardLine = "]: STILL Success";
    const std::string kSuccessLine = "]: capture finish success";
    const std::string kBoundLine = "the stop's bound: \"still capture\" answered as ";
    const auto syncs = [this] {
        const auto calls = device.sandbox().commandLog();
        return std::count(calls.begin(), calls.end(), std::string("sync"));
    };
    long long longest = 0;
    for (const auto& round : kRounds) {
        const stDOOR_t door = doors()[round.door];
        const std::string title = std::string(door.how) + ", the capture ending " +
                                  std::to_string(round.endsAfterSignalMs) + " ms after the signal" + kFlushes[round.flush];
        SCOPED_TRACE(title);
        beginCase();
        const std::size_t picturesBefore = pictures();
        const std::size_t logFrom = device.log("kelvane").size();
        const auto logged = [&](const std::string& text) {
            return device.log("kelvane").find(text, logFrom) != std::string::npos;
        };
        const uint64_t since = device.rtos().logNext();
        std::shared_future<Timed> held = door.still();
        ASSERT_TRUE(waitUntil([&] { return !camlinkFrames(device.rtos(), since, kMovieStill, 0x400).empty(); }, 10s))
            << "the camera never got the still\n" << tail(device.log("kelvane"));
        const auto finished = [&] { return device.rtos().sendEvent(0x10200, 0x100, 0) > 0; };
        if (round.endsAfterSignalMs < 0) {
            ASSERT_TRUE(finished());
            ASSERT_TRUE(waitUntil([&] { return logged(kSuccessLine); }, 10s)) << tail(device.log("kelvane"));
            if (round.flush == kInsideTheWaitsFlush) {
                // The wait flushes every second from its first tick.
                const auto before = syncs();
                device.sandbox().plantDelay("sync", 2s);
                ASSERT_TRUE(waitUntil([&] { return syncs() > before; }, 5s)) << "the hub's wait did not flush";
            }
        }
        ChildProcess* replaced = device.process("kelvane");
        const int twins = device.countInLog("kelvane", kTwinLine);
        const auto startedAt = Clock::now();
        ASSERT_TRUE(device.startByHand("kelvane"));
        ASSERT_TRUE(waitUntil([&] { return device.countInLog("kelvane", kTwinLine) > twins; }, 10s))
            << "the hub never heard its twin\n" << tail(device.log("kelvane"));
        const auto signalledAt = Clock::now();
        std::atomic<bool> over{false};
        std::thread slowOnceHeard;
        if (round.flush == kSlowOnceHeard) {
            // Past the service that hands the event on, which flushes first too; not for the next hub.
            slowOnceHeard = std::thread([&] {
                if (waitUntil([&] { return logged(kHeardLine) || over.load(); }, 5s) && !over.load()) {
                    device.sandbox().plantDelay("sync", 2s);
                }
            });
        }
        if (round.endsAfterSignalMs >= 0) {
            std::this_thread::sleep_until(signalledAt + std::chrono::milliseconds(round.endsAfterSignalMs));
            EXPECT_TRUE(finished());
        }
        const bool ended = waitUntil([&] { return !replaced->running(); }, 15s);
        const long long afterSignal = msSince(signalledAt);
        const long long afterStart = msSince(startedAt);
        // The one replaced may have entered the live camera again at its stop; the new one is not up yet.
        const int entries = device.liveCameraEntries();
        over.store(true);
        if (slowOnceHeard.joinable()) {
            slowOnceHeard.join();
        }
        device.sandbox().clearPlants("sync");
        ASSERT_TRUE(ended) << tail(device.log("kelvane"));
        longest = std::max(longest, afterSignal);
        ASSERT_EQ(held.wait_for(30s), std::future_status::ready);
        const std::string answer = held.get().first;
        // The replaced hub's lines come first in what this round added.
        const std::string lines = device.log("kelvane").substr(logFrom);
        const std::size_t success = lines.find(kSuccessLine);
        const std::size_t bound = lines.find(kBoundLine);
        const bool heard = success != std::string::npos && (bound == std::string::npos || success < bound);
        std::printf("%s: the hub replaced ended %lld ms after its signal (%lld after its twin's start); answered %s%s\n",
                    title.c_str(), afterSignal, afterStart, answer.c_str(),
                    heard ? "" : " (the capture's end heard past the bound)");
        // Its bound ends it 1 s after the signal by its clock, busy or not; then the process's exit.
        EXPECT_LT(afterSignal, 1200) << tail(device.log("kelvane"));
        EXPECT_LT(afterStart, 2000) << "the twin gave up on it";
        EXPECT_EQ(answer, heard ? door.stillOk : door.stillFailed) << tail(lines);
        if (round.endsAfterSignalMs < 0) {
            EXPECT_TRUE(heard) << "the capture was over before the restart";
        }
        if (round.flush == kInsideTheWaitsFlush) {
            // The hub's loop still inside the flush: the bound answered for it.
            EXPECT_NE(lines.find(kBoundLine + "done (the picture saved)"), std::string::npos) << tail(lines);
        }
        ASSERT_TRUE(device.waitForLiveCamera(entries + 1, 60s, false)) << "no hub took over";
        EXPECT_EQ(device.countInLog("kelvane", "This process is already exist"), 0);
        EXPECT_EQ(device.sandbox().readFile("/run/kelvane.pid"), std::to_string(device.process("kelvane")->pid()) + "\n");
        EXPECT_EQ(pictures(), picturesBefore + 1) << "the camera's picture is not on the card";
        EXPECT_EQ(device.lanText(R"({"contrast": "get"})"), R"({"contrast": )" + std::to_string(contrast()) + "}");
        EXPECT_EQ(device.serial().read(300ms), "") << "a second answer";
    }
    std::printf("the replaced hub ended at most %lld ms after its signal\n", longest);
    // The camera as ever: the user's next still is OK and on the card.
    device.rtos().call({{"op", "behaviour"}, {"main", kMovieStill}, {"sub", 0x400}, {"replace", true},
                        {"steps", json::array({{{"file", ""}, {"content", "a picture"}},
                                               {{"event", {{"cmd_set", 0x10200}, {"cmd", 0x100}}}, {"delay_ms", 50}}})}});
    for (const auto& door : doors()) {
        SCOPED_TRACE(door.how);
        beginCase();
        const std::size_t pictured = pictures();
        EXPECT_EQ(door.still().get().first, door.stillOk) << device.log(door.service);
        EXPECT_EQ(pictures(), pictured + 1) << "no picture saved";
    }
}

// Ten restarts by hand of portward while a controller writes frames as fast as portward answers them
// (gets, and a set each tenth frame), at the debug level the fixture logs at: each time the one
// replaced ends well inside the 2 s its twin gives it, the twin takes over and answers "@MNG;CTR" (the
// code before this stop: 1.05 s in every case; the stop that waited 2 s more: 3.06 s, and often no
// portward left).
TEST_F(RequestLife, TenRestartsByHandOfAPortwardAControllerKeepsBusyEachTakeOver)
{
    ASSERT_TRUE(device.start());
    SerialLine& line = device.serial();
    long long longest = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> writing{true};
        std::atomic<int> answered{0};
        std::thread controller([&] {
            for (int n = 0; writing.load(); ++n) {
                line.writeFrame(n % 10 == 9 ? "@MNS;CTR;" + std::to_string(5 + n % 2) : "@MNG;CTR");
                if (!line.readFrame(300ms).empty()) {
                    answered.fetch_add(1);
                }
            }
        });
        std::this_thread::sleep_for(500ms);
        ChildProcess* replaced = device.process("portward");
        const int begun = device.countInLog("portward", "Serial service begin");
        const auto startedAt = Clock::now();
        const bool started = device.startByHand("portward");
        const bool ended = started && waitUntil([&] { return !replaced->running(); }, 5s);
        const long long took = msSince(startedAt);
        longest = std::max(longest, took);
        // The twin checks again 2 s after its SIGINT; past its check its service loop begins.
        const bool tookOver = started && waitUntil([&] {
            return device.countInLog("portward", "Serial service begin") > begun || !device.running("portward");
        }, 10s) && device.running("portward");
        writing.store(false);
        controller.join();
        ASSERT_TRUE(started);
        ASSERT_TRUE(ended) << device.log("portward");
        EXPECT_LT(took, 2000) << "the twin gave up on it";
        EXPECT_GT(answered.load(), 0) << "the controller was not served before the restart";
        ASSERT_TRUE(tookOver) << "no portward left: " << device.log("portward");
        EXPECT_EQ(device.countInLog("portward", "This process is already exist"), 0);
        const std::string reply = device.serialAsk("@MNG;CTR", 30s);
        EXPECT_EQ(reply.rfind("\x02@MNG;CTR;", 0), 0u) << reply << "\n" << device.log("portward");
    }
    std::printf("the replaced portward ended at most %lld ms after its twin's start\n", longest);
}

// More than one stop signal to a service (Ctrl-C twice in the terminal of one started by hand, the
// device's stop right after a restart by hand), on the line and the LAN: a set the camera holds 0.5 s,
// the signals 0.1 s after it 30 ms apart, a second set 0.3 s after the first: the hub's OK for the
// first comes inside the stop's bound and is passed on, the second is answered not done, as at a stop
// of one signal, and the first is applied. Each further signal ran the stop on one more of the
// service's threads (the parser, the timers, the port's, the LAN's readers), which then did nothing
// else: the second set got no answer at two signals, the first's OK was never written at four.
TEST_F(RequestLife, AStopOfSeveralSignalsAnswersAsAStopOfOne)
{
    ASSERT_TRUE(device.start());
    const struct {
        const char* title;
        std::vector<int> signals;
    } kStops[] = {
        {"one SIGINT (the control)", {SIGINT}},
        {"a twin's SIGINT, then SIGTERM", {SIGINT, SIGTERM}},
        {"Ctrl-C twice", {SIGINT, SIGINT}},
        {"four signals", {SIGINT, SIGTERM, SIGINT, SIGTERM}},
    };
    for (const auto& door : doors()) {
        const bool line = std::string(door.how) == "line";
        for (const auto& stop : kStops) {
            SCOPED_TRACE(std::string(door.how) + ", " + stop.title);
            const int value = beginCase() == 6 ? 7 : 6;
            device.rtos().addRule(
                {{"main", kContrastMain}, {"sub", 0xE00}, {"action", "delay"}, {"delay_ms", 500}, {"count", 1}});
            const uint64_t since = device.rtos().logNext();
            const auto sentAt = Clock::now();
            std::shared_future<Timed> first, second;
            if (line) {
                EXPECT_TRUE(device.serial().writeFrame("@MNS;CTR;" + std::to_string(value)));
            } else {
                first = door.set(value);
            }
            ASSERT_TRUE(waitUntil([&] { return !camlinkFrames(device.rtos(), since, kContrastMain, 0xE00).empty(); }, 5s));
            ChildProcess* ended = device.process(door.service);
            std::this_thread::sleep_until(sentAt + 100ms);
            for (const int signal : stop.signals) {
                ended->signal(signal);
                std::this_thread::sleep_for(30ms);
            }
            std::this_thread::sleep_until(sentAt + 300ms);
            if (line) {
                EXPECT_TRUE(device.serial().writeFrame("@MNS;CTR;3"));
            } else {
                // Another client's, so that it waits behind nothing.
                second = std::async(std::launch::async, [this] {
                    return Timed(device.lanText(R"({"contrast": 3})", 10s, 3).value_or("none"), Clock::now());
                }).share();
            }
            ASSERT_TRUE(waitUntil([&] { return !ended->running(); }, 5s));
            if (line) {
                EXPECT_EQ(device.serial().read(300ms), door.setOk + door.setFailed);
            } else {
                EXPECT_EQ(first.get().first, door.setOk);
                EXPECT_EQ(second.get().first, door.setFailed);
            }
            device.rtos().clearRules();
            ASSERT_TRUE(device.startProgram(door.service));
            ASSERT_TRUE(device.waitForLiveCamera(device.liveCameraEntries(), 60s, false));
            EXPECT_TRUE(waitUntil([&] { return contrast() == value; }, kSaveSettled + 5s)) << "the set answered OK is not applied";
            EXPECT_EQ(camlinkFrames(device.rtos(), since, kContrastMain, 0xE00).size(), 1u) << "the set answered not done went out";
        }
    }
}

// A set the hub answers once its portward has ended (the camera holds it 4 s, that portward stopped
// alone while the hub has it), and the next portward's first set, which the camera refuses: that set is
// answered by what the hub did with it, and the first set's late OK is no answer of the new portward's.
// Both portwards numbered their sets from 1: the late OK was taken for the new set ("@MNS;CTR;OK" for
// a contrast that camera.json, the get and the camera do not have).
TEST_F(RequestLife, TheNextPortwardsFirstSetIsAnsweredByItsOwnAnswer)
{
    ASSERT_TRUE(device.start());
    const int value = beginCase() == 6 ? 7 : 6;
    device.rtos().addRule({{"main", kContrastMain}, {"sub", 0xE00}, {"param0", value}, {"action", "delay"},
                           {"delay_ms", 4000}, {"count", 1}});
    device.rtos().addRule({{"main", kContrastMain}, {"sub", 0xE00}, {"param0", 3}, {"action", "refuse"}});
    const uint64_t since = device.rtos().logNext();
    EXPECT_TRUE(device.serial().writeFrame("@MNS;CTR;" + std::to_string(value)));
    ASSERT_TRUE(waitUntil([&] { return !camlinkFrames(device.rtos(), since, kContrastMain, 0xE00).empty(); }, 5s));
    ChildProcess* ended = device.process("portward");
    ASSERT_TRUE(device.signal("portward", SIGTERM));
    ASSERT_TRUE(waitUntil([&] { return !ended->running(); }, 5s));
    ASSERT_TRUE(device.startProgram("portward"));
    ASSERT_TRUE(device.waitForLiveCamera(device.liveCameraEntries(), 60s, false));
    EXPECT_EQ(device.serialAsk("@MNS;CTR;3", 20s), SerialLine::frame("@MNS;CTR;ERR1")) << device.log("portward");
    EXPECT_TRUE(waitUntil([&] { return contrast() == value; }, kSaveSettled + 5s)) << "the first set was not applied";
    EXPECT_EQ(device.serialAsk("@MNG;CTR"), SerialLine::frame("@MNG;CTR;" + std::to_string(value)));
    EXPECT_EQ(device.serial().read(1s), "") << "a second answer";
    device.rtos().clearRules();
}

// Two restarts by hand of portward at once: one of the two runs, the pid file names it, and the next
// restart by hand takes its place and answers. Both took the first one's end for theirs and both ran
// on; the one that lost its socket's bind could be the one named in the pid file, and the next restart
// by hand then signalled nobody and ended too.
TEST_F(RequestLife, TwoRestartsByHandAtOnceLeaveOneTheNextRestartReplaces)
{
    ASSERT_TRUE(device.start());
    ChildProcess* replaced = device.process("portward");
    const int begun = device.countInLog("portward", "Serial service begin");
    ASSERT_TRUE(device.startByHand("portward"));
    ChildProcess* first = device.process("portward");
    ASSERT_TRUE(device.startByHand("portward"));
    ChildProcess* second = device.process("portward");
    // Each checks again 2 s after its SIGINT; the one that runs on begins its service loop.
    ASSERT_TRUE(waitUntil([&] { return !replaced->running() && !(first->running() && second->running()); }, 15s));
    ASSERT_TRUE(waitUntil([&] { return device.countInLog("portward", "Serial service begin") > begun; }, 15s));
    ChildProcess* runs = first->running() ? first : second;
    ASSERT_TRUE(runs->running()) << "no portward left\n" << device.log("portward");
    const pid_t named = static_cast<pid_t>(std::atoi(device.sandbox().readFile("/run/portward.pid").c_str()));
    EXPECT_EQ(named, runs->pid()) << "the pid file names a portward that has ended";
    EXPECT_EQ(device.countInLog("portward", "This process is already exist"), 1);

    ASSERT_TRUE(device.startByHand("portward"));
    ChildProcess* next = device.process("portward");
    EXPECT_TRUE(waitUntil([&] { return !runs->running(); }, 5s)) << "the next restart by hand did not signal it";
    EXPECT_TRUE(waitUntil([&] { return device.countInLog("portward", "Serial service begin") > begun + 1; }, 15s));
    EXPECT_TRUE(next->running()) << "the next restart by hand did not take over\n" << device.log("portward");
    const std::string reply = device.serialAsk("@MNG;CTR", 30s);
    EXPECT_EQ(reply.rfind("\x02@MNG;CTR;", 0), 0u) << reply << "\n" << device.log("portward");
}

// A service restarted by hand while the hub still finishes the set of the one it replaces (the camera
// holds it 3 s), and a get 0.1 s after the new one's service began: it is answered as by a running
// service (the control: no restart), once the hub has told the new one its settings. The new portward
// opened its line only once the hub was done, the frame written before then lost with no reply; the new
// lanward answered busy (-1).
TEST_F(RequestLife, ANewServicesFirstGetIsServedWhileTheHubFinishesTheOldOnesSet)
{
    ASSERT_TRUE(device.start());
    for (const bool line : {true, false}) {
        const char* service = line ? "portward" : "lanward";
        for (const bool restart : {false, true}) {
            SCOPED_TRACE(std::string(line ? "line, " : "LAN, ") + (restart ? "restarted by hand" : "the control"));
            const int value = beginCase() == 6 ? 7 : 6;
            std::shared_future<Timed> set;
            if (restart) {
                device.rtos().addRule({{"main", kContrastMain}, {"sub", 0xE00}, {"action", "delay"}, {"delay_ms", 3000}, {"count", 1}});
                const uint64_t since = device.rtos().logNext();
                ASSERT_TRUE(sendContrast(line, value, &set));
                ASSERT_TRUE(waitUntil([&] { return !camlinkFrames(device.rtos(), since, kContrastMain, 0xE00).empty(); }, 5s));
                const char* begin = line ? "Serial service begin" : "Network service begin";
                const int begun = device.countInLog(service, begin);
                ChildProcess* replaced = device.process(service);
                ASSERT_TRUE(device.startByHand(service));
                ASSERT_TRUE(waitUntil([&] { return device.countInLog(service, begin) > begun; }, 10s)) << device.log(service);
                ASSERT_FALSE(replaced->running());
                std::this_thread::sleep_for(100ms);
            }
            const auto askedAt = Clock::now();
            std::string answer;
            if (line) {
                // Written at once (serialAsk would wait for the port to be open).
                EXPECT_TRUE(device.serial().writeFrame("@MNG;CTR"));
                answer = device.serial().readFrame(10s);
            } else {
                answer = device.lanText(R"({"contrast": "get"})", 10s, 3).value_or("none");
            }
            std::printf("%s, %s: %s after %lld ms\n", service, restart ? "restarted by hand" : "the control",
                        answer.c_str(), msSince(askedAt));
            if (line) {
                EXPECT_EQ(answer.rfind("\x02@MNG;CTR;", 0), 0u) << answer << "\n" << device.log(service);
            } else {
                EXPECT_EQ(answer.rfind(R"({"contrast": )", 0), 0u) << answer << "\n" << device.log(service);
                EXPECT_EQ(answer.find("busy"), std::string::npos) << answer;
            }
            if (restart) {
                if (set.valid()) {
                    set.wait();
                }
                device.rtos().clearRules();
                // The hub's set done and saved: the next case starts from it.
                ASSERT_TRUE(device.waitForLiveCamera(device.liveCameraEntries(), 60s, false));
                EXPECT_TRUE(waitUntil([&] { return contrast() == value; }, kSaveSettled + 5s)) << contrast();
                EXPECT_EQ(device.serial().read(500ms), "") << "a reply more";
            }
        }
    }
}


// A service restarted by hand while the hub still finishes the old one's set (the camera holds it
// 3 s): a set that reaches the new one waits for the hub's first word; the new one is stopped (a stop
// signal) inside that wait. No hub took the set: it is answered "ERR3" (-3), as what any stopping
// service answers of what no hub took (the control: the hub speaks, the set is served).
TEST_F(RequestLife, ASetWaitingForTheHubsFirstWordAtAStopIsAnsweredNotDone)
{
    ASSERT_TRUE(device.start());
    for (const bool line : {true, false}) {
        const char* service = line ? "portward" : "lanward";
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string(line ? "line, " : "LAN, ") + (stop ? "stopped inside the wait" : "the control"));
            const int value = beginCase() == 6 ? 7 : 6;
            // The hub busy with the old one's set well past the stop signal; in the control it speaks within
            // the set's start deadline.
            device.rtos().addRule({{"main", kContrastMain}, {"sub", 0xE00}, {"action", "delay"}, {"delay_ms", stop ? 6000 : 3000},
                                   {"count", 1}});
            const uint64_t since = device.rtos().logNext();
            std::shared_future<Timed> set;
            ASSERT_TRUE(sendContrast(line, value, &set));
            ASSERT_TRUE(waitUntil([&] { return !camlinkFrames(device.rtos(), since, kContrastMain, 0xE00).empty(); }, 5s));
            const char* begin = line ? "Serial service begin" : "Network service begin";
            const int begun = device.countInLog(service, begin);
            const char* waits = "The hub has not spoken to this service yet: requests wait for it";
            const int waited = device.countInLog(service, waits);
            ASSERT_TRUE(device.startByHand(service));
            ASSERT_TRUE(waitUntil([&] { return device.countInLog(service, begin) > begun; }, 10s)) << device.log(service);
            std::this_thread::sleep_for(100ms);
            std::string answer;
            am::testkit::LanClient client(2);
            if (line) {
                device.serial().read(100ms);
                EXPECT_TRUE(device.serial().writeFrame("@MNS;CTR;1"));
            } else {
                EXPECT_TRUE(client.send(R"({"contrast": 1})"));
            }
            if (stop) {
                ASSERT_TRUE(waitUntil([&] { return device.countInLog(service, waits) > waited; }, 5s)) << device.log(service);
                ChildProcess* now = device.process(service);
                ASSERT_NE(now, nullptr);
                now->signal(SIGTERM);
            }
            if (line) {
                answer = device.serial().readFrame(10s);
            } else {
                answer = client.receive(10s).value_or("none");
            }
            std::printf("%s, %s: %s\n", service, stop ? "stopped inside the wait" : "the control", answer.c_str());
            if (stop) {
                EXPECT_EQ(answer, line ? "\x02@MNS;CTR;ERR3\x03" : lanFailed("contrast")) << device.log(service);
            } else {
                EXPECT_EQ(answer, line ? "\x02@MNS;CTR;OK\x03" : lanOk("contrast")) << device.log(service);
            }
            if (set.valid()) {
                set.wait();
            }
            device.rtos().clearRules();
            if (stop) {
                ChildProcess* now = device.process(service);
                if (now != nullptr) {
                    now->waitForExit(5s);
                }
                ASSERT_TRUE(device.startByHand(service));
            }
            ASSERT_TRUE(device.waitForLiveCamera(device.liveCameraEntries(), 60s, false));
        }
    }
}

}  // namespace

