// Picture generator for the screen tests: small JPEG streams of one colour, for EXIF thumbnails that show on screen.
#include "screen_pictures.h"

#include <QBuffer>
#include <QImage>

namespace screen_pictures {

std::string colouredJpeg(uint8_t red, uint8_t green, uint8_t blue, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(red, green, blue));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes.toStdString();
}

}  // namespace screen_pictures
