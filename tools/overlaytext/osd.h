// On-screen display region 14: the overlay records, their bitmap slots, the 8x8 font and the command parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace osd {

constexpr int kOsdCount = 20;
constexpr int kFirstClock = 16;
constexpr uint32_t kSlotBase = 0x280;
constexpr uint32_t kSlotSize = 0x50000;
constexpr uint32_t kPictureSize = 0x30000;
constexpr uint32_t kKeySize = 0x20000;
constexpr int32_t kCamOff = -1;
constexpr int32_t kCamOffArgument = 2147483647;
constexpr size_t kMaxText = 32;

typedef struct stOSD_RECORD_s {
    int32_t cam_id;
    uint32_t picture;  // physical address of the picture plane
    uint32_t key;      // physical address of the key plane
    uint32_t busy;     // set by the RTOS
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
} stOSD_RECORD_t;
static_assert(sizeof(stOSD_RECORD_t) == 32, "an overlay record is 32 bytes");
static_assert(kSlotBase == kOsdCount * sizeof(stOSD_RECORD_t), "slots follow the records");
static_assert(kPictureSize + kKeySize == kSlotSize, "a slot is its two planes");

// The parsed argument.
struct stOSD_COMMAND_t {
    int32_t osd_id = 0;
    int32_t cam_id = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t color = 0;
    uint8_t size = 0;
    uint8_t background = 0;
    std::string text;
};

// The argument's fields: commas separate, runs of commas count as one.
std::vector<std::string> splitFields(const std::string& argument);
// Fields to a command (numbers as signed decimals cut to their field).
stOSD_COMMAND_t parseCommand(const std::vector<std::string>& fields);
// The validation messages that apply, in order; empty when valid.
std::vector<std::string> validate(const stOSD_COMMAND_t& command);

struct stCOLORS_t {
    uint8_t text[3];  // luma, V, U
    uint8_t back[3];
    uint8_t text_key;
    uint8_t back_key;
};
stCOLORS_t colorsOf(uint8_t color, uint8_t background);

// Pixel scale of a font size (2, 4, 8) and the drawing size of a text.
inline int scaleOf(uint8_t size) { return 2 << size; }
inline uint32_t drawingWidth(uint8_t size, size_t chars) { return 8u * scaleOf(size) * static_cast<uint32_t>(chars); }
inline uint32_t drawingHeight(uint8_t size) { return 8u * scaleOf(size); }
inline bool fitsSlot(uint8_t size, size_t chars)
{
    return static_cast<uint64_t>(drawingWidth(size, chars)) * drawingHeight(size) * 3 / 2 <= kPictureSize;
}

// 1 where the glyph of code (0x20 for codes outside 0x20-0x7E) has text at column, row (0-7).
uint8_t glyphPixel(unsigned char code, int column, int row);

// Renders text into a slot (picture plane then key plane); the text must fit (fitsSlot).
void render(uint8_t* slot, const std::string& text, uint8_t size, const stCOLORS_t& colors);

// Region 14 mapped into this process.
struct stOSD_REGION_t {
    uint8_t* base = nullptr;
    volatile stOSD_RECORD_t* record(int osd) const { return reinterpret_cast<volatile stOSD_RECORD_t*>(base) + osd; }
    uint8_t* slot(int n) const { return base + kSlotBase + static_cast<size_t>(n) * kSlotSize; }
};
// false when the memory manager cannot be opened or the region not be mapped.
bool openRegion(stOSD_REGION_t& region);
// Physical address of a place in the region.
uint32_t physOf(const void* virt);

}  // namespace osd
