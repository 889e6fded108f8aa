// The connecters' reply envelope on its own: the bodies and records it builds for the network and the serial
// peer, the rule that keeps every reply inside the data field, and the frame's gates, tests and catches.
#include "connecter_fuzz.h"
#include "connecterReply.h"
#include "log_capture.h"
#include "networkReplyTraits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

using namespace connecter_reply;
using am::testkit::LogCapture;

// The log goes to a file the tests read; set before anything logs.
[[maybe_unused]] const LogCapture& kLog = LogCapture::instance();

// A peer has three parts: the name that goes into a reply's "dest" and is compared with a
// request's "src", the member that carries its address, and the text written to the log when a
// refusal is caught.
const stREPLY_PEER_t kNetwork = network_reply::kPeer;
const stREPLY_PEER_t kSerial = {"serial", "port", connecter_reply::eCAUGHT_TEXT::ParseError};

std::string textOf(const stIPCHEADER_t& record)
{
    return am::json::fieldText(record.data, sizeof(record.data));
}

// The byte at from is checked too, so passing the text's size also covers its terminator. With
// from equal to the field's size there is nothing to check and the answer is true.
bool allZeroAfter(const stIPCHEADER_t& record, std::size_t from)
{
    for (std::size_t i = from; i < sizeof(record.data); ++i) {
        if (record.data[i] != 0) {
            return false;
        }
    }
    return true;
}

// The reply is built from a copy of the request: "dest" becomes the peer's name, "src" is added as
// "system", and the command member's "start" turns into "success". Members the envelope does not
// know, such as "extra", stay. The dump orders members by name, so the expected text is written in
// that order.
TEST(ConnecterReply, TheSuccessReplyIsTheRequestForThePeerWithTheCommandSucceeded)
{
    const Json request = am::json::parse(R"({"dest": "system", "id": "x", "port": "ttyUSI1", "record": "start", "extra": [1]})");
    // The record is not cleared here, so the zero result and the zero tail checked below have to
    // come from successRecord.
    stIPCHEADER_t record;
    ASSERT_TRUE(successRecord(201, readyRequest(request, kSerial), kSerial, noteRequest(request, kSerial), "record", record));
    const std::string expected =
        R"({"dest": "serial", "extra": [1], "id": "x", "port": "ttyUSI1", "record": "success", "src": "system"})";
    EXPECT_EQ(textOf(record), expected);
    EXPECT_EQ(record.id, 201);
    EXPECT_EQ(record.length, static_cast<int>(expected.size()));
    EXPECT_EQ(record.result, 0);
    EXPECT_TRUE(allZeroAfter(record, expected.size()));
}

// Unlike the success reply, this one is built new from the noted values: "x" and the old value of
// "power" do not come back.
TEST(ConnecterReply, TheErrorReplyHasExactlySixMembersWithThePeersAddressMember)
{
    struct stCASE_t {
        stREPLY_PEER_t peer;
        const char* request;
        const char* expected;
    };
    // First row: an id of 7.9 is cut to 7. Second row: an address that is not a string becomes "",
    // and an id given as the string "7" becomes -1. Third row: the serial peer is addressed by
    // "port", so the request's "addr" is left out of the answer.
    const stCASE_t cases[] = {
        {kNetwork, R"({"dest": "system", "src": "network", "addr": "a:1", "id": 7.9, "power": 2, "x": 1})",
         R"({"addr": "a:1", "dest": "network", "id": 7, "info": {"detail": "d", "value": -1}, "power": "error", "src": "system"})"},
        {kNetwork, R"({"dest": "system", "addr": 5, "id": "7"})",
         R"({"addr": "", "dest": "network", "id": -1, "info": {"detail": "d", "value": -1}, "power": "error", "src": "system"})"},
        {kSerial, R"({"dest": "system", "src": "serial", "port": "ttyUSI1", "id": 3, "addr": "a"})",
         R"({"dest": "serial", "id": 3, "info": {"detail": "d", "value": -1}, "port": "ttyUSI1", "power": "error", "src": "system"})"},
    };
    for (const auto& c : cases) {
        stIPCHEADER_t record;
        ASSERT_TRUE(errorRecord(311, c.peer, noteRequest(am::json::parse(c.request), c.peer), "power", -1, "d", record));
        EXPECT_EQ(textOf(record), c.expected) << c.request;
        EXPECT_EQ(record.length, static_cast<int>(std::strlen(c.expected)));
    }
}

