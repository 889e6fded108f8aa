// Fuzz target: any bytes as a LAN stream, cut by the reader's framing into requests (the same however the
// stream is cut into reads), each through the engine's intake; at most one answer each, in the LAN's forms.
#include "lanward_fuzz_support.h"

#include "am_json.h"
#include "clLanRequests.h"

#include <cstdint>
#include <limits>

namespace {

// The requests of the stream read in pieces of the given size, each read taking what the room leaves
// and the rest given again, and the unfinished rest.
QList<QByteArray> frame(const QByteArray& stream, int piece, qint64 room = std::numeric_limits<qint64>::max())
{
    ClLanRequests requests;
    QList<QByteArray> out;
    for (int at = 0; at < stream.size();) {
        int used = 0;
        const QList<QByteArray> taken = requests.append(stream.mid(at, piece), room, &used);
        // A read that takes nothing of its chunk has taken a value the bytes before it ended.
        if (used < 0 || (used == 0 && taken.isEmpty())) {
            std::abort();
        }
        out += taken;
        at += used;
    }
    const QByteArray rest = requests.takeRest();
    if (!rest.isEmpty()) {
        out.append(rest);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // The first byte sets the size of the reads.
    const int piece = 1 + data[0] % 16;
    const QByteArray stream(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
    // These two change the network configuration through nmcli.
    const QByteArray decoded = percentDecoded(stream);
    if (decoded.contains("network") || decoded.contains("hostname")) {
        return 0;
    }
    const QList<QByteArray> requests = frame(stream, piece);
    if (requests != frame(stream, stream.size() + 1) || requests != frame(stream, stream.size() + 1, 1) ||
        requests != frame(stream, piece, am::lan::kItemCost + piece)) {
        std::abort();
    }
    ClNetworkCommandInterface& interface = lanward_fuzz::engine();
    lanward_fuzz::Captured& captured = lanward_fuzz::captured();
    for (const QByteArray& request : requests) {
        if (request.isEmpty() || request.size() > ClLanRequests::kMaxRequest) {
            std::abort();
        }
        const QByteArray text = percentDecoded(request);
        if (isPlainString(text) && !am::json::parse(text.toStdString()).is_string()) {
            std::abort();
        }
        captured.answers.clear();
        captured.commands.clear();
        interface.slotReceiveData(request, QStringLiteral("192.0.2.7"), QStringLiteral("network"));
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
        // End a command in flight, so the next request finds the engine idle.
        for (const std::string& command : captured.commands) {
            am::json::Json answer = am::json::parse(command);
            answer["dest"] = "network";
            captured.answers.clear();
            interface.recvIPCCommand(answer, false);
            if (captured.answers.size() != 1) {
                std::abort();
            }
        }
    }
    return 0;
}
