// Readers of the network service's setting requests: the time-setting text and the image-mask object.
#include "networkSettingReaders.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cctype>

namespace network_setting {

namespace {

bool allDigits(const std::string& text, std::size_t count)
{
    // The length is compared first, so an empty or overlong text fails without a scan. The cast is
    // needed because isdigit is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    return text.size() == count &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::optional<stDATE_TIME_t> readDateTime(const std::string& text)
{
    const QDateTime parsed = QDateTime::fromString(QString::fromUtf8(text.data(), static_cast<int>(text.size())),
                                                   Qt::ISODate);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    // "2024-03-05T14:07:09+09:00" gives "20240305" and "140709": the parsed value is formatted in
    // its own offset, without conversion to local time.
    stDATE_TIME_t value{parsed.toString(QStringLiteral("yyyyMMdd")).toStdString(),
                        parsed.toString(QStringLiteral("hhmmss")).toStdString()};
    // Only these digits reach the clock command.
    if (!allDigits(value.date, 8) || !allDigits(value.time, 6)) {
        return std::nullopt;
    }
    return value;
}

std::optional<stMASK_t> readImageMask(const Json& command)
{
    if (!command.is_object()) {
        return std::nullopt;
    }
    const Json& draw = am::json::member(command, "draw");
    const Json& position = am::json::member(command, "position");
    // The size test keeps the indexes 0 to 3 used below in range.
    if (!draw.is_string() || !position.is_array() || position.size() != 4) {
        return std::nullopt;
    }
    if (draw != "on" && draw != "off") {
        return std::nullopt;
    }
    const auto at = [&position](std::size_t i) {
        const Json& element = position[i];
        // [10, "a", 300, 200] is accepted and gives x 10, y 0, width 300, height 200.
        return element.is_number() ? am::json::intValue(element) : 0;
    };
    return stMASK_t{at(0), at(1), at(2), at(3), draw.get<std::string>()};
}

const char* maskWord(int state)
{
    // Callers must test for null before storing the word in a std::string.
    return state == 0 ? "off" : state == 1 ? "on" : nullptr;
}

}  // namespace network_setting