TEST(ConnecterReply, TheSenderAndTheReadiedRequestAreNoted)
{
    const Json request = am::json::parse(R"({"dest": "system", "src": "remote", "zoom": "stop"})");
    // The sender is noted from the request as it came in, before readyRequest sets "src" to
    // "system". A "src" that is not a string counts as an empty sender, which matches no peer's
    // name.
    EXPECT_EQ(noteRequest(request, kNetwork).sender, "remote");
    EXPECT_EQ(noteRequest(am::json::parse(R"({"src": 1})"), kNetwork).sender, "");
    // "src" is added when the request has none, so a readied request can be longer than the one
    // received.
    EXPECT_EQ(am::json::dump(readyRequest(am::json::parse(R"({"dest": "system"})"), kNetwork)),
              R"({"dest": "network", "src": "system"})");
}

TEST(ConnecterReply, ARecordTakesAtMost1535BytesOfText)
{
    stIPCHEADER_t record;
    EXPECT_TRUE(fillRecord(5, std::string(kMaxReplyText, 'x'), record));
    EXPECT_EQ(record.length, 1535);
    // The longest text still leaves one byte of the field for the NUL.
    EXPECT_EQ(record.data[1535], '\0');
    // The same record is used again: after the refusal it must not keep the id 5 and length 1535
    // of the fill before it.
    EXPECT_FALSE(fillRecord(5, std::string(kMaxReplyText + 1, 'x'), record));
    EXPECT_EQ(record.id, 0);
    EXPECT_EQ(record.length, 0);
}

// A detail of characters of one to three bytes, some escaped to six, cut to fit.
TEST(ConnecterReply, ADetailTooLongIsCutAtACharacterBoundarySoTheReplyFitsToTheByte)
{
    // Characters of one, two, three and three bytes, then two that JSON has to escape. The limit
    // counts bytes of the dumped reply, so an escaped character costs more there than in the
    // detail itself.
    const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xE2\x80\xA8", "\"", "\n"};
    for (const std::string& piece : pieces) {
        // The leading 'b's move the place where the limit falls. Shifts 0, 1 and 2 already give
        // each alignment against a three-byte character.
        for (std::size_t shift = 0; shift < 4; ++shift) {
            std::string detail(shift, 'b');
            // 4000 bytes are well over the 1535 a reply may have, and escaping can only lengthen
            // them, so the detail has to be cut for each piece.
            while (detail.size() < 4000) {
                detail += piece;
            }
            stNOTED_t noted{"network", "a", 3};
            stIPCHEADER_t record;
            ASSERT_TRUE(errorRecord(306, kNetwork, noted, "zoom", -1, detail, record));
            const std::string text = textOf(record);
            ASSERT_LE(text.size(), kMaxReplyText);
            // Parsing the reply back is the test of the cut: one made inside an escape or after
            // the text was closed would leave no valid object.
            const Json reply = am::json::parse(text);
            ASSERT_TRUE(reply.is_object()) << text;
            EXPECT_EQ(reply.size(), 6u);
            const std::string kept = reply["info"]["detail"].get<std::string>();
            ASSERT_LT(kept.size(), detail.size());
            EXPECT_EQ(detail.compare(0, kept.size(), kept), 0) << "a prefix";
            // The next whole character would not have fitted.
            std::size_t next = kept.size() + 1;
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so next runs on to the start
            // of the following one. For E2 82 AC right after the kept part, next goes from 1 to 3
            // bytes past it.
            while (next < detail.size() && (static_cast<unsigned char>(detail[next]) & 0xC0) == 0x80) {
                ++next;
            }
            // The same reply with one more character must be over the limit. This catches a cut
            // that is valid but shorter than it needs to be.
            Json longer = reply;
            longer["info"]["detail"] = detail.substr(0, next);
            EXPECT_GT(am::json::dump(longer).size(), kMaxReplyText) << piece.size() << " " << shift;
        }
    }
}

