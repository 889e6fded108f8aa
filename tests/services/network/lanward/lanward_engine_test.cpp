// The LAN request engine in process: a command held until the hub's next request, withdrawn when its
// client is told of a failure first; request ids per process; answers to the connection that asked.
#include "clNwCmdInterface.h"
#include "lanward.h"
#include "lanward_test_support.h"

#include "am_json.h"
#include "am_testkit.h"
#include "log_capture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using am::testkit::LogCapture;

const std::string kFailure = R"({"zoom": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})";
const std::string kOk = R"({"zoom": {"status": "ok"}})";

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "lanward_engine_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct stANSWER_t {
    std::string route;
    std::string text;
    bool operator==(const stANSWER_t& other) const { return route == other.route && text == other.text; }
};

// Log lines of the test process holding the text, a repeat its run counted as a line of its own (the
// runs are ended first, their counts written).
int logCount(const std::string& text)
{
    endLogRuns();
    int n = 0;
    for (const std::string& line : LogCapture::instance().messages()) {
        if (line.find(text) == std::string::npos) {
            continue;
        }
        const std::size_t more = line.rfind(" more times)");
        n += more != std::string::npos ? std::atoi(line.c_str() + line.rfind(" (", more) + 2) : 1;
    }
    return n;
}

std::ostream& operator<<(std::ostream& out, const stANSWER_t& answer)
{
    return out << answer.route << " " << answer.text;
}

// The engine with a captured outgoing queue. Each start of an answer timer takes the next token:
// one as a command is taken, one as it is handed over.
class LanwardEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogCapture::instance();
        application();
        ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", lanward_test::settingsBlock({{240, 1}})));
        apps_service::lanward::s_bReadySharedMemory.store(true);
        makeEngine(0);
    }

    void TearDown() override
    {
        engine.reset();
        apps_service::lanward::s_bReadySharedMemory.store(false);
    }

    void makeEngine(int32_t idStart)
    {
        engine = std::make_unique<ClNetworkCommandInterface>();
        engine->setCommandSender([this](int, const std::string& body, int32_t deadline) {
            queued.push_back(body);
            deadlines.push_back(deadline);
            return 0;
        });
        engine->setQueuedCheck([this](int, const std::string&) { return stillQueued; });
        if (idStart >= 0) {
            engine->setRequestIdStart(idStart);
        }
        engine->initialize();
        QObject::connect(engine.get(), &ClNetworkCommandInterface::sigNetworkResponseCommand,
                         [this](QByteArray data, QString route) {
                             answers.push_back({route.toStdString(), data.toStdString()});
                         });
    }

    void request(const std::string& text, const std::string& route = "192.0.2.7#1")
    {
        engine->slotReceiveData(QByteArray::fromStdString(text), QString::fromStdString(route));
    }

    // The hub's answer to the command of the queued body.
    void hubAnswers(const std::string& body, const std::string& result = "success")
    {
        am::json::Json answer = am::json::parse(body);
        answer["dest"] = "network";
        answer["src"] = "system";
        answer["zoom"] = result;
        engine->recvIPCCommand(answer, result == "success");
    }

    static int idOf(const std::string& body) { return am::json::parse(body).value("id", -1); }

    am::testkit::SandboxRoot sandbox;
    std::unique_ptr<ClNetworkCommandInterface> engine;
    std::vector<std::string> queued;
    std::vector<int32_t> deadlines;  // the start deadline each went with
    std::vector<stANSWER_t> answers;
    bool stillQueued = false;
};

// Its answer timer ends a command the hub never saw: the client hears of the failure and the command
// is never handed over; an answer with its id is another's. The next command goes out as usual.
TEST_F(LanwardEngineTest, ACommandHeldUntilItsTimeoutIsWithdrawn)
{
    request(R"({"zoom": {"tele": 3}})");
    EXPECT_TRUE(queued.empty()) << "held until the hub asks";
    engine->commandTimeout(1);
    ASSERT_EQ(answers, (std::vector<stANSWER_t>{{"192.0.2.7#1", kFailure}}));
    engine->handOverHeldCommand();
    EXPECT_TRUE(queued.empty());
    hubAnswers(R"({"addr": "192.0.2.7", "id": 1})");
    EXPECT_EQ(answers.size(), 1u);

    request(R"({"zoom": {"tele": 4}})");
    engine->handOverHeldCommand();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(idOf(queued[0]), 2);
    hubAnswers(queued[0]);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], (stANSWER_t{"192.0.2.7#1", kOk}));
    EXPECT_EQ(logCount("withdrawn before a hub took it"), 1);
}

