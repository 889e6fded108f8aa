// The hub's state machine: the libuv default loop, the tick, the polling threads, the settings documents
// and block, and the saving of settings.
#pragma once

#include "am_json.h"
#include "am_log_spell.h"
#include "am_path.h"
#include "ipc_header.h"
#include "requestWords.h"
#include "stAllSettingValue.h"
#include "startupSteps.h"
#include "stateIds.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <memory>
#include <linux/input.h>
#include <pthread.h>
#include <semaphore.h>
#include <uv.h>

class AbstState;
class ClUevent;
class clSvcConnection;

class ClStateMachine {
public:
    // The one instance, from createInstance until destroyInstance.
    static ClStateMachine* s_pInstance;

    // Constructs and initialises the instance; with one in place returns 0. After a failure
    // the instance stays in place for destroyInstance.
    static int createInstance();
    static void destroyInstance();
    // destroyInstance for the stop signal and the orderly end: a save pending is written first (the
    // stop's bound may end the process while the drain waits for a handler), and again once the loops
    // and the polling threads that make changes have stopped, so a setting answered ok outlives the
    // process. The crash path destroys without it.
    static void endInstance();
    // The stop's bound passed while the main thread is still busy (a state waiting on the camera),
    // on the stop's own thread: each verdict still owed is answered failed (closeVerdicts), no
    // request pending is carried out, the services get up to flushLimitMs to take what is queued
    // for them and a pending save is written (waiting saveWaitMs for the main loop to write it). The
    // caller then ends the process; nothing is destroyed.
    static void endAtBound(int flushLimitMs, int saveWaitMs);
    // A stop signal came (async-signal-safe): a state whose verdict is known sends it without its
    // usual wait.
    static void noteStopSignal() { s_bStopSignalled.store(true); }
    static bool stopSignalled() { return s_bStopSignalled.load(); }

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
    // another thread it has the main loop do so and waits up to waitMs (then writes itself).
    // Every reset, reboot, power-off and standby path calls this first. 0, or -1 when the
    // write failed.
    int flushCameraSetting(int waitMs = kFlushWaitMs);
    // The end's write (endInstance: as it begins, and once nothing is left to change the documents;
    // endAtBound): the pending save and one held by the playback stop's wait are written now; one held
    // by a power-off or factory reset is not. 0, or -1 when the write failed.
    int writePendingAtEnd(int waitMs = kFlushWaitMs);
    // Writes the camera settings document / the profile document now.
    void saveCameraSettingToFile();
    // The region is known: camera.json existed at start, or the region choice has applied one. Until
    // then no write makes camera.json, so a start that ends before the choice asks again; changes
    // stay in memory, where the chosen region's factory settings replace them.
    bool regionChosen() const { return m_bRegionChosen; }
    // What the start owes a camera that did not answer at it; any thread.
    startup_steps::ClOwedCameraSteps& owedCameraSteps() { return m_owedCameraSteps; }
    void markRegionChosen() { m_bRegionChosen = true; }
    // The power-off has begun (the closing screen asked for) and not failed: the camera is in or on
    // its way to standby, where only the power keys and Wake-on-LAN act. Nothing clears it but a
    // failed power-off; the device comes back through a new start.
    bool inStandby() const { return m_bStandby; }
    // Also kept for the next hub (keepDeviceState).
    void setStandby(bool standby);
    // The one judgement of the device for a request of that kind now (servesRequest with the current
    // state and standby): the line, the LAN, the USB host and hot-plug ask it. Any thread.
    bool servesNow(eREQUEST_KIND kind) const;
    // 0 when the profile was written, -1 when not.
    int saveProfile();
    // The wait for a power-off at a playback stop: for kPowerOffWaitMs (restarted by a second call) no
    // camera-settings save starts; one asked for meanwhile is scheduled when the wait ends. Main loop.
    void waitPowerOff();
    // A power-off or factory reset that stopped short of the reset: saves start again, and one
    // asked for meanwhile is made. Any thread.
    void resumeSaving();
    static constexpr uint64_t kPowerOffWaitMs = 1500;

