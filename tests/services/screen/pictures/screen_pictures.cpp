// Picture generator for the screen tests: JPEG files with EXIF or JFIF headers, built byte by byte.
#include "screen_pictures.h"

namespace screen_pictures {

namespace {

// Collects bytes in a string and writes numbers in an order fixed at construction, whatever the
// machine's own order is. Big-endian is the default because JPEG segments need it; only the TIFF
// block inside an EXIF segment may ask for the other.
class ByteWriter {
public:
    explicit ByteWriter(bool bigEndian = true) : m_big(bigEndian) {}
    void byte(uint8_t value) { m_bytes.push_back(static_cast<char>(value)); }
    void word(uint16_t value)
    {
        if (m_big) {
            byte(value >> 8);
            byte(value & 0xFF);
        } else {
            byte(value & 0xFF);
            byte(value >> 8);
        }
    }
    void dword(uint32_t value)
    {
        // Both the halves and the bytes within them follow the order: 0x11223344 becomes 44 33 22
        // 11 in little-endian.
        if (m_big) {
            word(value >> 16);
            word(value & 0xFFFF);
        } else {
            word(value & 0xFFFF);
            word(value >> 16);
        }
    }
    void text(const std::string& bytes) { m_bytes += bytes; }
    // An IFD entry: tag, type, count 1, value.
    void entry(uint16_t tag, uint16_t type, uint32_t value)
    {
        word(tag);
        word(type);
        dword(1);
        if (type == 3) {  // a SHORT sits in the first two bytes of the field
            // The value is left-aligned in its four-byte field in both orders. A big-endian 6 is
            // 00 06 00 00, where dword would give 00 00 00 06.
            word(static_cast<uint16_t>(value));
            word(0);
        } else {
            dword(value);
        }
    }
    std::size_t size() const { return m_bytes.size(); }
    const std::string& bytes() const { return m_bytes; }

private:
    bool m_big;
    std::string m_bytes;
};

constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

// A segment: marker, big-endian length counting itself, payload.
void segment(ByteWriter& out, uint8_t marker, const std::string& payload)
{
    out.byte(0xFF);
    out.byte(marker);
    // The length counts its own two bytes but not the marker, so a payload of 65 bytes gives 67.
    // The payload may have at most 65533 bytes to fit the field.
    out.word(static_cast<uint16_t>(payload.size() + 2));
    out.text(payload);
}

std::string frameHeader(uint16_t width, uint16_t height)
{
    ByteWriter frame;
    frame.byte(8);
    // JPEG stores the height before the width, the reverse of this function's parameters.
    frame.word(height);
    frame.word(width);
    frame.byte(3);
    for (uint8_t component = 1; component <= 3; ++component) {
        frame.byte(component);
        frame.byte(component == 1 ? 0x22 : 0x11);
        frame.byte(component == 1 ? 0 : 1);
    }
    return frame.bytes();
}

// Quantisation and Huffman tables (their content does not matter here), the frame, the scan.
void imageData(ByteWriter& out, uint16_t width, uint16_t height, bool progressive, std::size_t scanBytes)
{
    segment(out, 0xDB, std::string(65, '\x01'));
    segment(out, 0xC4, std::string(29, '\x00'));
    segment(out, progressive ? 0xC2 : 0xC0, frameHeader(width, height));
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    segment(out, 0xDA, std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10));
    for (std::size_t i = 0; i < scanBytes; ++i) {
        out.byte(static_cast<uint8_t>((i * 37 + 11) % 0xFF));  // never 0xFF: no marker inside
    }
    out.byte(0xFF);
    out.byte(0xD9);
}

// EXIF sizes have 32 bits and the frame header only 16. Capping turns 70000 into 65535, where a
// bare cast would wrap it to 4464.
uint16_t clamp16(uint32_t value)
{
    return static_cast<uint16_t>(value > 0xFFFF ? 0xFFFF : value);
}

}  // namespace

const std::string& thumbnailBytes()
{
    // A minimal JPEG stream of 17 bytes: start marker, a comment segment of length 11 (2 for the
    // length, 9 for the word) and end marker. The first part needs its explicit length because of
    // the zero byte.
    static const std::string bytes = std::string("\xFF\xD8\xFF\xFE\x00\x0B", 6) + "thumbnail" + "\xFF\xD9";
    return bytes;
}

