// Parameter-block editors' shared frame: options, checks, the mapped block with its bounds, value lists and forms.
#include "tune_core.h"

#include "physmem_tool.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>
#include <limits>

namespace tune {

namespace {

const char* optionString(eTOOL tool)
{
    switch (tool) {
    case TOOL_TUNERW:
        return "wrh:m:z:o:t:i:p:f:s:n:";
    case TOOL_TUNERWQ:
        return "rwh:m:o:t:i:p:f:s:n:a:z:b:";
    case TOOL_TUNERWC:
        return "wrh:m:z:o:t:i:p:f:";
    }
    return "";
}

int number(const char* text)
{
    return static_cast<int>(decimal(text));
}

}  // namespace

// "0x1000,200" gives address 0x1000 and size 0x200, which is 512; without the comma the size keeps
// its earlier value. A decimal address takes no size: "4096,512" gives 4096, because parsing stops
// at the comma.
void parseAddress(const char* text, uint32_t* address, uint32_t* size)
{
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        char* end = nullptr;
        *address = static_cast<uint32_t>(std::strtoul(text, &end, 16));
        if (*end == ',') {
            *size = static_cast<uint32_t>(std::strtoul(end + 1, nullptr, 16));
        }
        return;
    }
    *address = static_cast<uint32_t>(decimal(text));
}

// Each option overwrites its field, so when both -z and an -m with a size are given, the later one
// decides. Offset table, index and position start at -1, so the range checks at the end also catch
// an option that was left out.
int parseOptions(eTOOL tool, int argc, char** argv, stTUNE_OPTIONS_t* o)
{
    // For this tool -p may be left out: 0 passes the position check below, which the default -1
    // would not.
    if (tool == TOOL_TUNERWQ) {
        o->position = 0;
    }
    // getopt keeps its place in a global, so the scan is set back to the first argument.
    optind = 1;
    int c;
    while ((c = getopt(argc, argv, optionString(tool))) != -1) {
        switch (c) {
        case 'r':
            o->write = false;
            break;
        case 'w':
            o->write = true;
            break;
        case 'm':
            parseAddress(optarg, &o->address, &o->size);
            break;
        case 'z':
            o->size = static_cast<uint32_t>(decimal(optarg));
            break;
        case 'o':
            o->offsetTable = number(optarg);
            break;
        case 'i': {
            const int index = number(optarg);
            // tunerw and tunerwc know three parameters; another index leaves it unset.
            if (tool == TOOL_TUNERWQ || (index >= 0 && index <= 2)) {
                o->index = index;
            }
            break;
        }
        case 'p':
            o->position = number(optarg);
            break;
        case 'f':
            o->form = number(optarg);
            break;
        case 's':
            o->countWord = number(optarg);
            break;
        case 'n':
            o->multiplier = number(optarg);
            break;
        case 'a':
            o->ramp = number(optarg);
            break;
        case 'b':
            o->wideTable = number(optarg);
            break;
        case 't':
            std::printf("t:%s\n", optarg);
            break;
        default:  // -h TEXT and unknown options change nothing
            break;
        }
    }
    for (int i = optind; i < argc; ++i) {
        o->arguments.emplace_back(argv[i]);
    }
    // Write paths read arguments[0] without testing for it; this refusal is what guarantees that
    // it exists.
    if (o->write && o->arguments.empty()) {
        std::printf("[ERROR]error param_write=%d, no arg\n", 1);
        return 1;
    }
    if (!o->write && !o->arguments.empty()) {
        switch (tool) {
        case TOOL_TUNERW:
            std::printf("[ERROR]error param_write=%d, but have arg %d - %s\n", 0,
                        static_cast<int>(o->arguments.size()), o->arguments[0].c_str());
            break;
        case TOOL_TUNERWQ:
            std::printf("[ERROR]error param_write=%d, but have arg\n", 0);
            break;
        case TOOL_TUNERWC:
            std::printf("[ERROR]error param_write=%d, but have arg %s\n", 0, o->arguments[0].c_str());
            break;
        }
        return 1;
    }
    if (o->offsetTable < 0) {
        std::printf("[ERROR]error param_offset_index=%d\n", o->offsetTable);
        return 1;
    }
    if (o->index < 0) {
        std::printf("[ERROR]error param_index=%d\n", o->index);
        return 1;
    }
    if (o->position < 0) {
        std::printf("[ERROR]error param_position=%d\n", o->position);
        return 1;
    }
    // The ramp is required for reads as well as writes, because its default -1 is refused here; -a
    // 0 means no ramp.
    if (tool == TOOL_TUNERWQ && o->ramp < 0) {
        std::printf("[ERROR]error param_array=%d\n", o->ramp);
        return 1;
    }
    return 0;
}

