// Fuzz target: any bytes as a picture file through the capture-date scanner.
#include "ClQmlApplicationEngine.h"
#include "screen_fuzz_support.h"

#include <QRegularExpression>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    screen_fuzz::root();
    screen_fuzz::writeFile("/picture.jpg", data, size);
    const QString date = ClQmlApplicationEngine::getDateTime(QStringLiteral("/picture.jpg"));
    // The default, or a text made of the 20 bytes of the date field.
    if (date != QLatin1String("0000-00-00 00:00:00") && (date.size() > 41 || !date.contains(QLatin1Char(' ')))) {
        std::abort();
    }
    return 0;
}
