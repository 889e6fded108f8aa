// Picture providers: whole pictures with red and blue exchanged, and the EXIF thumbnail search over JPEG files written here.
#include "ImageProvider.h"
#include "screen_pictures.h"
#include "screen_test_support.h"

#include <QBuffer>
#include <QImage>

namespace {

using screen_pictures::stExifPicture_t;
using screen_test::logCount;
using screen_test::sandbox;

// A real JPEG of one colour, as a camera's thumbnail would be.
std::string jpegOf(QColor colour, int width = 16, int height = 8)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG is lossy, so even a flat colour comes back slightly off. Quality 95 keeps the error
    // small and isBlue's bounds absorb the rest.
    image.save(&buffer, "JPG", 95);
    return bytes.toStdString();
}

// The APP1 segment's length field, L.
int segmentLength(const std::string& file)
{
    // Counts on APP1 following the two-byte start marker at once: bytes 2 and 3 are the segment's
    // marker, 4 and 5 its length, high byte first, so 0x02 0x10 gives 528. The casts keep a byte
    // of 0x80 or more from being sign-extended.
    return static_cast<unsigned char>(file[4]) << 8 | static_cast<unsigned char>(file[5]);
}

bool isBlue(QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60; }

TEST(ImageProvider, PicturesAreReadWholeWithRedAndBlueExchanged)
{
    screen_test::model();
    ImageProvider provider;
    ASSERT_TRUE(sandbox().writeFile("/run/sd/DCIM/100_ZUVO/MOV_0001.THM", jpegOf(Qt::red, 160, 120)));
    QImage png(30, 20, QImage::Format_ARGB32);
    png.fill(Qt::red);
    // QImage opens the file itself and needs a path on the host, so the device path is translated
    // first.
    ASSERT_TRUE(png.save(QString::fromStdString(sandbox().hostPath("/tmp/Marker.png")), "PNG"));

    struct Case {
        const char* id;
        QSize size;
    } cases[] = {
        {"/run/sd/DCIM/100_ZUVO/MOV_0001.THM", {160, 120}},  // a movie thumbnail by its device path
        {"/tmp/Marker.png", {30, 20}},
        {"/tmp/Marker", {30, 20}},                             // named without its suffix
        {":/qmls/images/V9M_OSD_SETTING_N.png", {60, 60}},     // the resource tree
        {"qrc:///qmls/images/V9M_OSD_SETTING_N.png", {60, 60}},
        {"/tmp/none.png", {0, 0}},
        {"qrc:///none.png", {0, 0}},
    };
    for (const Case& c : cases) {
        // The start value is one the provider has to overwrite: a missing picture must report (0,
        // 0), which a QSize that began as (0, 0) would not prove.
        QSize size(-1, -1);
        const QPixmap pixmap = provider.requestPixmap(QString::fromLatin1(c.id), &size, QSize(10, 10));
        EXPECT_EQ(size, c.size) << c.id;
        EXPECT_EQ(pixmap.size(), c.size) << c.id;  // the requested size is not applied
        // isEmpty is true when a side is zero or less, so the two {0, 0} rows expect a null
        // pixmap.
        EXPECT_EQ(pixmap.isNull(), c.size.isEmpty()) << c.id;
    }
    const QImage marker = provider.requestPixmap(QStringLiteral("/tmp/Marker.png"), nullptr, {}).toImage();
    // PNG keeps the colour exactly, so equality holds here: red 0xff0000 becomes 0x0000ff, and the
    // mask drops the alpha byte.
    EXPECT_EQ(marker.pixel(5, 5) & 0xffffff, 0x0000ffu);
    EXPECT_TRUE(isBlue(provider.requestPixmap(QStringLiteral("/run/sd/DCIM/100_ZUVO/MOV_0001.THM"), nullptr, {})
                           .toImage()
                           .pixel(80, 60)));
}

