// Screen model picture reader: first marker, JFIF words, the three EXIF walks, the size check and the EXIF thumbnail.
#include "ClScreenMsgProc.h"

#include <QDataStream>
#include <QFile>

#include <algorithm>
#include <climits>

namespace {

constexpr quint32 kMaxWidth = 4000;
constexpr quint32 kMaxHeight = 3000;
constexpr quint32 kMaxThumbnailLength = 2097152;
constexpr qint64 kTiffStart = 12;       // SOI, APP1 marker and length, "Exif\0\0"
constexpr int kEntrySize = 12;
constexpr int kMaxSegments = 256;       // bound of the walk to the frame header
constexpr int kMaxFillBytes = 64;

constexpr quint16 kTagExifIfd = 0x8769;
constexpr quint16 kTagWidth = 0xA002;
constexpr quint16 kTagHeight = 0xA003;
constexpr quint16 kTagThumbnailOffset = 0x0201;
constexpr quint16 kTagThumbnailLength = 0x0202;

// How a walk reads its buffer: counts and values are big-endian only for "MM"; the tags are
// compared in their big-endian byte form unless the order is "II".
struct stExifBuffer_t {
    const uchar* data;
    int length;
    bool bigValues;
    bool bigTags;

    stExifBuffer_t(const uchar* buffer, int size, int order)
        : data(buffer), length(buffer != nullptr ? std::max(size, 0) : 0),
          bigValues(order == ClScreenMsgProc::kOrderBig), bigTags(order != ClScreenMsgProc::kOrderLittle)
    {
    }
    bool fits(qint64 at, qint64 size) const { return at >= 0 && at + size <= length; }
    quint16 word(qint64 at, bool big) const
    {
        const uchar* p = data + at;
        return big ? static_cast<quint16>(p[0] << 8 | p[1]) : static_cast<quint16>(p[1] << 8 | p[0]);
    }
    quint32 value(qint64 at) const
    {
        const uchar* p = data + at;
        return bigValues ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                         : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
    }
    quint16 count(qint64 at) const { return word(at, bigValues); }
    quint16 tag(qint64 entry) const { return word(entry, bigTags); }
    quint32 entryValue(qint64 entry) const { return value(entry + 8); }
    // The 32-bit link at the cursor; 0 (no next directory) when it lies past the end.
    quint32 link(int cursor) const { return fits(cursor, 4) ? value(cursor) : 0; }
};

int cursorAt(qint64 position)
{
    return static_cast<int>(std::min<qint64>(position, INT_MAX));
}

// The one walk of a directory: its count at countAt, then 12-byte entries, visited in order
// while visit(tag, value) answers true. The cursor ends past the last entry visited; a table
// walked through, or one that runs past the buffer, leaves it at the table's end (past the
// buffer then, so the link that follows reads as absent too). False when the count or an
// entry the walk would visit lies past the buffer.
template <class Visit>
bool walkDirectory(const stExifBuffer_t& exif, qint64 countAt, int* cursor, Visit visit)
{
    *cursor = cursorAt(countAt + 2);
    if (!exif.fits(countAt, 2)) {
        return false;
    }
    const int count = exif.count(countAt);
    const qint64 first = countAt + 2;
    for (int k = 0; k < count; ++k) {
        const qint64 entry = first + qint64(kEntrySize) * k;
        if (!exif.fits(entry, kEntrySize)) {
            *cursor = cursorAt(first + qint64(kEntrySize) * count);
            return false;
        }
        *cursor = cursorAt(entry + kEntrySize);
        if (!visit(exif.tag(entry), exif.entryValue(entry))) {
            return true;
        }
    }
    *cursor = cursorAt(first + qint64(kEntrySize) * count);
    return true;
}

// After an APP1 marker: the TIFF block, as many of its L - 8 bytes as the file holds, and L;
// false for an APP1 of 8 bytes or less.
bool readTiffBlock(QFile& file, QDataStream& stream, QByteArray* block, quint16* segmentLength)
{
    quint16 length = 0;
    stream >> length;
    if (stream.status() != QDataStream::Ok || length <= 8 || stream.skipRawData(6) != 6) {
        return false;
    }
    *block = file.read(length - 8);
    *segmentLength = length;
    return true;
}

// IFD0's EXIF directory offset and its link to IFD1.
void walkIfd0(const QByteArray& block, int order, quint32* exifIfd, quint32* ifd1)
{
    const auto* data = reinterpret_cast<const uchar*>(block.constData());
    int cursor = 0;
    *exifIfd = ClScreenMsgProc::findExifIfdOffset(&cursor, data, block.size(), order);
    *ifd1 = stExifBuffer_t(data, block.size(), order).link(cursor);
}

int exifTooLarge(const QByteArray& block, quint16 segmentLength)
{
    const int order = ClScreenMsgProc::exifByteOrder(reinterpret_cast<const uchar*>(block.constData()), block.size());
    quint32 exifIfd = 0;
    quint32 ifd1 = 0;
    walkIfd0(block, order, &exifIfd, &ifd1);
    // No IFD1 or no EXIF directory measures nothing; the directory must lie in the bytes read.
    if (ifd1 == 0 || exifIfd == 0 || segmentLength <= exifIfd || exifIfd >= static_cast<quint32>(block.size())) {
        return 0;
    }
    int cursor = static_cast<int>(exifIfd);
    quint32 width = 0;
    quint32 height = 0;
    ClScreenMsgProc::findPixelDimensions(&cursor, reinterpret_cast<const uchar*>(block.constData()), block.size(),
                                         order, width, height);
    return width > kMaxWidth || height > kMaxHeight ? 1 : 0;
}

bool isFrameHeader(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// JFIF keeps densities, not pixels, in APP0: the size is that of the frame header (SOF0 to
// SOF15), found by walking the segment headers from the start; the scan ends the walk.
int frameTooLarge(QFile& file)
{
    qint64 position = 2;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        if (!file.seek(position)) {
            return 0;
        }
        char head[2];
        if (file.read(head, 2) != 2 || static_cast<uchar>(head[0]) != 0xFF) {
            return 0;
        }
        uchar marker = static_cast<uchar>(head[1]);
        for (int fill = 0; marker == 0xFF && fill < kMaxFillBytes; ++fill) {
            char next = 0;
            if (!file.getChar(&next)) {
                return 0;
            }
            marker = static_cast<uchar>(next);
        }
        if (marker == 0xFF || marker == 0xD9 || marker == 0xDA) {
            return 0;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            position = file.pos();
            continue;
        }
        uchar header[7];
        const qint64 got = file.read(reinterpret_cast<char*>(header), isFrameHeader(marker) ? 7 : 2);
        if (got < 2) {
            return 0;
        }
        const int length = header[0] << 8 | header[1];
        if (length < 2) {
            return 0;
        }
        if (isFrameHeader(marker)) {
            if (got < 7 || length < 7) {
                return 0;
            }
            const quint32 height = static_cast<quint32>(header[3] << 8 | header[4]);
            const quint32 width = static_cast<quint32>(header[5] << 8 | header[6]);
            return width > kMaxWidth || height > kMaxHeight ? 1 : 0;
        }
        position = file.pos() - 2 + length;
    }
    return 0;
}

}  // namespace

