// Fuzz target: any path texts through the play, comparison and delete-name rules with no files present: no crash, every body sent names "sd" or "usb".
#include "screen_fuzz_support.h"

#include <QJsonObject>
#include <QStringList>

#include <cstdlib>

namespace {

bool isMedia(const am::json::Json& value)
{
    return value.is_string() && (value == "sd" || value == "usb");
}

// Every command sent must parse and, for the play and comparison bodies, name its medium.
void checkCommand(int id, const QString& text)
{
    const am::json::Json body = am::json::parse(text.toStdString());
    if (body.is_discarded()) {
        std::abort();
    }
    if ((id == ClScreenMsgProc::IPC_SCREEN_PLAYPARAM_SET && !isMedia(am::json::member(am::json::member(body, "play param"), "media"))) ||
        (id == ClScreenMsgProc::IPC_SCREEN_START_COMPARE_PICTURE_SET &&
         !isMedia(am::json::member(am::json::member(body, "compare param"), "media")))) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    ClScreenMsgProc& model = screen_fuzz::model();
    static const bool connected = [&model] {
        QObject::connect(&model, &ClScreenMsgProc::sigCommand, &checkCommand);
        return true;
    }();
    (void)connected;

    const QStringList texts =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size)).split(QLatin1Char('\n'));
    for (const QString& text : texts) {
        model.set_filepath_play(text);
        QJsonObject parameters;
        if (ClScreenMsgProc::playParameters(text, &parameters) &&
            !isMedia(parameters.value(QStringLiteral("media")).toString().toStdString())) {
            std::abort();
        }
        ClScreenMsgProc::movieOfThumbnail(text, true);
        ClScreenMsgProc::listAfterDelete(text);
    }
    model.setCompareFiles(texts);
    QStringList fourAtMost = texts.mid(0, 4);
    while (fourAtMost.size() < 4) {
        fourAtMost.append(QStringLiteral("camera"));
    }
    model.setCompareFiles(fourAtMost);
    return 0;
}