// Offsets in the TIFF block point forward, so they are all worked out first and the parts then
// written in exactly that order. They count from the byte order mark, not from the start of the
// file; a part added or resized below needs the sums here changed too.
std::string exifPicture(const stExifPicture_t& picture)
{
    ByteWriter tiff(picture.bigEndian);
    tiff.text(picture.bigEndian ? "MM" : "II");
    tiff.word(42);
    tiff.dword(8);
    const uint16_t ifd0Count = picture.twoExifPointers ? 2 : 1;
    // 8 bytes of header and 2 of entry count, then 12 per entry and 4 for the link. With one
    // pointer the Exif IFD starts at 26; without a date IFD1 then starts at 26 + 2 + 24 + 4 = 56,
    // and with its three entries the thumbnail at 98.
    const uint32_t exifIfd = 10 + 12u * ifd0Count + 4;
    const uint16_t exifCount = picture.captureDate.empty() ? 2 : 3;
    const uint32_t ifd1 = exifIfd + 2 + 12u * exifCount + 4;
    const uint16_t ifd1Count = picture.thumbnailTags ? 3 : 1;
    const uint32_t thumbnail = ifd1 + 2 + 12u * ifd1Count + 4;
    const std::string& stream = picture.thumbnail.empty() ? thumbnailBytes() : picture.thumbnail;

    tiff.word(ifd0Count);
    if (picture.twoExifPointers) {
        // This first pointer leads to offset 32767, so the size can only be found through the
        // second one.
        tiff.entry(0x8769, kLong, 0x7FFF);
    }
    tiff.entry(0x8769, kLong, exifIfd);
    // A link of 0 means that no further IFD follows. IFD1 is still written below, but nothing
    // leads to it.
    tiff.dword(picture.ifd1Link >= 0 ? static_cast<uint32_t>(picture.ifd1Link) : picture.ifd1 ? ifd1 : 0);

    tiff.word(exifCount);
    if (picture.heightFirst) {
        tiff.entry(0xA003, kLong, picture.height);
        tiff.entry(0xA002, kLong, picture.width);
    } else {
        tiff.entry(0xA002, kLong, picture.width);
        tiff.entry(0xA003, kLong, picture.height);
    }
    if (!picture.captureDate.empty()) {
        // Written by hand because entry() fixes the count at 1. Text longer than four bytes is
        // stored elsewhere, so the field holds its offset, just behind the thumbnail.
        tiff.word(0x9003);
        tiff.word(2);
        tiff.dword(picture.captureDateCount);
        tiff.dword(thumbnail + static_cast<uint32_t>(stream.size()));
    }
    tiff.dword(0);

    // Only the announced count can be overridden; the entries written stay the same, so the two
    // can be made to disagree.
    tiff.word(picture.ifd1Count >= 0 ? static_cast<uint16_t>(picture.ifd1Count) : ifd1Count);
    tiff.entry(0x0103, kShort, 6);
    if (picture.thumbnailTags) {
        tiff.entry(0x0201, kLong,
                   picture.thumbnailOffset >= 0 ? static_cast<uint32_t>(picture.thumbnailOffset) : thumbnail);
        tiff.entry(0x0202, kLong,
                   picture.thumbnailLength != 0 ? picture.thumbnailLength : static_cast<uint32_t>(stream.size()));
    }
    tiff.dword(0);
    tiff.text(stream);
    if (!picture.captureDate.empty()) {
        // Cut to 19 characters and filled with zeros to 20, the date takes the same room whatever
        // was given and ends in a zero.
        std::string date = picture.captureDate.substr(0, 19);
        tiff.text(date + std::string(20 - date.size(), '\0'));
    }

    ByteWriter out;
    out.byte(0xFF);
    out.byte(0xD8);
    segment(out, 0xE1, std::string("Exif\0\0", 6) + tiff.bytes());
    if (picture.segmentLength >= 0) {
        ByteWriter length;
        length.word(static_cast<uint16_t>(picture.segmentLength));
        std::string bytes = out.bytes();
        // The length field sits at bytes 4 and 5, behind the start marker and the segment's
        // marker. Only the number changes: the payload stays whole, so a smaller length leaves its
        // end outside the segment.
        bytes.replace(4, 2, length.bytes());
        out = ByteWriter();
        out.text(bytes);
    }
    imageData(out, clamp16(picture.width), clamp16(picture.height), false, picture.scanBytes);
    return out.bytes();
}

std::string jfifPicture(const stJfifPicture_t& picture)
{
    ByteWriter app0;
    app0.text(std::string("JFIF\0", 5));
    app0.word(0x0102);
    app0.byte(1);
    app0.word(picture.xDensity);
    app0.word(picture.yDensity);
    if (picture.plainApp0) {
        app0.word(0);
    } else {
        // A 1 by 1 thumbnail with its three colour bytes makes the segment length 19; the plain
        // form ends after a 0 by 0 size, at 16.
        app0.byte(1);
        app0.byte(1);
        app0.text("\x10\x20\x30");
    }
    ByteWriter out;
    out.byte(0xFF);
    out.byte(0xD8);
    segment(out, 0xE0, app0.bytes());
    imageData(out, picture.width, picture.height, picture.progressive, picture.scanBytes);
    return out.bytes();
}

