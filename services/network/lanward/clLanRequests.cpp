// The LAN request stream: each whole JSON value a client sends is one request, however TCP cuts it.
#include "clLanRequests.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

namespace {

int hexValue(char c)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const char* at = c == '\0' ? nullptr : std::strchr(kDigits, std::tolower(static_cast<unsigned char>(c)));
    return at == nullptr ? -1 : static_cast<int>(at - kDigits);
}

// The decoded character at i of the n bytes and the bytes it takes; 0 when the bytes so far cannot tell yet.
int decodedAt(const char* bytes, int n, int i, char& c)
{
    c = bytes[i];
    if (c != '%') {
        return 1;
    }
    if (i + 1 >= n) {
        return 0;
    }
    const int high = hexValue(bytes[i + 1]);
    if (high < 0) {
        return 1;
    }
    if (i + 2 >= n) {
        return 0;
    }
    const int low = hexValue(bytes[i + 2]);
    if (low < 0) {
        return 1;
    }
    c = static_cast<char>((high << 4) | low);
    return 3;
}

// The first of the n bytes from i on that may end or escape a string's text. The library's searches
// look at a window at a time: a flood of long strings is cut at the pace of the machine's copies, and
// text dense with quotes costs no more than a byte at a time.
int stringTextEnd(const char* bytes, int n, int i)
{
    constexpr int kWindow = 256;
    while (i < n) {
        const int width = std::min(kWindow, n - i);
        const char* end = bytes + i + width;
        for (const char special : {'"', '\\', '%'}) {
            if (const void* at = std::memchr(bytes + i, special, static_cast<std::size_t>(end - (bytes + i)))) {
                end = static_cast<const char*>(at);
            }
        }
        if (end != bytes + i + width) {
            return static_cast<int>(end - bytes);
        }
        i += width;
    }
    return n;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Ends a bare value (a number, a literal or garbage).
bool isDelimiter(char c)
{
    return isBlank(c) || c == '{' || c == '[' || c == '"' || c == '}' || c == ']' || c == ',' || c == ':';
}

}  // namespace

QByteArray percentDecoded(const QByteArray& bytes)
{
    if (!bytes.contains('%')) {
        return bytes;
    }
    const char* raw = bytes.constData();
    const int n = bytes.size();
    QByteArray out(n, Qt::Uninitialized);
    int made = 0;
    for (int i = 0; i < n;) {
        char c;
        const int width = decodedAt(raw, n, i, c);
        // A "%" too near the end for two digits stays.
        out[made++] = width == 0 ? raw[i] : c;
        i += width == 0 ? 1 : width;
    }
    out.truncate(made);
    return out;
}

bool isPlainString(const QByteArray& decoded)
{
    // Printable ASCII but the quote and the backslash; strspn stops at a NUL, which no string may hold.
    static const char kPlain[] = " !#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`"
                                 "abcdefghijklmnopqrstuvwxyz{|}~";
    const int n = decoded.size();
    return n >= 2 && decoded.front() == '"' && decoded.back() == '"' &&
           std::strspn(decoded.constData() + 1, kPlain) == static_cast<std::size_t>(n - 2);
}

