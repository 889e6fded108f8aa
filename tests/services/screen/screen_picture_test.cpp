// Picture reader of the screen model: the EXIF walks on buffers, the markers on files, the size check and the thumbnail over generated pictures.
#include "screen_pictures.h"
#include "screen_test_support.h"

#include <QDataStream>
#include <QFile>

#include <cstring>

namespace {

using screen_pictures::exifPicture;
using screen_pictures::stExifPicture_t;
using screen_test::sandbox;
using M = ClScreenMsgProc;

// The TIFF block of a generated EXIF picture: from file offset 12, L - 8 bytes.
std::string tiffBlock(const std::string& picture)
{
    // Bytes 4 and 5 hold the segment length, high byte first. It counts its own two bytes and the
    // six of the Exif identifier, hence L - 8: a length of 108 leaves a block of 100 bytes. The
    // casts keep bytes from 0x80 up from turning negative.
    const int length = static_cast<unsigned char>(picture[4]) << 8 | static_cast<unsigned char>(picture[5]);
    return picture.substr(12, static_cast<std::size_t>(length - 8));
}

const uchar* bytes(const std::string& buffer)
{
    return reinterpret_cast<const uchar*>(buffer.data());
}

int orderOf(const std::string& block)
{
    return M::exifByteOrder(bytes(block), static_cast<int>(block.size()));
}

TEST(ScreenPictureReader, TheExifPointerIsFoundInEitherByteOrderAndTheLaterOneWins)
{
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "MM" : "II");
        stExifPicture_t picture;
        picture.bigEndian = big;
        const std::string block = tiffBlock(exifPicture(picture));
        EXPECT_EQ(orderOf(block), big ? M::kOrderBig : M::kOrderLittle);
        int cursor = 0;
        // The header takes 8 bytes, the entry count 2 and the single entry 12, so the table ends
        // at 22. The 4-byte link to IFD1 follows, which puts the EXIF directory at 26.
        EXPECT_EQ(M::findExifIfdOffset(&cursor, bytes(block), static_cast<int>(block.size()), orderOf(block)), 26u);
        EXPECT_EQ(cursor, 22);  // on the link to IFD1

        picture.twoExifPointers = true;
        const std::string two = tiffBlock(exifPicture(picture));
        // The cursor is both input and output, so it goes back to 0 before the next walk.
        cursor = 0;
        // A second entry moves everything by 12 bytes: the table ends at 8 + 2 + 24 = 34 and the
        // directory starts at 38.
        EXPECT_EQ(M::findExifIfdOffset(&cursor, bytes(two), static_cast<int>(two.size()), orderOf(two)), 38u);
        EXPECT_EQ(cursor, 34);
    }
}

TEST(ScreenPictureReader, EntryTablesAreReadWithinTheBufferOnly)
{
    // IFD0 with no entries: answer 0 and the cursor at 10.
    std::string empty("II\x2A\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00", 14);
    int cursor = 0;
    EXPECT_EQ(M::findExifIfdOffset(&cursor, bytes(empty), static_cast<int>(empty.size()), M::kOrderLittle), 0u);
    EXPECT_EQ(cursor, 10);

    // Five entries announced, one whole in the buffer: it counts, the rest is absent and the
    // cursor is left at the table's end, past the buffer, so no link is read.
    std::string cut("II\x2A\x00\x08\x00\x00\x00\x05\x00", 10);
    // One little-endian entry: tag 0x8769, type 4, count 1, value 0x40. The explicit lengths are
    // needed because the literals contain zero bytes.
    cut += std::string("\x69\x87\x04\x00\x01\x00\x00\x00\x40\x00\x00\x00", 12);
    cut += std::string("\x69\x87\x04\x00\x01\x00", 6);
    cursor = 0;
    EXPECT_EQ(M::findExifIfdOffset(&cursor, bytes(cut), static_cast<int>(cut.size()), M::kOrderLittle), 0x40u);
    // The cursor follows the announced count, 8 + 2 + 5 * 12 = 70, although the buffer has only 28
    // bytes.
    EXPECT_EQ(cursor, 70);

    // A count past the end, a cursor past the end, a null buffer: nothing is read.
    cursor = 0;
    // With a size of 9 only the first of the two count bytes at offset 8 is inside the buffer.
    EXPECT_EQ(M::findExifIfdOffset(&cursor, bytes(cut), 9, M::kOrderLittle), 0u);
    // The outputs start at 1, so a zero afterwards proves that the call cleared them.
    quint32 width = 1;
    quint32 height = 1;
    cursor = 1000;
    M::findPixelDimensions(&cursor, bytes(cut), static_cast<int>(cut.size()), M::kOrderLittle, width, height);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    cursor = -4;
    quint32 length = 1;
    quint32 offset = 1;
    M::findThumbnailOffset(&cursor, nullptr, 100, M::kOrderBig, length, offset);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(offset, 0u);

    // Another mark: counts and values little-endian, tags in their big-endian byte form.
    std::string odd("XX\x2A\x00\x08\x00\x00\x00\x01\x00", 10);
    odd += std::string("\x87\x69\x04\x00\x01\x00\x00\x00\x1A\x00\x00\x00", 12);
    // An unknown mark yields order 0, which is then passed on to the walk like the two regular
    // orders.
    EXPECT_EQ(orderOf(odd), 0);
    cursor = 0;
    EXPECT_EQ(M::findExifIfdOffset(&cursor, bytes(odd), static_cast<int>(odd.size()), 0), 26u);
}

