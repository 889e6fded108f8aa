// Steps the start-up states share: the USB folder, the SD card, the stored settings, the picture lines,
// and what a camera late at the start owes.
#pragma once

#include <mutex>

namespace startup_steps {

// "/run/usb" with its parents; false after "Failed mkdir".
bool makeUsbFolder();
// The RTOS-side file system on "/run/sd", writable; a failure is logged and the start goes on.
void mountSdCard();
// Mounted or not, the card is left as it is and the block's word follows its mount (a start in standby).
void takeOverSdMount();
// The stored settings to the camera; a failure is logged and the start goes on.
void applyStoredSettings();
// The picture-source lines to the camera: 452 high, 451 and 450 low.
void selectCameraPicture();

// The start's steps that need the camera. One that fails before the camera first answers (a camera up
// after Linux) is owed and done once at that answer, so that a late camera's start is the on-time one.
enum class eCAMERA_STEP : unsigned {
    Versions = 1u << 0,        // the camera head's version in the block
    StoredSettings = 1u << 1,  // applyStoredSettings
    SdCard = 1u << 2,          // the card's mount, then its autorun
    FreezeOff = 1u << 3,       // the freeze released when the start-up picture goes
    Audio = 1u << 4,           // the camera audio output of the state that owed it
};

// What is owed; any thread.
class ClOwedCameraSteps {
public:
    // The start found no camera: from now on a failed step is owed, until cameraAnswered().
    void awaitCamera();
    // A step that failed: owed while the camera has not answered yet (the audio with the state it
    // belongs to).
    void owe(eCAMERA_STEP step, int stateId = 0);

    struct stOWED_t {
        unsigned steps = 0;  // eCAMERA_STEP bits
        int audioState = 0;  // the state whose camera audio is owed
        bool has(eCAMERA_STEP step) const { return (steps & static_cast<unsigned>(step)) != 0; }
    };
    // The camera answered: what is owed, each step once; nothing is owed from now on. False when the
    // camera was there at the start or has answered before.
    bool cameraAnswered(stOWED_t& owed);

private:
    std::mutex m_mutex;  // guards the two below
    bool m_bAwaiting = false;
    stOWED_t m_owed;
};

// The camera audio output a state sets at its start; a failure is logged, and owed to a camera not up yet.
void cameraAudioOutput(int stateId);
// A step failed: owed when the running hub still awaits its camera (nothing without a hub).
void oweCameraStep(eCAMERA_STEP step, int stateId = 0);
// On the main loop, at the camera's first answer: the owed steps in the start's order.
void doOwedCameraSteps(const ClOwedCameraSteps::stOWED_t& owed);

}  // namespace startup_steps
