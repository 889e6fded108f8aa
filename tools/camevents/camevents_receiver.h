// Event slot of camevents: the receive callback of channel 4 keeps the last accepted event for the main loop.
#pragma once

#include "cameraEvent.h"

#include <cstdint>
#include <string>
#include <vector>

namespace camevents {

// The handle the callback accepts deliveries on (0xFF: none).
void setReceiveHandle(uint8_t handle);

// Receive callback: checks the delivery and the frame head, prints the event's lines, stores the
// event in the one slot (replacing one not yet taken) and marks it pending.
void camera_event_rcv_callback(uint8_t handle, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total);

// Takes the pending event, if any (clearing the mark).
bool takeEvent(stCAMLINK_EVENT_t& event);

// "/usr/bin/event/%08X/%08X.sh" of the event, and the argv of its script and of the error script.
std::string scriptPath(const stCAMLINK_EVENT_t& event);
std::vector<std::string> scriptArgv(const stCAMLINK_EVENT_t& event);
std::vector<std::string> errorScriptArgv(const stCAMLINK_EVENT_t& event);

}  // namespace camevents