int ClScreenMsgProc::readAppMarker(QIODevice&, QDataStream& stream)
{
    char marker[2];
    if (stream.skipRawData(2) != 2 || stream.readRawData(marker, 2) != 2 || static_cast<uchar>(marker[0]) != 0xFF) {
        return -1;
    }
    switch (static_cast<uchar>(marker[1])) {
    case 0xE0:
        return 0;
    case 0xE1:
        return 1;
    default:
        return -1;
    }
}

int ClScreenMsgProc::readJfifHeader(QIODevice&, QDataStream& stream, quint16& first, quint16& second)
{
    first = 0;
    second = 0;
    stream.skipRawData(8);
    stream >> first >> second;
    stream.skipRawData(2);
    return -16;
}

int ClScreenMsgProc::exifByteOrder(const uchar* buffer, int length)
{
    if (buffer == nullptr || length < 2) {
        return 0;
    }
    if (buffer[0] == 'I' && buffer[1] == 'I') {
        return kOrderLittle;
    }
    if (buffer[0] == 'M' && buffer[1] == 'M') {
        return kOrderBig;
    }
    return 0;
}

quint32 ClScreenMsgProc::findExifIfdOffset(int* cursor, const uchar* buffer, int length, int order)
{
    quint32 found = 0;
    const stExifBuffer_t exif(buffer, length, order);
    walkDirectory(exif, qint64(*cursor) + 8, cursor, [&found](quint16 tag, quint32 value) {
        if (tag == kTagExifIfd) {
            found = value;  // a later entry wins
        }
        return true;
    });
    return found;
}