TEST(ScreenPictureReader, PixelSizeAndThumbnailDirectories)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        stExifPicture_t picture;
        picture.bigEndian = big;
        picture.width = 4001;
        picture.height = 2999;
        picture.heightFirst = true;  // the walk stops on 0xA003 only after 0xA002
        const std::string block = tiffBlock(exifPicture(picture));
        const int size = static_cast<int>(block.size());
        // The EXIF directory starts at 26. Its two entries end at 26 + 2 + 24 = 52, and the 4-byte
        // link after them puts IFD1 at 56, where the next walk starts.
        int cursor = 26;
        quint32 width = 0;
        quint32 height = 0;
        M::findPixelDimensions(&cursor, bytes(block), size, orderOf(block), width, height);
        EXPECT_EQ(width, 4001u);
        EXPECT_EQ(height, 2999u);
        EXPECT_EQ(cursor, 26 + 2 + 24);

        cursor = 56;
        quint32 length = 0;
        quint32 offset = 0;
        M::findThumbnailOffset(&cursor, bytes(block), size, orderOf(block), length, offset);
        // IFD1 has three entries, so its table ends at 56 + 2 + 36 = 94. After the 4-byte link the
        // thumbnail begins at 98.
        EXPECT_EQ(offset, 98u);
        EXPECT_EQ(length, screen_pictures::thumbnailBytes().size());
        EXPECT_EQ(cursor, 56 + 2 + 36);

        // A buffer of 100 bytes holds IFD1's three entries: a fourth announced runs past it,
        // so the two tags read before it name no thumbnail.
        for (int count : {3, 4}) {
            SCOPED_TRACE(count);
            stExifPicture_t cut = picture;
            // The segment length includes the 8 bytes that tiffBlock takes off, so the block is
            // exactly 100 bytes long.
            cut.segmentLength = 8 + 100;
            cut.ifd1Count = count;
            const std::string shortBlock = tiffBlock(exifPicture(cut));
            ASSERT_EQ(shortBlock.size(), 100u);
            cursor = 56;
            // Three entries end at 94, inside the 100 bytes; four would end at 106. The length and
            // offset found earlier are passed in again, so the case of four also shows that old
            // results are reset to 0.
            M::findThumbnailOffset(&cursor, bytes(shortBlock), 100, orderOf(shortBlock), length, offset);
            EXPECT_EQ(offset, count == 3 ? 98u : 0u);
            EXPECT_EQ(length, count == 3 ? screen_pictures::thumbnailBytes().size() : 0u);
            // The cursor moves past the announced table in both cases, even when the tags are
            // rejected.
            EXPECT_EQ(cursor, 56 + 2 + 12 * count);
        }

        picture.thumbnailTags = false;
        const std::string bare = tiffBlock(exifPicture(picture));
        cursor = 56;
        M::findThumbnailOffset(&cursor, bytes(bare), static_cast<int>(bare.size()), orderOf(bare), length, offset);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(offset, 0u);
    }
}

