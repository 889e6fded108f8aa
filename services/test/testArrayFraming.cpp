// Test socket framing: the client's byte stream as Qt data-stream byte arrays, and the message text of each.
#include "testArrayFraming.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>

namespace {

// Cuts a byte stream into length-prefixed arrays and turns each array's bytes into message text.
// feed() alternates between collecting a four-byte length and consuming that many body bytes. Its
// progress lives in members, so a call may end anywhere and the next one resumes there.
constexpr uint32_t kNullArrayLength = 0xFFFFFFFFu;

}  // namespace

void ClTestArrayFramer::feed(const char* data, std::size_t size,
                             const std::function<void(const stTEST_ARRAY_t&)>& onArray)
{
    std::size_t at = 0;
    while (at < size) {
        if (!m_bInBody) {
            // Takes only what the length still lacks: after 3 bytes in one call, the next call
            // takes 1.
            const std::size_t take = std::min(sizeof(m_header) - m_uiHeaderBytes, size - at);
            std::memcpy(m_header + m_uiHeaderBytes, data + at, take);
            m_uiHeaderBytes += take;
            at += take;
            if (m_uiHeaderBytes < sizeof(m_header)) {
                return;
            }
            m_uiHeaderBytes = 0;
            // Widened before shifting, because a top byte of 0x80 or more would not fit a signed
            // int. Bytes 00 00 00 10 give 16.
            const uint32_t length = (uint32_t{m_header[0]} << 24) | (uint32_t{m_header[1]} << 16) |
                                    (uint32_t{m_header[2]} << 8) | uint32_t{m_header[3]};
            m_array = stTEST_ARRAY_t{};
            m_array.null = (length == kNullArrayLength);
            m_array.length = m_array.null ? 0 : length;
            m_uiRemaining = m_array.length;
            // Without a body there is nothing to wait for; entering the body state would delay
            // this array until another byte came.
            if (m_uiRemaining == 0) {
                onArray(m_array);
                continue;
            }
            m_bInBody = true;
        }
        const std::size_t take = std::min<std::size_t>(m_uiRemaining, size - at);
        // A 5000-byte array keeps 4096 bytes in head, while length stays 5000 and the rest is only
        // counted off.
        if (m_array.head.size() < kKeptBytes) {
            m_array.head.append(data + at, std::min(take, kKeptBytes - m_array.head.size()));
        }
        at += take;
        m_uiRemaining -= static_cast<uint32_t>(take);
        if (m_uiRemaining == 0) {
            m_bInBody = false;
            // The callback gets a reference to the member, which the next length overwrites, so it
            // must copy what it wants to keep.
            onArray(m_array);
        }
    }
}

std::optional<std::string> testMessageText(const stTEST_ARRAY_t& array)
{
    if (array.null || array.length == 0) {
        return std::nullopt;
    }
    // An array that starts with a zero byte gives an empty text, not nullopt.
    const std::size_t text = strnlen(array.head.data(), array.head.size());
    const QByteArray utf8 = QString::fromUtf8(array.head.data(), static_cast<int>(text)).toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}
