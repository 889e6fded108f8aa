// System operations: clock, factory reset, USB format, power-off, USB mode, marker files, forced stops.
#include "am_regular_file.h"
#include "function_fixture.h"
#include "wait.h"

#include <ctime>
#include <functional>
#include <thread>

namespace {

using namespace fetest;

// Fixture for the system operations. Their effects show in three places that the tests read side
// by side: frames sent to the camera, programs recorded in the command log and files under the
// sandbox root.
class SystemTest : public FunctionTest {
protected:
    // Gives the logged command lines of one program, in the order they ran. The space after the
    // name keeps "date" from matching a longer program name; a bare name counts as a call without
    // arguments.
    std::vector<std::string> calls(const std::string& tool)
    {
        std::vector<std::string> out;
        for (const auto& line : root().commandLog()) {
            // rfind with position 0 looks only at the start of the line, so a tool's name inside
            // another program's arguments does not match.
            if (line.rfind(tool + " ", 0) == 0 || line == tool) {
                out.push_back(line);
            }
        }
        return out;
    }
};

TEST_F(SystemTest, TheClockIsSetFromDigitsThroughTheDateProgram)
{
    unsigned int r[4] = {};
    // The digits are regrouped for the date program: 20240315 and 123456 become 03 15 12 34 2024
    // .56.
    EXPECT_EQ(fe().setTimeSetting("20240315", "123456", r), 0);
    EXPECT_EQ(calls("date"), std::vector<std::string>{"date 031512342024.56"});
    // The weekday in the frames is that of the day the test runs, not the Friday of 15 March 2024,
    // so it has to be worked out here.
    const uint32_t wd = todaysWeekday();
    // One byte per part, except for the calendar's year: 2024, 3, 15 give 0x07E8030F and 12:34:56
    // gives 0x0C2238 above the weekday byte. The RTC frame takes the year as 24 and carries the
    // weekday with the date instead of the time.
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kCalendar, 0x100, 2024u * 65536 + 3 * 256 + 15,
                                                   12u * 16777216 + 34 * 65536 + 56 * 256 + wd),
                                                 F(kRtc, 0x100, 24u * 16777216 + 3 * 65536 + 15 * 256 + wd,
                                                   12u * 65536 + 34 * 256 + 56)}));
    EXPECT_TRUE(logged("finish date setting"));

    // The command log only grows; removing it leaves just the next call's line to compare.
    root().remove("/tmp/commands.log");
    markFrames();
    EXPECT_EQ(fe().setTimeSettingForScreen("2024-03-15 12:34:56", r), 0);
    EXPECT_EQ(calls("date"), std::vector<std::string>{"date 031512342024.56"});
    EXPECT_EQ(frames().size(), 2u);

    root().remove("/tmp/commands.log");
    // A letter, a shell separator, a short date, a short time and a shell expression. The digits
    // end up in a program's argument, so both length and characters have to be checked before
    // anything runs.
    for (const auto& dt : std::vector<std::pair<std::string, std::string>>{
             {"2024a315", "123456"}, {"20240315", "12;456"}, {"20245", "123456"}, {"20240315", "123"},
             {"20240315", "$(rm)"}}) {
        EXPECT_EQ(fe().setTimeSetting(dt.first, dt.second, r), -1) << dt.first << " " << dt.second;
    }
    EXPECT_EQ(fe().setTimeSettingForScreen("2024-03-15 12:34", r), -1);
    EXPECT_EQ(fe().setTimeSettingForScreen("2024-03-15 12:34:5x", r), -1);
    // The log was removed before the first bad input, so an empty list shows that none of the
    // seven refused calls reached the date program.
    EXPECT_TRUE(calls("date").empty());

    // Valid digits this time: the -1 comes from the program's own failure, which must not be
    // reported as success.
    ASSERT_TRUE(root().writeFile("/tmp/fail/date", "1"));
    EXPECT_EQ(fe().setTimeSetting("20240315", "123456", r), -1);
    root().remove("/tmp/fail/date");
    EXPECT_TRUE(logged("failed date setting"));
}

