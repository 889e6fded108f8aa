// The hub's mini machines by name and their state ids, which are also the events that enter them.
#pragma once

namespace mini_event {

// "STATE-AF": whether an autofocus run is in progress.
constexpr int AF_IDLE = 1;
constexpr int AF_WORKING = 2;
// "STATE-FREEZE".
constexpr int FREEZE_OFF = 4;
constexpr int FREEZE_ON = 8;
// "STATE-AUTOPOWEROFF": 16 is its start and entered by no event; 32 is any use of the device,
// which restarts the auto power-off timer; 64 the power-off at its expiry; 128 the wait after 32.
constexpr int POWER_OFF_START = 16;
constexpr int DEVICE_IN_USE = 32;
constexpr int POWER_OFF = 64;
constexpr int POWER_OFF_WAITING = 128;
// "STATE-LIGHTLED".
constexpr int LIGHT_OFF = 256;
constexpr int LIGHT_ON = 512;
// "STATE-ANTIREFLECTION".
constexpr int ANTIREFLECTION_OFF = 1024;
constexpr int ANTIREFLECTION_ON = 2048;

constexpr const char* kAutofocus = "STATE-AF";
constexpr const char* kAutoPowerOff = "STATE-AUTOPOWEROFF";
constexpr const char* kFreeze = "STATE-FREEZE";
constexpr const char* kLighting = "STATE-LIGHTLED";
constexpr const char* kAntireflection = "STATE-ANTIREFLECTION";

}  // namespace mini_event
