// Saving settings: one line and a line feed as json11 writes it, the flush from the main loop and from other
// threads, the refusal during a power-off, the one reset after a USB-mode change and the profile.
#include "hub_settings_fixture.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include <unistd.h>

namespace {

using hubtest::Json;
using hubtest::LogCapture;

// Drives the saving of settings from the request to the file on disk. A test changes a value, asks
// for a save, then flushes it or lets the main loop run until the delay ends, and compares the
// file with the factory text in which that value is replaced. Flags on the machine tell whether a
// save is pending, held back by a power-off or followed by a camera reset. Timers and posted work
// get their turn while a test calls runLoopFor. The last tests cover the gadget script's arguments
// and the profile, which is written without a delay.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new hubtest::HubEnvironment);

constexpr const char* kCamera = "/usr/share/setting/camera.json";
constexpr uint32_t kResetMain = 0xE0900u;
constexpr uint32_t kResetSub = 0x100u;

class SaveTest : public hubtest::HubSettingsTest {
protected:
    // Every test starts from the factory settings with nothing pending. The flush writes out a
    // save that is still waiting, and the log is marked after it so that its lines do not count as
    // the test's own.
    void SetUp() override
    {
        HubSettingsTest::SetUp();
        ASSERT_TRUE(load(hubtest::shippedFile("/usr/share/factorysettings/factorysetting_ja.json")));
        machine().m_bPowerOffPending = false;
        machine().m_bResetAfterSave = false;
        machine().flushCameraSetting();
        LogCapture::instance().mark();
    }

    void TearDown() override
    {
        machine().m_bPowerOffPending = false;
        machine().flushCameraSetting();
        // One short run of the loop lets work already queued there finish before the fixture is
        // taken down.
        runLoopFor(std::chrono::milliseconds(0));
        HubSettingsTest::TearDown();
    }

