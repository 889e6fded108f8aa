// lanward in process: client keys, keep-alive options, the remote daemon's lines and the Wake-on-LAN binds.
#include "clLanRequests.h"
#include "clNwCmdInterface.h"
#include "clRemoconReader.h"
#include "clTCPServer.h"
#include "clUDPServer.h"
#include "lanward.h"
#include "lanward_test_support.h"

#include "am_testkit.h"
#include "log_capture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using am::testkit::LogCapture;
using lanward_test::udpPortFree;

// Qt keeps a reference to argc and the argv pointer for the life of the application, so all of
// them are static like the object itself. The first call constructs it and later calls return the
// same one, since a process may hold only one QCoreApplication.
QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "lanward_unit_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}


TEST(LanwardUnitTest, IPv4TextHasNoLeadingZeros)
{
    // The number is in host order with its highest byte first: 0x7F, 0x00, 0x00, 0x02 become 127,
    // 0, 0 and 2.
    EXPECT_EQ(convertIPv4ToText(0x7F000002u), "127.0.0.2");
    // The low bytes 0x0A and 0x0B have to come out as 10 and 11, without padding to three digits.
    EXPECT_EQ(convertIPv4ToText(0xC0000A0Bu), "192.0.10.11");
    EXPECT_EQ(convertIPv4ToText(0u), "0.0.0.0");
    EXPECT_EQ(convertIPv4ToText(0xFFFFFFFFu), "255.255.255.255");
}

TEST(LanwardUnitTest, KeepAliveOptionsReadBackOnAnAcceptedSocket)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof(address);
    // The bind asked for port 0, so the kernel picked a free one. Reading it back into address
    // gives the connect below its target.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    // One thread can play both ends: the kernel completes the handshake from the listen backlog,
    // so connect returns before accept is called.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const int accepted = accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);

    setKeepAlive(accepted);
    auto option = [&](int level, int name) {
        // Starting at -1 keeps a failed getsockopt from passing, as no expected value is negative.
        int value = -1;
        socklen_t size = sizeof(value);
        getsockopt(accepted, level, name, &value, &size);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    // Together the three values set how long a silent peer lasts: the first probe after 10 idle
    // seconds, then 3 probes 2 seconds apart, so about 16 seconds.
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 10);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 2);
    close(accepted);
    close(client);
    close(listener);
}

// A line of the daemon with the body's percent-encoding as its key name.
QByteArray line(const char* repeat, const QByteArray& body, const char* remote = "zuvo_v9m_rc")
{
    // Four fields with one blank between them. The encoding turns the blanks inside the JSON body
    // into %20, so they do not split the line into more fields.
    return QByteArray("000000037ff07bef ") + repeat + " " + body.toPercentEncoding() + " " + remote;
}

TEST(LanwardRemoconTest, KeyLinesOfTheAcceptedRemote)
{
    const QByteArray freeze = R"({"dest": "system", "freeze": "on", "src": "remote"})";
    auto key = parseRemoconLine(line("00", freeze));
    ASSERT_TRUE(key);
    // line() puts the same first field into each line, so the id can only come from the word in
    // the body.
    EXPECT_EQ(key->id, 304);
    EXPECT_EQ(key->repeat, 0);
    EXPECT_EQ(key->body, freeze);
    key = parseRemoconLine(line("1a", R"({"zoom": "stop"})"));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->id, 306);
    // The repeat field is hexadecimal: 1a is 16 + 10 = 26.
    EXPECT_EQ(key->repeat, 26);
    struct Word {
        const char* word;
        int id;
    };
    // The value is 1 for each word here, so the id has to follow from the word alone.
    for (const Word& w : std::vector<Word>{{"record", 302}, {"still capture", 303}, {"rotation", 305},
                                           {"focus", 307}, {"light switch", 308}, {"brightness", 310},
                                           {"power", 311}, {"switch input", 312}, {"menu", 360}, {"enter", 361}}) {
        key = parseRemoconLine(line("00", QByteArray("{\"") + w.word + "\": 1}"));
        ASSERT_TRUE(key) << w.word;
        EXPECT_EQ(key->id, w.id) << w.word;
    }
    // In turn: two other remotes, a repeat that is not hexadecimal, a fifth field, a missing
    // fourth, unfinished JSON, an unknown word, an array in place of an object, a NUL behind the
    // object, a carriage return glued to the remote's name, and an empty line. The length 14 is
    // given because the literal's 13 visible characters are followed by the NUL that has to stay
    // in.
    for (const QByteArray& refused :
         {line("00", freeze, "zuvo_kd_rc"), line("00", freeze, "old_remocon"), line("xx", freeze),
          line("00", freeze) + " extra", QByteArray("000000037ff07bef 00 ") + freeze.toPercentEncoding(),
          line("00", "{\"freeze\""), line("00", R"({"lens": "on"})"), line("00", R"(["freeze"])"),
          line("00", QByteArray("{\"freeze\": 1}\0", 14)), line("00", freeze) + "\r", QByteArray()}) {
        EXPECT_FALSE(parseRemoconLine(refused)) << refused.constData();
    }
}