void ClScreenMsgProc::findPixelDimensions(int* cursor, const uchar* buffer, int length, int order, quint32& width,
                                          quint32& height)
{
    width = 0;
    height = 0;
    bool widthFound = false;
    walkDirectory(stExifBuffer_t(buffer, length, order), *cursor, cursor, [&](quint16 tag, quint32 value) {
        if (tag == kTagWidth) {
            width = value;
            widthFound = true;
        } else if (tag == kTagHeight) {
            height = value;
            return !widthFound;
        }
        return true;
    });
}

void ClScreenMsgProc::findThumbnailOffset(int* cursor, const uchar* buffer, int length, int order,
                                          quint32& thumbLength, quint32& thumbOffset)
{
    thumbLength = 0;
    thumbOffset = 0;
    const bool whole =
        walkDirectory(stExifBuffer_t(buffer, length, order), *cursor, cursor, [&](quint16 tag, quint32 value) {
            if (tag == kTagThumbnailOffset) {
                thumbOffset = value;
            } else if (tag == kTagThumbnailLength) {
                thumbLength = value;
            }
            return true;
        });
    // A table cut by the buffer's end names no thumbnail: an entry lost past it could win.
    if (!whole) {
        thumbLength = 0;
        thumbOffset = 0;
    }
}

int ClScreenMsgProc::checkPictureSize(const QString& path)
{
    QFile file(mediaFile(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    QDataStream stream(&file);
    switch (readAppMarker(file, stream)) {
    case 0: {
        quint16 length = 0;
        stream >> length;
        if (stream.status() != QDataStream::Ok || length <= 16) {
            return 0;
        }
        return frameTooLarge(file);
    }
    case 1: {
        QByteArray block;
        quint16 length = 0;
        return readTiffBlock(file, stream, &block, &length) ? exifTooLarge(block, length) : 0;
    }
    default:
        return 0;
    }
}

QByteArray ClScreenMsgProc::readExifThumbnail(const QString& path)
{
    QFile file(mediaFile(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QDataStream stream(&file);
    QByteArray block;
    quint16 length = 0;
    if (readAppMarker(file, stream) != 1 || !readTiffBlock(file, stream, &block, &length)) {
        return {};
    }
    const auto* data = reinterpret_cast<const uchar*>(block.constData());
    // A mark that is neither "II" nor "MM" mixes the orders and finds nothing sound.
    const int order = exifByteOrder(data, block.size());
    if (order == 0) {
        return {};
    }
    quint32 exifIfd = 0;
    quint32 ifd1 = 0;
    walkIfd0(block, order, &exifIfd, &ifd1);
    if (ifd1 == 0 || ifd1 >= length || ifd1 >= static_cast<quint32>(block.size())) {
        return {};
    }
    int cursor = static_cast<int>(ifd1);
    quint32 thumbLength = 0;
    quint32 thumbOffset = 0;
    findThumbnailOffset(&cursor, data, block.size(), order, thumbLength, thumbOffset);
    if (thumbOffset == 0 || thumbOffset >= length || thumbLength < 1 || thumbLength > kMaxThumbnailLength) {
        return {};
    }
    const qint64 start = kTiffStart + thumbOffset;
    if (start + thumbLength > file.size() || !file.seek(start)) {
        return {};
    }
    QByteArray thumbnail = file.read(thumbLength);
    return thumbnail.size() == static_cast<int>(thumbLength) ? thumbnail : QByteArray();
}
