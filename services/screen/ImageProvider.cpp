// Picture providers of the QML screens: whole pictures (resources, movie thumbnails) and the EXIF thumbnails of stills.
#include "ImageProvider.h"

#include "ClScreenMsgProc.h"

#include "am_log.h"

#include <QImage>

namespace {

// Resource paths stay as they are; device paths are read below the device root.
QString fileOf(const QString& path)
{
    return path.startsWith(QLatin1Char(':')) ? path : ClScreenMsgProc::mediaFile(path);
}

QPixmap swapped(const QImage& image, QSize* size)
{
    if (size != nullptr) {
        *size = image.isNull() ? QSize(0, 0) : image.size();
    }
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image.rgbSwapped());
}

}  // namespace

ImageProvider::ImageProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}
ImageProvider::~ImageProvider() = default;

QPixmap ImageProvider::requestPixmap(const QString& id, QSize* size, const QSize&)
{
    QString path = id;
    path.replace(QLatin1String("qrc:///"), QLatin1String(":/"));
    QImage image;
    image.load(fileOf(path));  // format from the content; a name without suffix is tried with each
    return swapped(image, size);
}

ImageProviderThumbnail::ImageProviderThumbnail() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}
ImageProviderThumbnail::~ImageProviderThumbnail() = default;

QPixmap ImageProviderThumbnail::requestPixmap(const QString& id, QSize* size, const QSize&)
{
    const QByteArray jpeg = ClScreenMsgProc::readExifThumbnail(id);
    QImage image;
    if (!jpeg.isEmpty()) {
        image.loadFromData(jpeg, "jpg");
    }
    if (image.width() <= 0 || image.height() <= 0) {
        LOG_ERROR("Thumbnail is not found >> %s", qPrintable(id));
        image = QImage();
    }
    return swapped(image, size);
}