// The client's time counts from the request's arrival: the hand-over starts no new timer, and the
// record carries the start deadline a hub may start it by, its answer time less what it needs
// (a thirtieth for a set, a third for an action with a verdict).
TEST_F(LanwardEngineTest, AHandedOverCommandKeepsTheTimeOfItsArrival)
{
    const struct {
        const char* request;
        int needs;  // the parts of the answer time it needs
    } kCases[] = {{R"({"zoom": {"tele": 3}})", 30}, {R"({"still capture": "action"})", 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.request);
        answers.clear();
        queued.clear();
        deadlines.clear();
        const int32_t arrived = ipcMonotonicMs();
        request(c.request);
        engine->handOverHeldCommand();
        ASSERT_EQ(queued.size(), 1u);
        ASSERT_EQ(deadlines.size(), 1u);
        const int32_t startBy = engine->answerTimeoutMs() - engine->answerTimeoutMs() / c.needs;
        const auto ahead = [](int32_t deadline, int32_t from) {
            return static_cast<int32_t>(static_cast<uint32_t>(deadline) - static_cast<uint32_t>(from));
        };
        EXPECT_GE(ahead(deadlines[0], arrived), startBy);
        EXPECT_LE(ahead(deadlines[0], ipcMonotonicMs()), startBy);
        engine->commandTimeout(static_cast<quint64>(&c - kCases) + 1);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_NE(answers[0].text.find("\"error\": -3"), std::string::npos) << answers[0].text;
    }
}

// A command is handed to no hub past its start deadline: a queued one is answered -3 once it passes,
// also behind a command in flight that a stalled hub holds, and so is one held for the hub's next
// request; what is still in time goes on. The answer time is shortened to 3 s (a still's start
// deadline 2 s after its arrival, the set in flight answered by its timer at 3 s).
TEST_F(LanwardEngineTest, ACommandNoHubCanServeInItsTimeIsAnsweredAtOnce)
{
    engine.reset();
    answers.clear();
    queued.clear();
    engine = std::make_unique<ClNetworkCommandInterface>();
    engine->setTimeouts(3000, 3000);
    engine->setCommandSender([this](int, const std::string& body, int32_t deadline) {
        queued.push_back(body);
        deadlines.push_back(deadline);
        return 0;
    });
    engine->setRequestIdStart(0);
    engine->initialize();
    QObject::connect(engine.get(), &ClNetworkCommandInterface::sigNetworkResponseCommand,
                     [this](QByteArray data, QString route) { answers.push_back({route.toStdString(), data.toStdString()}); });
    const std::string stillFailed =
        R"({"still capture": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})";
    const auto started = std::chrono::steady_clock::now();
    request(R"({"zoom": {"tele": 3}})", "192.0.2.7#1");
    engine->handOverHeldCommand();
    ASSERT_EQ(queued.size(), 1u);
    request(R"({"still capture": "action"})", "192.0.2.8#1");
    engine->expireUnservable();
    EXPECT_TRUE(answers.empty()) << "still in time";
    std::this_thread::sleep_until(started + std::chrono::milliseconds(2100));
    request(R"({"still capture": "action"})", "192.0.2.9#1");
    engine->expireUnservable();
    ASSERT_EQ(answers.size(), 1u) << "the queued one past its start deadline; the one in flight is the hub's";
    EXPECT_EQ(answers[0], (stANSWER_t{"192.0.2.8#1", stillFailed}));
    // The hub answers the one in flight: the one still in time is next, held for the hub's request.
    hubAnswers(queued[0]);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], (stANSWER_t{"192.0.2.7#1", kOk}));
    // Held past its start deadline: answered, never handed over.
    std::this_thread::sleep_until(started + std::chrono::milliseconds(4200));
    engine->expireUnservable();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2], (stANSWER_t{"192.0.2.9#1", stillFailed}));
    engine->handOverHeldCommand();
    EXPECT_EQ(queued.size(), 1u) << "a command past its start deadline went out";
    EXPECT_EQ(logCount("Too late to be served in its answer time"), 2);
}

// Handed over when its timer runs out: without a hub that may still start it (no service here)
// the client hears of the failure at once, and a late answer is another's.
TEST_F(LanwardEngineTest, AnExpiryOfAHandedOverCommandFailsItOnceNoHubMayStartIt)
{
    request(R"({"zoom": {"tele": 3}})");
    engine->handOverHeldCommand();
    ASSERT_EQ(queued.size(), 1u);
    engine->commandTimeout(1);
    EXPECT_EQ(answers, (std::vector<stANSWER_t>{{"192.0.2.7#1", kFailure}}));
    hubAnswers(queued[0]);
    EXPECT_EQ(answers.size(), 1u);
}