TEST(LanwardRemoconTest, TheStreamIsCutAtLineEndsHoweverItArrives)
{
    ClRemoconLines lines;
    EXPECT_TRUE(lines.append("one tw").isEmpty());
    // The held "one tw" is completed by "o" and its line end; "fo" has no line end yet and waits
    // for the next append.
    EXPECT_EQ(lines.append("o\nthree\nfo"), (QList<QByteArray>{"one two", "three"}));
    // Two line ends in a row give an empty line, which is handed on and not skipped;
    // parseRemoconLine is what refuses it.
    EXPECT_EQ(lines.append("ur\n\n"), (QList<QByteArray>{"four", ""}));

    // A line longer than the bound is dropped whole, in one piece or in many.
    const QByteArray longLine(ClRemoconLines::kMaxLine + 1, 'x');
    // The drop ends at the line end, so "next" from the same chunk still gets through.
    EXPECT_EQ(lines.append(longLine + "\nnext\n"), (QList<QByteArray>{"next"}));
    EXPECT_TRUE(lines.append(longLine.left(100)).isEmpty());
    EXPECT_TRUE(lines.append(longLine.mid(100)).isEmpty());
    // "tail" still belongs to the overlong line, whose line end comes only now, so it is dropped
    // too. Handing it on would turn the end of a refused line into a line of its own.
    EXPECT_EQ(lines.append("tail\nafter\n"), (QList<QByteArray>{"after"}));
    const QByteArray longest(ClRemoconLines::kMaxLine, 'y');
    EXPECT_EQ(lines.append(longest.left(7)), QList<QByteArray>{});
    // A line of exactly kMaxLine bytes passes: the line end does not count towards the bound.
    EXPECT_EQ(lines.append(longest.mid(7) + "\n"), (QList<QByteArray>{longest}));
}

// Each whole JSON value of a LAN stream is one request, in order, wherever the stream is cut.
TEST(LanwardRequestsTest, EachJsonValueOfTheStreamIsOneRequest)
{
    struct Case {
        QByteArray stream;
        QList<QByteArray> requests;
        QByteArray rest;  // the unfinished value the quiet client leaves
    };
    const QByteArray freeze = R"({"freeze": "status"})";
    const QByteArray zoom = R"({"zoom": {"tele": 3}})";
    // Brackets inside a string must not count, and the escaped quote must not end it. The last two
    // backslashes are one escaped backslash, so the quote behind them does close the string.
    const QByteArray tricky = R"({"hostname": "a}b\"{[\\"})";
    const std::vector<Case> cases = {
        {freeze, {freeze}, ""},
        {freeze + zoom + freeze, {freeze, zoom, freeze}, ""},
        {" \r\n" + freeze + "\n\n" + zoom + "\t", {freeze, zoom}, ""},
        {tricky + freeze, {tricky, freeze}, ""},
        // Percent-encoded, as a whole and in part; an escape that is no hexadecimal pair is a "%".
        {freeze.toPercentEncoding() + zoom, {freeze.toPercentEncoding(), zoom}, ""},
        {"%7B%22zoom%22: %7B%22tele%22: 3}%7D%20%20" + freeze, {"%7B%22zoom%22: %7B%22tele%22: 3}%7D", freeze}, ""},
        // Strings, numbers and literals are valid JSON and no request: no answer, dropped here.
        {"[1, 2]\"get\" 12 -0.5e+3 true null%2212%22{}", {"[1, 2]", "{}"}, ""},
        {"12x 01 1. \"a\\\"b\" " + freeze, {"12x", "01", "1.", "\"a\\\"b\"", freeze}, ""},
        // Bad input: half a value, values glued without the blank they need, garbage after a value.
        {R"({"zoom": )", {}, R"({"zoom": )"},
        {"truefalse " + freeze, {"truefalse", freeze}, ""},
        {freeze + "xyz", {freeze}, "xyz"},
        {freeze + "}]:," + freeze, {freeze, "}", "]", ":", ",", freeze}, ""},
        {R"({"zoom": nul})" + freeze, {R"({"zoom": nul})", freeze}, ""},
        {"%7", {}, "%7"},
        {"%zz%41", {}, "%zz%41"},
    };
    for (const Case& c : cases) {
        // Whole, byte by byte and in two pieces at every cut.
        std::vector<QList<QByteArray>> chunkings;
        chunkings.push_back({c.stream});
        QList<QByteArray> bytes;
        // Single bytes also split each percent escape and each backslash pair, so that state has
        // to survive from one append to the next.
        for (const char byte : c.stream) {
            bytes.append(QByteArray(1, byte));
        }
        chunkings.push_back(bytes);
        // The cut runs from 1 to size - 1, so neither piece is empty. A stream of n bytes is thus
        // tried in n + 1 ways, and each must give the same requests.
        for (int cut = 1; cut < c.stream.size(); ++cut) {
            chunkings.push_back({c.stream.left(cut), c.stream.mid(cut)});
        }
        for (const QList<QByteArray>& chunks : chunkings) {
            ClLanRequests requests;
            QList<QByteArray> got;
            for (const QByteArray& chunk : chunks) {
                got += requests.append(chunk);
            }
            EXPECT_EQ(got, c.requests) << c.stream.constData() << " in " << chunks.size() << " pieces";
            // An unfinished escape such as "%7" counts as being inside a value as well, while
            // trailing blanks do not.
            EXPECT_EQ(requests.midValue(), !c.rest.isEmpty()) << c.stream.constData();
            // The rest comes back as it was sent, still percent-encoded. Taking it also resets the
            // reader, which the next two checks rely on.
            EXPECT_EQ(requests.takeRest(), c.rest) << c.stream.constData();
            EXPECT_FALSE(requests.midValue());
            EXPECT_EQ(requests.append(freeze), QList<QByteArray>{freeze}) << "afresh after " << c.stream.constData();
        }
    }
    // Hexadecimal digits count in either case. A "%" without two of them stays as it is, also when
    // the text ends in the middle of the escape, as with the final "%4".
    EXPECT_EQ(percentDecoded("%7B%22a%22%3a1%7d%zz%4g%4"), QByteArray(R"({"a":1}%zz%4g%4)"));
}