TEST(ConnecterReply, ASuccessReplyThatDoesNotFitGoesOutAsReplyTooLong)
{
    Json request = Json{{"dest", "system"}, {"addr", "a"}, {"id", 2}, {"antireflection", 1}};
    request["pad"] = "";
    // A request of 1530 bytes without "src": the reply adds one and grows past the field.
    request["pad"] = std::string(1530 - am::json::dump(request).size(), 'p');
    // The empty "pad" was measured with its key and quotes, and each 'p' dumps as one byte, so the
    // size is exact. The success reply would add 17 bytes for "src", 1 for "network" in place of
    // "system" and 8 for "success" in place of 1: 1530 + 26 = 1556, over 1535.
    ASSERT_EQ(am::json::dump(request).size(), 1530u);
    stIPCHEADER_t record;
    // The call still returns true, because a record was made. The return value does not tell a
    // success reply from the error reply put in its place.
    ASSERT_TRUE(successRecord(309, readyRequest(request, kNetwork), kNetwork, noteRequest(request, kNetwork),
                              "antireflection", record));
    EXPECT_EQ(textOf(record),
              R"({"addr": "a", "antireflection": "error", "dest": "network", "id": 2, "info": {"detail": "reply too long", "value": -1}, "src": "system"})");
}

TEST(ConnecterReply, AnErrorReplyThatCannotFitEvenWithoutDetailIsNotMade)
{
    // 600 characters at six bytes each make 3600 in the address alone. Shortening is done on the
    // detail and not on the address, so no reply can fit and the record is left empty.
    stNOTED_t noted{"network", std::string(600, '\x1f'), 1};  // each escaped to six bytes
    stIPCHEADER_t record;
    EXPECT_FALSE(errorRecord(306, kNetwork, noted, "zoom", -1, "detail", record));
    EXPECT_EQ(record.length, 0);
    EXPECT_EQ(record.data[0], '\0');
}

// --- The frame ---

using connecter_fuzz::ClRecordingConnection;
using connecter_fuzz::recordingConnecter;

// The record's own length stays 0, since the frame is given the length as a separate argument.
// Clearing first also puts a NUL after any text shorter than the field.
stIPCHEADER_t request(int id, const std::string& text)
{
    stIPCHEADER_t record;
    std::memset(&record, 0, sizeof(record));
    record.id = id;
    std::memcpy(record.data, text.data(), std::min(text.size(), sizeof(record.data)));
    return record;
}

// Each test gets its own connection, so records starts empty, and the mark keeps log lines of
// earlier tests out of messages() and logged(). TearDown takes the pointer away before the
// connection is destroyed.
class ReplyFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogCapture::instance().mark();
        ClRecordingConnection::current() = &connection;
    }
    void TearDown() override { ClRecordingConnection::current() = nullptr; }

    // The defaults let a test name just the column it is about. The id 306 and the key "zoom" fit
    // the requests used below.
    static stREPLY_TRAITS_t traits(eREPLY_GATE gate, eSENDER_LOG senderLog = eSENDER_LOG::Both,
                                   eDETAIL detail = eDETAIL::What, eCALL_TEST callTest = eCALL_TEST::LogOnly)
    {
        return {306, "ON_TEST", "zoom", true, callTest, gate, eBUSY_RULE::DropOthers, eSUCCESS_TEST::NonNegative,
                senderLog, detail};
    }

    // Builds a new envelope for each call, so no state is carried from one run to the next. The
    // envelope keeps a reference to t; a temporary passed by a test lives until run returns, which
    // is long enough.
    int run(const stREPLY_TRAITS_t& t, const std::string& text, const ClReplyEnvelope::Work& work,
            int length = IPC_MESSAGE_SIZE, bool withMessage = true)
    {
        ClReplyEnvelope envelope(kNetwork, t, CONNECTER_SITE, recordingConnecter);
        stIPCHEADER_t message = request(306, text);
        return envelope.run(withMessage ? &message : nullptr, length, work);
    }

    static std::vector<std::string> messages() { return LogCapture::instance().messages(); }
    static bool logged(const std::string& line)
    {
        return LogCapture::instance().contains(line);
    }

    ClRecordingConnection connection;
};

// The two requests differ in "src" alone: the first comes from the peer the envelope answers, the
// second from another sender.
const char* const kFromNetwork = R"({"dest": "system", "src": "network", "addr": "a", "id": 1, "zoom": "stop"})";
const char* const kFromRemote = R"({"dest": "system", "src": "remote", "addr": "a", "id": 1, "zoom": "stop"})";

