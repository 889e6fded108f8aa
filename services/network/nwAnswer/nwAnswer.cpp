// LAN answers: the error answer built from a LAN error code, under the request's command word.
#include "nwAnswer.h"

#include "am_log.h"

namespace am::lan {

namespace {

struct stLanErrorText {
    int code;
    const char* text;
};

constexpr stLanErrorText kErrorTexts[] = {
    {LAN_ERROR_BUSY, "busy"},
    {LAN_ERROR_INVALID_PARAMETER, "invalid parameter"},
    {LAN_ERROR_MECHANICAL_ABNORMALITY, "mechanical abnormality"},
    {LAN_ERROR_NOT_FOUND, "not found"},
    {LAN_ERROR_MEDIA_FULL, "media full"},
};

}  // namespace

const char* errorText(int code)
{
    for (const auto& row : kErrorTexts) {
        if (row.code == code) {
            return row.text;
        }
    }
    return "";
}

json::Json errorAnswer(const std::string& word, int code)
{
    json::Json inner = {{"status", "ng"}};
    const char* text = errorText(code);
    if (*text == '\0') {
        LOG_ERROR("Unknown result value: %d", code);
        code = LAN_ERROR_MECHANICAL_ABNORMALITY;
        text = errorText(code);
    }
    inner["error"] = code;
    inner["result"] = text;
    return json::Json{{word, inner}};
}

}  // namespace am::lan
