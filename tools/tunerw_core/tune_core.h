// Parameter-block editors' shared frame: options, checks, the mapped block with its bounds, value lists and forms.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tune {

enum eTOOL { TOOL_TUNERW, TOOL_TUNERWQ, TOOL_TUNERWC };

struct stTUNE_OPTIONS_t {
    bool write = false;
    uint32_t address = 0;  // M
    uint32_t size = 512;   // Z
    int offsetTable = -1;  // O
    int index = -1;        // I
    int position = -1;     // P (tunerwq: 0)
    int form = 0;          // F
    int countWord = -1;    // S; -1: no count word
    int multiplier = 1;    // N
    int ramp = -1;         // A (tunerwq)
    int wideTable = -1;    // B (tunerwq): any value but -1 selects 4-byte entries
    std::vector<std::string> arguments;  // the words after the options
};

// Parses argv with the tool's option string and checks it; prints the error line and
// gives 1 on a command-line error, else 0.
int parseOptions(eTOOL tool, int argc, char** argv, stTUNE_OPTIONS_t* options);

// "-m": decimal; or "0x" ADDR ["," SIZE], both hexadecimal, the size setting Z.
void parseAddress(const char* text, uint32_t* address, uint32_t* size);

// The mapped block [M, M + Z). Every access is checked against it first: an access
// outside prints an error line and fails, and the tools then end with 1 before writing.
class ClBlock {
public:
    ClBlock(uint8_t* base, uint32_t size) : m_base(base), m_size(size) {}

    bool inside(int64_t offset, int64_t length) const;
    // inside(), printing the refusal when not.
    bool check(int64_t offset, int64_t length) const;

    template <typename T>
    T get(int64_t offset) const
    {
        T v;
        std::memcpy(&v, m_base + offset, sizeof v);
        return v;
    }
    template <typename T>
    void put(int64_t offset, T v)
    {
        std::memcpy(m_base + offset, &v, sizeof v);
    }

private:
    uint8_t* m_base;
    uint32_t m_size;
};

// Write syntax. The single value: the whole argument, a leading double quote skipped.
std::string singleValue(const std::string& argument);
// The lines of a list after its first (the "["), empty lines dropped.
std::vector<std::string> listLines(const std::string& argument);
// The value lines of a list: listLines up to the first line that begins with "]".
std::vector<std::string> valueLines(const std::string& argument);

// Numbers as the tools read them: leading blanks skipped, parsing stops at the first
// unusable character, nothing usable is 0; out-of-range values are clamped.
int64_t decimal(const std::string& text);
double real(const std::string& text);
// Signed 16.16: real x 65536, the fraction cut off; and back.
int32_t toFixed(double value);
float fromFixed(int32_t word);
// Unsigned 16.16 in single precision; a negative real is 0.
uint32_t toUnsignedFixed(float value);
float fromUnsignedFixed(uint32_t word);

// A tool's work on its block; 0, or 1 after an access outside the block.
using TuneRun = int (*)(const stTUNE_OPTIONS_t& options, ClBlock& block);

// The whole program: options, the mapping, the run, the unmapping; the exit status.
int tuneMain(eTOOL tool, TuneRun run, int argc, char** argv);

}  // namespace tune