TEST_F(SystemTest, AFactoryResetWithAMissingFactoryFileChangesNothing)
{
    // Writes camera.json first, so that its presence after the refusal means it was kept.
    machine().saveCameraSettingToFile();
    ASSERT_TRUE(root().writeFile("/usr/share/setting/hostname", "am-camera\n"));
    ASSERT_TRUE(root().writeFile("/usr/share/setting/wakeup", ""));
    // The reset looks for this file before it removes anything. Were the check made later, the
    // settings would already be gone when it fails.
    root().remove("/usr/share/factorysettings/default_connection-eth0");
    unsigned int r[4] = {};
    EXPECT_EQ(fe().setFactorySetting(r), -1);
    EXPECT_TRUE(logged("not exist file:/usr/share/factorysettings/default_connection-eth0"));
    EXPECT_TRUE(root().exists("/usr/share/setting/camera.json"));
    EXPECT_TRUE(root().exists("/usr/share/setting/hostname"));
    EXPECT_TRUE(root().exists("/usr/share/setting/wakeup"));
    EXPECT_FALSE(machine().m_bPowerOffPending);
    EXPECT_TRUE(frames().empty());
    // Saving still works.
    EXPECT_EQ(fe().setContrast(4), 0);
    // A power-off flag left set by the refusal would hold back this save.
    EXPECT_TRUE(machine().m_bSavePending);
}

// A setting changed during the factory reset's first wait, which then refuses (no factory connection file),
// reaches camera.json: the block and the file agree again.
TEST_F(SystemTest, ASettingChangedWhileAFactoryResetIsRefusedIsSaved)
{
    machine().saveCameraSettingToFile();
    root().remove("/usr/share/factorysettings/default_connection-eth0");
    // The whole first wait (1 s): the change must land inside it, however loaded the machine.
    ClZuvoFunctionExecution::setWaitScale(1.0);
    // setFactorySetting blocks during its wait, so it runs in a thread of its own while this one
    // changes a setting.
    std::thread reset([] {
        unsigned int r[4] = {};
        EXPECT_EQ(fe().setFactorySetting(r), -1);
    });
    // The flag marks the start of the wait. Changing the contrast before it is set would test an
    // ordinary save instead.
    ASSERT_TRUE(am::testkit::waitUntil([] { return machine().m_bPowerOffPending.load(); }));
    EXPECT_EQ(fe().setContrast(4), 0);
    EXPECT_TRUE(logged("Waiting power off now!"));
    // The change is accepted with 0, yet no save is scheduled while the reset may still remove the
    // file. The refusal has to schedule it afterwards, or block and file would differ.
    EXPECT_FALSE(machine().m_bSavePending);
    reset.join();
    EXPECT_FALSE(machine().m_bPowerOffPending);
    ASSERT_TRUE(machine().m_bSavePending);
    EXPECT_EQ(machine().flushCameraSetting(), 0);
    EXPECT_NE(root().readFile("/usr/share/setting/camera.json").find("\"contrast\": 4"), std::string::npos);
}

TEST_F(SystemTest, AFactoryResetRemovesTheSettingsAndResetsTheCamera)
{
    ASSERT_TRUE(root().writeFile("/usr/share/factorysettings/default_connection-eth0", "[connection]\n"));
    ASSERT_TRUE(root().writeFile("/usr/share/setting/hostname", "am-camera\n"));
    ASSERT_TRUE(root().writeFile("/usr/share/setting/wakeup", ""));
    EXPECT_EQ(fe().setContrast(4), 0);  // a save still pending
    unsigned int r[4] = {};
    EXPECT_EQ(fe().setFactorySetting(r), 0);
    EXPECT_FALSE(root().exists("/usr/share/setting/camera.json"));
    EXPECT_FALSE(root().exists("/usr/share/setting/hostname"));
    EXPECT_FALSE(root().exists("/usr/share/setting/wakeup"));
    // The factory copy loses its "default_" prefix and goes into the system-connections folder
    // with its content unchanged.
    EXPECT_EQ(root().readFile("/usr/share/setting/system-connections/connection-eth0"), "[connection]\n");
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kEv, 0xE00, 4), F(kZoom, 0x600), F(kSystem, 0x100)}));
    // This flag outlasts the reset call, while the save that was pending is dropped. Together they
    // keep the old settings from being written back over the reset.
    EXPECT_TRUE(machine().m_bSettingsReset);
    EXPECT_FALSE(machine().m_bSavePending);
    // Gives the loop time to run a save that was still scheduled; without this the check below
    // would pass before one could fire.
    runLoopFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(root().exists("/usr/share/setting/camera.json")) << "no save writes it again";

    // Until the reset's start a power-off still sends its modes, and neither it nor a change saves.
    EXPECT_EQ(fe().setContrast(6), 0);
    markFrames();
    EXPECT_EQ(fe().actPowerOff(), 0);
    EXPECT_TRUE(machine().inStandby());
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kMode, 0x100, 2), F(kMode, 0x100, 1), F(kMode, 0x100, 15)}));
    // 0 here does not mean that something was written: after a reset the flush leaves the file
    // absent.
    EXPECT_EQ(machine().flushCameraSetting(), 0);
    EXPECT_FALSE(root().exists("/usr/share/setting/camera.json")) << "no save writes it again";
}

