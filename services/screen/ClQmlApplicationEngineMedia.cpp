// QML engine's media data: the thumbnail URLs of a medium through the DCF controller and the capture date of a picture.
#include "ClQmlApplicationEngine.h"

#include "ClScreenMsgProc.h"
#include "dcfcontroller.h"

#include "am_log.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace {

// Answers QML's two media questions: which pictures or movies a medium holds, and when a picture
// was taken. A list request walks the DCF controller's folders and files backwards, filters the
// names and puts an image provider prefix before each device path. A date request takes the
// thumbnail prefix off again and scans the file's bytes for the Exif date entry. Both results
// leave through signals, and no list or date is kept between calls, so each request reads the
// medium anew.
const QString kThumbnailUrl = QStringLiteral("image://image_provider_thumbnail/");
const QString kImageUrl = QStringLiteral("image://image_provider/");
const QString kStillExtensions = QStringLiteral("(JPG|JPEG|jpg|jpeg)");
const QString kMovieExtensions = QStringLiteral("MP4|mp4");
const char* const kNoDate = "0000-00-00 00:00:00";

// A USB memory just mounted may still be filling its folders: one list waits at most
// kRetries x kRetryMs for them in all, however many folders are empty.
constexpr int kRetries = 30;
// With 30 retries this makes 3 seconds at the longest, during which the calling thread sleeps.
constexpr unsigned long kRetryMs = 100;

QStringList stillList(bool usb, int retry)
{
    const QString dcim = usb ? QStringLiteral("/run/usb/DCIM") : QStringLiteral("/run/sd/DCIM");
    const dcf::ClDcfController dcf(usb ? dcf::DCF_DEVICE_USB : dcf::DCF_DEVICE_SD);
    const QStringList folders = dcf.dcfDirList();
    // Four word characters, four digits and an extension in one case, as in ABCD0001.JPG; a mixed
    // "Jpg" does not match.
    static const QRegularExpression name(QStringLiteral("\\w{4}\\d{4}\\.(JPG|JPEG|jpg|jpeg)"));
    // Only USB with a retry of exactly 1 may wait; any other request takes an empty folder as it
    // is.
    int retriesLeft = usb && retry == 1 ? kRetries : 0;
    QStringList result;
    // Walking backwards gives newest first only as long as the controller lists folders and files
    // in ascending order.
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) {
        QStringList files = dcf.getDcfFileList(*folder, kStillExtensions);
        // The budget is shared: if the first folder fills after 4 tries, 26 are left for the
        // folders after it.
        while (files.isEmpty() && retriesLeft > 0) {
            --retriesLeft;
            QThread::msleep(kRetryMs);
            files = dcf.getDcfFileList(*folder, kStillExtensions);
        }
        for (auto file = files.crbegin(); file != files.crend(); ++file) {
            if (name.match(*file).hasMatch()) {
                result << kThumbnailUrl + dcim + QLatin1Char('/') + *folder + QLatin1Char('/') + *file;
            }
        }
    }
    return result;
}

// Each movie by its thumbnail: ".THM" when that file is there, else ".thm".
QStringList movieList()
{
    const dcf::ClDcfController dcf(dcf::DCF_DEVICE_SD);
    const QStringList folders = dcf.dcfDirList();
    QStringList result;
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) {
        if (!folder->contains(QLatin1String("_ZUVO"), Qt::CaseInsensitive)) {
            continue;
        }
        const QStringList files = dcf.getDcfFileList(*folder, kMovieExtensions);
        const QString path = QStringLiteral("/run/sd/DCIM/") + *folder + QLatin1Char('/');
        for (auto file = files.crbegin(); file != files.crend(); ++file) {
            // Both marks must be in the name, in any case, so a movie without "MOV_" is left out.
            if (!file->contains(QLatin1String("MP4"), Qt::CaseInsensitive) ||
                !file->contains(QLatin1String("MOV_"), Qt::CaseInsensitive)) {
                continue;
            }
            QString thumbnail = *file;
            // "MOV_0001.mp4" becomes "MOV_0001.THM"; the extension is then lowered only if no such
            // file exists.
            thumbnail.replace(QLatin1String("MP4"), QLatin1String("THM"), Qt::CaseInsensitive);
            // The check needs the mapped path, while the URL below keeps the plain device path.
            if (!QFileInfo::exists(ClScreenMsgProc::mediaFile(path + thumbnail))) {
                thumbnail.replace(QLatin1String("THM"), QLatin1String("thm"));
            }
            result << kImageUrl + path + thumbnail;
        }
    }
    return result;
}

