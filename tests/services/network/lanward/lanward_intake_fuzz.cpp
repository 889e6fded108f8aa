// Fuzz target: any bytes as one LAN request through the engine's intake; at most one answer, in the LAN's forms.
#include "lanward_fuzz_support.h"

#include "am_json.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClNetworkCommandInterface& interface = lanward_fuzz::engine();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // These two change the network configuration through nmcli.
    const QByteArray decoded = QByteArray::fromPercentEncoding(bytes);
    if (decoded.contains("network") || decoded.contains("hostname")) {
        return 0;
    }
    lanward_fuzz::Captured& captured = lanward_fuzz::captured();
    captured.answers.clear();
    captured.commands.clear();
    interface.slotReceiveData(bytes, QStringLiteral("192.0.2.7"), QStringLiteral("network"));
    interface.handOverHeldCommand();
    if (captured.answers.size() + captured.commands.size() > 1) {
        std::abort();
    }
    for (const std::string& answer : captured.answers) {
        const am::json::Json parsed = am::json::parse(answer);
        if (!parsed.is_object() || parsed.empty() || am::json::dump(parsed) != answer) {
            std::abort();
        }
    }
    // End a command in flight, so the next input finds the engine idle.
    for (const std::string& command : captured.commands) {
        am::json::Json answer = am::json::parse(command);
        answer["dest"] = "network";
        captured.answers.clear();
        interface.recvIPCCommand(answer, false);
        if (captured.answers.size() != 1) {
            std::abort();
        }
    }
    return 0;
}
