// Fuzz target: any bytes as a still picture through the thumbnail provider's search and decode.
#include "ImageProvider.h"
#include "screen_fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    screen_fuzz::model();
    static ImageProviderThumbnail provider;
    screen_fuzz::writeFile("/still.jpg", data, size);
    QSize picture;
    const QPixmap thumbnail = provider.requestPixmap(QStringLiteral("/still.jpg"), &picture, QSize(160, 120));
    // A thumbnail is what was decoded from the file, nothing else.
    if (thumbnail.isNull() != picture.isEmpty() || (!thumbnail.isNull() && thumbnail.size() != picture)) {
        std::abort();
    }
    return 0;
}
