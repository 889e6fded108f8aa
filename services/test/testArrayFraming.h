// Test socket framing: the client's byte stream as Qt data-stream byte arrays, and the message text of each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// One array as the stream carries it: a 32-bit big-endian length (0xFFFFFFFF: a
// null array), then that many bytes.
struct stTEST_ARRAY_t {
    bool null = false;
    uint32_t length = 0;
    std::string head;  // the array's bytes, or its first kKeptBytes when it is longer
};

// Collects the stream in any split: an array is handed on only when it is whole,
// and every whole array in the bytes given is handed on, in stream order.
class ClTestArrayFramer {
public:
    // A text longer than this cannot become one message (1536 bytes even when
    // invalid sequences shrink by a quarter), so the rest of a longer array is
    // counted, not kept: a client cannot make the service hold gigabytes.
    static constexpr std::size_t kKeptBytes = 4096;

    void feed(const char* data, std::size_t size, const std::function<void(const stTEST_ARRAY_t&)>& onArray);

    // True between arrays (no partial length or body pending).
    bool betweenArrays() const { return m_uiHeaderBytes == 0 && !m_bInBody; }

private:
    unsigned char m_header[4] = {};
    std::size_t m_uiHeaderBytes = 0;
    bool m_bInBody = false;
    uint32_t m_uiRemaining = 0;
    stTEST_ARRAY_t m_array;
};

// The body of message 501 for an array: its bytes up to the first zero byte, read
// as UTF-8 (a sequence that is not UTF-8 becomes U+FFFD) and written as UTF-8.
// None for an empty or null array.
std::optional<std::string> testMessageText(const stTEST_ARRAY_t& array);