// The marker answer is 0 for a JFIF picture, 1 for an EXIF one and -1 for anything else, here a
// quantization table straight after the start marker and a file that ends inside its second
// marker.
TEST(ScreenPictureReader, TheFileOperationsReadMarkerAndJfifWords)
{
    screen_pictures::stJfifPicture_t jfif;
    jfif.xDensity = 300;
    jfif.yDensity = 600;
    const struct {
        const char* name;
        std::string bytes;
        int marker;
    } cases[] = {
        {"/tmp/pictures/a.jpg", screen_pictures::jfifPicture(jfif), 0},
        {"/tmp/pictures/b.jpg", exifPicture(stExifPicture_t{}), 1},
        {"/tmp/pictures/c.jpg", std::string("\xFF\xD8\xFF\xDB\x00\x43", 6), -1},
        {"/tmp/pictures/d.jpg", std::string("\xFF\xD8\xFF", 3), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sandbox().writeFile(c.name, c.bytes));
        QFile file(M::mediaFile(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The stream reads from the same QFile, so both share one position. Its default big-endian
        // order matches the JPEG words.
        QDataStream stream(&file);
        EXPECT_EQ(M::readAppMarker(file, stream), c.marker);
        if (c.marker == 0) {
            quint16 length = 0;
            // The length word is taken here, between the two calls, so that readJfifHeader starts
            // at the identifier.
            stream >> length;
            EXPECT_EQ(length, 19);
            quint16 first = 0;
            quint16 second = 0;
            EXPECT_EQ(M::readJfifHeader(file, stream, first, second), -16);
            EXPECT_EQ(first, 300);
            EXPECT_EQ(second, 600);
            // The length word ends at offset 6. The identifier (5 bytes), version (2), units (1),
            // two densities (4) and thumbnail dimensions (2) make 14 more, which gives 20.
            EXPECT_EQ(file.pos(), 20);
        }
    }
}

// Each fixture carries its own expected answers, so a new picture in the set is covered without
// changes here. A file that does not exist counts as not too large and has no thumbnail.
TEST(ScreenPictureReader, TheSizeCheckAndTheThumbnailOverTheGeneratedSet)
{
    for (const screen_pictures::stFixture_t& fixture : screen_pictures::fixtureSet()) {
        SCOPED_TRACE(fixture.name);
        const std::string path = "/run/sd/DCIM/100_ZUVO/" + fixture.name;
        ASSERT_TRUE(sandbox().writeFile(path, fixture.bytes));
        EXPECT_EQ(M::checkPictureSize(QString::fromStdString(path)), fixture.tooLarge);
        const QByteArray thumbnail = M::readExifThumbnail(QString::fromStdString(path));
        EXPECT_EQ(thumbnail.toStdString(), fixture.hasThumbnail ? screen_pictures::thumbnailBytes() : "");
    }
    EXPECT_EQ(M::checkPictureSize(QStringLiteral("/run/sd/DCIM/100_ZUVO/none.jpg")), 0);
    EXPECT_TRUE(M::readExifThumbnail(QStringLiteral("/run/sd/DCIM/100_ZUVO/none.jpg")).isEmpty());
}

TEST(ScreenPictureReader, TheLongestThumbnailIsTakenAndOneByteMoreIsNot)
{
    // The limit is 2 * 1024 * 1024 = 2097152 bytes, inclusive. With 2100000 bytes of scan data
    // both lengths fit in the file, so the longer one is refused for its size and not for running
    // past the end.
    for (uint32_t length : {2097152u, 2097153u}) {
        SCOPED_TRACE(length);
        stExifPicture_t picture;
        picture.thumbnailLength = length;
        picture.scanBytes = 2100000;  // the range lies inside the file
        ASSERT_TRUE(sandbox().writeFile("/tmp/pictures/long.jpg", exifPicture(picture)));
        EXPECT_EQ(M::readExifThumbnail(QStringLiteral("/tmp/pictures/long.jpg")).size(),
                  length == 2097152u ? 2097152 : 0);
    }
}

}  // namespace