TEST_F(ReplyFrame, TheGateDecidesWhichSenderHearsOfSuccessAndFailure)
{
    struct stCASE_t {
        eREPLY_GATE gate;
        const char* request;
        bool fails;
        bool replied;
        int result;
    };
    // Always answers both outcomes to any sender. SuccessToOwn holds back a success from another
    // sender but still tells it of a failure. OwnOnly answers its own peer alone, and Never
    // answers nobody. The result is 0 in each row: a reply held back by the gate is not an error.
    const stCASE_t cases[] = {
        {eREPLY_GATE::Always, kFromRemote, false, true, 0},       {eREPLY_GATE::Always, kFromRemote, true, true, 0},
        {eREPLY_GATE::SuccessToOwn, kFromRemote, false, false, 0}, {eREPLY_GATE::SuccessToOwn, kFromRemote, true, true, 0},
        {eREPLY_GATE::SuccessToOwn, kFromNetwork, false, true, 0}, {eREPLY_GATE::OwnOnly, kFromRemote, false, false, 0},
        {eREPLY_GATE::OwnOnly, kFromRemote, true, false, 0},       {eREPLY_GATE::OwnOnly, kFromNetwork, true, true, 0},
        {eREPLY_GATE::Never, kFromNetwork, false, false, 0},       {eREPLY_GATE::Never, kFromNetwork, true, false, 0},
    };
    for (const auto& c : cases) {
        connection.records.clear();
        const bool fails = c.fails;
        EXPECT_EQ(run(traits(c.gate), c.request,
                      [fails](ClReplyEnvelope& env) {
                          if (fails) {
                              // refuse leaves the work by an exception, so succeed is not reached
                              // in the failing rows.
                              env.refuse(__LINE__, "no");
                          }
                          return env.succeed();
                      }),
                  c.result);
        EXPECT_EQ(connection.records.size(), c.replied ? 1u : 0u) << static_cast<int>(c.gate) << c.request << c.fails;
    }
}

TEST_F(ReplyFrame, AnExceptionOfAnotherKindIsAnsweredAsAFailureWithItsText)
{
    // The result is 0 although the work threw: the failure was answered, and that is what the
    // result reports. The detail is the exception's text alone, without the file, handler and line
    // that a refusal's text can carry.
    EXPECT_EQ(run(traits(eREPLY_GATE::OwnOnly), kFromNetwork,
                  [](ClReplyEnvelope&) -> int { throw std::runtime_error("out of something"); }),
              0);
    ASSERT_EQ(connection.records.size(), 1u);
    EXPECT_EQ(textOf(connection.records[0]),
              R"({"addr": "a", "dest": "network", "id": 1, "info": {"detail": "out of something", "value": -1}, "src": "system", "zoom": "error"})");
    // The line's two parts read back as two lines.
    EXPECT_TRUE(logged("error message: out of something"));
    EXPECT_TRUE(logged("json : " + std::string(kFromNetwork)));
}

TEST_F(ReplyFrame, ARequestIsAnsweredOnceEvenWhenTheWorkThrowsAfterItsReply)
{
    // The success is already queued when the exception comes, so no error reply follows it. The
    // result is then -1, where a failure that got its own answer gives 0.
    EXPECT_EQ(run(traits(eREPLY_GATE::Always), kFromNetwork,
                  [](ClReplyEnvelope& env) -> int {
                      env.succeed();
                      throw std::runtime_error("late");
                  }),
              -1);
    ASSERT_EQ(connection.records.size(), 1u);
    EXPECT_NE(textOf(connection.records[0]).find(R"("zoom": "success")"), std::string::npos);
}

TEST_F(ReplyFrame, TheDetailIsWhatOrTheMessageAloneAsTheTraitsSay)
{
    run(traits(eREPLY_GATE::Always, eSENDER_LOG::Both, eDETAIL::Message), kFromNetwork,
        [](ClReplyEnvelope& env) -> int { env.refuse(__LINE__, "Failed actFreeze : "); });
    // A fixed line number keeps the expected text the same when this file is edited.
    run(traits(eREPLY_GATE::Always), kFromNetwork, [](ClReplyEnvelope& env) -> int { env.refuse(1234, "Failed x"); });
    ASSERT_EQ(connection.records.size(), 2u);
    EXPECT_NE(textOf(connection.records[0]).find(R"("detail": "Failed actFreeze : ")"), std::string::npos);
    EXPECT_NE(textOf(connection.records[1]).find(std::string(":ON_TEST(1234) [-1] Failed x\"")), std::string::npos)
        << textOf(connection.records[1]);
    EXPECT_NE(textOf(connection.records[1]).find(__FILE__), std::string::npos);
}