    static constexpr uint64_t kSaveDelayMs = 2000;
    static constexpr uint64_t kResetAfterSaveMs = 1000;
    // How long another thread waits for the main loop to write before writing itself.
    static constexpr int kFlushWaitMs = 1000;

    // --- Core (ClStateMachine.cpp, statemachineWakeup.cpp) ---
    // The first exchanges of the polling threads in start order, so that what the hub queued before
    // they ran (the announcement) reaches the services in that order. A thread takes its turn once each
    // thread before it has had its first exchange or found its service absent (its connection
    // refused); a service that is there but has not answered holds the later ones back for
    // kWaitMs at most, counted from the start. The polling threads wait here, never the main loop.
    class clStartOrder {
    public:
        static constexpr int kWaitMs = 500;
        explicit clStartOrder(size_t places);
        // Until the places before place are done, the time is up or the order is stopped; false when stopped.
        bool waitTurn(size_t place);
        void markDone(size_t place);
        // Until settled() holds (asked every few milliseconds), the time is up or the order is stopped.
        void waitFor(const std::function<bool()>& settled);
        // Ends every wait at once (the hub stopping); any thread.
        void stop();

    private:
        std::mutex m_mtx;
        std::condition_variable m_cv;
        std::vector<bool> m_done;  // guarded by m_mtx
        bool m_bStopped = false;   // guarded by m_mtx
        const std::chrono::steady_clock::time_point m_deadline;
    };

    // The polling record of one service: its own loop, a 100 ms poll timer and the thread that
    // runs the loop.
    class clService {
    public:
        explicit clService(std::string name) : m_strName(std::move(name)) {}
        ~clService();
        // The start order the first exchange keeps (borrowed: it outlives the record) and this
        // record's place in it; set before createServiceThread.
        void joinStartOrder(clStartOrder* order, size_t place);
        // Loop, timer and thread for the connecter T; 0, or -1 when the timer cannot be set up.
        // Returns without waiting for the thread.
        template <typename T>
        int createServiceThread(int pollId);
        // Stops the loop and waits for the thread, ending an exchange that waits for a
        // stalled service and the start order's waits; nothing for a record never started.
        void stopThread();
        // The hub's stop: the exchange in progress ends as it would, then what the connection
        // holds besides polls (answers, verdicts) goes out, without new polls; stopThread then
        // waits for that, up to kDrainLimitMs in all and kFlushLimitMs once no handler runs.
        void beginDrain();
        static constexpr int kDrainLimitMs = 10000;
        static constexpr int kFlushLimitMs = 1000;
        const std::string& name() const { return m_strName; }
        // Draining and nothing left to send, or no thread ever started.
        bool drained() const { return m_bDrained.load() || !m_bThreadStarted; }

        clService(const clService&) = delete;
        clService& operator=(const clService&) = delete;

    private:
        int startLoop(int pollId, uv_timer_cb tick);
        static void* threadBody(void* argument);
        template <typename T>
        static void pollTick(uv_timer_t* timer);
        // The first tick's wait for its turn; false when the hub stops meanwhile.
        bool takeStartTurn(clSvcConnection* connection);

        std::string m_strName;
        std::atomic<clSvcConnection*> m_pConnection{nullptr};  // borrowed: the connecter polled
        clStartOrder* m_pStartOrder = nullptr;                 // borrowed
        size_t m_uStartPlace = 0;
        bool m_bStartTurnTaken = false;  // the polling thread only
        int32_t m_iPollId = 0;
        pthread_t m_thread{};
        bool m_bThreadStarted = false;
        uv_loop_t* m_pLoop = nullptr;  // owned; the thread closes it once its loop has ended
        uv_timer_t m_uvPollTimer{};    // data: the poll id
        uv_async_t m_uvStop{};         // the one handle other threads touch: asks the loop to stop
        std::atomic<bool> m_bDraining{false};
        std::atomic<bool> m_bDrained{false};
    };