// A lost hub or a new announcement fails only a command some hub took: one held here goes to the
// next hub.
TEST_F(LanwardEngineTest, ALostHubFailsOnlyACommandThatLeft)
{
    request(R"({"zoom": {"tele": 3}})");
    engine->failCommandInFlight("Link to the hub ended");
    EXPECT_TRUE(answers.empty());
    engine->handOverHeldCommand();
    ASSERT_EQ(queued.size(), 1u);
    stillQueued = true;
    engine->failCommandInFlight("Link to the hub ended");
    EXPECT_TRUE(answers.empty());
    stillQueued = false;
    engine->failCommandInFlight("Link to the hub ended");
    EXPECT_EQ(answers, (std::vector<stANSWER_t>{{"192.0.2.7#1", kFailure}}));
    EXPECT_EQ(logCount("the command in flight waits for the next hub"), 2);
}

// The service's stop (its own ctest entry: a stop never ends in a process). A command a hub that still
// runs took waits for that hub's answer; what waits on its connection is answered -3 behind that
// answer, what waits on another connection at once, and so is a request that comes meanwhile on
// another connection, while one on its connection waits behind it. Where that hub's answer does not
// come in the stop's time, the command gets none and what waits behind it -3, in order; a later answer
// of the hub is no one's. A command no hub took (held for the hub's next request) or whose hub has
// ended is answered -3 at once, then what waits behind it. Nothing goes to a hub after the stop.
TEST_F(LanwardEngineTest, TheStopAnswersWhatNoHubTookAndLeavesWhatAHubTookToThatHub)
{
    struct stSTOPPED_t {
        const char* name;
        bool handedOver;
        bool hubRuns;
        bool hubAnswers;  // within the stop's time
        std::unique_ptr<ClNetworkCommandInterface> engine;
        std::vector<std::string> queued;
        std::vector<stANSWER_t> answers;
    };
    stSTOPPED_t kCases[] = {
        {"a running hub took it", true, true, true, nullptr, {}, {}},
        {"a running hub took it and does not answer in the stop's time", true, true, false, nullptr, {}, {}},
        {"held for the hub's next request", false, true, true, nullptr, {}, {}},
        {"its hub has ended", true, false, true, nullptr, {}, {}},
    };
    // Each engine holds a command in flight and two queued behind it, one on its connection, as the
    // stop begins.
    for (auto& c : kCases) {
        c.engine = std::make_unique<ClNetworkCommandInterface>();
        c.engine->setCommandSender([&c](int, const std::string& body, int32_t) {
            c.queued.push_back(body);
            return 0;
        });
        c.engine->setQueuedCheck([](int, const std::string&) { return false; });
        c.engine->setStopCheck([&c](const am::request_life::stIN_FLIGHT_t& flight) {
            return !flight.held && !flight.queued && c.hubRuns;
        });
        c.engine->setRequestIdStart(0);
        c.engine->initialize();
        QObject::connect(c.engine.get(), &ClNetworkCommandInterface::sigNetworkResponseCommand,
                         [&c](QByteArray data, QString route) { c.answers.push_back({route.toStdString(), data.toStdString()}); });
        c.engine->slotReceiveData(QByteArray(R"({"zoom": {"tele": 3}})"), QStringLiteral("192.0.2.7#1"));
        if (c.handedOver) {
            c.engine->handOverHeldCommand();
        }
        c.engine->slotReceiveData(QByteArray(R"({"zoom": {"wide": 2}})"), QStringLiteral("192.0.2.7#1"));
        c.engine->slotReceiveData(QByteArray(R"({"zoom": {"tele": 1}})"), QStringLiteral("192.0.2.8#1"));
    }
    am::request_life::beginStop();
    for (auto& c : kCases) {
        SCOPED_TRACE(c.name);
        c.engine->handOverHeldCommand();
        EXPECT_EQ(c.queued.size(), c.handedOver ? 1u : 0u) << "a command went to a hub after the stop";
        const bool kept = c.handedOver && c.hubRuns;
        EXPECT_EQ(c.engine->answerHeldAtStop(), kept);
        if (!kept) {
            EXPECT_EQ(c.answers, (std::vector<stANSWER_t>{
                                     {"192.0.2.7#1", kFailure}, {"192.0.2.7#1", kFailure}, {"192.0.2.8#1", kFailure}}));
            c.engine->slotReceiveData(QByteArray(R"({"zoom": {"tele": 5}})"), QStringLiteral("192.0.2.7#1"));
            EXPECT_EQ(c.answers.size(), 4u) << "a request during the stop waits for nothing";
            continue;
        }
        EXPECT_EQ(c.answers, (std::vector<stANSWER_t>{{"192.0.2.8#1", kFailure}}));
        c.engine->slotReceiveData(QByteArray(R"({"zoom": {"tele": 5}})"), QStringLiteral("192.0.2.7#1"));
        c.engine->slotReceiveData(QByteArray(R"({"zoom": {"tele": 6}})"), QStringLiteral("192.0.2.9#1"));
        EXPECT_EQ(c.answers.size(), 2u);
        EXPECT_TRUE(c.engine->answerHeldAtStop()) << "its hub's answer is still waited for";
        am::json::Json answer = am::json::parse(c.queued[0]);
        answer["dest"] = "network";
        answer["src"] = "system";
        answer["zoom"] = "success";
        if (!c.hubAnswers) {
            c.engine->giveUpHeldAtStop();
        }
        c.engine->recvIPCCommand(answer, true);
        c.engine->giveUpHeldAtStop();
        std::vector<stANSWER_t> expected = {{"192.0.2.8#1", kFailure}, {"192.0.2.9#1", kFailure}, {"192.0.2.7#1", kOk},
                                            {"192.0.2.7#1", kFailure}, {"192.0.2.7#1", kFailure}};
        if (!c.hubAnswers) {
            expected.erase(expected.begin() + 2);
        }
        EXPECT_EQ(c.answers, expected);
        EXPECT_FALSE(c.engine->answerHeldAtStop());
        EXPECT_EQ(c.queued.size(), 1u) << "a command went to a hub after the stop";
    }
}

