// Fuzz target: any client bytes, cut to their first member as the command interface does, through the converter.
#include "clNwCmdConverter.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using Json = am::json::Json;

bool quiet()
{
    // Set before the converter exists, so its construction and later calls already see both
    // variables.
    setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    unsetenv("AM_CAMERA_ROOT");
    return true;
}

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Function-local statics are initialized once, in this order: quiet() prepares the environment
    // on the first input, then the converter is built and reused for each later input.
    static const bool ready = quiet();
    static ClNetworkCommandConverter converter;
    (void)ready;

    const Json parsed = am::json::parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!parsed.is_object() || parsed.empty()) {
        return 0;
    }
    const std::string word = parsed.begin().key();
    const Json request = Json::object({{word, parsed.begin().value()}});

    // These two change the device's network: their checks alone.
    if (word == "network setting") {
        const auto setting = ClNetworkCommandConverter::judgeNetworkSetting(request);
        // Only a manual verdict promises an address; the other kinds may leave it empty.
        check(setting.kind != ClNetworkCommandConverter::stNetworkSetting_t::eKind::manual ||
              !setting.address.empty());
        return 0;
    }
    if (word == "hostname") {
        const Json& name = request[word];
        if (name.is_string()) {
            ClNetworkCommandConverter::isAcceptedHostName(name.get_ref<const std::string&>());
        }
        return 0;
    }

    Json out;
    const int result = converter.convertCommand(request, out, 7, "192.0.2.20", "network");
    check(out.is_object());
    if (result >= 0) {
        for (const char* key : {"dest", "addr", "id", "src"}) {
            check(out.contains(key));
        }
    } else {
        // A refusal is keyed by the client's word, even where an accepted body uses another:
        // "lock" is accepted as "auto lock" but must be refused as "lock". The size check rules
        // out envelope members or a half-written body beside the answer.
        check(out.size() == 1 && out.contains(word));
    }
    (void)am::json::dump(out);
    return 0;
}