// A value longer than the bound is handed on cut to the bound and the rest of it dropped, however it
// arrives; 1 MB of unclosed brackets is one request of the bound's size, and nothing more is held.
TEST(LanwardRequestsTest, AnOverlongValueIsOneRequestOfTheBound)
{
    const QByteArray freeze = R"({"freeze": "status"})";
    // The 14 bytes before the x's and the 2 after them make the value 16 bytes longer than the
    // bound, so its last 16 bytes, closing quote and brace included, are the part dropped.
    const QByteArray big = "{\"hostname\": \"" + QByteArray(ClLanRequests::kMaxRequest, 'x') + "\"}";
    // Pieces of 1000 bytes make the value cross the bound between appends; with pieces of twice
    // the bound, its cut, its dropped end and the next request fall into one append.
    for (const int piece : {1000, ClLanRequests::kMaxRequest * 2}) {
        ClLanRequests requests;
        QList<QByteArray> got;
        const QByteArray stream = big + freeze;
        for (int at = 0; at < stream.size(); at += piece) {
            got += requests.append(stream.mid(at, piece));
        }
        ASSERT_EQ(got.size(), 2) << piece;
        EXPECT_EQ(got[0], big.left(ClLanRequests::kMaxRequest));
        // Dropped bytes must still be scanned for the closing brace. Without that the reader could
        // not tell where the next request begins.
        EXPECT_EQ(got[1], freeze);
        EXPECT_FALSE(requests.midValue());
    }
    ClLanRequests requests;
    const QByteArray brackets(1024 * 1024, '[');
    QList<QByteArray> got;
    for (int at = 0; at < brackets.size(); at += 4096) {
        got += requests.append(brackets.mid(at, 4096));
    }
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0], brackets.left(ClLanRequests::kMaxRequest));
    // The cut value was handed on, yet its brackets are still open, so the reader is still inside
    // it.
    EXPECT_TRUE(requests.midValue());
    // The brackets swallow what follows until the client goes quiet; then it starts afresh.
    EXPECT_TRUE(requests.append(freeze).isEmpty());
    // Nothing is left to return, as the kept part went out as the request already. The call still
    // matters: it forgets the open brackets.
    EXPECT_TRUE(requests.takeRest().isEmpty());
    EXPECT_EQ(requests.append(freeze), QList<QByteArray>{freeze});
}