// An answer that comes while the command with its id is still held is not that command's.
TEST_F(LanwardEngineTest, AnAnswerToAHeldCommandIsAnothersAnswer)
{
    request(R"({"zoom": {"tele": 3}})");
    const int before = logCount("RequestID not matched: 1");
    hubAnswers(R"({"addr": "192.0.2.7", "id": 1})", "error");
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(logCount("RequestID not matched: 1"), before + 1);
    engine->handOverHeldCommand();
    ASSERT_EQ(queued.size(), 1u);
    hubAnswers(queued[0]);
    EXPECT_EQ(answers, (std::vector<stANSWER_t>{{"192.0.2.7#1", kOk}}));
}

// Ids run on from the start by one, 0 after 32767; without a set start each engine picks its own.
TEST_F(LanwardEngineTest, RequestIdsStartPerEngineAndWrap)
{
    makeEngine(32766);
    for (int expected : {32767, 0, 1}) {
        request(R"({"zoom": {"tele": 3}})");
        engine->handOverHeldCommand();
        ASSERT_FALSE(queued.empty());
        EXPECT_EQ(idOf(queued.back()), expected);
        hubAnswers(queued.back());
    }
    std::set<int> firstIds;
    for (int i = 0; i < 8; ++i) {
        queued.clear();
        makeEngine(-1);
        request(R"({"zoom": {"tele": 3}})");
        engine->handOverHeldCommand();
        ASSERT_EQ(queued.size(), 1u);
        firstIds.insert(idOf(queued[0]));
    }
    EXPECT_GT(firstIds.size(), 1u) << "eight engines started their ids at the same place";
}

// Two connections of one address: the hub sees the bare address, each connection gets its own
// answers, the immediate ones and the hub's.
TEST_F(LanwardEngineTest, EachAnswerGoesToTheConnectionThatAsked)
{
    request(R"({"freeze": "status"})", "192.0.2.7#1");
    request(R"({"zoom": {"tele": 3}})", "192.0.2.7#1");
    request(R"({"focus": {"near": 1}})", "192.0.2.7#2");
    engine->handOverHeldCommand();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(am::json::parse(queued[0]).value("addr", ""), "192.0.2.7");
    hubAnswers(queued[0]);
    engine->handOverHeldCommand();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(am::json::parse(queued[1]).value("addr", ""), "192.0.2.7");
    am::json::Json focus = am::json::parse(queued[1]);
    focus["dest"] = "network";
    focus["focus"] = "success";
    engine->recvIPCCommand(focus, true);
    EXPECT_EQ(answers, (std::vector<stANSWER_t>{{"192.0.2.7#1", R"({"freeze": 0})"},
                                                {"192.0.2.7#1", kOk},
                                                {"192.0.2.7#2", R"({"focus": {"status": "ok"}})"}}));
}

}  // namespace