namespace {

bool isNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// A JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(const char* at, const char* const end)
{
    auto digits = [&] {
        const char* from = at;
        while (at < end && *at >= '0' && *at <= '9') {
            ++at;
        }
        return at - from;
    };
    if (at < end && *at == '-') {
        ++at;
    }
    if (at < end && *at == '0') {
        ++at;
    } else if (digits() == 0) {
        return false;
    }
    if (at < end && *at == '.') {
        ++at;
        if (digits() == 0) {
            return false;
        }
    }
    if (at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at < end && (*at == '+' || *at == '-')) {
            ++at;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return at == end;
}

// Whether a number of the run of digits and blanks (which starts at a value's start) begins with a 0
// followed by a digit.
bool hasLeadingZero(const char* from, const char* end)
{
    for (const char* zero = from; (zero = static_cast<const char*>(std::memchr(zero, '0', end - zero))) != nullptr;
         ++zero) {
        if ((zero == from || isBlank(zero[-1])) && zero + 1 < end && zero[1] >= '0' && zero[1] <= '9') {
            return true;
        }
    }
    return false;
}

}  // namespace

bool isNoRequest(const QByteArray& raw)
{
    const QByteArray decoded = percentDecoded(raw);
    return isPlainString(decoded) || decoded == "true" || decoded == "false" || decoded == "null" ||
           isJsonNumber(decoded.constData(), decoded.constData() + decoded.size());
}

void ClLanRequests::reset()
{
    m_eKind = kNone;
    m_lDepth = 0;
    m_bInString = false;
    m_bEscaped = false;
    m_bDropping = false;
}

QList<QByteArray> ClLanRequests::append(const QByteArray& chunk, qint64 room, int* used)
{
    QList<QByteArray> requests;
    qint64 cost = 0;
    const int before = m_Value.size();
    m_Value += chunk;
    const char* raw = m_Value.constData();
    const int n = m_Value.size();
    auto take = [&](int from, int length) {
        if (isNoRequest(QByteArray::fromRawData(raw + from, length))) {
            return;
        }
        cost += length + am::lan::kItemCost;
        requests.append(m_Value.mid(from, length));
    };
    int start = 0;  // where the begun value starts in m_Value
    int i = m_iScanned;
    while (i < n) {
        if (m_eKind == kNone) {
            // Blanks and the whole numbers between them, the bulk of a flood of numbers, skipped by the
            // library's searches: a run of digits and blanks up to its last blank, unless a number in
            // it has a leading zero.
            int last = i + static_cast<int>(std::strspn(raw + i, " \t\r\n0123456789"));
            while (last > i && !isBlank(raw[last - 1])) {
                --last;
            }
            if (last > i && !hasLeadingZero(raw + i, raw + last)) {
                i = last;
                start = last;
                continue;
            }
            // Or one number with its sign, fraction or exponent.
            int j = i;
            while (j < n && isBlank(raw[j])) {
                ++j;
            }
            const int token = j;
            while (j < n && isNumberCharacter(raw[j])) {
                ++j;
            }
            if (j > token && j < n && isBlank(raw[j]) && isJsonNumber(raw + token, raw + j)) {
                i = j;
                start = j;
                continue;
            }
            i = token;
            start = token;
            if (i == n) {
                break;
            }
        }
        if (m_bInString && !m_bEscaped) {
            i = stringTextEnd(raw, n, i);
            if (!m_bDropping && i - start > kMaxRequest) {
                take(start, kMaxRequest);
                m_bDropping = true;
            }
            if (i == n) {
                break;
            }
        }
        char c;
        const int width = decodedAt(raw, n, i, c);
        if (width == 0) {
            break;
        }
        int end = -1;  // set when the value ends before byte `end`
        if (m_eKind == kNone) {
            start = i;
            if (isBlank(c)) {
                i += width;
                start = i;
                continue;
            }
            if (c == '{' || c == '[') {
                m_eKind = kContainer;
                m_lDepth = 1;
            } else if (c == '"') {
                m_eKind = kString;
                m_bInString = true;
            } else if (isDelimiter(c)) {
                end = i + width;  // a stray "}", "]", "," or ":" on its own
            } else {
                m_eKind = kBare;
            }
            i += width;
        } else if (m_eKind == kBare) {
            if (isDelimiter(c)) {
                end = i;  // the delimiter belongs to what follows
            } else {
                i += width;
            }
        } else {
            if (m_bInString) {
                if (m_bEscaped) {
                    m_bEscaped = false;
                } else if (c == '\\') {
                    m_bEscaped = true;
                } else if (c == '"') {
                    m_bInString = false;
                    if (m_eKind == kString) {
                        end = i + width;
                    }
                }
            } else if (c == '"') {
                m_bInString = true;
            } else if (c == '{' || c == '[') {
                ++m_lDepth;
            } else if ((c == '}' || c == ']') && --m_lDepth == 0) {
                end = i + width;
            }
            i += width;
        }
        if (end >= 0) {
            if (!m_bDropping) {
                take(start, end - start);
            }
            reset();
            i = end;
            start = end;
            // Room taken: what follows this value stays the caller's (a value ends in the chunk's bytes).
            if (cost >= room && end >= before && end < n) {
                if (used != nullptr) {
                    *used = end - before;
                }
                m_Value.clear();
                m_iScanned = 0;
                return requests;
            }
            continue;
        }
        if (!m_bDropping && m_eKind != kNone && i - start > kMaxRequest) {
            take(start, kMaxRequest);
            m_bDropping = true;
        }
    }
    // Kept: the begun value, or only the bytes not yet judged.
    if (m_eKind == kNone || m_bDropping) {
        start = i;
    }
    m_Value.remove(0, start);
    m_iScanned = i - start;
    if (used != nullptr) {
        *used = chunk.size();
    }
    return requests;
}

QByteArray ClLanRequests::takeRest()
{
    QByteArray rest = m_bDropping ? QByteArray() : m_Value;
    m_Value.clear();
    m_iScanned = 0;
    reset();
    return rest;
}

namespace am::lan {
namespace {
struct stROUTE_t {
    qint64 requests = 0;  // bytes handed on
    qint64 answers = 0;   // bytes on their way to the writer
};
std::mutex g_routesMutex;
std::map<QString, stROUTE_t> g_routes;  // open routes; g_routesMutex
qint64 g_all = 0;                       // bytes of all routes; g_routesMutex

void count(const QString& route, qint64 stROUTE_t::*field, qint64 bytes)
{
    bytes += bytes < 0 ? -kItemCost : kItemCost;
    const std::lock_guard<std::mutex> lock(g_routesMutex);
    const auto it = g_routes.find(route);
    if (it == g_routes.end()) {
        return;
    }
    // Never below nothing: a request taken twice (a test calling the interface itself) counts once.
    const qint64 change = std::max(bytes, -(it->second.*field));
    it->second.*field += change;
    g_all += change;
}
}  // namespace

void openRoute(const QString& route)
{
    const std::lock_guard<std::mutex> lock(g_routesMutex);
    g_routes.emplace(route, stROUTE_t{});
}

void closeRoute(const QString& route)
{
    const std::lock_guard<std::mutex> lock(g_routesMutex);
    const auto it = g_routes.find(route);
    if (it != g_routes.end()) {
        g_all -= it->second.requests + it->second.answers;
        g_routes.erase(it);
    }
}

qint64 roomFor(const QString& route, qint64 unsentAnswers)
{
    const std::lock_guard<std::mutex> lock(g_routesMutex);
    const auto it = g_routes.find(route);
    const qint64 inside = it == g_routes.end() ? 0 : it->second.requests + it->second.answers;
    const qint64 room = kMaxWaitingBytes - inside - unsentAnswers;
    const qint64 allRoom = kMaxAllWaitingBytes - g_all;
    // With nothing inside, one request at least, whatever the others hold.
    return std::max<qint64>(std::min(room, inside > 0 ? allRoom : std::max<qint64>(allRoom, 1)), 0);
}

void requestHandedOn(const QString& route, qint64 bytes)
{
    count(route, &stROUTE_t::requests, bytes);
}

void requestTaken(const QString& route, qint64 bytes)
{
    count(route, &stROUTE_t::requests, -bytes);
}

void answerSent(const QString& route, qint64 bytes)
{
    count(route, &stROUTE_t::answers, bytes);
}

void answerWritten(const QString& route, qint64 bytes)
{
    count(route, &stROUTE_t::answers, -bytes);
}

bool answersOnTheirWay()
{
    const std::lock_guard<std::mutex> lock(g_routesMutex);
    return std::any_of(g_routes.begin(), g_routes.end(), [](const auto& route) { return route.second.answers > 0; });
}

bool holdsAnything(const QString& route)
{
    const std::lock_guard<std::mutex> lock(g_routesMutex);
    const auto it = g_routes.find(route);
    return it != g_routes.end() && it->second.requests + it->second.answers > 0;
}
}  // namespace am::lan
