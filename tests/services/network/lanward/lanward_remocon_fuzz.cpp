// Fuzz target: any byte stream of the remote daemon in any chunking; a command only for a complete,
// well-formed line of the accepted remote, the same keys however the stream is cut.
#include "clRemoconReader.h"

#include "am_json.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kWords[] = {"record", "still capture", "freeze", "rotation", "zoom", "focus",
                              "light switch", "brightness", "power", "switch input", "menu", "enter"};

// A plain reading of a well-formed line: four fields, a hex count, the accepted remote, a key name
// that decodes to a JSON object holding a command word.
bool wellFormed(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == ' ') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (fields.size() != 4 || fields[3] != "zuvo_v9m_rc") {
        return false;
    }
    bool ok = false;
    QByteArray(fields[1].data(), static_cast<int>(fields[1].size())).toInt(&ok, 16);
    if (!ok) {
        return false;
    }
    const QByteArray decoded =
        QByteArray::fromPercentEncoding(QByteArray(fields[2].data(), static_cast<int>(fields[2].size())));
    if (decoded.contains('\0')) {
        return false;
    }
    const am::json::Json body = am::json::parse(decoded.toStdString());
    if (body.is_discarded() || !body.is_object()) {
        return false;
    }
    for (const char* word : kWords) {
        if (body.contains(word)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> keysOf(ClRemoconLines& reader, const QByteArray& chunk)
{
    std::vector<std::string> keys;
    for (const QByteArray& line : reader.append(chunk)) {
        const std::optional<stREMOCON_KEY_t> key = parseRemoconLine(line);
        if (key.has_value() != wellFormed(line.toStdString())) {
            std::abort();
        }
        if (key) {
            keys.push_back(std::to_string(key->id) + " " + std::to_string(key->repeat) + " " + key->body.toStdString());
        }
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = setenv("AM_CAMERA_LOG_TARGET", "null", 1) == 0;
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the chunk sizes; the rest is the stream.
    const unsigned seed = data[0];
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));

    ClRemoconLines whole;
    const std::vector<std::string> expected = keysOf(whole, stream);
    ClRemoconLines pieces;
    std::vector<std::string> keys;
    int from = 0;
    for (unsigned step = 0; from < stream.size(); ++step) {
        const int length = static_cast<int>(1 + (seed * (step + 7)) % 37);
        for (const std::string& key : keysOf(pieces, stream.mid(from, length))) {
            keys.push_back(key);
        }
        from += length;
    }
    if (keys != expected) {
        std::abort();
    }
    // As many keys as the stream has complete, well-formed lines within the bound; an unfinished
    // last line gives none.
    std::size_t complete = 0;
    const std::string text = stream.toStdString();
    for (std::size_t start = 0, end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        if (line.size() <= static_cast<std::size_t>(ClRemoconLines::kMaxLine) && wellFormed(line)) {
            ++complete;
        }
    }
    if (complete != expected.size()) {
        std::abort();
    }
    return 0;
}
