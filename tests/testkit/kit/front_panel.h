// Test kit for the hub's devices in the sandbox: key records, GPIO edges, the SPI model's files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace am::testkit {

// Writes one evdev key record (type 1, the given code and value, the time now) to the sandbox's
// "/dev/input/event1" FIFO; false when it cannot be written.
bool writeKeyRecord(uint16_t code, int32_t value, uint16_t type = 1);
// The same to any evdev FIFO of the sandbox, by its device path.
bool writeInputRecord(const std::string& devicePath, uint16_t type, uint16_t code, int32_t value);

// One 8-byte pen tablet report to the sandbox's tablet input "/dev/input/event2": for types 26
// and 27 two records (code 33 with bytes 0 to 3, code 34 with bytes 4 to 7, most significant
// first), for type 28 one record with bytes 0 to 3.
bool writeTabletReport(const uint8_t (&report)[8], uint16_t type = 27,
                       const std::string& devicePath = "/dev/input/event2");

// Signals one edge on an exported sandbox GPIO port.
bool gpioEdge(int port);
// Lines of the sandbox GPIO model's write log ("export 450", "gpio450/direction out").
std::vector<std::string> gpioLog();
// The value writes of that log, as "port level" ("451 1"), oldest first.
std::vector<std::string> gpioValueWrites();

// Lines of the SPI model's transfer log ("0800 0000", "9b00 fail") and its control file.
std::vector<std::string> spiLog();
bool setSpiControl(const std::string& json);

}  // namespace am::testkit