    // Runs the default loop until it is stopped; -1 without a loop.
    int runEventLoop();
    // Stops the tick, the loop and the polling threads; 0. A second call finds no records. With
    // drain (the hub's stop) each polling thread first finishes its exchange and sends its answers.
    int stopEventLoop(bool drain = false);
    static void main_loop_cb(uv_timer_t* handle);
    // The tick's state part: execute() of the current state and the replacement it asks for,
    // under the state semaphore; the timer's callback runs it, and a test rig steps it alone.
    void runStateTick();
    // Makes state (owned from here) the current one and runs its initialize(); a failed
    // initialize stops the loop. false then.
    bool replaceCurrentState(AbstState* state);
    // The current state's id; main thread (STATE_NONE without one).
    int currentStateIdOfTick() const;
    void keepaliveWdt();
    // The watchdog's alive notify; false (logged, as one run while the camera does not answer) when it failed.
    bool aliveNotified();
    // What a service gets at start, for a new instance of it (service word as in the
    // announcement): the announcement; in standby what the power-off sent (the screen its closing
    // scene, the network service its TCP server's stop, the stream service nothing more); else for
    // the stream service the channel opening (mass storage) or, once the USB output is prepared,
    // the UVC start, and for the screen in mass storage its message. Any thread.
    std::vector<stIPCHEADER_t> startMessagesFor(const std::string& service) const;
    // The last part of the first start, once the region has been chosen; 0 or -1.
    int destinationToNormalWakeup();
    // --- Key bindings (statemachineKeys.cpp) ---
    // Starts the key scanner and binds the actions of a mode; -1 before a wake-up or without
    // a scanner, else the scanner's start result. Main loop or screen polling thread.
    int startKeyscan(uint32_t mode);
    // The settings loader takes the front-panel versions from the key scanner from here on.
    static void lendKeyScanToSettingsLoader();
    static constexpr uint32_t KEYSCAN_MODE_OPERATION = 1;
    static constexpr uint32_t KEYSCAN_MODE_STARTUP = 2;
    static constexpr uint32_t KEYSCAN_MODE_DESTINATION = 4;
    // The key actions, on the scanner's worker thread one at a time; 0, or -1 where a failure
    // ends the action.
    static int onKeyShortPress(input_event event);
    static int onKeyHold(input_event event);
    static int onKeyPair(input_event first, input_event second);
    static int onKeyRepeat(input_event event);
    static int onStartupKeyHold(input_event event);
    static int onDestinationKeyShortPress(input_event event);
    static int onDestinationKeyHold(input_event event);
    void blockKeyInput500ms();

    // --- Hot-plug (statemachineHotplug.cpp) ---
    // The uevent listener's callback, on its thread: USB memory, USB gadget and pen tablet.
    static void getMessage_cb(const char* message);
    // The pen tablet's USB id as the kernel writes it in device paths ("VVVV:PPPP"): the setting
    // AM_TABLET_USB_ID when it has that form, else the build's default.
    static std::string tabletUsbId();
    static constexpr const char* kTabletUsbIdDefault = am::kTabletUsbIdDefault;

    // --- The five mini state machines (statemachineMiniStates.cpp) ---
    // Builds and registers them, once per process.
    static void buildMiniStateMachines();
    // Freeze, light, anti-reflection and autofocus start where the block's words say, without
    // their actions; the wake-ups call it once the start-up settings are in the block.
    void syncMiniStatesWithBlock();
    // The auto power-off timer's expiry (main loop): the power-off event. The timer itself is
    // readable for its due time.
    static void onAutoPowerOffTimer(uv_timer_t* handle);
    const uv_timer_t* autoPowerOffTimer() const { return m_uvAutoPowerOffTimer; }
    // A camera switch kept in the block and camera.json (lighting, anti-reflection).
    struct stSWITCH_t;

    // Key-input block: every key is ignored for the duration; any thread.
    void blockKeyInput300ms();
    void blockKeyInput200ms();
    void blockKeyInput1500ms();
    // Recording limit of the EU region for normal recording; main thread.
    void startRecordingLimitTimer();
    void stopRecordingLimitTimer();
    bool isRecordingLimitTimerRunning() const;
    static constexpr int kRecordingLimitCount = 1769;