// A reset that fails after its removals did not happen: camera.json (from the document in memory, a
// change still pending included) and the host name are back, and saving goes on.
TEST_F(SystemTest, AFactoryResetFailingAfterItsRemovalsPutsTheSettingsBack)
{
    // Each entry arms one fault that strikes only after the settings files are gone: at the copy,
    // at the zoom memory frame, or at the system reset frame. The step name labels the round in
    // the test output.
    const struct {
        const char* step;
        std::function<void()> fail;
    } kFailures[] = {
        // A factory file larger than any settings file is one the copy cannot read.
        {"factory connection copied",
         [] {
             ASSERT_TRUE(root().writeFile("/usr/share/factorysettings/default_connection-eth0",
                                          std::string(am::kSettingsFileBytes + 1, '#')));
         }},
        {"zoom memory reset", [this] { refuse(kZoom, 0x600); }},
        {"system reset", [this] { refuse(kSystem, 0x100); }},
    };
    ASSERT_TRUE(root().writeFile("/usr/share/factorysettings/default_connection-eth0", "[connection]\n"));
    for (const auto& failure : kFailures) {
        SCOPED_TRACE(failure.step);
        // Every round builds its files again and leaves contrast 4 unsaved. The round before ended
        // with 6, so 4 is a real change each time.
        ASSERT_TRUE(root().writeFile("/usr/share/setting/hostname", "am-camera\n"));
        machine().saveCameraSettingToFile();
        EXPECT_EQ(fe().setContrast(4), 0);  // a save still pending
        failure.fail();
        unsigned int r[4] = {};
        EXPECT_EQ(fe().setFactorySetting(r), -1);
        // Undoes the first fault, the oversized file. The refusals of the other two go with the
        // next line; otherwise a fault would carry over into the following round.
        ASSERT_TRUE(root().writeFile("/usr/share/factorysettings/default_connection-eth0", "[connection]\n"));
        sim().clearRules();
        // The file is rebuilt from the document in memory, not from a copy of the old file, which
        // is why the unsaved contrast 4 is in it.
        EXPECT_EQ(root().readFile("/usr/share/setting/camera.json"), am::json::dump(machine().cameraDocument()) + "\n");
        EXPECT_NE(root().readFile("/usr/share/setting/camera.json").find("\"contrast\": 4"), std::string::npos);
        EXPECT_EQ(root().readFile("/usr/share/setting/hostname"), "am-camera\n");
        EXPECT_FALSE(machine().m_bPowerOffPending);
        // A second change, to 6, has to reach the file: a reset flag left set after the failure
        // would block it.
        EXPECT_EQ(fe().setContrast(6), 0);
        EXPECT_EQ(machine().flushCameraSetting(), 0);
        EXPECT_NE(root().readFile("/usr/share/setting/camera.json").find("\"contrast\": 6"), std::string::npos);
    }
}

TEST_F(SystemTest, TheUsbMemoryIsFormattedUnmounted)
{
    // Without the device file the call fails before any program runs, so nothing is unmounted.
    EXPECT_EQ(fe().formatUSBMemory(), -1);
    EXPECT_TRUE(root().commandLog().empty());

    // An empty file stands for the partition, and the mount table says where it is mounted. Both
    // are needed for the unmount step to be expected.
    ASSERT_TRUE(root().writeFile("/dev/sda1", ""));
    ASSERT_TRUE(root().writeFile("/proc/mounts", "/dev/sda1 /run/usb vfat rw 0 0\n"));
    EXPECT_EQ(fe().formatUSBMemory(), 0);
    // The order matters: a mounted file system must not be formatted, and the memory is usable
    // again only after the last command.
    EXPECT_EQ(root().commandLog(), (std::vector<std::string>{"umount /run/usb", "mkfs.vfat -c -F 32 /dev/sda1",
                                                             "mount -t vfat -o nosuid,nodev /dev/sda1 /run/usb"}));
    root().remove("/tmp/commands.log");
    // Makes only the format program fail. The result is -1, but the mount still follows, so the
    // user does not lose access to the memory.
    ASSERT_TRUE(root().writeFile("/tmp/fail/mkfs.vfat", "1"));
    EXPECT_EQ(fe().formatUSBMemory(), -1);
    root().remove("/tmp/fail/mkfs.vfat");
    EXPECT_TRUE(logged("Faild mkfs.vfat"));
    EXPECT_EQ(root().commandLog().size(), 3u) << "mounted again after a failed format";
    root().remove("/dev/sda1");
    root().remove("/proc/mounts");
}

