// The hub's state machine: the libuv default loop, the settings documents and block, and the saving of settings.
#pragma once

#include "am_json.h"
#include "requestWords.h"
#include "stAllSettingValue.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <uv.h>

class ClStateMachine {
public:
    // The one instance, from createInstance until destroyInstance.
    static ClStateMachine* s_pInstance;

    // Constructs and initialises the instance; with one in place returns 0. After a failure
    // the instance stays in place for destroyInstance.
    static int createInstance();
    static void destroyInstance();

    // On the thread that runs the default loop (the main thread); 0 or -1.
    int initialize();

    // Keeps the first block it is given; the mapping at start hands it over.
    void setSettingBlock(stAllSettingValue_t* block);

    // Runs the operation on the main loop: at once when called there, otherwise queued in
    // order and woken up. false when the main loop has not been set up.
    bool postToMainLoop(std::function<void()> operation);
    bool isMainThread() const;

    // --- Settings documents (camera.json and profile.json as parsed) ---
    // Copies taken under the documents' lock.
    am::json::Json cameraDocument() const;
    am::json::Json profileDocument() const;
    // One member of "camera" (created with the object when missing); the caller then saves.
    void setCameraSetting(const std::string& key, const am::json::Json& value);
    // One member of the profile (created when missing); the caller then calls saveProfile.
    void setProfileValue(const std::string& key, const am::json::Json& value);
    // Both documents at once, as the loader read them.
    void replaceDocuments(am::json::Json camera, am::json::Json profile);

    // --- Saving (statemachineSaving.cpp); callable from any thread ---
    // Schedules a write of camera.json 2000 ms after the last change.
    void saveCameraSetting();
    // The same, and a camera system reset is asked for 1000 ms after that write.
    void saveCameraSettingAndReset();
    // Writes a pending save now: on the main loop it cancels the debounce and writes; from
    // another thread it has the main loop do so and waits, bounded (then writes itself).
    // Every reset, reboot, power-off and standby path calls this first. 0, or -1 when the
    // write failed.
    int flushCameraSetting();
    // Writes the camera settings document / the profile document now.
    void saveCameraSettingToFile();
    void saveProfile();

    static constexpr uint64_t kSaveDelayMs = 2000;
    static constexpr uint64_t kResetAfterSaveMs = 1000;
    // How long another thread waits for the main loop to write before writing itself.
    static constexpr int kFlushWaitMs = 1000;

    // --- Members other units of the hub read and write ---
    uv_loop_t* m_pEventLoop = nullptr;
    // The mapped settings block; set once by setSettingBlock, never unmapped.
    stAllSettingValue_t* m_pSettingBlock = nullptr;
    int m_iSettingFd = -1;
    uint32_t m_uiSettingSize = 0;
    // Requested output resolution, taken from the block's iResolutionState by the loader.
    std::atomic<int32_t> m_iResolutionRequest{0};
    // camera.json existed when initialize ran.
    bool m_bCameraSettingExisted = false;
    // A change of camera.json waits to be written.
    std::atomic<bool> m_bSavePending{false};
    // A power-off or factory reset is under way: no new save starts.
    std::atomic<bool> m_bPowerOffPending{false};
    // The next completed write asks for a camera system reset; cleared when it does.
    std::atomic<bool> m_bResetAfterSave{false};

    // --- Requests and the fields stored with them (requestWords.cpp) ---
    // Word 0 or 1: a non-zero value sets the bits, 0 clears them; another word does nothing.
    // Act on the one instance; callable from every thread.
    static void setRequest(uint32_t bits, int word, int value);
    // Every given bit set in word 0 or 1 (bits 0: true); false for another word.
    static bool isRequestSet(uint32_t bits, int word);
    static bool isRebootRequested(uint32_t bits);
    std::atomic<uint32_t> m_uiRequest[request_words::kWordCount] = {};
    std::atomic<uint32_t> m_uiExitRequest{0};
    // The rest of a resolution request (the code itself is m_iResolutionRequest).
    std::atomic<bool> m_bResolutionUnchanged{false};
    std::atomic<int32_t> m_iRequestAspectRatio{0};
    std::atomic<int32_t> m_iResolutionSwitch{0};
    std::atomic<int32_t> m_iPlaybackFileNumber{0};
    std::atomic<int32_t> m_iPlaybackTime{0};
    // The HDMI-input use case; 0 until a part of the hub records one.
    std::atomic<int32_t> m_iHdmiInputUsecase{0};
    // Guards the text fields below, which requests store before they set their bit.
    std::mutex m_mtxRequestFields;
    std::string m_strPlaybackFilePath;
    std::string m_strPlaybackType;
    std::string m_strComparePath[4];
    std::string m_strDestination;

    ClStateMachine(const ClStateMachine&) = delete;
    ClStateMachine& operator=(const ClStateMachine&) = delete;

private:
    ClStateMachine() = default;
    ~ClStateMachine();

    static void onMainLoopPost(uv_async_t* handle);
    static void onSaveCameraSettingTimer(uv_timer_t* handle);
    static void requestResetAfterSave(uv_timer_t* handle);

    // Main thread: stop the debounce, write, clear the mark, start the reset timer if asked.
    int completeSave();
    // The write itself with its log lines; 0 or -1.
    int writeCameraSetting();
    void startResetTimer();
    void restartSaveTimer();

    // Timers and the wake-up handle live on the heap: uv_close frees them once the loop is
    // done with them, so the instance may go before the loop has run its close callbacks.
    uv_timer_t* m_uvSaveTimer = nullptr;
    std::vector<uv_timer_t*> m_uvResetTimers;  // main thread only
    uv_async_t* m_uvMainPost = nullptr;
    std::thread::id m_mainThread;

    // Guards the queue of operations for the main loop.
    std::mutex m_mtxMainPost;
    std::deque<std::function<void()>> m_queMainPost;

    // Guards m_jsonCamera and m_jsonProfile; never held while waiting on another thread.
    mutable std::mutex m_mtxDocuments;
    am::json::Json m_jsonCamera;   // {"camera": {...}} as read, or null
    am::json::Json m_jsonProfile;  // the profile as read, or null
};
