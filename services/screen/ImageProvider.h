// Picture providers of the QML screens: whole pictures (resources, movie thumbnails) and the EXIF thumbnails of stills.
#pragma once

#include <QQuickImageProvider>

// "image://image_provider/<id>": a resource path (":/...", or "qrc:///..." written as a URL) or
// an absolute device path, read whole, red and blue exchanged for the output.
class ImageProvider : public QQuickImageProvider {
public:
    ImageProvider();
    ~ImageProvider() override;
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// "image://image_provider_thumbnail/<absolute path of a JPEG>": its EXIF thumbnail, red and blue
// exchanged, never the full picture.
class ImageProviderThumbnail : public QQuickImageProvider {
public:
    ImageProviderThumbnail();
    ~ImageProviderThumbnail() override;
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};