// With little room a read stops at the end of the value that fills it and tells how much of the chunk
// it took; the rest given again later yields the same requests as one unbounded read.
TEST(LanwardRequestsTest, ARoomStopsAtTheValueThatFillsIt)
{
    const QByteArray stream = R"(x 1 {"freeze": "status"} "ab" [1, {"a": "]"}] }{"a": 1} tru)";
    ClLanRequests whole;
    const QList<QByteArray> expected = whole.append(stream);
    // The five are "x", the freeze object, the array, the lone "}" and the last object. The number
    // 1 and the string "ab" are valid JSON but no requests, so they are dropped.
    ASSERT_EQ(expected.size(), 5);
    const QByteArray rest = whole.takeRest();
    ASSERT_EQ(rest, "tru");
    // A value costs its size plus kItemCost. With a room of kItemCost + 1 the one-byte "x" fills
    // it exactly, and the read has to stop there.
    for (const qint64 room : {qint64{1}, am::lan::kItemCost + 1, 3 * am::lan::kItemCost}) {
        ClLanRequests requests;
        QList<QByteArray> got;
        QByteArray left = stream;
        int reads = 0;
        while (!left.isEmpty()) {
            int used = -1;
            const QList<QByteArray> taken = requests.append(left, room, &used);
            // A read that took nothing would leave the loop running for ever, so this has to be an
            // ASSERT. The -1 set before the call also exposes an append that leaves used
            // untouched.
            ASSERT_GT(used, 0) << room;
            got += taken;
            // Never more than one value past the room.
            qint64 cost = 0;
            // The last value is left out of the sum because it is the one allowed to pass the
            // room; those before it must still have left some.
            for (int i = 0; i + 1 < taken.size(); ++i) {
                cost += taken[i].size() + am::lan::kItemCost;
            }
            EXPECT_LT(cost, room) << room;
            left = left.mid(used);
            ++reads;
        }
        EXPECT_EQ(got, expected) << room;
        EXPECT_EQ(requests.takeRest(), rest) << room;
        // A room of 1 is filled by any single value, so the five requests need at least five
        // reads.
        EXPECT_GE(reads, room == 1 ? 5 : 2) << room;
    }
}

TEST(LanwardRemoconTest, SocketNamesOfTheTables)
{
    EXPECT_STREQ(ClRemoconReader::errorName(QLocalSocket::UnknownSocketError), "UnknownSocketError");
    EXPECT_STREQ(ClRemoconReader::errorName(QLocalSocket::OperationError), "OperationError");
    // Qt has no socket error numbered 8 and no state numbered 1. Such a number has to give an
    // empty string and not a null pointer, which EXPECT_STREQ tells apart.
    EXPECT_STREQ(ClRemoconReader::errorName(static_cast<QLocalSocket::LocalSocketError>(8)), "");
    EXPECT_STREQ(ClRemoconReader::stateName(QLocalSocket::ClosingState), "ClosingState");
    EXPECT_STREQ(ClRemoconReader::stateName(static_cast<QLocalSocket::LocalSocketState>(1)), "");
}

TEST(LanwardWolTest, MagicPacketRule)
{
    LogCapture::instance();
    const std::string mac = "0A1B2C3D4E5F";
    // Six 0xFF bytes and 16 copies of the 6-byte address make 6 + 96 = 102 bytes.
    QByteArray valid(6, '\xFF');
    for (int i = 0; i < 16; ++i) {
        valid += QByteArray::fromHex(mac.c_str());
    }
    EXPECT_TRUE(ClUDPServer::isMagicPacket(valid, mac));
    EXPECT_TRUE(ClUDPServer::isMagicPacket(valid, "0a1b2c3d4e5f"));
    // An empty address matches nothing, and one written with separators is not understood; only
    // the case of the digits is free.
    EXPECT_FALSE(ClUDPServer::isMagicPacket(valid, ""));
    EXPECT_FALSE(ClUDPServer::isMagicPacket(valid, "0A-1B-2C-3D-4E-5F"));
    EXPECT_FALSE(ClUDPServer::isMagicPacket(valid.left(101), mac));
    // The packet may start anywhere as long as it ends within the first 1024 bytes: 922 + 102 =
    // 1024 is accepted, whatever follows it. One byte later it would end at 1025 and is refused.
    EXPECT_TRUE(ClUDPServer::isMagicPacket(QByteArray(922, 'a') + valid + QByteArray(500, 'b'), mac));
    EXPECT_FALSE(ClUDPServer::isMagicPacket(QByteArray(923, 'a') + valid, mac));
    EXPECT_EQ(ClUDPServer::wakeupBody(), R"({"dest": "system", "src": "network", "wol": "notify"})");
    EXPECT_EQ(ClUDPServer::wakeupBody().size(), 53);
}

