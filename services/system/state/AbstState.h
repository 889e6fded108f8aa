// State base of the hub: the state interface and factory, the start-up preparation of the settings files,
// the settings block and its loader.
#pragma once

#include "am_json.h"
#include "stAllSettingValue.h"
#include "stateIds.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>

class AbstPanelVersionSource;

class AbstState;

// What execute() returns to ask for a reboot.
#define STATE_PTR_REBOOT (reinterpret_cast<AbstState*>(~static_cast<uintptr_t>(0)))

// The state object made last by the factory; not owning (the machine owns its current state).
// Written under AbstState::s_mtxCurrentState by the factory and the tick; other threads read it
// only through AbstState::withCurrentState, or take the id from AbstState::currentStateId.
extern AbstState* g_pCurrentState;

// How the states wait inside a tick (holding the main loop): the device sleeps; a test rig
// records the wait and shortens it.
class AbstStateWait {
public:
    virtual ~AbstStateWait() = default;
    virtual void waitFor(std::chrono::milliseconds duration) = 0;
};

class AbstState {
public:
    AbstState() = default;
    virtual ~AbstState() = default;
    AbstState(const AbstState&) = delete;
    AbstState& operator=(const AbstState&) = delete;

    // Once, right after the state has become current; a second call only logs. 0, or negative
    // when the state cannot start.
    virtual int initialize();
    // Once per tick: null to stay, a new state to go on to, STATE_PTR_REBOOT for a reboot.
    virtual AbstState* execute() = 0;
    virtual int getStateId();
    // The base stays.
    virtual AbstState* judgeNextStateTransition();

    // A new state of the id, recorded in g_pCurrentState (and its return mode in the machine);
    // null, recording nothing, for 0, 23 and ids outside 1..37 and for the ids whose state
    // this hub does not have.
    AbstState* createState(int stateId);
    // Clears the pending request bit at the lowest position (word 0 before word 1), bit 31 never.
    void discardOneRequest();

    // The id of g_pCurrentState (0 while there is none, and while a state that stores its id in
    // initialize() has not yet done so); any thread.
    static int currentStateId();
    // g_pCurrentState names a state, whatever its id; any thread.
    static bool currentStateExists();
    // Runs fn with g_pCurrentState (maybe null), which stays alive meanwhile; any thread but the
    // tick's. fn must not wait for the main loop.
    static void withCurrentState(const std::function<void(AbstState*)>& fn);
    // The tick and the machine: makes state current for the readers; the old one may then go.
    static void publishCurrentState(AbstState* state);
    // Clears g_pCurrentState when it names state, before state is deleted.
    static void forgetState(AbstState* state);
    // The return mode the factory records for an id, 0 for none.
    static int returnModeOf(int stateId);

    // Told each id createState is asked for, before anything is built; set before the states
    // run (a test rig records the successors the states name). Empty: none.
    static void setCreateHook(std::function<void(int)> hook);
    // The states' waits go to wait (borrowed; null: the device's sleep); set before the states run.
    static void setWait(AbstStateWait* wait);
    // A state's blocking wait of the main loop, through the wait in effect.
    static void waitBlocking(std::chrono::milliseconds duration);

    // The start-up announcement (id 4) to screen, serial, event, network and stream, in this
    // order; false at the first that cannot be queued (logged "Failed sender").
    static bool sendSharedMemoryAnnouncement();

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
    // The camera head's version asked and stored in cVerLens (empty when it does not answer); false
    // after "failed getCmosBridgeFpgaVersion".
    static bool loadCameraHeadVersion(stAllSettingValue_t& settings);

    // The key scanner's versions; borrowed, it must outlive every later load. Without one the
    // loader takes what an unanswering scanner gives ("" and 0).
    static void setPanelVersionSource(AbstPanelVersionSource* source);

protected:
    int m_iStateId = STATE_NONE;  // the concrete class stores its id

    // iInternalStillState from the size of the internal-memory picture "TEST0000.JPG".
    static void checkInternalStill(stAllSettingValue_t& settings);

private:
    bool m_bInitialized = false;

    static std::shared_mutex s_mtxCurrentState;
    static std::atomic<int> s_iCurrentStateId;
    static std::atomic<bool> s_bCurrentStateExists;
    static std::function<void(int)> s_createHook;
    static AbstStateWait* s_pWait;

    // The loader's steps (cameraSettingLoader.cpp); members so their log lines name this class.
    struct stSETTING_KEY_t;  // one row of the camera.json key table
    static const stSETTING_KEY_t s_settingKeys[];
    static void loadSettingKey(const stSETTING_KEY_t& row, const am::json::Json& camera,
                               stAllSettingValue_t& settings);
    static void afterPlaybackVolume(stAllSettingValue_t& settings);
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