TEST(ImageProviderThumbnail, TheThumbnailSearchAcceptsOnlyThumbnailsInsideItsLimits)
{
    screen_test::model();
    const std::string thumbnail = jpegOf(Qt::red);
    // The refused cases start from this valid picture and spoil one aspect of it, so a refusal can
    // be laid to that change.
    auto camera = [&](bool big = false) {
        stExifPicture_t picture;
        picture.bigEndian = big;
        picture.thumbnail = thumbnail;
        picture.scanBytes = 512;
        return picture;
    };
    // Taken from the unchanged camera picture; the link and offset cases below use it as the
    // boundary, so they must keep the same segment length.
    const int L = segmentLength(screen_pictures::exifPicture(camera()));

    struct Case {
        const char* name;
        std::string bytes;
        bool found;
    };
    std::vector<Case> cases;
    cases.push_back({"camera, little-endian", screen_pictures::exifPicture(camera()), true});
    cases.push_back({"camera, big-endian", screen_pictures::exifPicture(camera(true)), true});
    {
        // APP0 first: the Exif segment after it is not looked at.
        std::string bytes = screen_pictures::exifPicture(camera());
        // The explicit 18 is needed because the literal holds zero bytes. Position 2 is just after
        // the start marker; the length 0x0010 covers itself and the 14 bytes that follow it.
        bytes.insert(2, std::string("\xFF\xE0\x00\x10JFIF\0\x01\x02\x00\x00\x48\x00\x48\x00\x00", 18));
        cases.push_back({"JFIF first", bytes, false});
    }
    stExifPicture_t noIfd1 = camera();
    noIfd1.ifd1 = false;
    cases.push_back({"no IFD1", screen_pictures::exifPicture(noIfd1), false});
    stExifPicture_t shortSegment = camera();
    // The length counts its own two bytes and the six of the Exif identifier, so 8 leaves no TIFF
    // data.
    shortSegment.segmentLength = 8;
    cases.push_back({"L of 8", screen_pictures::exifPicture(shortSegment), false});
    for (int link : {L, L + 1, L - 1}) {
        stExifPicture_t picture = camera();
        picture.ifd1Link = link;  // L - 1: inside L, but past the TIFF block's last entry
        cases.push_back({"IFD1 link at, past or near L", screen_pictures::exifPicture(picture), false});
    }
    for (int count : {3, 4}) {
        // A TIFF block of 100 bytes ends past IFD1's three entries (58 to 94) and its link, in the
        // thumbnail that the file holds on: a fourth entry announced runs past the block.
        stExifPicture_t picture = camera();
        // Entries are 12 bytes: three end at 58 + 36 = 94 and the link at 98, inside 100, while a
        // fourth would end at 106.
        picture.segmentLength = 8 + 100;
        picture.ifd1Count = count;
        cases.push_back({count == 3 ? "IFD1 whole in a short block" : "IFD1 entries past the TIFF block",
                         screen_pictures::exifPicture(picture), count == 3});
    }
    stExifPicture_t offsetAtL = camera();
    offsetAtL.thumbnailOffset = L;
    cases.push_back({"thumbnail offset at L", screen_pictures::exifPicture(offsetAtL), false});
    stExifPicture_t offsetZero = camera();
    offsetZero.thumbnailOffset = 0;
    cases.push_back({"thumbnail offset 0", screen_pictures::exifPicture(offsetZero), false});
    // The limit is inclusive: 2 * 1024 * 1024 bytes pass and one more is refused.
    for (uint32_t length : {2097152u, 2097153u}) {
        stExifPicture_t picture = camera();
        picture.thumbnailLength = length;
        picture.scanBytes = 2200000;  // the file holds the whole length
        cases.push_back({length == 2097152u ? "length 2097152" : "length 2097153", screen_pictures::exifPicture(picture),
                         length == 2097152u});
    }
    stExifPicture_t pastFile = camera();
    pastFile.thumbnailLength = 4096;
    pastFile.scanBytes = 16;
    cases.push_back({"thumbnail past the file's end", screen_pictures::exifPicture(pastFile), false});

    ImageProviderThumbnail provider;
    int number = 0;
    for (const Case& c : cases) {
        const std::string path = "/run/sd/DCIM/100_ZUVO/T" + std::to_string(1000 + number++) + ".JPG";
        ASSERT_TRUE(sandbox().writeFile(path, c.bytes));
        am::testkit::LogCapture::instance().mark();
        QSize size(-1, -1);
        const QPixmap pixmap = provider.requestPixmap(QString::fromStdString(path), &size, QSize(200, 200));
        EXPECT_EQ(!pixmap.isNull(), c.found) << c.name;
        // A found thumbnail reports its own 16 x 8, not the 200 x 200 requested.
        EXPECT_EQ(size, c.found ? QSize(16, 8) : QSize(0, 0)) << c.name;
        EXPECT_EQ(logCount("Thumbnail is not found >> " + path), c.found ? 0 : 1) << c.name;
        if (c.found) {
            EXPECT_TRUE(isBlue(pixmap.toImage().pixel(8, 4))) << c.name;
        }
    }
}

}  // namespace