// The length is compared with the room left after the offset, so no sum of the two can overflow.
// In a block of 512 bytes, 4 bytes at 508 fit and 4 bytes at 509 do not; a length of 0 at 512 is
// still inside.
bool ClBlock::inside(int64_t offset, int64_t length) const
{
    return offset >= 0 && length >= 0 && offset <= static_cast<int64_t>(m_size) &&
           length <= static_cast<int64_t>(m_size) - offset;
}

bool ClBlock::check(int64_t offset, int64_t length) const
{
    if (inside(offset, length)) {
        return true;
    }
    std::printf("[ERROR]error outside the block: offset %lld, length %lld, size %u\n",
                static_cast<long long>(offset), static_cast<long long>(length), m_size);
    return false;
}

std::string singleValue(const std::string& argument)
{
    return !argument.empty() && argument[0] == '"' ? argument.substr(1) : argument;
}

// The first line that is not empty is dropped whatever it holds, so an argument of one line gives
// an empty list. "[", "1", "2", "]" on separate lines gives "1", "2", "]": the closing line stays
// in, for the caller to stop at.
std::vector<std::string> listLines(const std::string& argument)
{
    std::vector<std::string> lines;
    bool first = true;
    size_t start = 0;
    while (start <= argument.size()) {
        size_t end = argument.find('\n', start);
        if (end == std::string::npos) {
            end = argument.size();
        }
        const std::string line = argument.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        if (first) {
            first = false;  // the opening "["
            continue;
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> valueLines(const std::string& argument)
{
    std::vector<std::string> values;
    for (const auto& line : listLines(argument)) {
        // Reading line[0] relies on listLines never returning an empty line.
        if (line[0] == ']') {
            break;
        }
        values.push_back(line);
    }
    return values;
}

int64_t decimal(const std::string& text)
{
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return v;
}

// strtod also accepts "nan", which becomes 0 here; an infinity passes through and is clamped by
// the 16.16 conversions.
double real(const std::string& text)
{
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isnan(v) ? 0.0 : v;
}

// 1.5 becomes 98304, and 40000 is clamped to 2147483647. Both limits are tested before the cast,
// since converting a double outside the range of int32_t is undefined; the negated comparison
// sends a NaN to the minimum too.
int32_t toFixed(double value)
{
    const double scaled = std::trunc(value * 65536.0);
    if (!(scaled > std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    if (scaled >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(scaled);
}

// 98304 gives 1.5. A float carries 24 significant bits, so from 256.0 upwards the lowest bits of
// the word may be rounded away.
float fromFixed(int32_t word)
{
    return static_cast<float>(word) * (1.0f / 65536.0f);
}

// The negated test catches zero, negative values and NaN at once. As a float, 4294967295 rounds up
// to 2^32, so the second test lets only values below 2^32 reach the cast; a real of 65536 or more
// becomes the largest word.
uint32_t toUnsignedFixed(float value)
{
    const float scaled = value * 65536.0f;
    if (!(scaled > 0.0f)) {
        return 0;
    }
    if (scaled >= 4294967295.0f) {
        return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(scaled);
}

float fromUnsignedFixed(uint32_t word)
{
    return static_cast<float>(word) * (1.0f / 65536.0f);
}

// The exit status is 1 for a command-line error, 2 when the mapping fails, and otherwise what the
// run function returned. tool_finalize is called after a failed mapping too, then with a null
// pointer.
int tuneMain(eTOOL tool, TuneRun run, int argc, char** argv)
{
    stTUNE_OPTIONS_t options;
    if (parseOptions(tool, argc, argv, &options) != 0) {
        return 1;
    }
    void* mapped = tool_initialize(options.address, options.size);
    if (mapped == nullptr) {
        std::printf("error tool_initialize(%x)\n", options.address);
        tool_finalize(nullptr, options.address, options.size);
        return 2;
    }
    // The block only borrows the mapping, and its bounds are the same size that was mapped; it
    // must not be used once tool_finalize has run.
    ClBlock block(static_cast<uint8_t*>(mapped), options.size);
    const int status = run(options, block);
    tool_finalize(mapped, options.address, options.size);
    return status;
}

}  // namespace tune
