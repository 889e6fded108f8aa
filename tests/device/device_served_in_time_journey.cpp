// Journey 3d, served when it can be: a request is handed to the hub whenever its answer can still come
// within its answer time, so a controller's commands written at once and sets queued while the hub
// stood still a while are carried out and answered OK; only what no hub can serve in its time is
// answered as failed, within that time of its arrival, and never carried out later.
#include "journey.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kMovieStill = 0x50300u;  // sub 0x400 the still
const std::string kSdFolder = "/run/sd/DCIM/100_ZUVO";
constexpr auto kWaitLine = "Starting wait response...";
const std::string kLanFailed = R"({"error": -3, "result": "mechanical abnormality", "status": "ng"})";

long long msSince(Clock::time_point from)
{
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

std::string lanFailed(const std::string& word)
{
    return "{\"" + word + "\": " + kLanFailed + "}";
}

class ServedInTime : public DeviceTest {
protected:
    void TearDown() override
    {
        unsetenv("AM_PORTWARD_WAITS_MS");
        unsetenv("AM_LANWARD_WAITS_MS");
    }

    // Both services' answer and verdict waits (the real 30 s when answerTime is 30 s).
    static void answerTime(std::chrono::milliseconds answerTime)
    {
        if (answerTime != 30s) {
            const std::string waits = std::to_string(answerTime.count()) + "," + std::to_string(answerTime.count());
            setenv("AM_PORTWARD_WAITS_MS", waits.c_str(), 1);
            setenv("AM_LANWARD_WAITS_MS", waits.c_str(), 1);
        }
    }

    int contrast() { return device.block(offsetof(stAllSettingValue_t, iContrastState)).value_or(-1); }
    int lighting() { return device.block(offsetof(stAllSettingValue_t, iLightingState)).value_or(-1); }
    std::size_t pictures() { return folderFiles(device.sandbox(), kSdFolder).size(); }

    void expectSetsServedAcrossAHubStop(std::chrono::milliseconds answerTime, std::chrono::milliseconds stop);
    void expectNothingServedPastItsTime(std::chrono::milliseconds answerTime, std::chrono::milliseconds away);
};

// A controller's seven commands, stills and sets, written in one write and paced one by one: seven OK,
// each carried out.
TEST_F(ServedInTime, AControllersCommandsWrittenAtOnceAreEachServed)
{
    ASSERT_TRUE(device.start());
    SerialLine& line = device.serial();
    const std::vector<std::pair<std::string, std::string>> kFrames = {
        {"@BTN;STL", "@BTN;STL;OK"},     {"@MNS;CTR;1", "@MNS;CTR;OK"}, {"@BTN;STL", "@BTN;STL;OK"},
        {"@MNS;CTR;2", "@MNS;CTR;OK"},   {"@BTN;STL", "@BTN;STL;OK"},   {"@MNS;CTR;3", "@MNS;CTR;OK"},
        {"@BTN;LSW;ON", "@BTN;LSW;OK"},
    };
    for (const bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "one write" : "paced");
        if (!atOnce) {
            ASSERT_EQ(device.serialAsk("@BTN;LSW;OFF", 30s), SerialLine::frame("@BTN;LSW;OK"));
            ASSERT_EQ(device.serialAsk("@MNS;CTR;5", 30s), SerialLine::frame("@MNS;CTR;OK"));
        }
        line.drain();
        const std::size_t before = pictures();
        const auto writtenAt = Clock::now();
        std::vector<std::string> payloads;
        for (const auto& frame : kFrames) {
            payloads.push_back(frame.first);
        }
        const std::vector<std::string> replies = frameReplies(line, payloads, atOnce, 40s);
        std::printf("%s: seven answers after %lld ms\n", atOnce ? "one write" : "paced", msSince(writtenAt));
        for (std::size_t i = 0; i < kFrames.size(); ++i) {
            EXPECT_EQ(replies[i], SerialLine::frame(kFrames[i].second)) << i << "\n" << device.log("portward");
        }
        EXPECT_EQ(line.read(1s), "") << "a second answer";
        EXPECT_TRUE(waitUntil([&] { return pictures() == before + 3; })) << device.log("kelvane");
        EXPECT_EQ(contrast(), 3);
        EXPECT_EQ(lighting(), 1);
    }
}

