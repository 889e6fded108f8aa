// The LAN request stream: each whole JSON value a client sends is one request, however TCP cuts it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <limits>

namespace am::lan {
// What a request or an answer costs inside the service beyond its bytes (its event, its copies): many
// small ones are bounded as well as a few large ones.
constexpr qint64 kItemCost = 1024;
}  // namespace am::lan

// A LAN request's bytes with each "%" and two hexadecimal digits made that byte; any other "%" stays.
QByteArray percentDecoded(const QByteArray& bytes);
// A decoded request that is one JSON string of printable ASCII without escapes: valid JSON and no object,
// known as such without the parser's byte-by-byte work (a flood of long strings is read at the kernel's pace).
bool isPlainString(const QByteArray& decoded);

// A whole value that is valid JSON and neither an object nor an array (a plain string, a number, a
// literal): no request at all, answered by nothing; known without the parser.
bool isNoRequest(const QByteArray& raw);

// Cuts one connection's stream into requests, each the raw bytes of one JSON value as the client sent
// it (percent-encoded or not; the value's bounds are found in the decoded bytes). Only the bounds are
// looked for: objects and arrays end where their brackets close outside strings, a string at its
// closing quote, anything else before blanks or JSON punctuation; judging the value is the engine's.
// Blanks between values, and values that are no request (isNoRequest), are dropped here: a flood of
// them costs no room. A value of more than kMaxRequest bytes is handed on as its
// first kMaxRequest bytes and the rest of it is dropped, so a connection holds at most that much.
class ClLanRequests {
public:
    static constexpr int kMaxRequest = 64 * 1024;

    // The requests this chunk completes, in order. Once those taken cost room (their bytes and
    // am::lan::kItemCost each) it stops at the end of a value: *used tells how much of the chunk it
    // took, and the rest is the caller's to give again.
    QList<QByteArray> append(const QByteArray& chunk, qint64 room = std::numeric_limits<qint64>::max(),
                             int* used = nullptr);
    // The client has gone quiet inside a value: its bytes so far are a request of their own (empty
    // when there are none, or when an overlong value is being dropped), and the next byte starts afresh.
    QByteArray takeRest();
    // A value (or an escape) is begun and not finished.
    bool midValue() const { return m_eKind != kNone || !m_Value.isEmpty(); }

private:
    enum eKind { kNone, kContainer, kString, kBare };

    QByteArray m_Value;    // raw bytes of the begun value; an unfinished escape at its end waits
    int m_iScanned = 0;    // bytes of m_Value already judged
    eKind m_eKind = kNone;
    long m_lDepth = 0;     // open brackets of a container
    bool m_bInString = false;
    bool m_bEscaped = false;  // the previous character was a backslash inside a string
    bool m_bDropping = false; // the value passed kMaxRequest: scanned on, not kept
    void reset();
};

// What each connection (by its route) has inside the service: its requests handed on to the command
// interface and not yet done with, and its answers on their way to its writer. A connection's reader
// takes only as many requests as leave that and its answers the client has not yet taken under
// kMaxWaitingBytes, and all connections' together under kMaxAllWaitingBytes (a connection with nothing
// inside may always take one request), so that a client sending faster than it is served waits in the kernel,
// whatever it sends. Each request and answer counts kItemCost more. Only open routes are counted.
namespace am::lan {
constexpr qint64 kMaxWaitingBytes = 256 * 1024;
constexpr qint64 kMaxAllWaitingBytes = 1024 * 1024;
void openRoute(const QString& route);
void closeRoute(const QString& route);
// The bytes of requests the route may take now (see kItemCost); 0: none.
qint64 roomFor(const QString& route, qint64 unsentAnswers);
void requestHandedOn(const QString& route, qint64 bytes);
// The interface is done with the request: answered, queued, handed to the hub or dropped.
void requestTaken(const QString& route, qint64 bytes);
void answerSent(const QString& route, qint64 bytes);
void answerWritten(const QString& route, qint64 bytes);
// A request or an answer of the route is inside the service.
bool holdsAnything(const QString& route);
// An answer of any open route is still on its way to its writer.
bool answersOnTheirWay();
}  // namespace am::lan