    // The card is lent to a USB host: the hub before left it lent (the kept device state) and the
    // gadget, the USB mode and the mount still agree; the host keeps it, the gadget's disconnection
    // ends the session. Marks the card mounted, the cable connected and mass storage on;
    // statemachineHotplug.cpp.
    bool cardLentAtStart();
    // The power-off takes a lent card back, as the host letting go does (the eject script, mass storage
    // off), so that standby is the same whatever it was entered from; nothing when none is lent.
    void takeLentCardBack();
    // Once the uevent listener runs: what is plugged in already is noted as its uevent would have been
    // (a USB memory mounted, the tablet announced to the screen); not in standby. Main thread.
    void notePlugged();

    // --- What the device is in, kept for the next hub (statemachineDeviceState.cpp) ---
    // Standby and the card lent (mass storage on) as the hub has them now, written to
    // kDeviceStateFile when they change; the main loop after each state's start, any thread for
    // standby. A hub that starts reads what the one before left (lastHubState) and checks it against
    // the camera and the gadget.
    void keepDeviceState();
    struct stDEVICE_STATE_t {
        bool known = false;  // the file was there and readable: a hub of this boot ran before
        bool standby = false;
        bool cardLent = false;
    };
    const stDEVICE_STATE_t& lastHubState() const { return m_lastHub; }
    static constexpr const char* kDeviceStateFile = "/run/kelvane_state.json";

    // --- RTOS file system, autorun and USB output (statemachineMedia.cpp) ---
    bool check_mounted_zodofs(std::string dir);
    bool umount_zodofs(std::string dir);
    bool mount_zodofs(std::string dir, bool writable);
    // The card's "/run/sd/ZAUTORUN.sh" when a card is mounted (nothing of a card runs without one).
    static void exec_autorun();
    bool setupUsbOutput(int mode);
    // Options of every media mount, the RTOS-side file system included.
    static constexpr const char* kMediaMountOptions = "nosuid,nodev";
    // The one mount of removable media (USB memory, SD card on the Linux side): the given options
    // with kMediaMountOptions added; true when mounted.
    static bool mountMedia(const std::string& device, const std::string& dir, const std::string& options);
    // The USB memory's mount, at wake-up and after it was formatted.
    static bool mountUsbMemory();
    static constexpr const char* kUsbMemoryDevice = "/dev/sda1";
    static constexpr const char* kUsbMemoryDir = "/run/usb";
    static constexpr const char* kUsbMemoryOptions = "relatime,users,noexec";
    // vid and pid: four hexadecimal digits.
    static bool isUsbIdText(const std::string& text);
    static constexpr const char* kUsbVendorId = "0x1d6b";
    static constexpr const char* kUsbProductId = "0x0028";
    static constexpr const char* kUsbModelName = "Q-47T";

    // The order of the polling threads' first exchanges; made by the wake-up, declared before the
    // records so that it outlives them.
    std::unique_ptr<clStartOrder> m_pStartOrder;
    // Poll records in start order: screen, serial, event, network, stream; owned.
    std::unique_ptr<clService> m_pPanelward;
    std::unique_ptr<clService> m_pPortward;
    std::unique_ptr<clService> m_pNoticeward;
    std::unique_ptr<clService> m_pLanward;
    std::unique_ptr<clService> m_pFeedward;
    ClUevent* m_pUevent = nullptr;  // borrowed; lives until the process ends
    // A wake-up has started the polling threads; never cleared.
    std::atomic<bool> m_bWokenUp{false};
    // The screen service has hidden its start-up picture (screen polling thread).
    std::atomic<bool> m_bScreenReady{false};
    // Orders the wake-up's key-scan start against the screen's start-up report: a report that comes
    // while the polling threads start (a hub started again) leaves the keys in operation mode.
    std::mutex m_screenReadyLock;
    // Keys are ignored while set.
    std::atomic<bool> m_bKeyBlocked{false};
    // Set once by the tick; read by the stream service's polling thread for a new instance.
    std::atomic<bool> m_bUsbOutputDone{false};
    int32_t m_iWdtCount = 30;
    int32_t m_iRecordingLimitCount = 0;
    // The live camera has been entered since the machine was made; only its initialize reads and
    // sets it (main thread).
    bool m_bCameraEntered = false;
    // The state to return to after an HDMI cable change's resolution switch; written by the factory.
    std::atomic<int32_t> m_iStateMode{0};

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
    // See regionChosen; false from initialize until the region choice on a first start.
    std::atomic<bool> m_bRegionChosen{true};
    // A change of camera.json waits to be written.
    std::atomic<bool> m_bSavePending{false};
    // A power-off or factory reset is under way: no new save starts (one asked for is kept).
    std::atomic<bool> m_bPowerOffPending{false};
    // A factory reset removed the settings: nothing writes camera.json again until the next start,
    // whatever runs meanwhile (a power-off included).
    std::atomic<bool> m_bSettingsReset{false};
    // See inStandby.
    std::atomic<bool> m_bStandby{false};
    // The next completed write asks for a camera system reset; cleared when it does.
    std::atomic<bool> m_bResetAfterSave{false};
    // waitPowerOff's wait is running / a save was asked for during it.
    std::atomic<bool> m_bWaitingPowerOff{false};
    std::atomic<bool> m_bSaveAfterPowerOffWait{false};

