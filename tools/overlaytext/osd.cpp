/*
 * Turns a comma-separated argument into an overlay command and draws its text into the shared
 * display region. The callers split, parse and validate first, because colorsOf and render index
 * and write without checks of their own. openRegion supplies the base address from which records
 * and slots are reached, and physOf turns a slot address back into the physical one that a record
 * holds.
 */
#include "osd.h"

#include "cmfwk.h"

#include <cstdlib>
#include <cstring>

namespace osd {

namespace {

// In the first six rows, colorsOf takes bytes 0-2 for the text and 3-5 for its background. The
// last two rows are picked by the background type and give only key bytes, from positions 0 and 3.
constexpr uint8_t kColorTable[8][6] = {
    {0xFF, 0x80, 0x80, 0x00, 0x80, 0x80},  // WHITE
    {0x00, 0x80, 0x80, 0xFF, 0x80, 0x80},  // BLACK
    {0x80, 0x00, 0x00, 0x00, 0x80, 0x80},  // GREEN
    {0x80, 0x00, 0xFF, 0x00, 0x80, 0x80},  // BLUE
    {0x80, 0xFF, 0xFF, 0x00, 0x80, 0x80},  // PEACH
    {0x80, 0xFF, 0x00, 0x00, 0x80, 0x80},  // YELLOW
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // background BLACK
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00},  // background SKELTON
};

long number(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

// Empty fields vanish, so later ones move up: "3,,1," gives "3" and "1".
std::vector<std::string> splitFields(const std::string& argument)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < argument.size()) {
        const size_t comma = argument.find(',', at);
        const size_t end = comma == std::string::npos ? argument.size() : comma;
        if (end > at) {
            fields.push_back(argument.substr(at, end - at));
        }
        at = end + 1;
    }
    return fields;
}

// Position, colours and text are taken only when all eight fields are there; otherwise they keep
// their zero or empty defaults. Numbers wrap to the field's width, so an x of 70000 becomes 4464.
stOSD_COMMAND_t parseCommand(const std::vector<std::string>& fields)
{
    stOSD_COMMAND_t c;
    if (fields.size() >= 1) {
        c.osd_id = static_cast<int32_t>(number(fields[0]));
    }
    if (fields.size() >= 2) {
        c.cam_id = static_cast<int32_t>(number(fields[1]));
    }
    if (fields.size() >= 8) {
        c.x = static_cast<uint16_t>(number(fields[2]));
        c.y = static_cast<uint16_t>(number(fields[3]));
        c.color = static_cast<uint8_t>(number(fields[4]));
        c.size = static_cast<uint8_t>(number(fields[5]));
        c.background = static_cast<uint8_t>(number(fields[6]));
        c.text = fields[7];
    }
    return c;
}

std::vector<std::string> validate(const stOSD_COMMAND_t& c)
{
    std::vector<std::string> messages;
    // The unsigned cast turns a negative id into a huge one, so one comparison covers both ends of
    // the range.
    if (static_cast<uint32_t>(c.osd_id) >= kOsdCount) {
        messages.push_back("illegal osd_id");
    }
    if (static_cast<uint32_t>(c.cam_id) > 3) {
        messages.push_back("illegal cam_id");
    }
    if (c.color > 5) {
        messages.push_back("illegal fontcolor");
    }
    if (c.size > 2) {
        messages.push_back("illegal fontsize");
    }
    if (c.background > 1) {
        messages.push_back("illegal parency");
    }
    if (c.text.size() > kMaxText) {
        messages.push_back("text is too long");
    }
    return messages;
}

stCOLORS_t colorsOf(uint8_t color, uint8_t background)
{
    stCOLORS_t colors{};
    std::memcpy(colors.text, kColorTable[color], 3);
    std::memcpy(colors.back, kColorTable[color] + 3, 3);
    colors.text_key = kColorTable[6 + background][0];
    colors.back_key = kColorTable[6 + background][3];
    return colors;
}

// Rows are packed at the drawing's own width, so the record must carry the same width. Three
// characters at size 0 have scale 2 and give 48 x 16 pixels: 768 luma bytes, then 384 chroma
// bytes, with the third character starting at x = 32. The key plane has one byte per pixel;
// fitsSlot covers it too, since 0x30000 * 2 / 3 is 0x20000, its size.
void render(uint8_t* slot, const std::string& text, uint8_t size, const stCOLORS_t& colors)
{
    const int s = scaleOf(size);
    const size_t width = drawingWidth(size, text.size());
    const size_t height = drawingHeight(size);
    uint8_t* luma = slot;
    uint8_t* chroma = slot + width * height;
    uint8_t* key = slot + kPictureSize;
    for (size_t k = 0; k < text.size(); ++k) {
        for (int j = 0; j < 8; ++j) {
            for (int i = 0; i < 8; ++i) {
                const bool on = glyphPixel(static_cast<unsigned char>(text[k]), i, j) != 0;
                const uint8_t* c = on ? colors.text : colors.back;
                const uint8_t keyByte = on ? colors.text_key : colors.back_key;
                const size_t x = 8 * s * k + static_cast<size_t>(s * i);
                const size_t y = static_cast<size_t>(s * j);
                for (int dy = 0; dy < s; ++dy) {
                    std::memset(luma + (y + dy) * width + x, c[0], s);
                    std::memset(key + (y + dy) * width + x, keyByte, s);
                }
                // Chroma has half the rows, and each V, U pair serves a 2 x 2 block. The scale is
                // even, so no block is shared by two glyph pixels.
                for (int dy = 0; dy < s / 2; ++dy) {
                    uint8_t* row = chroma + (y / 2 + dy) * width + x;
                    for (int dx = 0; dx < s; dx += 2) {
                        row[dx] = c[1];
                        row[dx + 1] = c[2];
                    }
                }
            }
        }
    }
}

bool openRegion(stOSD_REGION_t& region)
{
    if (cm_mm_open() != 0) {
        return false;
    }
    uintptr_t phys = 0;
    size_t size = 0;
    // There are 24 slots for 20 overlays: one for each of the 16 texts and two for each of the 4
    // clocks.
    if (CM_MM_getPhysAddrInfo(CM_MM_REGION_OSD, &phys, &size) != 0 ||
        size < kSlotBase + static_cast<size_t>(24) * kSlotSize) {
        return false;
    }
    const uintptr_t virt = CM_MM_phys_to_virt(phys);
    if (virt == CM_MM_INVALID_ADDR) {
        return false;
    }
    region.base = reinterpret_cast<uint8_t*>(virt);
    return true;
}

uint32_t physOf(const void* virt)
{
    return static_cast<uint32_t>(CM_MM_virt_to_phys(reinterpret_cast<uintptr_t>(virt)));
}

}  // namespace osd