    // Gives the factory text with the first match of one piece replaced. A piece that is not found
    // fails the test but returns the text unchanged, because replace would throw at npos.
    static std::string factoryWith(const std::string& from, const std::string& to)
    {
        std::string text = hubtest::shippedFile("/usr/share/factorysettings/factorysetting_ja.json");
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    }
};

TEST_F(SaveTest, AChangeIsWrittenAsOneLineAndALineFeedExactlyAsJson11WritesIt)
{
    machine().setCameraSetting("brightness", 12);
    // The value holds a quote, a two-byte UTF-8 letter and a line feed. The quote and the line
    // feed must come out escaped, the letter as its raw bytes.
    machine().setCameraSetting("pen1 color", "r\"\xC3\xA9\n");
    machine().saveCameraSetting();
    EXPECT_TRUE(machine().m_bSavePending);
    ASSERT_EQ(machine().flushCameraSetting(), 0);

    std::string expected = factoryWith("\"brightness\": 9", "\"brightness\": 12");
    expected.replace(expected.find("\"pen1 color\": \"red\""), std::string("\"pen1 color\": \"red\"").size(),
                     "\"pen1 color\": \"r\\\"\xC3\xA9\\n\"");
    EXPECT_EQ(root().readFile(kCamera), expected);
    EXPECT_FALSE(machine().m_bSavePending);
    EXPECT_TRUE(logged("camera.json opened"));
    EXPECT_TRUE(logged("save done"));
    // The new text is written under this name and then renamed, so a finished save leaves no such
    // file behind.
    EXPECT_FALSE(root().exists("/usr/share/setting/.camera.json.new"));
    struct stat st;
    ASSERT_EQ(stat(root().hostPath(kCamera).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // A flush with nothing pending writes nothing.
    ASSERT_TRUE(root().writeFile(kCamera, "untouched"));
    EXPECT_EQ(machine().flushCameraSetting(), 0);
    EXPECT_EQ(root().readFile(kCamera), "untouched");
}

TEST_F(SaveTest, AMissingCameraObjectIsCreatedWithTheOneKey)
{
    // The root is an array here, so there is no object to put the key into. Setting a value
    // replaces the root with a fresh object that holds only this key.
    ASSERT_TRUE(load("[1]\n"));
    machine().setCameraSetting("usb mode", "uvc");
    machine().saveCameraSetting();
    ASSERT_EQ(machine().flushCameraSetting(), 0);
    EXPECT_EQ(root().readFile(kCamera), "{\"camera\": {\"usb mode\": \"uvc\"}}\n");
}

TEST_F(SaveTest, TheDebounceWritesTwoSecondsAfterTheLastChange)
{
    ASSERT_TRUE(root().writeFile(kCamera, "before"));
    machine().setCameraSetting("contrast", 1);
    machine().saveCameraSetting();
    runLoopFor(std::chrono::milliseconds(500));
    machine().setCameraSetting("contrast", 2);
    machine().saveCameraSetting();
    // Taken from the system clock, because it is compared with the file's modification time, which
    // is wall time too.
    const auto last = std::chrono::system_clock::now();
    // This ends 2300 ms after the first change but only 1800 after the second. Had the second
    // request not restarted the delay, the write would have come 1500 ms after it and "before"
    // would be gone.
    runLoopFor(std::chrono::milliseconds(1800));
    EXPECT_EQ(root().readFile(kCamera), "before");
    runLoopFor(std::chrono::milliseconds(400));
    EXPECT_EQ(root().readFile(kCamera), factoryWith("\"contrast\": 5", "\"contrast\": 2"));
    const int64_t after = modifiedMs(kCamera) -
                          std::chrono::duration_cast<std::chrono::milliseconds>(last.time_since_epoch()).count();
    EXPECT_GE(after, 1950);
    EXPECT_LE(after, 2300);
    EXPECT_FALSE(machine().m_bSavePending);
}

TEST_F(SaveTest, NoSaveStartsWhileAPowerOffIsUnderWayButARunningOneStillWrites)
{
    machine().setCameraSetting("contrast", 3);
    machine().saveCameraSetting();
    // Set only after the save was scheduled: the flag stops new saves, while the one already
    // pending is still written by the flush.
    machine().m_bPowerOffPending = true;
    ASSERT_TRUE(root().writeFile(kCamera, "before"));
    EXPECT_EQ(machine().flushCameraSetting(), 0);
    EXPECT_EQ(root().readFile(kCamera), factoryWith("\"contrast\": 5", "\"contrast\": 3"));

    machine().setCameraSetting("contrast", 4);
    // The value 4 is now in memory, but no save gets scheduled, so the file keeps 3 through the
    // flush below.
    machine().saveCameraSetting();
    EXPECT_TRUE(logged("Waiting power off now!"));
    EXPECT_FALSE(machine().m_bSavePending);
    // The wish for a reset is noted even though the save itself is refused.
    machine().saveCameraSettingAndReset();
    EXPECT_TRUE(machine().m_bResetAfterSave);
    runLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(machine().flushCameraSetting(), 0);
    EXPECT_EQ(root().readFile(kCamera), factoryWith("\"contrast\": 5", "\"contrast\": 3"));
    // Left set, it would make the next successful save reset the camera.
    machine().m_bResetAfterSave = false;
}

TEST_F(SaveTest, ASaveAskedDuringThePowerOffWaitIsScheduledWhenTheWaitEnds)
{
    ASSERT_TRUE(root().writeFile(kCamera, "before"));
    machine().waitPowerOff();
    machine().setCameraSetting("contrast", 6);
    machine().saveCameraSetting();
    EXPECT_TRUE(logged("Waiting power off now!"));
    EXPECT_FALSE(machine().m_bSavePending);
    // The wait lasts between 1400 and 1600 ms: here it still holds the save back, and after the
    // next 200 ms it is over.
    runLoopFor(std::chrono::milliseconds(1400));
    EXPECT_FALSE(machine().m_bSavePending);
    runLoopFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(machine().m_bWaitingPowerOff);
    // The end of the wait schedules the save with its usual delay instead of writing at once, so
    // the flush has something to write.
    ASSERT_TRUE(machine().m_bSavePending);
    EXPECT_EQ(machine().flushCameraSetting(), 0);
    EXPECT_EQ(root().readFile(kCamera), factoryWith("\"contrast\": 5", "\"contrast\": 6"));

    // A factory reset under way as well: the save waits for the wait's end and the reset's refusal both.
    machine().waitPowerOff();
    machine().m_bPowerOffPending = true;
    machine().setCameraSetting("contrast", 7);
    machine().saveCameraSetting();
    runLoopFor(std::chrono::milliseconds(1600));
    EXPECT_FALSE(machine().m_bWaitingPowerOff);
    // The wait is over, but the power-off flag still refuses the save. It stays remembered until
    // resumeSaving schedules it.
    EXPECT_FALSE(machine().m_bSavePending);
    EXPECT_EQ(root().readFile(kCamera), factoryWith("\"contrast\": 5", "\"contrast\": 6"));
    machine().resumeSaving();
    ASSERT_TRUE(machine().m_bSavePending);
    EXPECT_EQ(machine().flushCameraSetting(), 0);
    EXPECT_EQ(root().readFile(kCamera), factoryWith("\"contrast\": 5", "\"contrast\": 7"));
}

// What the end of the hub writes: the save in its delay and one the playback stop's wait holds; not
// one that a power-off or factory reset holds back.
TEST_F(SaveTest, TheEndWritesWhatWaitsButNotWhatAPowerOffHolds)
{
    machine().saveCameraSettingToFile();
    const struct {
        const char* held;
        std::function<void()> hold;
        bool written;
    } kCases[] = {
        {"the save's delay", [] {}, true},
        {"the playback stop's wait", [] { machine().waitPowerOff(); }, true},
        {"a power-off", [] { machine().m_bPowerOffPending = true; }, false},
    };
    // The value the file should hold. It goes from 5 to 6 and 7 in the two cases that write; the
    // power-off case sets 8 in memory, but the file must still say 7, so the count is not raised.
    int contrast = 5;
    for (const auto& held : kCases) {
        SCOPED_TRACE(held.held);
        held.hold();
        machine().setCameraSetting("contrast", contrast + 1);
        machine().saveCameraSetting();
        EXPECT_EQ(machine().writePendingAtEnd(), 0);
        if (held.written) {
            ++contrast;
        }
        EXPECT_EQ(root().readFile(kCamera), factoryWith("\"contrast\": 5", "\"contrast\": " + std::to_string(contrast)));
        EXPECT_FALSE(machine().m_bSavePending);
        runLoopFor(std::chrono::milliseconds(0));
    }
    machine().m_bPowerOffPending = false;
    // Cleared before the loop runs again. Otherwise the end of the wait would schedule the save
    // that the last case left held.
    machine().m_bSaveAfterPowerOffWait = false;
    runLoopFor(std::chrono::milliseconds(1600));  // the wait's timer ends
}

TEST_F(SaveTest, AFlushFromAnotherThreadHasTheMainLoopWriteAndWaits)
{
    std::atomic<bool> flushed{false};
    // Starts at a value other than the 0 expected below, so a result that was never stored cannot
    // pass for success.
    std::atomic<int> result{-5};
    std::thread handler([&] {
        machine().setCameraSetting("contrast", 7);
        machine().saveCameraSetting();
        // Blocks this thread until the main loop, running in the test's thread, has made the
        // write.
        result = machine().flushCameraSetting();
        // Written before the flush returns.
        flushed = root().readFile(kCamera) == factoryWith("\"contrast\": 5", "\"contrast\": 7");
        // uv_stop is not thread-safe, so it is posted to the loop's own thread instead of being
        // called here.
        machine().postToMainLoop([] { uv_stop(uv_default_loop()); });
    });
    runLoopFor(std::chrono::milliseconds(1500));
    handler.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(flushed);
    EXPECT_FALSE(machine().m_bSavePending);
    EXPECT_EQ(countStarting("main loop did not write"), 0u);

    // The debounce was cancelled: nothing is written 2 s later.
    ASSERT_TRUE(root().writeFile(kCamera, "after"));
    // Longer than the 2000 ms delay, so a timer that was still armed would overwrite "after".
    runLoopFor(std::chrono::milliseconds(2200));
    EXPECT_EQ(root().readFile(kCamera), "after");
}

TEST_F(SaveTest, AFlushFromAnotherThreadWritesItselfWhenTheMainLoopDoesNotAnswer)
{
    machine().setCameraSetting("contrast", 8);
    const auto begin = std::chrono::steady_clock::now();
    int result = -5;
    std::thread handler([&] {
        machine().saveCameraSetting();
        result = machine().flushCameraSetting();
    });
    // Joining before the loop runs means that nobody answers the flush. It waits kFlushWaitMs,
    // logs that, and writes the file from its own thread.
    handler.join();  // the main loop does not run meanwhile
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(result, 0);
    EXPECT_GE(took, std::chrono::milliseconds(ClStateMachine::kFlushWaitMs));
    EXPECT_LT(took, std::chrono::milliseconds(ClStateMachine::kFlushWaitMs) + am::testkit::TIMER_LATENESS);
    EXPECT_EQ(root().readFile(kCamera), factoryWith("\"contrast\": 5", "\"contrast\": 8"));
    EXPECT_TRUE(loggedStart("main loop did not write within"));
    // The queued operations find nothing left to write.
    ASSERT_TRUE(root().writeFile(kCamera, "after"));
    runLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(machine().flushCameraSetting(), 0);
    EXPECT_EQ(root().readFile(kCamera), "after");
}

TEST_F(SaveTest, AUsbModeChangeResetsTheCameraOnceASecondAfterTheWrite)
{
    machine().setCameraSetting("usb mode", "mass storage");
    machine().saveCameraSettingAndReset();
    ASSERT_EQ(machine().flushCameraSetting(), 0);  // the write the debounce would make
    const int64_t written = modifiedMs(kCamera);
    EXPECT_EQ(root().readFile(kCamera), factoryWith("\"usb mode\": \"uvc\"", "\"usb mode\": \"mass storage\""));
    // The write alone sends no reset; the command follows from a timer about one second later,
    // once the loop runs.
    EXPECT_EQ(commandCount(kResetMain, kResetSub), 0u);
    runLoopFor(std::chrono::milliseconds(1200));
    std::vector<Json> resets;
    for (const auto& entry : commands()) {
        if (entry.value("main", 0u) == kResetMain && entry.value("sub", 0u) == kResetSub) {
            resets.push_back(entry);
        }
    }
    ASSERT_EQ(resets.size(), 1u);
    // Both times are wall-clock milliseconds, so the difference is the pause between the file's
    // write and the reset command.
    const int64_t after = resets[0].value("wall_ms", int64_t{0}) - written;
    EXPECT_GE(after, 950);
    EXPECT_LE(after, 1300);
    EXPECT_FALSE(machine().m_bResetAfterSave);

    // The next save writes and resets nothing.
    machine().setCameraSetting("contrast", 1);
    machine().saveCameraSetting();
    ASSERT_EQ(machine().flushCameraSetting(), 0);
    runLoopFor(std::chrono::milliseconds(1200));
    // The count is still the 1 from before: the request for a reset was used up by the first save.
    EXPECT_EQ(commandCount(kResetMain, kResetSub), 1u);
}

TEST_F(SaveTest, ARefusedResetIsLogged)
{
    // The simulator refuses the reset command. It is still counted as received, and the client has
    // to log the failure.
    sim().addRule({{"main", kResetMain}, {"sub", kResetSub}, {"action", "refuse"}});
    machine().saveCameraSettingAndReset();
    ASSERT_EQ(machine().flushCameraSetting(), 0);
    runLoopFor(std::chrono::milliseconds(1150));
    EXPECT_EQ(commandCount(kResetMain, kResetSub), 1u);
    EXPECT_TRUE(logged("Failed setZuvoRequestSysteReset"));
}

// No folder to write in (its name taken away meanwhile): nothing can be created there.
TEST_F(SaveTest, AFileThatCannotBeCreatedIsLoggedAndTheSaveEnds)
{
    ASSERT_TRUE(root().writeFile(kCamera, "before"));
    const std::string folder = root().hostPath("/usr/share/setting");
    // Moving the folder makes the creation fail even for root, whom permission bits would not
    // stop, and keeps the old file intact for the last check.
    ASSERT_EQ(std::rename(folder.c_str(), (folder + ".away").c_str()), 0);
    machine().saveCameraSetting();
    EXPECT_EQ(machine().flushCameraSetting(), -1);
    // Moved back before the results are checked, since the file is read through its usual path.
    ASSERT_EQ(std::rename((folder + ".away").c_str(), folder.c_str()), 0);
    EXPECT_TRUE(logged("camera.json not opened"));
    EXPECT_TRUE(logged("Failed open camera setting!"));
    // A failed write is not tried again by itself: the pending flag is cleared, and the caller
    // learns of it only from the -1 and the log.
    EXPECT_FALSE(machine().m_bSavePending);
    EXPECT_EQ(root().readFile(kCamera), "before");
}

TEST_F(SaveTest, TheSerialNumberReachesTheGadgetScriptAsOneArgumentUnchanged)
{
    // Blanks, a tab, quotes and command substitutions would be split or expanded if a shell read
    // them. Each serial must arrive as a single line of the arguments file.
    const std::string serials[] = {"A1-b_2", "with blanks  two", "$(reboot);`id` | 'q' \"d\" *", "x\ty"};
    machine().setProfileValue("vid", "abcd");
    machine().setProfileValue("pid", "0030");
    for (const std::string& serial : serials) {
        SCOPED_TRACE(serial);
        machine().setProfileValue("serial number", serial);
        // Removed in each round so that the arguments of the round before cannot satisfy the
        // check.
        root().remove("/tmp/usb30dev_uvc_start.args");
        ASSERT_TRUE(machine().setupUsbOutput(0));
        // The vendor and product ids get "0x" in front; the serial number and the model name
        // follow as they are.
        EXPECT_EQ(root().readFile("/tmp/usb30dev_uvc_start.args"), "0xabcd\n0x0030\n" + serial + "\nQ-47T\n");
    }
    // No serial number: the model name moves up one place.
    machine().setProfileValue("serial number", "");
    ASSERT_TRUE(machine().setupUsbOutput(0));
    // An empty serial is left out altogether, not passed as an empty argument, so three lines
    // remain instead of four.
    EXPECT_EQ(root().readFile("/tmp/usb30dev_uvc_start.args"), "0xabcd\n0x0030\nQ-47T\n");
}

TEST_F(SaveTest, TheProfileIsWrittenAtOnce)
{
    machine().setProfileValue("destination", "US");
    machine().setProfileValue("serial number", "A1");
    // Neither a flush nor a run of the loop follows: the file must be complete when the call
    // returns.
    machine().saveProfile();
    EXPECT_EQ(root().readFile("/usr/share/setting/profile.json"),
              "{\"destination\": \"US\", \"serial number\": \"A1\"}\n");

    const std::string folder = root().hostPath("/usr/share/setting");
    ASSERT_EQ(std::rename(folder.c_str(), (folder + ".away").c_str()), 0);
    // With the folder away the profile cannot be opened, and the log line is what this test sees
    // of the failure.
    machine().saveProfile();
    ASSERT_EQ(std::rename((folder + ".away").c_str(), folder.c_str()), 0);
    EXPECT_TRUE(logged("Failed open profile!"));
}

}  // namespace