    // --- Requests and the fields stored with them (requestWords.cpp) ---
    // Word 0 or 1: a non-zero value sets the bits, 0 clears them; another word does nothing.
    // Act on the one instance; callable from every thread.
    static void setRequest(uint32_t bits, int word, int value);
    // Both words cleared, no request answered.
    static void clearRequests();
    // A service waits for a verdict the hub has not sent yet (the answer of that word ends it, ok or
    // busy): the stop waits for it. Any thread.
    static bool owesVerdict();
    // A service was told its request of that word ("record", "still capture" ...) was taken: it
    // waits for the verdict from now (another word: nothing). Any thread.
    static void verdictOwed(const char* verdict);
    // The verdict of that word went out; any thread.
    static void verdictSent(const char* verdict);
    // A requester waits for a verdict of that word; any thread.
    static bool isVerdictOwed(const char* verdict);
    // Sends a verdict of that word by send(), unless the stop's bound has closed the verdicts (then
    // false, nothing sent): one guard, so a verdict and the bound's failure never both go out.
    static bool sendVerdict(const char* verdict, const std::function<void()>& send);
    // The stop's bound: fail(word) for each verdict owed, then no verdict goes out any more and
    // every pending request is cleared unserved. Any thread.
    static void closeVerdicts(const std::function<void(const char* verdict)>& fail);
    // Every given bit set in word 0 or 1 (bits 0: true); false for another word.
    static bool isRequestSet(uint32_t bits, int word);
    static bool isRebootRequested(uint32_t bits);
    std::atomic<uint32_t> m_uiRequest[request_words::kWordCount] = {};
    std::atomic<uint32_t> m_uiExitRequest{0};
    // One bit per verdict word (request_words::kVerdictWords) owed to a requester.
    std::atomic<uint32_t> m_uiOwedVerdicts{0};
    // Set by closeVerdicts, under the verdicts' guard.
    bool m_bVerdictsClosed = false;
    static std::atomic<bool> s_bStopSignalled;
    // The rest of a resolution request (the code itself is m_iResolutionRequest).
    std::atomic<bool> m_bResolutionUnchanged{false};
    // The pending resolution switch follows a change of the USB-video stream's resolution.
    std::atomic<bool> m_bUvcResolutionChange{false};
    // The stream words iUvcFormat, iUvcSpeed, iUvcResolution, iUvcFramerate of the last USB-video
    // preparation; the streaming states compare a restart with it. Main thread only.
    int32_t m_uiUvcSnapshot[4] = {0, 0, 0, 0};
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
    ClStateMachine();
    ~ClStateMachine();

