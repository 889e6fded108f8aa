// Fuzz target: any datagram as a discovery payload; the reply is empty or exactly {"search": own MAC}, and only
// for an object whose first member is a "search" text that names this camera.
#include "lanward_fuzz_support.h"

#include "clUDPServer.h"

#include "am_json.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A plain reading of the rule: the text up to the first NUL, the first member of the object.
bool namesThisCamera(const std::string& payload)
{
    const am::json::Json value = am::json::parse(payload.substr(0, payload.find('\0')));
    if (value.is_discarded() || !value.is_object() || value.empty() || value.begin().key() != "search" ||
        !value.begin().value().is_string()) {
        return false;
    }
    const std::string search = value.begin().value().get<std::string>();
    return search == "any machine" ||
           QString::compare(QString::fromStdString(search), QLatin1String(lanward_fuzz::kMac), Qt::CaseInsensitive) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lanward_fuzz::engine();
    const std::string payload(reinterpret_cast<const char*>(data), size);
    const QByteArray reply = ClUDPServer::processThePayload(QByteArray(payload.data(), static_cast<int>(size)));
    const std::string expected = std::string("{\"search\": \"") + lanward_fuzz::kMac + "\"}";
    if (!reply.isEmpty() && reply.toStdString() != expected) {
        std::abort();
    }
    if (reply.isEmpty() == namesThisCamera(payload)) {
        std::abort();
    }
    return 0;
}
