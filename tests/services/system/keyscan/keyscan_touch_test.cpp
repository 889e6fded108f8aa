// Touch-key panel: its set-up on the SPI model and the GPIO tree, touches as virtual clicks.
#include "keyscan_fixture.h"

#include <algorithm>

using namespace keyscantest;
using am::testkit::gpioEdge;
using am::testkit::setSpiControl;
using am::testkit::spiLog;

namespace {

// A touch-key scanner ("KD-16") on the sandbox's model, initialised on the test's loop.
class TouchPanelTest : public SuiteSandbox {
protected:
    void SetUp() override
    {
        clearModels();
        am::testkit::LogCapture::instance().mark();
    }
    void TearDown() override
    {
        if (scanner) {
            scanner->stopScan();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        loop.stop();
        scanner.reset();
    }
    int initialize()
    {
        scanner = std::make_unique<ClKeyScan>("KD-16", makeSpiTransport());
        recorder.bind(*scanner);
        return scanner->initialize(loop.loop());
    }
    // One touch: the status registers read as given, then an edge on GPIO 353.
    void touch(int status2a, int status2b)
    {
        ASSERT_TRUE(setSpiControl(R"({"read": {"touch:2a": )" + std::to_string(status2a) + R"(, "touch:2b": )" +
                                  std::to_string(status2b) + "}}"));
        recorder.restart();
        ASSERT_TRUE(gpioEdge(353));
    }
    std::vector<std::string> kinds(const std::vector<stNOTE_t>& notes)
    {
        std::vector<std::string> out;
        for (const auto& n : notes) {
            out.push_back(n.kind + " " + std::to_string(n.code) + (n.second >= 0 ? " " + std::to_string(n.second) : ""));
        }
        return out;
    }

    LoopThread loop;
    std::unique_ptr<ClKeyScan> scanner;
    Recorder recorder;
};

}  // namespace

TEST_F(TouchPanelTest, SetUpResetsProgramsAndChecksTheSensor)
{
    ASSERT_EQ(initialize(), 0);
    EXPECT_EQ(am::testkit::gpioLog(), (std::vector<std::string>{"export 353", "gpio353/direction in",
                                                                 "gpio353/active_low 0", "gpio353/edge rising"}));
    const auto log = spiLog();
    ASSERT_EQ(log.size(), 3u + 1u + 41u + 40u + 1u);
    EXPECT_EQ(log[0], "000b01 000000");
    EXPECT_EQ(log[1], "000b00 000000");
    EXPECT_EQ(log[2], "802f88 000000");
    EXPECT_EQ(log[3], "008000 000021");  // the panel version
    EXPECT_EQ(log[4], "8000f0 000000");  // the set-up table, register 0x00 first
    EXPECT_EQ(log[44], "802f8f 000000");  // and 0x2f last
    EXPECT_EQ(log[45], "8080f0 0000f0");  // the check reads back what was written
    EXPECT_EQ(log[84], "80bd00 000000");
    EXPECT_EQ(log[85], "000402 000000");  // power LED on
    EXPECT_EQ(scanner->getPanelVersion(), ClSandboxSpiTransport::kPanelVersion);
    EXPECT_FALSE(am::testkit::LogCapture::instance().text().find("reg error") != std::string::npos);
}

TEST_F(TouchPanelTest, AWrongReadBackIsLoggedWithNumbersAndStartGoesOn)
{
    ASSERT_TRUE(setSpiControl(R"({"read": {"touch:05": 84}})"));
    ASSERT_EQ(initialize(), 0);
    EXPECT_EQ(scanner->chk_touchsensor(), -1);
    EXPECT_TRUE(am::testkit::LogCapture::instance().contains("reg error(133) : 85 84"));
}

TEST_F(TouchPanelTest, AMissingValueFileFailsTheSetUp)
{
    // Port 353 exported by hand without its value file.
    ASSERT_TRUE(s_sandbox->makeDirectory("/sys/class/gpio/gpio353"));
    EXPECT_EQ(initialize(), -1);
    EXPECT_TRUE(am::testkit::LogCapture::instance().contains("Failed open 1"));
}

TEST_F(TouchPanelTest, TouchesBecomeVirtualClicks)
{
    ASSERT_EQ(initialize(), 0);
    ASSERT_EQ(scanner->startScan(), 0);
    loop.run();
    struct stTOUCH_CASE_t {
        int status2a;
        int status2b;
        std::vector<std::string> expected;
    };
    const stTOUCH_CASE_t cases[] = {
        {0x10, 0x00, {"press 46", "release 46"}},
        {0x00, 0x02, {"press 35", "release 35"}},  // the long-hold key: no hold from a touch
        {0x00, 0x04, {"press 23", "repeat 23", "release 23"}},
        {0x30, 0x00, {"press 46", "pair 46 32"}},  // two keys at once; their releases give nothing
    };
    for (const auto& c : cases) {
        touch(c.status2a, c.status2b);
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
        const auto notes = recorder.notes();
        EXPECT_EQ(kinds(notes), c.expected);
        if (!notes.empty() && notes.back().kind == "release") {
            EXPECT_GE(notes.back().atMs, 200 - 30);
        }
    }
    // A code without a release timer makes no click.
    recorder.restart();
    scanner->pushVirtualKey(48);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(recorder.notes().empty());
}

TEST_F(TouchPanelTest, TheBuildsModelHasNoPanelVersion)
{
    ASSERT_EQ(ClKeyScan::create_instance(loop.loop()), 0);
    EXPECT_EQ(ClKeyScan::getInstance()->getPanelVersion(), 0);
    ClKeyScan::destroy_instance();
}
