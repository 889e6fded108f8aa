// Settings files at start: a fresh device gets every file from its factory default, a present file is kept,
// an empty one, a FIFO or a link is replaced (never written through), and a block that cannot be mapped
// stops the start.
#include "hub_settings_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using am::testkit::LogCapture;
using am::testkit::SandboxRoot;
using hubtest::shippedFile;

mode_t modeOf(const SandboxRoot& root, const std::string& path)
{
    struct stat st;
    return stat(root.hostPath(path).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool logged(const std::string& message)
{
    return LogCapture::instance().contains(message);
}

// A link at path to an empty file elsewhere with mode 0600: a copy through it would fill that file and a
// mode change through it would open it to others.
constexpr const char* kOutside = "/tmp/outside";
void plantLink(const SandboxRoot& root, const std::string& path)
{
    ASSERT_TRUE(root.writeFile(kOutside, "", 0600));
    ASSERT_EQ(::chmod(root.hostPath(kOutside).c_str(), 0600), 0);
    ASSERT_EQ(::symlink(root.hostPath(kOutside).c_str(), root.hostPath(path).c_str()), 0);
}

// What the link led to is as it was planted.
void expectOutsideUntouched(const SandboxRoot& root)
{
    EXPECT_EQ(root.readFile(kOutside), "");
    EXPECT_EQ(modeOf(root, kOutside), 0600u);
}

bool isRegular(const SandboxRoot& root, const std::string& path)
{
    struct stat named {};
    return ::lstat(root.hostPath(path).c_str(), &named) == 0 && S_ISREG(named.st_mode);
}

TEST(HubStart, AFreshDeviceGetsEveryFileFromTheFactoryDefaultsAndAFilledBlock)
{
    LogCapture::instance().mark();
    am::testkit::stRTOS_WORLD_t world;
    // A device whose profile was never written (a sandbox has the one its factory writes).
    world.root.remove("/usr/share/setting/profile.json");
    ASSERT_EQ(ClStateMachine::createInstance(), 0) << LogCapture::instance().text();
    ClStateMachine* machine = ClStateMachine::s_pInstance;
    const SandboxRoot& root = world.root;

    EXPECT_FALSE(machine->m_bCameraSettingExisted);
    EXPECT_EQ(root.readFile("/usr/share/setting/profile.json"),
              shippedFile("/usr/share/factorysettings/default_profile.json"));
    // camera.json is not put in place before the region is chosen (the block comes from the
    // profile region's factory file), so a screen started meanwhile and the next start both ask for it.
    EXPECT_TRUE(logged("camera.json waits for the region choice")) << LogCapture::instance().text();
    EXPECT_FALSE(logged("copy /bin/cp //usr/share/factorysettings/factorysetting_ja.json "
                        "//usr/share/setting/camera.json"));
    EXPECT_FALSE(root.exists("/usr/share/setting/camera.json"));
    EXPECT_FALSE(machine->regionChosen());
    EXPECT_EQ(root.readFile("/run/highaccess_setting.json"),
              shippedFile("/usr/share/factorysettings/default_highaccess_setting.json"));
    EXPECT_EQ(root.readFile("/usr/share/setting/hostname"), shippedFile("/usr/share/factorysettings/default_hostname"));
    EXPECT_EQ(root.readFile("/usr/share/setting/system-connections/connection-eth0"),
              shippedFile("/usr/share/factorysettings/default_connection-eth0"));
    EXPECT_EQ(modeOf(root, "/usr/share/setting/system-connections/connection-eth0"), 0600u);
    EXPECT_EQ(root.readFile("/run/shm/camera.conf").size(), 4096u);

    for (const char* line :
         {"advancePreparation", "copy default_profile.json, create profile.json",
          "camera.json waits for the region choice", "The highaccess_setting.json is not exists",
          "copy highaccess.json, create highaccess.json", "copy highaccess.json",
          "checkHostnameSettingFiles: /usr/share/setting/hostname", "The hostname setting file is not exists",
          "copy default_hostname, create hostname",
          "cp2camera: /bin/cp //usr/share/factorysettings/default_hostname //usr/share/setting/hostname",
          "copy hostname", "The connection-eth0 is not exists", "copy from default_connection-eth0 to connection-eth0",
          "chmod 600 connection-eth0", "create shared mem for camera setting"}) {
        EXPECT_TRUE(logged(line)) << line;
    }

    // The block as another process reads it: the factory settings and the shipped version.
    const std::string bytes = root.readFile("/run/shm/camera.conf");
    stAllSettingValue_t b;
    std::memcpy(&b, bytes.data(), sizeof(b));
    EXPECT_EQ(b.iFlickerState, 2);
    EXPECT_EQ(b.iRotationAngleState, 1);
    EXPECT_EQ(am::json::fieldText(b.cVerKernel, 16), "01.00.00");
    EXPECT_EQ(am::json::fieldText(b.cVerLens, 16), "V1.02.00");
    EXPECT_EQ(machine->m_pSettingBlock->iFlickerState, 2);
    EXPECT_GE(machine->m_iSettingFd, 0);
    EXPECT_EQ(machine->m_uiSettingSize, 4096u);
    EXPECT_EQ(am::json::dump(machine->profileDocument()) + "\n",
              shippedFile("/usr/share/factorysettings/default_profile.json"));

    // A second creation keeps the instance; setSettingBlock keeps the first block.
    EXPECT_EQ(ClStateMachine::createInstance(), 0);
    EXPECT_EQ(ClStateMachine::s_pInstance, machine);
    stAllSettingValue_t other;
    machine->setSettingBlock(&other);
    EXPECT_NE(machine->m_pSettingBlock, &other);

    // After the choice, everything present and not empty: nothing is copied again.
    machine->markRegionChosen();
    ASSERT_TRUE(root.writeFile("/usr/share/setting/hostname", "mine"));
    ASSERT_TRUE(root.writeFile("/usr/share/setting/camera.json", "{\"camera\": {\"brightness\": 1}}\n"));
    LogCapture::instance().mark();
    EXPECT_EQ(AbstState::advancePreparation(), 0);
    EXPECT_TRUE(logged("exist camera.json!"));
    EXPECT_FALSE(logged("copy camera.json"));
    EXPECT_EQ(root.readFile("/usr/share/setting/hostname"), "mine");
    EXPECT_EQ(machine->m_pSettingBlock->iBrightnessState, 1);

    ClStateMachine::destroyInstance();
    uv_run(uv_default_loop(), UV_RUN_NOWAIT);
    ClZuvoZodo::destroy();
}

using SettingFilesTest = am::testkit::SandboxTest;

// One single-file check: its file, its warnings and its factory default.
struct stSINGLE_FILE_t {
    int (*check)();
    const char* file;
    const char* missing;
    const char* empty;
    const char* factory;
    mode_t mode;
};

const stSINGLE_FILE_t kSingleFiles[] = {
    {&AbstState::checkHighAccessSettingFiles, "/run/highaccess_setting.json",
     "The highaccess_setting.json is not exists", "Size of highaccess_setting.json is zero",
     "default_highaccess_setting.json", 0644},
    {&AbstState::checkHostnameSettingFiles, "/usr/share/setting/hostname", "The hostname setting file is not exists",
     "Size of hostname setting file is zero", "default_hostname", 0644},
    {&AbstState::checkNetworkSettingFiles, "/usr/share/setting/system-connections/connection-eth0",
     "The connection-eth0 is not exists", "Size of connection-eth0 is zero", "default_connection-eth0", 0600},
};

TEST_F(SettingFilesTest, AMissingOrEmptyFileIsCopiedAndAPresentOneKept)
{
    sandbox.remove("/usr/share/setting/system-connections");
    for (const stSINGLE_FILE_t& c : kSingleFiles) {
        SCOPED_TRACE(c.file);
        const std::string factory = shippedFile(std::string("/usr/share/factorysettings/") + c.factory);
        LogCapture::instance().mark();
        EXPECT_EQ(c.check(), 0);
        EXPECT_TRUE(logged(c.missing));
        EXPECT_EQ(sandbox.readFile(c.file), factory);

        ASSERT_TRUE(sandbox.writeFile(c.file, ""));
        LogCapture::instance().mark();
        EXPECT_EQ(c.check(), 0);
        EXPECT_TRUE(logged(c.empty));
        EXPECT_EQ(sandbox.readFile(c.file), factory);

        // A FIFO there holds no settings and makes no copy wait for its reader: it is replaced.
        sandbox.remove(c.file);
        ASSERT_EQ(mkfifo(sandbox.hostPath(c.file).c_str(), 0600), 0);
        LogCapture::instance().mark();
        EXPECT_EQ(c.check(), 0);
        EXPECT_TRUE(logged(c.empty));
        EXPECT_EQ(sandbox.readFile(c.file), factory);

        // A link there holds no settings either: it is replaced as the FIFO is, by a file of the factory
        // default's with the file's mode, and what it led to is untouched.
        sandbox.remove(c.file);
        plantLink(sandbox, c.file);
        LogCapture::instance().mark();
        EXPECT_EQ(c.check(), 0);
        EXPECT_TRUE(logged(c.empty));
        EXPECT_TRUE(isRegular(sandbox, c.file));
        EXPECT_EQ(sandbox.readFile(c.file), factory);
        EXPECT_EQ(modeOf(sandbox, c.file), c.mode);
        expectOutsideUntouched(sandbox);

        ASSERT_TRUE(sandbox.writeFile(c.file, "kept"));
        LogCapture::instance().mark();
        EXPECT_EQ(c.check(), 0);
        EXPECT_FALSE(logged(c.missing));
        EXPECT_FALSE(logged(c.empty));
        EXPECT_EQ(sandbox.readFile(c.file), "kept");

        // Without the factory file the repair fails silently and the check still succeeds.
        sandbox.remove(c.file);
        sandbox.remove(std::string("/usr/share/factorysettings/") + c.factory);
        EXPECT_EQ(c.check(), 0);
        EXPECT_FALSE(sandbox.exists(c.file));
    }
}

// The camera settings check: the profile's destination picks the factory file.
struct stCAMERA_CHECK_t {
    const char* profile;  // nullptr: no profile file, the factory profile is copied
    const char* copied;   // factory file expected in camera.json, nullptr: none copied
};

const stCAMERA_CHECK_t kCameraChecks[] = {
    {"{\"destination\": \"CH\"}\n", "ch"},
    {"{\"destination\": \"US\"}\n", "us"},
    {"{\"destination\": \"FR\"}\n", "ja"},
    {"{\"destination\": \"jp\"}\n", "ja"},
    // The factory profile names JP.
    {nullptr, "ja"},
    // A last line without its line feed is read like any other.
    {"{\"destination\":\n\"EU\"}", "eu"},
    {"{\"destination\": 2}\n", nullptr},
    {"{}\n", nullptr},
    {"{\"destination\"\n", nullptr},
};

using SettingFilesTest = am::testkit::SandboxTest;

TEST_F(SettingFilesTest, AnEmptyCameraFileIsCopiedFromTheProfilesRegion)
{
    for (const char* region : {"ja", "us", "eu", "as", "ch"}) {
        ASSERT_TRUE(sandbox.writeFile(std::string("/usr/share/factorysettings/factorysetting_") + region + ".json",
                                      std::string("{\"camera\": {\"from\": \"") + region + "\"}}\n"));
    }
    constexpr const char* kCamera = "/usr/share/setting/camera.json";
    for (const stCAMERA_CHECK_t& c : kCameraChecks) {
        // The empty file, and a link to an empty file elsewhere (a copy through it would fill that file).
        for (const bool link : {false, true}) {
            SCOPED_TRACE(std::string(c.profile != nullptr ? c.profile : "no profile") + (link ? ", a link" : ""));
            LogCapture::instance().mark();
            if (c.profile != nullptr) {
                ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/profile.json", c.profile));
            } else {
                sandbox.remove("/usr/share/setting/profile.json");
            }
            sandbox.remove(kCamera);
            if (link) {
                plantLink(sandbox, kCamera);
            } else {
                ASSERT_TRUE(sandbox.writeFile(kCamera, "", 0600));
            }
            EXPECT_EQ(AbstState::checkCameraSettingFiles(), 0);
            if (c.copied != nullptr) {
                EXPECT_TRUE(isRegular(sandbox, kCamera));
                EXPECT_EQ(sandbox.readFile(kCamera), std::string("{\"camera\": {\"from\": \"") + c.copied + "\"}}\n");
                EXPECT_TRUE(logged(std::string("copy factorysetting_") + c.copied + ".json"));
            } else {
                EXPECT_EQ(sandbox.readFile(kCamera), "");
            }
            if (link) {
                expectOutsideUntouched(sandbox);
            }
            // The mode is set whether a copy was made or not, on a file: never through a link.
            const bool file = !link || c.copied != nullptr;
            EXPECT_EQ(logged("copy camera.json"), file);
            if (file) {
                EXPECT_EQ(modeOf(sandbox, kCamera), 0644u);
            }
        }
    }
    EXPECT_TRUE(sandbox.exists("/run/shm/camera.conf"));
}

TEST_F(SettingFilesTest, AnEmptyProfileIsNotReplacedAndCopiesNothing)
{
    LogCapture::instance().mark();
    ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/profile.json", ""));
    EXPECT_EQ(AbstState::checkCameraSettingFiles(), 0);
    EXPECT_EQ(sandbox.readFile("/usr/share/setting/profile.json"), "");
    EXPECT_NE(LogCapture::instance().text().find("error profile.json:"), std::string::npos);
    EXPECT_FALSE(sandbox.exists("/usr/share/setting/camera.json"));
}

// A hub whose block cannot be mapped does not start: the creation fails and no block is handed over.
TEST(HubStartDeathTest, ABlockThatCannotBeMappedEndsTheStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("AM_CAMERA_LOG_TARGET", "stderr", 1);
            int code = 0;
            {
                am::testkit::SandboxRoot root;
                root.remove("/run/shm");
                root.writeFile("/run/shm", "not a folder");
                const int result = ClStateMachine::createInstance();
                const bool noBlock = ClStateMachine::s_pInstance->m_pSettingBlock == nullptr;
                code = result == -1 && noBlock ? 7 : 0;
            }
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(7), "can't open file(.|\n)*failed advancePreparation");
}

}  // namespace
