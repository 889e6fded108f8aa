// LAN answers and requests: the error answer built from a LAN error code, the cut of a request to one member,
// and the route by which an answer finds the connection that asked.
#include "nwAnswer.h"

#include "am_log.h"

#include <iterator>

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
        LOG_ERROR_RUN("Unknown result value: %d", code);
        code = LAN_ERROR_MECHANICAL_ABNORMALITY;
        text = errorText(code);
    }
    inner["error"] = code;
    inner["result"] = text;
    return json::Json{{word, inner}};
}

void keepFirstMember(json::Json& request)
{
    if (!request.is_object() || request.size() < 2) {
        return;
    }
    const auto first = request.begin();
    for (auto it = std::next(first); it != request.end(); ++it) {
        LOG_WARN_RUN("ignored command %s: %s", it.key().c_str(), json::dump(it.value()).c_str());
    }
    request = json::Json::object({{first.key(), first.value()}});
    LOG_WARN_RUN("new json command: %s", json::dump(request).c_str());
}

namespace {

// Neither an IPv4 nor an IPv6 text holds it.
constexpr char kRouteSeparator = '#';

}  // namespace

std::string routeKey(const std::string& client, uint64_t connection)
{
    return client + kRouteSeparator + std::to_string(connection);
}

std::string routeClient(const std::string& route)
{
    return route.substr(0, route.find(kRouteSeparator));
}

}  // namespace am::lan