// Four LAN clients sending a still, a set, a still and a set at once: each ok, each carried out.
TEST_F(ServedInTime, FourLanClientsAtOnceAreEachServed)
{
    ASSERT_TRUE(device.start());
    const std::size_t before = pictures();
    const struct {
        const char* request;
        const char* word;
        int host;
    } kClients[] = {{R"({"still capture": "action"})", "still capture", 2},
                    {R"({"contrast": 2})", "contrast", 3},
                    {R"({"still capture": "action"})", "still capture", 4},
                    {R"({"contrast": 8})", "contrast", 5}};
    const auto sentAt = Clock::now();
    std::vector<std::future<std::string>> answers;
    for (const auto& client : kClients) {
        answers.push_back(std::async(std::launch::async, [this, &client] {
            return device.lanText(client.request, 40s, client.host).value_or("none");
        }));
    }
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].get(), lanOk(kClients[i].word)) << kClients[i].request << "\n" << device.log("lanward");
    }
    std::printf("four clients answered after %lld ms\n", msSince(sentAt));
    EXPECT_TRUE(waitUntil([&] { return pictures() == before + 2; })) << device.log("kelvane");
    EXPECT_TRUE(contrast() == 2 || contrast() == 8) << contrast();
}

// Three sets written while the hub stands still two thirds of the answer time (20 s of 30), on the
// line, then on the LAN: the hub back in time serves each, OK; a set written after it is served at once.
void ServedInTime::expectSetsServedAcrossAHubStop(std::chrono::milliseconds answerTime, std::chrono::milliseconds stop)
{
    this->answerTime(answerTime);
    ASSERT_TRUE(device.start());
    SerialLine& line = device.serial();
    std::vector<std::future<std::string>> lan;
    const struct {
        const char* how;
        std::function<void(int)> set;
        std::function<std::string()> answer;  // the next set's answer
        std::string ok;
    } kWays[] = {
        {"line", [&](int value) { EXPECT_TRUE(line.writeFrame("@MNS;CTR;" + std::to_string(value))); },
         [&] { return line.readFrame(answerTime + 5s); }, SerialLine::frame("@MNS;CTR;OK")},
        {"LAN",
         [&](int value) {
             lan.push_back(std::async(std::launch::async, [this, value, answerTime] {
                 return device.lanText(R"({"contrast": )" + std::to_string(value) + "}", answerTime + 20s).value_or("none");
             }));
         },
         [&] {
             std::string answer = lan.front().get();
             lan.erase(lan.begin());
             return answer;
         },
         lanOk("contrast")},
    };
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.how);
        line.drain();
        ASSERT_EQ(device.serialAsk("@MNS;CTR;1", answerTime), SerialLine::frame("@MNS;CTR;OK"));
        const auto stoppedAt = Clock::now();
        ASSERT_TRUE(device.pause("kelvane"));
        for (const int value : {2, 3, 4}) {
            way.set(value);
            std::this_thread::sleep_for(300ms);
        }
        std::this_thread::sleep_until(stoppedAt + stop);
        ASSERT_TRUE(device.resume("kelvane"));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(way.answer(), way.ok) << i << "\n" << device.log("portward") << device.log("lanward");
        }
        std::printf("%s: three sets answered %lld ms after the hub stopped for %lld ms\n", way.how, msSince(stoppedAt),
                    static_cast<long long>(stop.count()));
        EXPECT_EQ(contrast(), 4);
        // The hub is back: a set written now is served at once.
        const auto askedAt = Clock::now();
        way.set(6);
        EXPECT_EQ(way.answer(), way.ok);
        EXPECT_LT(Clock::now() - askedAt, 3s);
        EXPECT_EQ(contrast(), 6);
    }
}

TEST_F(ServedInTime, SetsWrittenWhileTheHubStoodStillAreServedWhenItIsBack)
{
    expectSetsServedAcrossAHubStop(6s, 4s);
}

TEST_F(ServedInTime, SetsWrittenDuringATwentySecondHubStopAreServed)
{
    expectSetsServedAcrossAHubStop(30s, 20s);
}

