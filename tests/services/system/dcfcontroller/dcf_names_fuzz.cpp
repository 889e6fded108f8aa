// Fuzz target: any bytes as a folder or file name read from a medium, and as a mount table.
#include "dcfmedium.h"
#include "dcfnames.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Names come from the directory as bytes and are decoded the way Qt's directory listing does.
    const QString name = QFile::decodeName(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    static const dcf::ClDcfFileMatcher next(dcf::ClDcfFileMatcher::eFORM::NEXT_FILE, QStringLiteral("(MP4|JPG|JPEG)"));
    static const dcf::ClDcfFileMatcher listed(dcf::ClDcfFileMatcher::eFORM::LISTED_FILE,
                                              QStringLiteral("(JPG|JPEG|jpg|jpeg)"));

    const int own = dcf::ownFolderNumber(name);
    if (own != -1 && (own < dcf::DCF_FIRST_FOLDER_NUMBER || own > dcf::DCF_LAST_FOLDER_NUMBER)) {
        std::abort();
    }
    if (own != -1 && dcf::isForeignFolder(name)) {
        std::abort();
    }
    for (const dcf::ClDcfFileMatcher* matcher : {&next, &listed}) {
        const int number = matcher->fileNumber(name);
        if (number != -1 && (number < 1 || number > dcf::DCF_LAST_FILE_NUMBER)) {
            std::abort();
        }
    }
    if (next.fileNumber(name) > 0 && listed.fileNumber(name) < 0 && !name.endsWith(QStringLiteral("MP4"), Qt::CaseInsensitive)) {
        std::abort();  // a still that counts for numbering is also listed
    }

    const std::string table(reinterpret_cast<const char*>(data), size);
    const dcf::stMEDIUM_STATE_t state = dcf::parseMediumState(table, "/run/sd");
    if (state.readOnly && !state.mounted) {
        std::abort();
    }
    return 0;
}