std::vector<stFixture_t> fixtureSet()
{
    auto exif = [](bool big, uint32_t width, uint32_t height) {
        stExifPicture_t picture;
        picture.bigEndian = big;
        picture.width = width;
        picture.height = height;
        return picture;
    };
    std::vector<stFixture_t> set;
    for (bool big : {false, true}) {
        const std::string order = big ? "be" : "le";
        // The number is 1 where the check measures a picture over 4000 by 3000, else 0; the flag
        // says whether a thumbnail can be read. The limit itself still passes, and one pixel more
        // in either direction does not.
        set.push_back({"exif_" + order + "_4000x3000.jpg", exifPicture(exif(big, 4000, 3000)), 0, true});
        set.push_back({"exif_" + order + "_4001x3000.jpg", exifPicture(exif(big, 4001, 3000)), 1, true});
        set.push_back({"exif_" + order + "_4000x3001.jpg", exifPicture(exif(big, 4000, 3001)), 1, true});
    }
    stExifPicture_t heightFirst = exif(false, 4000, 3001);
    heightFirst.heightFirst = true;
    heightFirst.twoExifPointers = true;
    set.push_back({"exif_le_height_first.jpg", exifPicture(heightFirst), 1, true});
    // Without IFD1 the size is not measured, whatever it is.
    stExifPicture_t noIfd1 = exif(false, 6000, 4000);
    noIfd1.ifd1 = false;
    set.push_back({"exif_le_no_ifd1.jpg", exifPicture(noIfd1), 0, false});
    stExifPicture_t noThumbnail = exif(true, 640, 480);
    noThumbnail.thumbnailTags = false;
    set.push_back({"exif_be_no_thumbnail.jpg", exifPicture(noThumbnail), 0, false});
    stExifPicture_t longThumbnail = exif(false, 640, 480);
    longThumbnail.thumbnailLength = 1u << 20;  // beyond the end of the file
    set.push_back({"exif_le_thumbnail_past_end.jpg", exifPicture(longThumbnail), 0, false});
    // A TIFF block of 100 bytes, cut in the thumbnail past IFD1's three entries and its link:
    // the thumbnail, unless IFD1 announces a fourth entry, which runs past the block.
    for (int count : {3, 4}) {
        stExifPicture_t shortBlock = exif(false, 640, 480);
        // The 8 are the length field and the "Exif" mark with its two zeros. IFD1 starts at 56 and
        // ends with its link at 98, inside the 100 bytes; a fourth entry would reach 106.
        shortBlock.segmentLength = 8 + 100;
        shortBlock.ifd1Count = count;
        set.push_back({count == 3 ? "exif_le_ifd1_in_short_block.jpg" : "exif_le_ifd1_past_block.jpg",
                       exifPicture(shortBlock), 0, count == 3});
    }
    const std::string whole = exifPicture(exif(false, 4001, 3000));
    // The TIFF block starts at byte 12 of the file, so 28 bytes of it remain: the cut falls right
    // behind the Exif IFD's entry count, before its width and height.
    set.push_back({"exif_le_truncated.jpg", whole.substr(0, 40), 0, false});

    stJfifPicture_t dense;
    // Both densities lie above the pixel limits, yet the expected result is 0: they must not be
    // taken for the picture's size.
    dense.xDensity = 5000;
    dense.yDensity = 4000;
    set.push_back({"jfif_640x480_dense.jpg", jfifPicture(dense), 0, false});
    stJfifPicture_t wide;
    wide.width = 4001;
    wide.height = 3000;
    set.push_back({"jfif_4001x3000.jpg", jfifPicture(wide), 1, false});
    stJfifPicture_t high;
    high.width = 4000;
    high.height = 3001;
    high.progressive = true;
    set.push_back({"jfif_4000x3001_progressive.jpg", jfifPicture(high), 1, false});
    stJfifPicture_t limit;
    limit.width = 4000;
    limit.height = 3000;
    set.push_back({"jfif_4000x3000.jpg", jfifPicture(limit), 0, false});
    // A 16-byte APP0 has no words the check reads.
    stJfifPicture_t plain = wide;
    plain.plainApp0 = true;
    set.push_back({"jfif_plain_app0.jpg", jfifPicture(plain), 0, false});
    const std::string jfif = jfifPicture(wide);
    // The APP0 segment ends at byte 23, so the cut falls inside the first table and no frame
    // header is left to measure.
    set.push_back({"jfif_truncated.jpg", jfif.substr(0, 30), 0, false});
    return set;
}

}  // namespace screen_pictures
