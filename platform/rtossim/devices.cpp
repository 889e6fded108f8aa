// Simulated device beside the RTOS: kernel uevents sent to the hub's sandbox uevent socket.
#include "rtossim.h"

#include "ueventMessage.h"
#include "ueventSource.h"

namespace rtossim {

nlohmann::json ClRtosSim::opUevent(const nlohmann::json& r)
{
    const std::string action = r.value("action", std::string());
    const std::string devpath = r.value("devpath", std::string());
    if (action.empty() || devpath.empty() || devpath[0] != '/') {
        return {{"ok", false}, {"error", "\"action\" and an absolute \"devpath\" are needed"}};
    }
    std::vector<std::string> fields;
    for (const auto& field : r.value("fields", nlohmann::json::array())) {
        if (!field.is_string()) {
            return {{"ok", false}, {"error", "\"fields\" are texts"}};
        }
        fields.push_back(field.get<std::string>());
    }
    return {{"ok", true}, {"sent", ClSandboxUeventSource::inject(formatUeventMessage(action, devpath, fields))}};
}

}  // namespace rtossim