    int normalWakeup();
    int destinationWakeup();
    // The body of m_cameraModeWatch: the camera's mode asked while standby lasts and the hub runs, until
    // it is told (each answer waited for the link's whole wait); 15 needs nothing more, another mode gets
    // the power-off's modes, again at a slowing pace while they are refused.
    void cameraModeAtStart();
    // Ends m_cameraModeWatch (the hub's stop): nothing more goes to the camera from it. Main thread.
    void stopCameraModeWatch();
    // The hub before left standby: the hub starts in standby too, the card and the settings as the
    // power-off left them; the screen gets the closing scene and the LAN service the stop of port 5136;
    // the camera, which may still be awake (the hub before was ended inside its power-off), is asked.
    int standbyWakeup();
    // Steps 3 to 8 of a wake-up: first state, tick, polling threads, key scan.
    int wakeupCore(AbstState* firstState, uint32_t keyscanMode);
    // Message 11 and the mass-storage output, then a present USB memory; 0 or -1.
    int startNormalOperation();
    // The uevent listener's thread, once, and what is plugged in already (notePlugged).
    void startUeventListener();
    // A USB memory present and not noted yet: mounted, iUsbMountState 1. Needs the block.
    void noteUsbMemory();
    void startKeyBlock(uint64_t milliseconds);
    // Actions of the mini machines (statemachineMiniStates.cpp); value: the state's 0 or 1.
    int miniAutofocus(int working);
    int miniRestartAutoPowerOff(int);
    int miniFreeze(int freeze);
    int miniLighting(int on);
    int miniAntireflection(int on);
    static int miniPowerOff(int);
    static int miniSettle(int);
    bool freezeRefused() const;
    int switchSetting(const stSWITCH_t& which, int on);
    // Hot-plug steps (statemachineHotplug.cpp), one per kind of device.
    void hotplugUsbMemory(const std::string& text);
    // false ends the event's handling.
    bool hotplugGadget();
    // The first line of the gadget's state file with its line end ("CONFIGURED\n"); "" when unreadable.
    static std::string gadgetState();
    void hotplugTablet(const std::string& text);
    static void onKeyBlockTimer(uv_timer_t* handle);
    static void onRecordingLimitTimer(uv_timer_t* handle);
    bool recordingLimitApplies() const;

    static void onMainLoopPost(uv_async_t* handle);
    static void onSaveCameraSettingTimer(uv_timer_t* handle);
    static void requestResetAfterSave(uv_timer_t* handle);
    static void onPowerOffWaitTimer(uv_timer_t* handle);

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
    uv_timer_t* m_uvTickTimer = nullptr;
    uv_timer_t* m_uvAutoPowerOffTimer = nullptr;
    uv_timer_t* m_uvRecordingLimitTimer = nullptr;
    uv_timer_t* m_uvKeyBlockTimer = nullptr;
    uv_timer_t* m_uvPowerOffWaitTimer = nullptr;
    std::thread::id m_mainThread;
    // Held by the tick around execute() and a new state's initialize().
    sem_t m_semState{};
    bool m_bSemStateReady = false;
    std::unique_ptr<AbstState> m_pCurrentState;  // main thread only
    bool m_bUeventStarted = false;               // main thread only
    // The start's steps a camera not up at the start owes, done at its first answer (keepaliveWdt).
    startup_steps::ClOwedCameraSteps m_owedCameraSteps;
    // The lines of alive notifies the camera does not answer, one run until it answers (main thread).
    ClLogSpell m_aliveSpell;

    // The standby start's questions to the camera (cameraModeAtStart); joined by stopCameraModeWatch.
    std::thread m_cameraModeWatch;
    // The gate of the thread's sends (stANSWER_WAIT_t): m_bModeWatchStopped is set under it.
    std::mutex m_mtxModeWatch;
    std::condition_variable m_cvModeWatch;
    std::atomic<bool> m_bModeWatchStopped{false};

    // Guards the queue of operations for the main loop.
    std::mutex m_mtxMainPost;
    std::deque<std::function<void()>> m_queMainPost;

    // What the hub before this one left in kDeviceStateFile; read once by initialize.
    stDEVICE_STATE_t m_lastHub;
    static stDEVICE_STATE_t readDeviceState();
    // Guards the writes of kDeviceStateFile and the text last written.
    std::mutex m_mtxDeviceState;
    std::string m_strDeviceState;

    // Guards m_jsonCamera and m_jsonProfile; never held while waiting on another thread.
    mutable std::mutex m_mtxDocuments;
    am::json::Json m_jsonCamera;   // {"camera": {...}} as read, or null
    am::json::Json m_jsonProfile;  // the profile as read, or null
};