TEST_F(SystemTest, PowerOffRunsOnceAndASecondRequestOnlyWaits)
{
    EXPECT_EQ(fe().actPowerOff(), 0);
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kMode, 0x100, 2), F(kMode, 0x100, 1), F(kMode, 0x100, 15)}));
    EXPECT_TRUE(machine().m_bPowerOffPending);
    // Standby: the network service stops its TCP server (Wake-on-LAN only).
    EXPECT_EQ(links.services, (std::vector<std::pair<std::string, int>>{{"network", 24}}));
    markFrames();
    // The flag left by the first call turns this one into a wait: it returns 0 and sends the
    // camera nothing.
    EXPECT_EQ(fe().actPowerOff(), 0);
    EXPECT_TRUE(logged("already waiting power off"));
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(links.services.size(), 1u) << "the second request sends nothing more";
    // Two requests, two screen messages, while the camera frames and the service message went out
    // once.
    ASSERT_EQ(links.screen.size(), 2u);
    EXPECT_EQ(links.screen[0].first, 5);
    EXPECT_EQ(links.screen[0].second, "{\"dest\": \"screen\", \"screen\": \"finish screen\", \"src\": \"system\"}");
}

TEST_F(SystemTest, PowerOffFailuresClearTheFlag)
{
    // With the sender failing, the power-off stops before its first mode frame, so the camera is
    // never told to go down.
    links.senderResult = -1;
    EXPECT_EQ(fe().actPowerOff(), -1);
    EXPECT_TRUE(logged("Failed sender"));
    EXPECT_TRUE(frames().empty());
    EXPECT_FALSE(machine().inStandby());
    links.senderResult = 0;
    refuse(kMode, 0x100);
    // A refusal takes the closing scene back from the camera's picture; another source keeps its screen.
    for (const int source : {0, 8}) {
        SCOPED_TRACE("source " + std::to_string(source));
        s().iSwitchInputState = source;
        // Set to 1 in both rounds, so that the 0 checked for source 0 must come from the failed
        // power-off.
        s().iMenuDisplayState = 1;
        links.screen.clear();
        EXPECT_EQ(fe().actPowerOff(), -1);
        EXPECT_TRUE(logged("faield idle mode"));
        EXPECT_FALSE(machine().m_bPowerOffPending);
        EXPECT_FALSE(machine().inStandby());
        // The state file has to follow the flag back; otherwise a restart would read a standby
        // that never happened.
        EXPECT_NE(root().readFile("/run/kelvane_state.json").find("\"standby\": false"), std::string::npos);
        // For source 0 the finish screen is followed by the live screen. For source 8 only the
        // finish screen goes out, as the live screen would replace the other input's picture.
        ASSERT_EQ(links.screen.size(), source == 0 ? 2u : 1u);
        EXPECT_EQ(links.screen[0].second, "{\"dest\": \"screen\", \"screen\": \"finish screen\", \"src\": \"system\"}");
        if (source == 0) {
            EXPECT_EQ(links.screen[1].second, "{\"dest\": \"screen\", \"screen\": \"camera live\", \"src\": \"system\"}");
            EXPECT_EQ(s().iMenuDisplayState, 0) << "the live screen shows no menu";
        }
    }
    // Puts the shared block back, so that source 8 does not outlast this test.
    s().iSwitchInputState = 0;
}

// A power-off while the card is lent to a USB host takes it back first, as the host letting go does: the
// eject script, mass storage off, the kept state not lent; without a lent card no script runs.
TEST_F(SystemTest, APowerOffWhileTheCardIsLentTakesItBackFirst)
{
    // The round without a lent card goes first, so no earlier round can have logged the line it
    // must not find.
    for (const int lent : {0, 1}) {
        SCOPED_TRACE(lent ? "lent" : "not lent");
        // A successful power-off leaves both flags set; without clearing them the second round
        // would only wait and take nothing back.
        machine().m_bPowerOffPending = false;
        machine().setStandby(false);
        s().iMassStorageState = lent;
        root().remove("/tmp/commands.log");
        EXPECT_EQ(fe().actPowerOff(), 0);
        EXPECT_EQ(s().iMassStorageState, 0);
        EXPECT_EQ(logged("the power-off takes the card back from the USB host"), lent == 1);
        // The whole file is compared: the card must be recorded as returned and standby as begun
        // in the same state.
        EXPECT_EQ(root().readFile("/run/kelvane_state.json"), "{\"card lent\": false, \"standby\": true}\n");
    }
}

