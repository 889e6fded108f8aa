// Fuzz target: any notices file through the screen model's reader; the chunks joined are the file's text (read in text mode: without its CRs), 20 lines at most each.
#include "screen_fuzz_support.h"

#include <QTextCodec>
#include <QTextDecoder>

#include <memory>

#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    ClScreenMsgProc& model = screen_fuzz::model();
    static const bool made = [] {
        const std::string base = screen_fuzz::root();
        for (const char* folder : {"/usr", "/usr/share", "/usr/share/misc", "/usr/share/misc/license"}) {
            mkdir((base + folder).c_str(), 0755);
        }
        return true;
    }();
    (void)made;
    screen_fuzz::writeFile("/usr/share/misc/license/notices", data, size);
    model.set_list_license({});
    model.readLicense();
    QString joined;
    for (const QString& chunk : model.get_list_license()) {
        if (chunk.isEmpty() || chunk.count(QLatin1Char('\n')) > ClScreenMsgProc::kLicenseChunkLines) {
            __builtin_trap();
        }
        joined += chunk;
    }
    QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    text.replace('\r', QByteArray());
    std::unique_ptr<QTextDecoder> decoder(QTextCodec::codecForName("UTF-8")->makeDecoder());
    if (joined != decoder->toUnicode(text)) {
        __builtin_trap();
    }
    return 0;
}
