// Fuzz target: any byte stream in any split gives the same arrays as the stream in one piece.
#include "testArrayFraming.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct stSEEN_t {
    bool null;
    uint32_t length;
    std::string head;
    bool operator==(const stSEEN_t& o) const { return null == o.null && length == o.length && head == o.head; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte seeds the split points; the rest is the stream.
    if (size == 0) {
        return 0;
    }
    unsigned seed = data[0];
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    std::vector<stSEEN_t> whole, split;
    auto collect = [](std::vector<stSEEN_t>& into) {
        return [&into](const stTEST_ARRAY_t& a) {
            if (a.head.size() > ClTestArrayFramer::kKeptBytes || (!a.null && a.head.size() > a.length)) {
                std::abort();
            }
            if (const auto text = testMessageText(a)) {
                (void)text->size();
            }
            into.push_back({a.null, a.length, a.head});
        };
    };
    ClTestArrayFramer one;
    one.feed(stream, length, collect(whole));

    ClTestArrayFramer pieces;
    size_t at = 0;
    while (at < length) {
        seed = seed * 1103515245u + 12345u;
        const size_t take = std::min<size_t>(length - at, 1 + (seed >> 16) % 7);
        pieces.feed(stream + at, take, collect(split));
        at += take;
    }
    if (!(whole == split) || one.betweenArrays() != pieces.betweenArrays()) {
        std::abort();
    }
    return 0;
}
