// Fuzz target: any bytes as a picture file through the five readers, the checker's size check and the thumbnail, and as an EXIF buffer through the walks.
#include "clalert_check.h"
#include "screen_fuzz_support.h"

#include <QDataStream>
#include <QFile>

#include <climits>
#include <cstdlib>

namespace {

using M = ClScreenMsgProc;

// The walks read the fuzzer's own buffer, sized exactly: a read past it is a sanitizer error.
void walkBuffer(const unsigned char* data, int size)
{
    const int order = M::exifByteOrder(data, size);
    int cursor = 0;
    const quint32 exifIfd = M::findExifIfdOffset(&cursor, data, size, order);
    quint32 width = 0;
    quint32 height = 0;
    int at = exifIfd < static_cast<quint32>(size) ? static_cast<int>(exifIfd) : 0;
    M::findPixelDimensions(&at, data, size, order, width, height);
    quint32 length = 0;
    quint32 offset = 0;
    at = cursor;
    M::findThumbnailOffset(&at, data, size, order, length, offset);
    // A thumbnail is named only by an IFD1 whose whole table lies in the buffer (the walk's
    // cursor then ends at the table's end).
    if ((length != 0 || offset != 0) && at > size) {
        std::abort();
    }
    // Cursors anywhere, also before the start and past the end.
    for (int start : {-1, size - 1, size, size + 1, INT_MAX - 8}) {
        at = start;
        M::findExifIfdOffset(&at, data, size, order);
        at = start;
        M::findPixelDimensions(&at, data, size, order, width, height);
        at = start;
        M::findThumbnailOffset(&at, data, size, order, length, offset);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    const int length = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    walkBuffer(data, length);

    screen_fuzz::writeFile("/picture.jpg", data, size);
    const QString path = QStringLiteral("/picture.jpg");
    // The checker's size rule is the reader's; its answer is a result code.
    if (clalert_check::isOversizedPicture(path) != M::checkPictureSize(path)) {
        std::abort();
    }
    // The thumbnail lies inside the file.
    if (static_cast<size_t>(M::readExifThumbnail(path).size()) > size) {
        std::abort();
    }
    QFile file(M::mediaFile(path));
    if (file.open(QIODevice::ReadOnly)) {
        QDataStream stream(&file);
        M::readAppMarker(file, stream);
        quint16 first = 0;
        quint16 second = 0;
        M::readJfifHeader(file, stream, first, second);
    }
    return 0;
}
