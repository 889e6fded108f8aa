// Steps the start-up states share: the USB folder, the SD card, the stored settings, the picture lines.
#pragma once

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

}  // namespace startup_steps