// The caught refusal's line: the network peer writes the refusal's text, the serial peer the parse
// error's (empty once the request parsed). A step shared by handlers of another file places its lines
// and its refusal at the handler's line.
TEST_F(ReplyFrame, TheCaughtLineAndTheHandlerLineAsThePeerAndTheStepSay)
{
    run(traits(eREPLY_GATE::Always), kFromNetwork, [](ClReplyEnvelope& env) -> int { env.refuse(1234, "Failed x"); });
    EXPECT_TRUE(logged("error message: " + std::string(__FILE__) + ":ON_TEST(1234) [-1] Failed x")) << LogCapture::instance().text();

    LogCapture::instance().mark();
    connection.records.clear();
    // The site is kept in a variable because its line is compared below with the log line and with
    // the detail.
    const connecter_reader::stLOG_SITE_t site = CONNECTER_SITE;
    const stREPLY_TRAITS_t always = traits(eREPLY_GATE::Always);  // the envelope keeps a reference
    ClReplyEnvelope serial(kSerial, always, site, recordingConnecter);
    stIPCHEADER_t message = request(306, R"({"dest": "system", "src": "serial", "port": "p", "id": 1, "zoom": 2})");
    EXPECT_EQ(serial.run(&message, IPC_MESSAGE_SIZE,
                         [](ClReplyEnvelope& env) -> int {
                             // kHandlerLine stands in for a line number and is replaced by the
                             // line of the site given to the envelope, not by the line of this
                             // call.
                             env.error(ClReplyEnvelope::kHandlerLine, "step line");
                             env.refuse(ClReplyEnvelope::kHandlerLine, "Failed y");
                         }),
              0);
    EXPECT_TRUE(logged("error message: ")) << LogCapture::instance().text();
    const std::string stepLine = "connecter_reply_test.cpp:" + std::to_string(site.line) + ": ";
    const std::string text = LogCapture::instance().text();
    // Finds the end of the step's log line, then goes back to the newline before it, so that the
    // place is looked for in this line and not in a neighbouring one. Without an earlier newline
    // the search starts at the beginning of the text.
    const std::size_t step = text.find("]: step line\n");
    ASSERT_NE(step, std::string::npos) << text;
    const std::size_t start = text.rfind('\n', step);
    EXPECT_NE(text.substr(start == std::string::npos ? 0 : start, step - start).find(stepLine), std::string::npos)
        << stepLine << "\n" << text;
    ASSERT_EQ(connection.records.size(), 1u);
    const std::string detail = std::string(__FILE__) + ":ON_TEST(" + std::to_string(site.line) + ") [-1] Failed y";
    EXPECT_NE(textOf(connection.records[0]).find(detail), std::string::npos) << textOf(connection.records[0]);
}

TEST_F(ReplyFrame, AReplyThatCannotBeQueuedIsLoggedAsTheTraitsSay)
{
    // The connection still stores the record when it returns -1, so the test goes by the result
    // and the log and not by the number of records.
    connection.result = -1;
    const auto succeed = [](ClReplyEnvelope& env) { return env.succeed(); };
    EXPECT_EQ(run(traits(eREPLY_GATE::Always, eSENDER_LOG::Both), kFromNetwork, succeed), -1);
    EXPECT_TRUE(logged("Failed sender"));
    LogCapture::instance().mark();
    EXPECT_EQ(run(traits(eREPLY_GATE::Always, eSENDER_LOG::Never), kFromNetwork, succeed), -1);
    EXPECT_FALSE(logged("Failed sender"));
    ClRecordingConnection::current() = nullptr;  // no connecter at all counts the same
    EXPECT_EQ(run(traits(eREPLY_GATE::Always, eSENDER_LOG::Both), kFromNetwork, succeed), -1);
    EXPECT_TRUE(logged("Failed sender"));

    // Only the error reply's loss is logged.
    ClRecordingConnection::current() = &connection;
    LogCapture::instance().mark();
    // The log setting changes just the line: a lost success reply still gives -1 when nothing is
    // logged.
    EXPECT_EQ(run(traits(eREPLY_GATE::Always, eSENDER_LOG::FailureOnly), kFromNetwork, succeed), -1);
    EXPECT_FALSE(logged("Failed sender"));
    EXPECT_EQ(run(traits(eREPLY_GATE::Always, eSENDER_LOG::FailureOnly), kFromNetwork,
                  [](ClReplyEnvelope& env) -> int { env.refuse(__LINE__, "no"); }),
              -1);
    EXPECT_TRUE(logged("Failed sender"));
}