// Needs at least four bytes. Big-endian 00 00 02 00 and little-endian 00 02 00 00 both give 512; a
// set top bit gives a negative number, which getDateTime skips.
qint32 offsetOf(const QByteArray& bytes, bool big)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const quint32 value = big ? quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]
                              : quint32(b[3]) << 24 | quint32(b[2]) << 16 | quint32(b[1]) << 8 | b[0];
    return static_cast<qint32>(value);
}

// "2021:03:04 05:06:07" as "2021-03-04 05:06:07"; text without ":" is no date.
QString dateOf(const QByteArray& field)
{
    // The field normally ends in a zero byte, which must not get into the text.
    const int end = field.indexOf('\0');
    const QString text = QString::fromLatin1(end < 0 ? field : field.left(end));
    if (!text.contains(QLatin1Char(':'))) {
        return QString::fromLatin1(kNoDate);
    }
    // Only the part before the first space has its colons replaced, so the time keeps its own.
    QString date = text.section(QLatin1Char(' '), 0, 0);
    date.replace(QLatin1Char(':'), QLatin1Char('-'));
    return date + QLatin1Char(' ') + text.section(QLatin1Char(' '), -1);
}

}  // namespace

QStringList ClQmlApplicationEngine::fileList(const QString& type, int retry)
{
    if (type == QLatin1String("SDimage") || type == QLatin1String("USBimage")) {
        return stillList(type == QLatin1String("USBimage"), retry);
    }
    if (type == QLatin1String("SDvideo")) {
        return movieList();
    }
    return {};
}

// A byte scanner for the entry of tag 0x9003 (ASCII, 20 bytes) after "Exif\0\0", whatever the
// directories around it; reads only what the file holds.
QString ClQmlApplicationEngine::getDateTime(const QString& path)
{
    QFile file(ClScreenMsgProc::mediaFile(path));
    // The first two bytes are consumed without being judged; a file too short to hold them has no
    // date.
    if (!file.open(QIODevice::ReadOnly) || file.read(2).size() != 2) {
        return QString::fromLatin1(kNoDate);
    }
    // The leading 'E' is already taken by getChar, and the explicit length keeps the zero bytes in
    // the array.
    static const QByteArray kExif("xif\0\0", 5);
    static const QByteArray kBigEntry("\x03\x00\x02\x00\x00\x00\x14", 7);
    static const QByteArray kLittleEntry("\x90\x02\x00\x14\x00\x00\x00", 7);
    enum { kLookForExif, kBigEndian, kLittleEndian } state = kLookForExif;
    qint64 tiffStart = 0;
    char byte = 0;
    while (file.getChar(&byte)) {
        if (state == kLookForExif) {
            if (byte != 'E') {
                continue;
            }
            const QByteArray rest = file.read(5);
            if (rest != kExif) {
                continue;
            }
            // Exif offsets count from the byte order mark, so the position is taken before the
            // mark is read.
            tiffStart = file.pos();
            const QByteArray mark = file.read(2);
            if (mark == "MM") {
                state = kBigEndian;
            } else if (mark == "II") {
                state = kLittleEndian;
            } else {
                LOG_ERROR("%s >> Exif is nof found", path.toUtf8().constData());
                break;
            }
            continue;
        }
        const bool big = state == kBigEndian;
        // The first byte of the tag comes from getChar and the other seven from read, which runs
        // only when that first byte fits.
        if (static_cast<uchar>(byte) != (big ? 0x90 : 0x03) || file.read(7) != (big ? kBigEntry : kLittleEntry)) {
            continue;
        }
        const QByteArray field = file.read(4);
        if (field.size() != 4) {
            break;
        }
        const qint32 offset = offsetOf(field, big);
        if (offset <= 0) {
            continue;
        }
        // With the mark at 12 and an offset of 512, the date is read at 524.
        if (!file.seek(tiffStart + offset)) {
            break;
        }
        return dateOf(file.read(20));
    }
    return QString::fromLatin1(kNoDate);
}

// A USB request with retry 1 can hold this slot for the whole waiting time before the signal goes
// out.
void ClQmlApplicationEngine::slotRecvListFilePath(QString type, int retry, QString mode)
{
    emit sigSendListFilePath(QVariant(fileList(type, retry)), mode);
}

void ClQmlApplicationEngine::slotRecvImageDateTime(QString filepath)
{
    // QML hands over the thumbnail's URL; a path without the prefix passes unchanged.
    filepath.remove(kThumbnailUrl);
    emit sigSendImageDateTime(QVariant(getDateTime(filepath)));
}