TEST_F(SystemTest, UsbModeChangeAndItsFailure)
{
    // A mode of 2 is rejected before any frame, so the camera never sees it.
    EXPECT_EQ(fe().setUSBMode(2), -1);
    EXPECT_TRUE(frames().empty());
    refuse(kMode, 0x100);
    EXPECT_EQ(fe().setUSBMode(1), -1);
    // The stored mode must match the camera's after a refusal, which is why the old value returns.
    EXPECT_EQ(s().iUsbModeState, 0) << "the previous mode is back";
    sim().reset();
    EXPECT_EQ(fe().setUSBMode(1), 0);
    EXPECT_EQ(s().iUsbModeState, 1);
    EXPECT_EQ(setting("usb mode"), "mass storage");
    // A successful change also asks for a reset once the settings are saved.
    EXPECT_TRUE(machine().m_bResetAfterSave);
}

TEST_F(SystemTest, MarkerFiles)
{
    root().remove("/usr/share/setting/restart");
    // The three results differ: 0 for success, -1 when the file is in the wrong state (absent for
    // a check or removal, present for a creation), and -2 when the removal itself fails.
    EXPECT_EQ(fe().checkRestartFile(), -1);
    EXPECT_EQ(fe().removeRestartFile(), -1);
    EXPECT_TRUE(logged("restart file does not exist"));
    EXPECT_EQ(fe().createRestartFile(), 0);
    EXPECT_EQ(fe().createRestartFile(), -1);
    EXPECT_EQ(fe().checkRestartFile(), 0);
    // With rm broken the file exists but stays, which gives -2 rather than the -1 of an absent
    // file.
    breakTool("rm");
    EXPECT_EQ(fe().removeRestartFile(), -2);
    EXPECT_TRUE(logged("false remove restart file"));
    restoreTool("rm");
    EXPECT_EQ(fe().removeRestartFile(), 0);
    EXPECT_EQ(fe().createWakeupFile(), 0);
    EXPECT_EQ(fe().removeWakeupFile(), 0);
    EXPECT_FALSE(root().exists("/usr/share/setting/wakeup"));
}

TEST_F(SystemTest, ForcedStopSendsWhatIsShownOff)
{
    // With nothing switched on, the forced stop still sends the live screen.
    EXPECT_EQ(fe().forcedFunctionStop(), 0);
    ASSERT_EQ(links.screen.size(), 1u);
    EXPECT_EQ(links.screen[0].second, "{\"dest\": \"screen\", \"screen\": \"camera live\", \"src\": \"system\"}");
    links.screen.clear();
    s().iHighlightState = 1;
    s().iMaskState = 1;
    s().iMicroscopeState = 1;
    s().iComparePictureState = 3;
    s().iFreezeState = 1;
    s().iMenuDisplayState = 1;
    // With another input shown, the live screen must not be sent; the list of ids below has no
    // entry for it.
    s().iSwitchInputState = 8;
    EXPECT_EQ(fe().forcedFunctionStop(), 0);
    std::vector<int> ids;
    for (const auto& m : links.screen) {
        ids.push_back(m.first);
    }
    // Three messages, in this order. Compare and menu add none here: their states are cleared
    // directly in the block.
    EXPECT_EQ(ids, (std::vector<int>{28, 29, 30}));
    EXPECT_EQ(s().iComparePictureState, 0);
    EXPECT_EQ(s().iMenuDisplayState, 0);
    EXPECT_EQ(links.events, std::vector<int>{4});
    EXPECT_EQ(s().iHighlightState, 1) << "cleared only by the screen's notes";
    // The forced stop leaves these four set, and the test puts the source back too, so that
    // nothing stays on in the shared block.
    s().iHighlightState = 0;
    s().iMaskState = 0;
    s().iMicroscopeState = 0;
    s().iFreezeState = 0;
    s().iSwitchInputState = 0;
}

TEST_F(SystemTest, KeepAliveAndResets)
{
    EXPECT_EQ(fe().setAliveNotify(), 0);
    EXPECT_EQ(fe().resetSpliter(), 0);
    EXPECT_EQ(fe().resetForceHdmiInput(), 0);
    // Three successful calls but a single frame: the two resets return 0 without sending anything.
    EXPECT_EQ(frames(), std::vector<stFRAME_t>{F(kSystem, 0x200)}) << "the IO expander is not on this model";
    refuse(kSystem, 0x200);
    EXPECT_EQ(fe().setAliveNotify(), -1);
    EXPECT_TRUE(logged("Failed setZuvoAliveNotify"));
}

}  // namespace
