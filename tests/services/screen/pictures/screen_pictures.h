// Picture generator for the screen tests: JPEG files with EXIF or JFIF headers, built byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace screen_pictures {

// A camera-style picture: APP1 with a TIFF block (IFD0 with the EXIF pointer, the EXIF
// directory with the pixel size, IFD1 with the thumbnail), then the frame and some scan.
struct stExifPicture_t {
    bool bigEndian = false;
    uint32_t width = 4000;
    uint32_t height = 3000;
    bool ifd1 = true;             // IFD0 links to IFD1
    bool thumbnailTags = true;    // IFD1 holds 0x0201 and 0x0202 (else only its compression tag)
    bool heightFirst = false;     // 0xA003 before 0xA002
    bool twoExifPointers = false; // IFD0 holds 0x8769 twice, the later one right
    uint32_t thumbnailLength = 0; // 0: the thumbnail's own length
    std::string thumbnail;        // empty: thumbnailBytes()
    int64_t ifd1Link = -1;        // IFD0's link as written (-1: IFD1's place, or 0 without ifd1)
    int64_t thumbnailOffset = -1; // the 0x0201 value as written (-1: the thumbnail's place)
    int ifd1Count = -1;           // IFD1's entry count as written (-1: the entries it holds)
    int segmentLength = -1;       // the APP1 length field as written (-1: the segment's own)
    std::size_t scanBytes = 4096;
    std::string captureDate;      // non-empty: tag 0x9003 (ASCII, 20 bytes) in the EXIF directory
    uint32_t captureDateCount = 20;
};

// A JFIF picture: APP0 (with a 1 x 1 thumbnail, so longer than 16 bytes, unless plainApp0),
// a Huffman table before the frame header, the frame (SOF0, or SOF2 when progressive), the scan.
struct stJfifPicture_t {
    uint16_t width = 640;
    uint16_t height = 480;
    uint16_t xDensity = 72;
    uint16_t yDensity = 72;
    bool plainApp0 = false;
    bool progressive = false;
    std::size_t scanBytes = 4096;
};

// The thumbnail every EXIF picture carries: a short JPEG stream (start, comment, end).
const std::string& thumbnailBytes();

std::string exifPicture(const stExifPicture_t& picture);
// A JPEG stream of one colour (for stExifPicture_t::thumbnail: a thumbnail the screen decodes).
std::string colouredJpeg(uint8_t red, uint8_t green, uint8_t blue, int width = 160, int height = 120);
std::string jfifPicture(const stJfifPicture_t& picture);

// A named picture of the set and what the size check answers for it.
struct stFixture_t {
    std::string name;
    std::string bytes;
    int tooLarge;
    bool hasThumbnail;
};

// The set the tests, the fuzz corpus and the benchmark share; DCF-named where a folder takes them.
std::vector<stFixture_t> fixtureSet();

}  // namespace screen_pictures