// The Wake-on-LAN ports are the device's: the private network holds them for the test.
TEST(LanwardWolTest, AFailedBindIsTriedAgainAndABoundSocketStays)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    LogCapture& log = LogCapture::instance();
    application();
    ClUDPServer server;

    // Holding port 7 makes the server's first bind fail. Close-on-exec keeps a child process from
    // inheriting the socket and holding the port after the close below.
    const int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in port7{};
    port7.sin_family = AF_INET;
    port7.sin_port = htons(7);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&port7), sizeof(port7)), 0);
    log.mark();
    server.slotBindWol();
    const std::vector<std::string> first = log.messages();
    // The second message is the failure on port 7. The bind of port 9 goes on regardless and logs
    // nothing when it succeeds, so only the port check below shows it.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], "slotBindWol");
    EXPECT_EQ(first[1].rfind("WOL(udp port7) bind failed: ", 0), 0u) << first[1];
    EXPECT_FALSE(udpPortFree(9));

    close(holder);
    log.mark();
    server.slotBindWol();
    // Port 7 is now bound without a message, while port 9 keeps its socket from the first call.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"slotBindWol", "WOL(udp port9) udp server already exists"}));
    EXPECT_FALSE(udpPortFree(7));

    log.mark();
    server.slotBindWol();
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"slotBindWol", "WOL(udp port7) udp server already exists",
                                                        "WOL(udp port9) udp server already exists"}));
    EXPECT_FALSE(udpPortFree(7));
    EXPECT_FALSE(udpPortFree(9));
}

// The expiry of an ended command's answer timer, run late, leaves the next command alone.
TEST(LanwardEngineTest, AStaleAnswerTimerDoesNotEndTheNextCommand)
{
    LogCapture::instance();
    application();
    am::testkit::SandboxRoot sandbox;
    ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", lanward_test::settingsBlock({{240, 1}})));
    apps_service::lanward::s_bReadySharedMemory.store(true);
    // Both vectors are declared outside the engine's block because its callbacks hold references
    // to them; they have to outlive the engine.
    std::vector<std::string> sent;
    std::vector<std::string> answers;
    {
        ClNetworkCommandInterface engine;
        engine.setCommandSender([&](int, const std::string& body, int32_t) {
            sent.push_back(body);
            return 0;
        });
        // Starting from 0 gives the first command id 1 and the second id 2, the ids the hub
        // answers below carry.
        engine.setRequestIdStart(0);
        engine.initialize();
        QObject::connect(&engine, &ClNetworkCommandInterface::sigNetworkResponseCommand,
                         [&](QByteArray data, QString) { answers.push_back(data.toStdString()); });
        const auto hubAnswer = [](int id) {
            return am::json::parse(R"({"addr": "192.0.2.7", "dest": "network", "id": )" + std::to_string(id) +
                                   R"(, "src": "system", "zoom": "success"})");
        };

        // Tokens are handed out in turn, one as a command is taken (its time counts from its
        // arrival, the hand-over starts none): the first command's timer has token 1, the next one's 2.
        engine.slotReceiveData(R"({"zoom": {"tele": 1}})", QStringLiteral("192.0.2.7"));
        // Receiving only holds the command; this call passes it to the sender, so sent grows here.
        engine.handOverHeldCommand();
        ASSERT_EQ(sent.size(), 1u);
        engine.recvIPCCommand(hubAnswer(1), true);
        ASSERT_EQ(answers, (std::vector<std::string>{R"({"zoom": {"status": "ok"}})"}));
        engine.slotReceiveData(R"({"zoom": {"tele": 2}})", QStringLiteral("192.0.2.7"));
        engine.handOverHeldCommand();
        ASSERT_EQ(sent.size(), 2u);

        // Token 1 belongs to the command already answered and 3 has not been handed out, so
        // neither may end the command now waiting.
        for (quint64 stale : {1u, 3u}) {
            engine.commandTimeout(stale);
        }
        EXPECT_EQ(answers.size(), 1u);
        engine.commandTimeout(2);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(answers[1], R"({"zoom": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})");
        // The hub's answer comes after the timeout has ended the command. The client already has
        // its one answer and must not get a second.
        engine.recvIPCCommand(hubAnswer(2), true);
        EXPECT_EQ(answers.size(), 2u);
    }
    // The flag is shared by the whole process, so it is put back for later tests, after the
    // engine's block has ended.
    apps_service::lanward::s_bReadySharedMemory.store(false);
}

}  // namespace
