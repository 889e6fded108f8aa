// Power cut during a save: a writer killed at random moments, hundreds of times, always leaves the old or the
// new settings file whole.
#include "am_regular_file.h"
#include "child_process.h"
#include "sandbox_root.h"
#include "settingsFileText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using am::json::Json;
constexpr const char* kCamera = "/usr/share/setting/camera.json";

using PowerCutTest = am::testkit::SandboxTest;

TEST_F(PowerCutTest, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole)
{
    // Large texts, so that a write takes a while and many kills land inside one; still a settings file a
    // reader reads (below am::kSettingsFileBytes).
    const std::string padding(am::kSettingsFileBytes - 1024, 'x');
    const std::string first = am::json::dump(Json{{"camera", {{"brightness", 1}, {"pad", padding}}}}) + "\n";
    const std::string second = am::json::dump(Json{{"camera", {{"brightness", 2}, {"pad", padding}}}}) + "\n";
    ASSERT_EQ(settings_file::writeWhole(kCamera, first), settings_file::WRITE_DONE);
    ASSERT_TRUE(sandbox.writeFile("/tmp/first.json", first));
    ASSERT_TRUE(sandbox.writeFile("/tmp/second.json", second));
    const std::string writer = AM_SETTINGS_WRITER_CHILD;
    const std::string firstPath = sandbox.hostPath("/tmp/first.json");
    const std::string secondPath = sandbox.hostPath("/tmp/second.json");
    const std::vector<std::string> argv = {writer, kCamera, firstPath, secondPath};

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    int midWrite = 0;
    int kills = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (; kills < 300 && std::chrono::steady_clock::now() < deadline; ++kills) {
        const pid_t pid = am::testkit::spawnWhenReady(argv);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (sandbox.exists("/usr/share/setting/.camera.json.new")) {
            ++midWrite;  // killed after the open and before the rename
        }
        const std::string text = sandbox.readFile(kCamera);
        ASSERT_TRUE(text == first || text == second) << "kill " << kills << ": " << text.size() << " bytes";
    }
    // On a loaded machine fewer kills fit in the minute; a hundred still land at every stage of the write.
    EXPECT_GE(kills, 100);
    EXPECT_GT(midWrite, kills / 10) << "few kills landed between open and rename";
    bool parsed = false;
    settings_file::parseText(settings_file::readText(kCamera), nullptr, &parsed);
    EXPECT_TRUE(parsed);
}

}  // namespace