TEST_F(ReplyFrame, TheCallTestLogsAShortLengthAndDropsAMissingMessage)
{
    bool worked = false;
    const auto work = [&worked](ClReplyEnvelope& env) {
        worked = true;
        return env.succeed();
    };
    // With LogOnly a missing message ends the run before the work. The list is compared whole, so
    // any further line would fail the test.
    EXPECT_EQ(run(traits(eREPLY_GATE::Always), kFromNetwork, work, 0, false), -1);
    EXPECT_FALSE(worked);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Called ON_TEST", "Invalid parameter"}));
    LogCapture::instance().mark();
    // A length of 100 with a message present is logged, but the request is still worked on and
    // answered. The single record counted below also shows that the run without a message queued
    // nothing.
    EXPECT_EQ(run(traits(eREPLY_GATE::Always), kFromNetwork, work, 100), 0);
    EXPECT_TRUE(worked);
    EXPECT_TRUE(logged("Invalid parameter"));
    EXPECT_EQ(connection.records.size(), 1u);

    // Refuse: a short length ends the handler as well; None: no line, a missing message still ends it.
    worked = false;
    LogCapture::instance().mark();
    EXPECT_EQ(run(traits(eREPLY_GATE::Always, eSENDER_LOG::Both, eDETAIL::What, eCALL_TEST::Refuse), kFromNetwork,
                  work, 100),
              -1);
    EXPECT_FALSE(worked);
    EXPECT_TRUE(logged("Invalid parameter"));
    LogCapture::instance().mark();
    const stREPLY_TRAITS_t untested = traits(eREPLY_GATE::Always, eSENDER_LOG::Both, eDETAIL::What, eCALL_TEST::None);
    EXPECT_EQ(run(untested, kFromNetwork, work, 0, false), -1);
    EXPECT_FALSE(worked);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Called ON_TEST"}));
    // With None the short length is neither logged nor refused, and the work runs.
    EXPECT_EQ(run(untested, kFromNetwork, work, 100), 0);
    EXPECT_TRUE(worked);
    EXPECT_FALSE(logged("Invalid parameter"));
}

// The gate is Always and the work would succeed, so an empty queue means the request was turned
// away earlier. The texts are a request for another destination, no text, an object that is not
// closed, and an array, which is valid JSON but has no "dest".
TEST_F(ReplyFrame, RequestsNotForTheHubOrNotJsonGetNoReply)
{
    for (const char* text : {R"({"dest": "network", "zoom": "stop"})", "", "{\"dest\": \"system\"", "[1]"}) {
        EXPECT_EQ(run(traits(eREPLY_GATE::Always), text, [](ClReplyEnvelope& env) { return env.succeed(); }), -1)
            << text;
    }
    EXPECT_TRUE(connection.records.empty());
}

TEST(NetworkReplyTraits, EveryRowNamesItsHandlerAndCommandMemberOnce)
{
    std::set<int> ids;
    for (std::size_t i = 0; i < network_reply::kTraitsCount; ++i) {
        const stREPLY_TRAITS_t& row = network_reply::kTraits[i];
        // insert reports false for an id already seen, so two rows for one message fail here.
        EXPECT_TRUE(ids.insert(row.id).second) << row.id;
        // rfind with position 0 looks at the start of the name alone, which makes it a prefix
        // test.
        EXPECT_EQ(std::string(row.name).rfind("ON_IPC_NETWORK_", 0), 0u) << row.name;
        EXPECT_NE(std::strlen(row.key), 0u);
        // The address is compared, not the contents: the lookup has to return the row in the table
        // itself.
        EXPECT_EQ(network_reply::traitsOf(row.id), &row);
    }
    // An id without a row gives a null pointer, which a caller has to check before using the row.
    EXPECT_EQ(network_reply::traitsOf(354), nullptr);
}

}  // namespace
