// Fuzz target: any bytes and length as the body of 4, 19 to 22, 26 and 201 to 262 through the service's map,
// with a command waiting; no crash, and at most one reply per waiting command.
#include "portward.h"
#include "serial_fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ClCommandParser* parser = serialfuzz::readyParser();
    static std::atomic<int> replies{0};
    static const std::map<int, fnMSGHANDLER> handlers = [] {
        std::map<int, fnMSGHANDLER> m;
        for (std::size_t i = 0; i < apps_service::portward::kMsgmapCount; ++i) {
            m[apps_service::portward::kMsgmap[i].id] = apps_service::portward::kMsgmap[i].handler;
        }
        QObject::connect(parser, &ClCommandParser::sigSerialResponseCommand, [](QByteArray) { ++replies; });
        return m;
    }();
    static const std::vector<int> ids = [] {
        std::vector<int> v = {4, 19, 20, 21, 22, 26};
        for (int id = 201; id <= 262; ++id) {
            v.push_back(id);
        }
        return v;
    }();
    static const char* const frames[] = {"\x02@BTN;REC;ON\x03", "\x02@MNS;OIA;FULL\x03", "\x02@MNS;RES;AUTO\x03",
                                         "\x02@ADG;FCS\x03"};

    FuzzedDataProvider input(data, size);
    // A fresh command waits when none does; its id is known, so answers can name it.
    if (parser->requestInFlight() < 0) {
        const char* frame = frames[input.ConsumeIntegralInRange<std::size_t>(0, 3)];
        parser->slotSerialReceiveData(QByteArray(frame), QStringLiteral("ttyUSI1"), QStringLiteral("serial"));
    }
    replies = 0;
    while (input.remaining_bytes() > 0) {
        const int id = ids[input.ConsumeIntegralInRange<std::size_t>(0, ids.size() - 1)];
        const int length = input.ConsumeIntegral<int>();
        std::vector<char> body(IPC_DATA_SIZE, '\0');
        std::string bytes = input.ConsumeRandomLengthString(IPC_DATA_SIZE);
        if (input.ConsumeBool()) {
            // Mostly well-formed answers, so the matching paths run too.
            bytes = "{\"dest\": \"serial\", \"src\": \"system\", \"port\": \"ttyUSI1\", \"id\": " +
                    std::to_string(parser->requestInFlight()) + ", " + bytes;
        }
        std::memcpy(body.data(), bytes.data(), std::min(bytes.size(), body.size()));
        std::vector<char> response(IPC_DATA_SIZE, '\0');
        const int before = parser->requestInFlight();
        const int repliesBefore = replies;
        handlers.at(id)(body.data(), length, response.data(), IPC_DATA_SIZE);
        // The waiting command is answered at most once: a second reply needs a new command.
        if (replies > repliesBefore + 1 || (replies > repliesBefore && before < 0)) {
            __builtin_trap();
        }
    }
    return 0;
}
