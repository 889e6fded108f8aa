// Fuzz target: any chunk sequence through the parser's receive slot; bytes outside frames come back
// unchanged and in order, and the receive buffer stays bounded.
#include "serial_fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ClCommandParser* parser = serialfuzz::readyParser();
    static QByteArray replies;
    static const bool connected = [] {
        QObject::connect(parser, &ClCommandParser::sigSerialResponseCommand, [](QByteArray r) { replies.append(r); });
        return true;
    }();
    (void)connected;

    // A few ports, the same ones every run, so the parser's state per port stays bounded; a frame
    // a run left open is closed first, so no buffer is carried over.
    static const QString ports[] = {QStringLiteral("fuzz0"), QStringLiteral("fuzz1"), QStringLiteral("fuzz2")};
    for (const QString& each : ports) {
        if (parser->bufferedSize(each) > 0) {
            parser->slotSerialReceiveData(QByteArray(1, '\x03'), each, QStringLiteral("serial"));
        }
        if (parser->bufferedSize(each) > 0) {
            __builtin_trap();
        }
    }
    FuzzedDataProvider input(data, size);
    const QString& port = ports[input.ConsumeIntegralInRange<size_t>(0, std::size(ports) - 1)];
    QByteArray sent;
    int largestChunk = 0;
    replies.clear();
    while (input.remaining_bytes() > 0) {
        const std::string chunk = input.ConsumeRandomLengthString(200);
        if (chunk.empty()) {
            continue;
        }
        const QByteArray bytes = QByteArray::fromStdString(chunk);
        sent.append(bytes);
        largestChunk = std::max(largestChunk, bytes.size());
        parser->slotSerialReceiveData(bytes, port, QStringLiteral("serial"));
        if (parser->bufferedSize(port) > ClCommandParser::kBufferLimit + largestChunk) {
            __builtin_trap();
        }
    }
    // With no STX in the run, every byte comes back unchanged and in order.
    if (!sent.contains('\x02') && replies != sent) {
        __builtin_trap();
    }
    return 0;
}