// The control: the hub stopped one and a half answer times (45 s of 30) with a line set and a LAN set
// written a moment in: each answered as failed by its answer time and a margin, and neither applied
// when the hub resumes.
void ServedInTime::expectNothingServedPastItsTime(std::chrono::milliseconds answerTime, std::chrono::milliseconds away)
{
    this->answerTime(answerTime);
    ASSERT_TRUE(device.start());
    SerialLine& line = device.serial();
    line.drain();
    const int before = contrast();
    const int value = before == 7 ? 8 : 7;
    const auto stoppedAt = Clock::now();
    ASSERT_TRUE(device.pause("kelvane"));
    std::this_thread::sleep_for(answerTime / 30);
    const auto askedAt = Clock::now();
    ASSERT_TRUE(line.writeFrame("@MNS;CTR;" + std::to_string(value)));
    auto lan = std::async(std::launch::async, [&] {
        std::string answer = device.lanText(R"({"contrast": )" + std::to_string(value) + "}", answerTime + 20s).value_or("none");
        return std::make_pair(answer, Clock::now());
    });
    const std::string lineAnswer = line.readFrame(answerTime + 10s);
    const auto lineAfter = Clock::now() - askedAt;
    const auto [lanAnswer, lanAt] = lan.get();
    std::printf("line %s after %lld ms, LAN %s after %lld ms\n", lineAnswer.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(lineAfter).count()),
                lanAnswer.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(lanAt - askedAt).count()));
    EXPECT_EQ(lineAnswer, SerialLine::frame("@MNS;CTR;ERR3")) << device.log("portward");
    EXPECT_EQ(lanAnswer, lanFailed("contrast")) << device.log("lanward");
    EXPECT_LT(lineAfter, answerTime + 2s);
    EXPECT_LT(lanAt - askedAt, answerTime + 2s);
    std::this_thread::sleep_until(stoppedAt + away);
    ASSERT_TRUE(device.resume("kelvane"));
    // The resumed hub applies nothing of it (one it got too late it answers as not carried out): a
    // request served after it shows the hub past anything it had.
    EXPECT_EQ(device.serialAsk("@BTN;LSW;ON", answerTime), SerialLine::frame("@BTN;LSW;OK"));
    EXPECT_EQ(contrast(), before) << "the resumed hub applied a set answered as failed";
    EXPECT_EQ(line.read(1s), "") << "a second answer";
    EXPECT_EQ(device.serialAsk("@MNS;CTR;" + std::to_string(value), answerTime), SerialLine::frame("@MNS;CTR;OK"));
}

TEST_F(ServedInTime, AHubAwayPastTheAnswerTimeServesNothingLate)
{
    expectNothingServedPastItsTime(6s, 9s);
}

TEST_F(ServedInTime, AHubStoppedFortyFiveSecondsServesNothingLate)
{
    expectNothingServedPastItsTime(30s, 45s);
}

// A LAN still in flight waiting for its verdict, the hub then stopped with its link open, and a set
// of another client queued behind the still: the set is answered -3 within its answer time of its
// arrival, however long the hub stands still, and not applied when it resumes; the still keeps its
// verdict. The answer time is shortened to 6 s (the verdict wait, which counts only the time the hub
// exchanges with lanward, keeps its 30 s: a still's verdict takes seconds here).
TEST_F(ServedInTime, ALanSetQueuedBehindACommandInFlightIsAnsweredInItsTime)
{
    setenv("AM_LANWARD_WAITS_MS", "6000,30000", 1);
    ASSERT_TRUE(device.start());
    // The camera holds the still's answer a while, so the still is still in flight.
    device.rtos().addRule({{"main", kMovieStill}, {"sub", 0x400u}, {"action", "delay"}, {"delay_ms", 3000}});
    const int before = contrast();
    const int value = before == 7 ? 8 : 7;
    const int waits = device.countInLog("lanward", kWaitLine);
    auto still = std::async(std::launch::async,
                            [this] { return device.lanText(R"({"still capture": "action"})", 60s, 2).value_or("none"); });
    ASSERT_TRUE(waitUntil([&] { return device.countInLog("lanward", kWaitLine) > waits; }, 30s)) << device.log("lanward");
    ASSERT_TRUE(device.pause("kelvane"));
    const auto askedAt = Clock::now();
    const std::string set = device.lanText(R"({"contrast": )" + std::to_string(value) + "}", 30s, 3).value_or("none");
    const auto setAfter = Clock::now() - askedAt;
    std::printf("queued set %s after %lld ms\n", set.c_str(), msSince(askedAt));
    EXPECT_EQ(set, lanFailed("contrast")) << device.log("lanward");
    EXPECT_LT(setAfter, 6s + 2s);
    std::this_thread::sleep_until(askedAt + 8s);
    ASSERT_TRUE(device.resume("kelvane"));
    EXPECT_EQ(still.get(), lanOk("still capture")) << device.log("lanward");
    EXPECT_EQ(device.serialAsk("@BTN;LSW;ON", 6s), SerialLine::frame("@BTN;LSW;OK"));
    EXPECT_EQ(contrast(), before) << "the set answered as failed was applied";
}

}  // namespace
