// State base of the hub: the start-up preparation of the settings files, the settings block and its loader.
#pragma once

#include "am_json.h"
#include "stAllSettingValue.h"

#include <cstdint>
#include <string>

class AbstPanelVersionSource;

// The operations below use no data of a state object: they run before the first state
// exists, on the main thread (settingFiles.cpp, cameraSettingLoader.cpp).
class AbstState {
public:
    virtual ~AbstState() = default;

    // Settings files, the settings block mapped and filled; 0, or -1 when the hub cannot go on.
    static int advancePreparation();
    // Profile, camera settings and shared-settings file; each returns 0 (failed repairs show in the log).
    static int checkCameraSettingFiles();
    static int checkHighAccessSettingFiles();
    static int checkHostnameSettingFiles();
    static int checkNetworkSettingFiles();

    // Maps "/run/shm/camera.conf", fills it and hands it to the state machine; 0 or -1.
    static int setCameraParamMapping();
    // Fills the block from camera.json, the profile and the version file and replaces the
    // state machine's two documents; false only when camera.json cannot be opened at all.
    static bool initCameraSettingValue(stAllSettingValue_t* settings);
    // The camera-head version: the bytes of word 0 then word 1, most significant first.
    static std::string formatFpgaVersion(uint32_t word0, uint32_t word1);

    // The key scanner's versions; borrowed, it must outlive every later load. Without one the
    // loader takes what an unanswering scanner gives ("" and 0).
    static void setPanelVersionSource(AbstPanelVersionSource* source);

private:
    // The loader's steps (cameraSettingLoader.cpp); members so their log lines name this class.
    struct stSETTING_KEY_t;  // one row of the camera.json key table
    static const stSETTING_KEY_t s_settingKeys[];
    static void loadSettingKey(const stSETTING_KEY_t& row, const am::json::Json& camera,
                               stAllSettingValue_t& settings);
    static void afterPlaybackVolume(stAllSettingValue_t& settings);
    static void checkInternalStill(stAllSettingValue_t& settings);
    static void loadVersions(stAllSettingValue_t& settings);
    static void loadRegion(stAllSettingValue_t& settings);
    static am::json::Json loadProfileDocument();
    static std::string repairCameraSettings();

    // The start-up checks' steps (settingFiles.cpp).
    enum class eFILE_STATE { Missing, Empty, Present };
    struct stREPAIR_STEP_t;
    struct stSINGLE_FILE_CHECK_t;
    static const stSINGLE_FILE_CHECK_t s_highAccessCheck;
    static const stSINGLE_FILE_CHECK_t s_hostnameCheck;
    static const stSINGLE_FILE_CHECK_t s_networkCheck;
    static eFILE_STATE fileState(const char* path);
    static bool runRepairStep(const stREPAIR_STEP_t& step);
    static int checkSingleFile(const stSINGLE_FILE_CHECK_t& check);
};
