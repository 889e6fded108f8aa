// Camera-link exchange of the command tools: one request on channel 1, its answer on channel 0, waits in whole seconds.
#pragma once

#include "zuvocamlink_frame.h"

#include <cstdint>
#include <string>

namespace camlinktool {

// Codes of the "error.err_code" line.
constexpr int kErrorSend = -1;      // the request could not be sent
constexpr int kErrorTimeout = -2;   // no answer within the waits
constexpr int kErrorProbe = -3;     // CAMLINK_PROBE_PHYS_ADDR could not be mapped; nothing sent
constexpr int kErrorRejected = -4;  // the delivery on the answer channel failed the answer check

// One-second sleeps the tools wait for the answer.
constexpr int kAnswerWaits = 31;

// Number syntax of the command lines: at least three characters starting with "0x" or "0X"
// are unsigned hexadecimal, anything else signed decimal (saturating at the int32 range,
// "0x" alone is 0). Text that is not a number reads as far as it is one, as strtol does.
uint32_t parseNumber(const char* text);

struct stCOMMAND_t {
    uint32_t mainCommand;
    uint32_t subCommand;
    uint32_t param[4];
};

// Sets the SIGINT and SIGTERM handlers (a failure prints "SIGINT erro" or "SIGTERM erro").
// After a signal the handles of a run in progress are closed; the run goes on to its end.
void installSignalHandlers();

// Steps from the opening of the channels to the closing line. label names the command in the
// "succesfully." and "error.err_code" lines. The result: 0 answered, a kError code, or 1 when
// the channels could not be set up (no closing line then).
int runExchange(const stCOMMAND_t& command, const std::string& label, int waits = kAnswerWaits);

// The receive callback of the answer channel (exposed for the fuzz target): checks the delivery
// against the request in flight, prints its lines and then marks the exchange complete.
void answerCallback(uint8_t handle, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total);
// Arms the exchange state for a request as runExchange does (fuzz target and tests).
void armExchange(uint8_t receiveHandle, uint32_t mainCommand, uint32_t subCommand);
// 0 waiting, 1 answered, -1 rejected.
int exchangeState();

}  // namespace camlinktool
