// The command conversion through convertCommand: every family as a table of requests, results and exact bodies.
#include "clNwCmdConverter.h"
#include "nwAnswer.h"

#include "am_testkit.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = am::json::Json;
using am::testkit::LogCapture;

// This initializer runs before gtest starts a test, so the capture already exists when the first
// converter writes a log line. The comma operator discards the returned instance and leaves true
// as the flag's value.
const bool g_logReady = (LogCapture::instance(), true);

constexpr int kId = 17;
const char kAddress[] = "192.168.0.20";
// Rows are recognised by this array's address, not by its text, so a row must name the constant
// itself. A row that spelled out "refused" would be taken as literal output.
const char kRefused[] = "refused";  // the invalid-parameter answer under the request's word

// An accepted row names the body before the envelope; any other row names out exactly.
struct Row {
    const char* request;
    // An accepted command returns its positive command number, such as 304 for "freeze". A refusal
    // is negative: -2 for an invalid parameter, -4 for a word that is not found.
    int result;
    const char* out;
};

// Builds the text that convertCommand's out must dump to. A refused row gets the shared error
// answer, and an accepted row gets its body with the four envelope members added. The envelope
// uses the same kId, kAddress and "network" that expectRows passes in, so those two places must
// change together.
std::string expectedOut(const Row& row)
{
    const Json request = am::json::parse(row.request);
    // This compares pointers. It works because the tables store kRefused itself, whose address no
    // string literal shares.
    if (row.out == kRefused) {
        // The key comes from the request and not from the converter's output name, so a refused
        // "auto power off" is expected under "auto power off" and not under "power saving mode".
        // The tables hold one member per request, which makes begin() unambiguous.
        return am::json::dump(am::lan::errorAnswer(request.begin().key(), am::lan::LAN_ERROR_INVALID_PARAMETER));
    }
    if (row.result < 0) {
        return row.out;
    }
    Json body = am::json::parse(row.out);
    body["dest"] = "system";
    body["addr"] = kAddress;
    body["id"] = kId;
    body["src"] = "network";
    return am::json::dump(body);
}

void expectRows(const std::vector<Row>& rows)
{
    // One converter serves the whole table, so anything a request left behind in it could show up
    // as a wrong result in a later row. The out object, by contrast, is new for each row.
    ClNetworkCommandConverter converter;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        const Json request = am::json::parse(row.request);
        // A row that does not parse to an object ends the table here, before expectedOut asks the
        // request for its first key. ASSERT_TRUE returns from the enclosing function, which is why
        // expectRows has to stay void.
        ASSERT_TRUE(request.is_object());
        Json out;
        EXPECT_EQ(converter.convertCommand(request, out, kId, kAddress, "network"), row.result);
        // Both sides pass through the same dump, so this checks members and values but would not
        // notice a change in the dump format itself. BodiesAreWrittenExactly covers that with
        // literal text.
        EXPECT_EQ(am::json::dump(out), expectedOut(row));
    }
}

// Whether a line since the mark holds message at the level named ("ERROR", "DEBUG").
bool logged(const std::string& level, const std::string& message)
{
    // The text starts at the last mark(), so a caller has to mark before the call it examines, or
    // an older line could satisfy the search.
    std::istringstream lines(LogCapture::instance().text());
    // The level is padded on the left to six characters inside the brackets, so "ERROR" is
    // searched as "[ ERROR]". A level name longer than six would make the unsigned subtraction
    // wrap, so callers must pass six characters or fewer.
    const std::string levelField = "[" + std::string(6 - level.size(), ' ') + level + "]";
    for (std::string line; std::getline(lines, line);) {
        // The first "]: " is taken as the end of the line's head, so a message that contains the
        // same characters is still compared whole.
        const size_t head = line.find("]: ");
        // The message must equal the entire rest of the line, so a longer message with the same
        // beginning does not count. The level must stand before the head's end: found inside the
        // message it lies beyond head, and when it is absent find returns npos, which is never
        // less than head.
        if (head != std::string::npos && line.substr(head + 3) == message && line.find(levelField) < head) {
            return true;
        }
    }
    return false;
}

TEST(NetworkCommandConverter, TheTableHoldsTheFortyWordsInOrder)
{
    const std::vector<std::string>& words = ClNetworkCommandConverter::commandWords();
    // This is an ASSERT because the lines below index into the vector: with a shorter table,
    // words[28] and words[29] would read past its end. The positions are zero-based, so
    // words.back() is words[39].
    ASSERT_EQ(words.size(), 40u);
    EXPECT_EQ(words.front(), "record");
    EXPECT_EQ(words[10], "lock");
    EXPECT_EQ(words[28], "network setting");
    EXPECT_EQ(words[29], "hostname");
    EXPECT_EQ(words.back(), "wol setting");
}

TEST(NetworkCommandConverter, AnAcceptedCommandGetsTheEnvelope)
{
    ClNetworkCommandConverter converter;
    Json out;
    // The return value is the command number and the converted body comes back through out. Here
    // "on" has become the number 1, and the envelope members stand beside it.
    EXPECT_EQ(converter.convertCommand(Json::object({{"freeze", "on"}}), out, 17, "192.168.0.20", "network"), 304);
    EXPECT_EQ(am::json::dump(out),
              R"({"addr": "192.168.0.20", "dest": "system", "freeze": 1, "id": 17, "src": "network"})");

    // The envelope's values replace what the body held; an id of 0 is added like any other.
    EXPECT_EQ(converter.convertCommand(am::json::parse(R"({"nd filter": "insert"})"), out, 0, "10.0.0.1", "network"),
              351);
    // The out object still held the freeze answer from the first call. That "freeze" is gone from
    // this text shows that convertCommand replaces the old content and does not merge into it.
    EXPECT_EQ(am::json::dump(out),
              R"({"addr": "10.0.0.1", "dest": "system", "id": 0, "nd filter": "insert", "src": "network"})");
}

// The expected texts are complete literals, envelope included, so this test fixes member order,
// spacing and number format without help from expectedOut. A change in am::json::dump would pass
// the tables, which dump both sides, but fail here.
TEST(NetworkCommandConverter, BodiesAreWrittenExactly)
{
    ClNetworkCommandConverter converter;
    // The rows pick conversions whose output differs from the input or could lose precision.
    // Brightness 18.7 is cut to 18 and inverted to 18 - 18 = 0, while rotation 90.5 and contrast
    // 10.9 pass their range checks and are forwarded with the fraction kept. The last two rows are
    // refusals, which carry no envelope.
    const struct {
        const char* request;
        int result;
        const char* out;
    } cases[] = {
        {R"({"brightness": 18.7})", 310,
         R"({"addr": "192.168.0.20", "brightness": 0, "dest": "system", "id": 17, "src": "network"})"},
        {R"({"rotation": 90.5})", 305,
         R"({"addr": "192.168.0.20", "dest": "system", "id": 17, "rotation": 90.5, "src": "network"})"},
        {R"({"audio volume": -0.5})", 331,
         R"({"addr": "192.168.0.20", "audio volume": -0.5, "dest": "system", "id": 17, "src": "network"})"},
        {R"({"contrast": 10.9})", 350,
         R"({"addr": "192.168.0.20", "contrast": 10.9, "dest": "system", "id": 17, "src": "network"})"},
        {R"({"focus": {"far": "auto", "near": 2}})", 307,
         R"({"addr": "192.168.0.20", "dest": "system", "focus": {"far": 15}, "id": 17, "src": "network"})"},
        {R"({"auto power off": "1hour"})", 337,
         R"({"addr": "192.168.0.20", "dest": "system", "id": 17, "power saving mode": 2, "src": "network"})"},
        {R"({"image mask": {"draw": "on", "position": [10, 20, 74, 84]}})", 348,
         R"({"addr": "192.168.0.20", "dest": "system", "id": 17, "image mask": {"draw": "on", "position": [10, 20, 64, 64]}, "src": "network"})"},
        {R"({"freeze": "action"})", -2, R"({"freeze": {"error": -2, "result": "invalid parameter", "status": "ng"}})"},
        {R"({"auto power off": "4hour"})", -2,
         R"({"auto power off": {"error": -2, "result": "invalid parameter", "status": "ng"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        Json out;
        EXPECT_EQ(converter.convertCommand(am::json::parse(c.request), out, kId, kAddress, "network"), c.result);
        // The left side is a std::string, so this compares characters and not pointers, unlike the
        // kRefused test in expectedOut.
        EXPECT_EQ(am::json::dump(out), c.out);
    }
}

TEST(NetworkCommandConverter, AnotherSourceGoesWithoutSrcAndIsLogged)
{
    ClNetworkCommandConverter converter;
    // Marked before the conversion so that the logged() check below sees only what this call
    // wrote.
    LogCapture::instance().mark();
    Json out;
    // An unknown source does not refuse the command: the result is still 304 and the body keeps
    // addr, dest and id. Only "src" is left out, and the error line is the one sign that something
    // was wrong with the call.
    EXPECT_EQ(converter.convertCommand(Json::object({{"freeze", "off"}}), out, 3, "192.168.0.20", "serial"), 304);
    EXPECT_EQ(am::json::dump(out), R"({"addr": "192.168.0.20", "dest": "system", "freeze": 0, "id": 3})");
    EXPECT_TRUE(logged("ERROR", "Invalid source parameter: serial"));
}

TEST(NetworkCommandConverter, WordsWithoutAConverterAreNotFound)
{
    ClNetworkCommandConverter converter;
    LogCapture::instance().mark();
    // Words are matched exactly, so "Freeze" is unknown although "freeze" is a command. An empty
    // object has no word at all and is answered under the empty key, which means convertCommand
    // has to cope with a request that has no first member.
    const struct {
        const char* request;
        const char* out;
    } cases[] = {
        {R"({"version": "on"})", R"({"version": {"error": -4, "result": "not found", "status": "ng"}})"},
        {R"({"shutter limit": "on"})", R"({"shutter limit": {"error": -4, "result": "not found", "status": "ng"}})"},
        {R"({"Freeze": "on"})", R"({"Freeze": {"error": -4, "result": "not found", "status": "ng"}})"},
        {R"({})", R"({"": {"error": -4, "result": "not found", "status": "ng"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        Json out;
        EXPECT_EQ(converter.convertCommand(am::json::parse(c.request), out, kId, kAddress, "network"), -4);
        EXPECT_EQ(am::json::dump(out), c.out);
    }
    // The log was marked once, before the loop, so the line from the first row can still be found
    // after the others have run. It quotes the whole request, not only the word.
    EXPECT_TRUE(logged("ERROR", R"(Not found network command: {"version": "on"})"));
}

TEST(NetworkCommandConverter, RefusalsLogTheValueAndKeyTheAnswerByTheClientsWord)
{
    ClNetworkCommandConverter converter;
    // Each row names the DEBUG line its converter writes on entry and the ERROR line that follows.
    // The error quotes the value alone in some cases and the whole request in others, even within
    // one converter: brightness 19 logs "19", but brightness null logs {"brightness": null}. A
    // change to a converter's branches can therefore alter the log line while the answer stays the
    // same.
    const struct {
        const char* request;
        const char* entry;
        const char* logLine;
    } cases[] = {
        {R"({"freeze": "action"})", "convertIpcFreezeCmd", R"(invalid parameter: "action")"},
        {R"({"power": "on"})", "convertIpcPoweroffCmd", R"(invalid parameter: "on")"},
        {R"({"zoom": {"tele": 9}})", "convertIpcZoomCmd", R"(invalid parameter: {"tele": 9})"},
        {R"({"brightness": null})", "convertIpcBrightnessCmd", R"(invalid parameter: {"brightness": null})"},
        {R"({"brightness": 19})", "convertIpcBrightnessCmd", "invalid parameter: 19"},
        {R"({"lock": true})", "convertIpcLockCmd", "invalid parameter: true"},
        {R"({"auto power off": "1 hour"})", "convertIpcAutoPowerOffCmd", R"(invalid parameter: "1 hour")"},
        {R"({"image mask": 5})", "convertIpcImageMaskCmd", R"(invalid parameter: {"image mask": 5})"},
        {R"({"network setting": "dhcp"})", "convertNetworkSettingResponseCmd", R"(invalid parameter: "dhcp")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // The mark is renewed for each row because two rows share the entry name
        // convertIpcBrightnessCmd. Without it, the line from the first of them would satisfy the
        // check for the second.
        LogCapture::instance().mark();
        Json out;
        const Json request = am::json::parse(c.request);
        EXPECT_EQ(converter.convertCommand(request, out, kId, kAddress, "network"), -2);
        EXPECT_EQ(am::json::dump(out),
                  am::json::dump(am::lan::errorAnswer(request.begin().key(), am::lan::LAN_ERROR_INVALID_PARAMETER)));
        // Seeing the entry line proves that the word was dispatched to the intended converter. The
        // answer alone could not show this, since it has the same form for each refused word.
        EXPECT_TRUE(logged("DEBUG", c.entry));
        EXPECT_TRUE(logged("ERROR", c.logLine)) << LogCapture::instance().text();
    }
}

// convertCommand takes the word from the request, but an array, a string or a number has no key to
// take. Called directly, a converter must refuse such a request without reading a member from it,
// and key the answer by its own word.
TEST(NetworkCommandConverter, ConvertersCalledDirectlyRefuseARequestThatIsNoObject)
{
    ClNetworkCommandConverter converter;
    LogCapture::instance().mark();
    Json out;
    EXPECT_EQ(converter.convertIpcFreezeCmd(Json::array({1, 2}), out), -2);
    EXPECT_EQ(am::json::dump(out), R"({"freeze": {"error": -2, "result": "invalid parameter", "status": "ng"}})");
    EXPECT_TRUE(logged("ERROR", "invalid parameter: [1, 2]"));
    EXPECT_EQ(converter.convertIpcImageMaskCmd(Json("on"), out), -2);
    EXPECT_EQ(converter.convertHostnameResponseCmd(Json(5), out), -2);
    // The same out has now been through three refusals, yet it holds only the "hostname" answer,
    // so each converter overwrites what an earlier one left.
    EXPECT_EQ(am::json::dump(out), R"({"hostname": {"error": -2, "result": "invalid parameter", "status": "ng"}})");
}

// Switch words become numbers, "on" to 1 and "off" to 0, and "toggle" becomes "action". For those
// commands "action" is not a client word, so sending it is refused, whereas "rotation" and "still
// capture" do take "action" and refuse "toggle" or "start". Matching is exact: case and a leading
// space matter, and the number 1 or true does not stand in for "on".
TEST(NetworkCommandConverter, CameraActionCommands)
{
    // Numbers are judged after their fraction is cut towards zero: rotation -0.5 counts as 0 and
    // 90.5 as 90, and both are forwarded unchanged. Brightness runs the other way round, as 18
    // minus the cut value: 0 gives 18, 9 gives 9 and 18.7 gives 0. The request 4294967314 is 2^32
    // + 18, which would pass as 18 if it were narrowed to 32 bits before the range check.
    expectRows({
        {R"({"record": "start"})", 302, R"({"record": "start"})"},
        {R"({"record": "stop"})", 302, R"({"record": "stop"})"},
        {R"({"record": "Start"})", -2, kRefused},
        {R"({"record": "pause"})", -2, kRefused},
        {R"({"record": 1})", -2, kRefused},
        {R"({"still capture": "action"})", 303, R"({"still capture": "action"})"},
        {R"({"still capture": "start"})", -2, kRefused},
        {R"({"freeze": "on"})", 304, R"({"freeze": 1})"},
        {R"({"freeze": "off"})", 304, R"({"freeze": 0})"},
        {R"({"freeze": "toggle"})", 304, R"({"freeze": "action"})"},
        {R"({"freeze": "action"})", -2, kRefused},
        {R"({"freeze": 1})", -2, kRefused},
        {R"({"freeze": true})", -2, kRefused},
        {R"({"freeze": " on"})", -2, kRefused},
        {R"({"light switch": "on"})", 308, R"({"light switch": 1})"},
        {R"({"light switch": "toggle"})", 308, R"({"light switch": "action"})"},
        {R"({"light switch": "ON"})", -2, kRefused},
        {R"({"antireflection": "off"})", 309, R"({"antireflection": 0})"},
        {R"({"antireflection": null})", -2, kRefused},
        {R"({"rotation": 0})", 305, R"({"rotation": 0})"},
        {R"({"rotation": 90})", 305, R"({"rotation": 90})"},
        {R"({"rotation": 180})", 305, R"({"rotation": 180})"},
        {R"({"rotation": 270})", 305, R"({"rotation": 270})"},
        {R"({"rotation": 90.5})", 305, R"({"rotation": 90.5})"},
        {R"({"rotation": -0.5})", 305, R"({"rotation": -0.5})"},
        {R"({"rotation": "action"})", 305, R"({"rotation": "action"})"},
        {R"({"rotation": -90})", -2, kRefused},
        {R"({"rotation": -180})", -2, kRefused},
        {R"({"rotation": -2147483648})", -2, kRefused},
        {R"({"rotation": 360})", -2, kRefused},
        {R"({"rotation": 45})", -2, kRefused},
        {R"({"rotation": 271})", -2, kRefused},
        {R"({"rotation": 1e12})", -2, kRefused},
        {R"({"rotation": "90"})", -2, kRefused},
        {R"({"rotation": "toggle"})", -2, kRefused},
        {R"({"rotation": [90]})", -2, kRefused},
        {R"({"brightness": 0})", 310, R"({"brightness": 18})"},
        {R"({"brightness": 9})", 310, R"({"brightness": 9})"},
        {R"({"brightness": 18})", 310, R"({"brightness": 0})"},
        {R"({"brightness": 18.7})", 310, R"({"brightness": 0})"},
        {R"({"brightness": -0.5})", 310, R"({"brightness": 18})"},
        {R"({"brightness": "up"})", 310, R"({"brightness": "up"})"},
        {R"({"brightness": "down"})", 310, R"({"brightness": "down"})"},
        {R"({"brightness": "default"})", 310, R"({"brightness": "default"})"},
        {R"({"brightness": 19})", -2, kRefused},
        {R"({"brightness": -1})", -2, kRefused},
        {R"({"brightness": 4294967314})", -2, kRefused},
        {R"({"brightness": "Up"})", -2, kRefused},
        {R"({"brightness": "reset"})", -2, kRefused},
        {R"({"brightness": null})", -2, kRefused},
        {R"({"brightness": [1]})", -2, kRefused},
    });
}

// A zoom object needs at least one known member, and each known member present has to be valid. So
// {"tele": 3, "direct": 40000} is refused for its second member although the first is fine, and {}
// or {"speed": 3} is refused for having nothing usable. Speeds run from 0 to 7 or "auto", and
// "direct" from 0 to 32128.
TEST(NetworkCommandConverter, ZoomAndFocusCommands)
{
    // Focus speeds run from 0 to 14, and "auto" is sent as 15, so a client's own 15 is refused.
    // When "far" is "auto" it wins and "near" is dropped, but only after "near" has been checked:
    // 2 passes and 20 refuses the command. With "far" at 3 and "near" at "auto", both are
    // forwarded as given and "auto" is not turned into 15.
    expectRows({
        {R"({"zoom": "stop"})", 306, R"({"zoom": "stop"})"},
        {R"({"zoom": "STOP"})", -2, kRefused},
        {R"({"zoom": "wide"})", -2, kRefused},
        {R"({"zoom": {"tele": 7}})", 306, R"({"zoom": {"tele": 7}})"},
        {R"({"zoom": {"tele": 0}})", 306, R"({"zoom": {"tele": 0}})"},
        {R"({"zoom": {"tele": 7.9}})", 306, R"({"zoom": {"tele": 7.9}})"},
        {R"({"zoom": {"tele": -0.5}})", 306, R"({"zoom": {"tele": -0.5}})"},
        {R"({"zoom": {"wide": "auto"}})", 306, R"({"zoom": {"wide": "auto"}})"},
        {R"({"zoom": {"direct": 0}})", 306, R"({"zoom": {"direct": 0}})"},
        {R"({"zoom": {"direct": 32128}})", 306, R"({"zoom": {"direct": 32128}})"},
        {R"({"zoom": {"wide": 2, "tele": "auto"}})", 306, R"({"zoom": {"tele": "auto", "wide": 2}})"},
        {R"({"zoom": {"tele": 3, "direct": 100}})", 306, R"({"zoom": {"direct": 100, "tele": 3}})"},
        {R"({"zoom": {"tele": 8}})", -2, kRefused},
        {R"({"zoom": {"tele": -1}})", -2, kRefused},
        {R"({"zoom": {"tele": "fast"}})", -2, kRefused},
        {R"({"zoom": {"wide": null, "tele": 3}})", -2, kRefused},
        {R"({"zoom": {"tele": 3, "direct": 40000}})", -2, kRefused},
        {R"({"zoom": {"wide": 9, "direct": 100}})", -2, kRefused},
        {R"({"zoom": {"direct": 32129}})", -2, kRefused},
        {R"({"zoom": {"direct": -1}})", -2, kRefused},
        {R"({"zoom": {"direct": 9e99}})", -2, kRefused},
        {R"({"zoom": {"direct": "100"}})", -2, kRefused},
        {R"({"zoom": {}})", -2, kRefused},
        {R"({"zoom": {"speed": 3}})", -2, kRefused},
        {R"({"zoom": null})", -2, kRefused},
        {R"({"zoom": true})", -2, kRefused},
        {R"({"focus": "stop"})", 307, R"({"focus": "stop"})"},
        {R"({"focus": "action"})", 307, R"({"focus": "action"})"},
        {R"({"focus": "af area"})", -2, kRefused},
        {R"({"focus": {"far": 14}})", 307, R"({"focus": {"far": 14}})"},
        {R"({"focus": {"near": 0}})", 307, R"({"focus": {"near": 0}})"},
        {R"({"focus": {"near": "auto"}})", 307, R"({"focus": {"near": 15}})"},
        {R"({"focus": {"far": "auto"}})", 307, R"({"focus": {"far": 15}})"},
        {R"({"focus": {"far": "auto", "near": 2}})", 307, R"({"focus": {"far": 15}})"},
        {R"({"focus": {"far": 3, "near": "auto"}})", 307, R"({"focus": {"far": 3, "near": "auto"}})"},
        {R"({"focus": {"far": "auto", "near": 20}})", -2, kRefused},
        {R"({"focus": {"far": 15}})", -2, kRefused},
        {R"({"focus": {"far": -1}})", -2, kRefused},
        {R"({"focus": {"near": "slow"}})", -2, kRefused},
        {R"({"focus": {"direct": 19}})", 307, R"({"focus": {"direct": 19}})"},
        {R"({"focus": {"direct": 20}})", -2, kRefused},
        {R"({"focus": {"direct": 5, "autofocus mode": "always"}})", -2, kRefused},
        {R"({"focus": {"autofocus mode": "one shot"}})", 307, R"({"focus": {"autofocus mode": 0}})"},
        {R"({"focus": {"autofocus mode": "zoom sync"}})", 307, R"({"focus": {"autofocus mode": 1}})"},
        {R"({"focus": {"autofocus mode": "always"}})", -2, kRefused},
        {R"({"focus": {"autofocus mode": "ONE SHOT"}})", -2, kRefused},
        {R"({"focus": {"autofocus mode": 1}})", -2, kRefused},
        {R"({"focus": {"speed": 1}})", -2, kRefused},
        {R"({"focus": 3})", -2, kRefused},
    });
}

// The "lock" command changes its name on the way: the accepted body is keyed "auto lock", while a
// refusal stays under "lock". Its value remains the string "on" or "off", unlike "freeze", where
// the same words become 1 and 0.
TEST(NetworkCommandConverter, InputSwitchLockAndPowerCommands)
{
    // The input names are passed through as strings and must match in full, so "hdmi" without its
    // number is refused. For "power" the one accepted value is "off"; "on" is refused like an
    // unknown word.
    expectRows({
        {R"({"switch input": "camera"})", 312, R"({"switch input": "camera"})"},
        {R"({"switch input": "hdmi1"})", 312, R"({"switch input": "hdmi1"})"},
        {R"({"switch input": "hdmi2"})", 312, R"({"switch input": "hdmi2"})"},
        {R"({"switch input": "rgb"})", 312, R"({"switch input": "rgb"})"},
        {R"({"switch input": "hdmi"})", -2, kRefused},
        {R"({"switch input": ""})", -2, kRefused},
        {R"({"switch input": "RGB"})", -2, kRefused},
        {R"({"switch input": 1})", -2, kRefused},
        {R"({"lock": "on"})", 356, R"({"auto lock": "on"})"},
        {R"({"lock": "off"})", 356, R"({"auto lock": "off"})"},
        {R"({"lock": true})", -2, kRefused},
        {R"({"lock": "enable"})", -2, kRefused},
        {R"({"power": "off"})", 311, R"({"power": "off"})"},
        {R"({"power": "on"})", -2, kRefused},
        {R"({"power": 0})", -2, kRefused},
    });
}

// Whether a word is forwarded or replaced by a number differs by command. "resolution" and "nd
// filter" keep their strings, while "aspect ratio" and "usb mode" count from 0 and "flicker mode"
// counts from 1. The accepted body of "freeze at lcd image" is keyed "image at freeze".
TEST(NetworkCommandConverter, OutputAndDisplaySettingCommands)
{
    // "rotation angle" sends an index and not the angle, 0 for 90 and 1 for 180, so a fraction
    // vanishes: 180.9 is cut to 180 and gives 1. This differs from "rotation", which forwards 90.5
    // as it came and also takes 0 and 270. The value 4294967386 is 2^32 + 90 and must not be
    // mistaken for 90.
    expectRows({
        {R"({"resolution": "auto"})", 326, R"({"resolution": "auto"})"},
        {R"({"resolution": "hd"})", 326, R"({"resolution": "hd"})"},
        {R"({"resolution": "uhd"})", 326, R"({"resolution": "uhd"})"},
        {R"({"resolution": "uxga"})", 326, R"({"resolution": "uxga"})"},
        {R"({"resolution": "fhd"})", 326, R"({"resolution": "fhd"})"},
        {R"({"resolution": "xga"})", 326, R"({"resolution": "xga"})"},
        {R"({"resolution": "quxga"})", 326, R"({"resolution": "quxga"})"},
        {R"({"resolution": "vga"})", 326, R"({"resolution": "vga"})"},
        {R"({"resolution": "HD"})", -2, kRefused},
        {R"({"resolution": " hd"})", -2, kRefused},
        {R"({"resolution": "hd "})", -2, kRefused},
        {R"({"resolution": "svga"})", -2, kRefused},
        {R"({"resolution": 1})", -2, kRefused},
        {R"({"aspect ratio": "normal"})", 327, R"({"aspect ratio": 0})"},
        {R"({"aspect ratio": "full"})", 327, R"({"aspect ratio": 1})"},
        {R"({"aspect ratio": "wide"})", -2, kRefused},
        {R"({"flicker mode": "50hz"})", 328, R"({"flicker mode": 1})"},
        {R"({"flicker mode": "60hz"})", 328, R"({"flicker mode": 2})"},
        {R"({"flicker mode": "off"})", 328, R"({"flicker mode": 3})"},
        {R"({"flicker mode": "50Hz"})", -2, kRefused},
        {R"({"flicker mode": "50"})", -2, kRefused},
        {R"({"usb mode": "uvc"})", 329, R"({"usb mode": 0})"},
        {R"({"usb mode": "mass storage"})", 329, R"({"usb mode": 1})"},
        {R"({"usb mode": "mass-storage"})", -2, kRefused},
        {R"({"usb mode": "massstorage"})", -2, kRefused},
        {R"({"rotation angle": 90})", 342, R"({"rotation angle": 0})"},
        {R"({"rotation angle": 180})", 342, R"({"rotation angle": 1})"},
        {R"({"rotation angle": 90.5})", 342, R"({"rotation angle": 0})"},
        {R"({"rotation angle": 180.9})", 342, R"({"rotation angle": 1})"},
        {R"({"rotation angle": 0})", -2, kRefused},
        {R"({"rotation angle": 270})", -2, kRefused},
        {R"({"rotation angle": -90})", -2, kRefused},
        {R"({"rotation angle": 4294967386})", -2, kRefused},
        {R"({"rotation angle": "90"})", -2, kRefused},
        {R"({"rotation angle": true})", -2, kRefused},
        {R"({"rotation angle": null})", -2, kRefused},
        {R"({"freeze at lcd image": "on"})", 343, R"({"image at freeze": 1})"},
        {R"({"freeze at lcd image": "off"})", 343, R"({"image at freeze": 0})"},
        {R"({"freeze at lcd image": "ON"})", -2, kRefused},
        {R"({"nd filter": "insert"})", 351, R"({"nd filter": "insert"})"},
        {R"({"nd filter": "eject"})", 351, R"({"nd filter": "eject"})"},
        {R"({"nd filter": "Insert"})", -2, kRefused},
        {R"({"nd filter": "ins"})", -2, kRefused},
        {R"({"nd filter": {}})", -2, kRefused},
    });
}

// The two volumes share their rules but not their limits. "audio volume" goes up to 10 with 5 as
// its default, and "sound volume" up to 5 with 3 as its default. The word "default" is replaced by
// that number before it is sent, and a number written as a string, such as "5", is refused.
TEST(NetworkCommandConverter, AudioAndRecordingSettingCommands)
{
    // The range check uses the value cut towards zero, so 10.9 counts as 10 and -0.5 as 0, and
    // both are forwarded with their fraction. By the same rule -1.5 counts as -1 and is refused.
    // The value 4294967296 is 2^32, which would become an acceptable 0 in 32 bits. "audio
    // switching" counts from 1, the recording settings from 0.
    expectRows({
        {R"({"audio switching": "outside"})", 330, R"({"audio switching": 1})"},
        {R"({"audio switching": "hdmi"})", 330, R"({"audio switching": 2})"},
        {R"({"audio switching": "off"})", 330, R"({"audio switching": 3})"},
        {R"({"audio switching": "line"})", -2, kRefused},
        {R"({"audio switching": 1})", -2, kRefused},
        {R"({"audio volume": 0})", 331, R"({"audio volume": 0})"},
        {R"({"audio volume": 10})", 331, R"({"audio volume": 10})"},
        {R"({"audio volume": 10.9})", 331, R"({"audio volume": 10.9})"},
        {R"({"audio volume": -0.5})", 331, R"({"audio volume": -0.5})"},
        {R"({"audio volume": "default"})", 331, R"({"audio volume": 5})"},
        {R"({"audio volume": 11})", -2, kRefused},
        {R"({"audio volume": -1})", -2, kRefused},
        {R"({"audio volume": -1.5})", -2, kRefused},
        {R"({"audio volume": 4294967296})", -2, kRefused},
        {R"({"audio volume": "Default"})", -2, kRefused},
        {R"({"audio volume": "5"})", -2, kRefused},
        {R"({"audio volume": true})", -2, kRefused},
        {R"({"audio volume": null})", -2, kRefused},
        {R"({"audio volume": {"up": 1}})", -2, kRefused},
        {R"({"sound volume": 5})", 332, R"({"sound volume": 5})"},
        {R"({"sound volume": "default"})", 332, R"({"sound volume": 3})"},
        {R"({"sound volume": 6})", -2, kRefused},
        {R"({"recording quality": "super fine"})", 333, R"({"recording quality": 0})"},
        {R"({"recording quality": "fine"})", 333, R"({"recording quality": 1})"},
        {R"({"recording quality": "standard"})", 333, R"({"recording quality": 2})"},
        {R"({"recording quality": "economy"})", 333, R"({"recording quality": 3})"},
        {R"({"recording quality": "fast economy"})", 333, R"({"recording quality": 4})"},
        {R"({"recording quality": "ECONOMY"})", -2, kRefused},
        {R"({"recording quality": "economy "})", -2, kRefused},
        {R"({"compression method": "hevc"})", 334, R"({"compression method": 0})"},
        {R"({"compression method": "h264"})", 334, R"({"compression method": 1})"},
        {R"({"compression method": "H264"})", -2, kRefused},
        {R"({"recording mode": "normal"})", 335, R"({"recording mode": 0})"},
        {R"({"recording mode": "time lapse"})", 335, R"({"recording mode": 1})"},
        {R"({"recording mode": "lapse"})", -2, kRefused},
        {R"({"recording mode": 1})", -2, kRefused},
        {R"({"timelapse time": "1min"})", 336, R"({"timelapse time": 0})"},
        {R"({"timelapse time": "10min"})", 336, R"({"timelapse time": 1})"},
        {R"({"timelapse time": "30min"})", 336, R"({"timelapse time": 2})"},
        {R"({"timelapse time": "1hour"})", 336, R"({"timelapse time": 3})"},
        {R"({"timelapse time": "3hour"})", 336, R"({"timelapse time": 4})"},
        {R"({"timelapse time": "6hour"})", 336, R"({"timelapse time": 5})"},
        {R"({"timelapse time": "6 hour"})", -2, kRefused},
    });
}

// "auto power off" is answered under "power saving mode", numbered from "off" at 0 to "3hour" at
// 4. "auto power on" also becomes a number, but "setting menu button" and "wol setting" keep their
// "on" and "off" strings, so these look-alike switches cannot share one output form.
TEST(NetworkCommandConverter, DeviceSettingCommands)
{
    // A datetime is checked and then forwarded as the same text. The rows fix both ends of the
    // range: the first second of 2001 and the last second of 2029 are accepted, and one second
    // outside either end is refused. The calendar is checked as well, since month 13 and 30
    // February are refused.
    expectRows({
        {R"({"auto power off": "off"})", 337, R"({"power saving mode": 0})"},
        {R"({"auto power off": "30min"})", 337, R"({"power saving mode": 1})"},
        {R"({"auto power off": "1hour"})", 337, R"({"power saving mode": 2})"},
        {R"({"auto power off": "2hour"})", 337, R"({"power saving mode": 3})"},
        {R"({"auto power off": "3hour"})", 337, R"({"power saving mode": 4})"},
        {R"({"auto power off": "1HOUR"})", -2, kRefused},
        {R"({"auto power off": "1 hour"})", -2, kRefused},
        {R"({"auto power off": 1})", -2, kRefused},
        {R"({"datetime": "2021-06-30T14:05:00"})", 341, R"({"datetime": "2021-06-30T14:05:00"})"},
        {R"({"datetime": "2001-01-01T00:00:00"})", 341, R"({"datetime": "2001-01-01T00:00:00"})"},
        {R"({"datetime": "2029-12-31T23:59:59"})", 341, R"({"datetime": "2029-12-31T23:59:59"})"},
        {R"({"datetime": "2000-12-31T23:59:59"})", -2, kRefused},
        {R"({"datetime": "2030-01-01T00:00:00"})", -2, kRefused},
        {R"({"datetime": "2021-13-01T00:00:00"})", -2, kRefused},
        {R"({"datetime": "2021-02-30T00:00:00"})", -2, kRefused},
        {R"({"datetime": "yesterday"})", -2, kRefused},
        {R"({"datetime": ""})", -2, kRefused},
        {R"({"datetime": 20210630})", -2, kRefused},
        {R"({"datetime": {}})", -2, kRefused},
        {R"({"auto power on": "on"})", 353, R"({"auto power on": 1})"},
        {R"({"auto power on": "off"})", 353, R"({"auto power on": 0})"},
        {R"({"auto power on": true})", -2, kRefused},
        {R"({"auto power on": 1})", -2, kRefused},
        {R"({"setting menu button": "off"})", 355, R"({"setting menu button": "off"})"},
        {R"({"setting menu button": "on"})", 355, R"({"setting menu button": "on"})"},
        {R"({"setting menu button": "ON"})", -2, kRefused},
        {R"({"wol setting": "on"})", 359, R"({"wol setting": "on"})"},
        {R"({"wol setting": "off"})", 359, R"({"wol setting": "off"})"},
        {R"({"wol setting": " on"})", -2, kRefused},
        {R"({"wol setting": true})", -2, kRefused},
    });
}

// "contrast" and "contour correction" take 0 to 10 or "default", which is sent as 5. Unlike
// "brightness", they are not inverted, and "contrast" refuses "up". Fractions again count as cut
// towards zero but are forwarded whole, so 10.9 passes and -1.5 does not.
TEST(NetworkCommandConverter, PictureLevelAndModeCommands)
{
    // The values 1e10 and -1e10 do not fit in 32 bits, so they check that the range is judged
    // before any narrowing. The mode words are numbered from 0 in the order of these rows;
    // inserting a word in the middle of a list would shift the numbers after it.
    expectRows({
        {R"({"contrast": 0})", 350, R"({"contrast": 0})"},
        {R"({"contrast": 10})", 350, R"({"contrast": 10})"},
        {R"({"contrast": "default"})", 350, R"({"contrast": 5})"},
        {R"({"contrast": 11})", -2, kRefused},
        {R"({"contrast": -1})", -2, kRefused},
        {R"({"contrast": "5"})", -2, kRefused},
        {R"({"contrast": "up"})", -2, kRefused},
        {R"({"contrast": [5]})", -2, kRefused},
        {R"({"contour correction": 7})", 349, R"({"contour correction": 7})"},
        {R"({"contour correction": 10.9})", 349, R"({"contour correction": 10.9})"},
        {R"({"contour correction": -0.5})", 349, R"({"contour correction": -0.5})"},
        {R"({"contour correction": "default"})", 349, R"({"contour correction": 5})"},
        {R"({"contour correction": -1.5})", -2, kRefused},
        {R"({"contour correction": 1e10})", -2, kRefused},
        {R"({"contour correction": -1e10})", -2, kRefused},
        {R"({"contour correction": "Default"})", -2, kRefused},
        {R"({"digital zoom": "off"})", 344, R"({"digital zoom": 0})"},
        {R"({"digital zoom": "on"})", 344, R"({"digital zoom": 1})"},
        {R"({"digital zoom": "ON"})", -2, kRefused},
        {R"({"digital zoom": true})", -2, kRefused},
        {R"({"digital zoom": 1})", -2, kRefused},
        {R"({"white balance": "auto"})", 345, R"({"white balance": 0})"},
        {R"({"white balance": "one push"})", 345, R"({"white balance": 1})"},
        {R"({"white balance": "f-lamp"})", 345, R"({"white balance": 2})"},
        {R"({"white balance": "outdoor"})", 345, R"({"white balance": 3})"},
        {R"({"white balance": "indoor"})", 345, R"({"white balance": 4})"},
        {R"({"white balance": "once"})", -2, kRefused},
        {R"({"image mode": "standard"})", 346, R"({"image mode": 0})"},
        {R"({"image mode": "emphasis"})", 346, R"({"image mode": 1})"},
        {R"({"image mode": "color"})", 346, R"({"image mode": 2})"},
        {R"({"image mode": "whiteblack"})", 346, R"({"image mode": 3})"},
        {R"({"image mode": "projector"})", 346, R"({"image mode": 4})"},
        {R"({"image mode": "view"})", -2, kRefused},
        {R"({"image mode": ""})", -2, kRefused},
        {R"({"image mode": " standard"})", -2, kRefused},
    });
}

// The client sends two corners, and the body carries the first corner with a width and height:
// [10, 20, 74, 84] gives 74 - 10 = 64 and 84 - 20 = 64. Each difference must lie between 0 and
// 127, but the corner itself is not held to that range, so 200 and -20 are accepted as starting
// points. Other members, such as "colour", are dropped.
TEST(NetworkCommandConverter, ImageMaskCommands)
{
    // Each coordinate is cut before subtracting: [5.5, 0, 132.9, 0] gives 132 - 5 = 127 and
    // passes, where the raw difference of 127.4 would not. The first two numbers keep their
    // fractions. In the first wrapping row, -2147483648 - 2147483647 is -4294967295, which 32 bits
    // would turn into an acceptable 1; in the third row the same wrap would give 96. "draw" set to
    // "off" still needs a position.
    expectRows({
        {R"({"image mask state": "on"})", 347, R"({"image mask state": 1})"},
        {R"({"image mask state": "off"})", 347, R"({"image mask state": 0})"},
        {R"({"image mask state": "On"})", -2, kRefused},
        {R"({"image mask state": true})", -2, kRefused},
        {R"({"image mask state": 1})", -2, kRefused},
        {R"({"image mask": {"draw": "on", "position": [10, 20, 74, 84]}})", 348,
         R"({"image mask": {"draw": "on", "position": [10, 20, 64, 64]}})"},
        {R"({"image mask": {"draw": "off", "position": [10, 20, 10, 20]}})", 348,
         R"({"image mask": {"draw": "off", "position": [10, 20, 0, 0]}})"},
        {R"({"image mask": {"draw": "on", "position": [0, 0, 127, 127]}})", 348,
         R"({"image mask": {"draw": "on", "position": [0, 0, 127, 127]}})"},
        {R"({"image mask": {"draw": "on", "position": [200, 300, 250, 350]}})", 348,
         R"({"image mask": {"draw": "on", "position": [200, 300, 50, 50]}})"},
        {R"({"image mask": {"draw": "on", "position": [-20, -20, 0, 0]}})", 348,
         R"({"image mask": {"draw": "on", "position": [-20, -20, 20, 20]}})"},
        {R"({"image mask": {"draw": "on", "position": [10.9, 0, 20.2, 5]}})", 348,
         R"({"image mask": {"draw": "on", "position": [10.9, 0, 10, 5]}})"},
        {R"({"image mask": {"draw": "on", "position": [5.5, 0, 132.9, 0]}})", 348,
         R"({"image mask": {"draw": "on", "position": [5.5, 0, 127, 0]}})"},
        {R"({"image mask": {"draw": "on", "position": [1, 2, 3, 4], "colour": "red"}})", 348,
         R"({"image mask": {"draw": "on", "position": [1, 2, 2, 2]}})"},
        // Near the int32 ends the difference wraps in 32 bits; in 64 bits it is out of range.
        {R"({"image mask": {"draw": "on", "position": [2147483647, 0, -2147483648, 0]}})", -2, kRefused},
        {R"({"image mask": {"draw": "on", "position": [-2147483648, 0, 2147483647, 0]}})", -2, kRefused},
        {R"({"image mask": {"draw": "on", "position": [0, 2147483600, 0, -2147483600]}})", -2, kRefused},
        {R"({"image mask": {"draw": "on", "position": [0, 0, 128, 10]}})", -2, kRefused},
        {R"({"image mask": {"draw": "on", "position": [10, 20, 9, 84]}})", -2, kRefused},
        {R"({"image mask": {"draw": "on", "position": [1, 2, 3]}})", -2, kRefused},
        {R"({"image mask": {"draw": "on", "position": [1, 2, 3, 4, 5]}})", -2, kRefused},
        {R"({"image mask": {"draw": "on", "position": []}})", -2, kRefused},
        {R"({"image mask": {"draw": "on", "position": ["10", 2, 30, 4]}})", -2, kRefused},
        {R"({"image mask": {"draw": "on", "position": [true, 2, 30, 4]}})", -2, kRefused},
        {R"({"image mask": {"draw": "on", "position": [null, 2, 30, 4]}})", -2, kRefused},
        {R"({"image mask": {"draw": "on"}})", -2, kRefused},
        {R"({"image mask": {"position": [1, 2, 3, 4]}})", -2, kRefused},
        {R"({"image mask": {}})", -2, kRefused},
        {R"({"image mask": {"draw": "ON", "position": [1, 2, 3, 4]}})", -2, kRefused},
        {R"({"image mask": {"draw": true, "position": [1, 2, 3, 4]}})", -2, kRefused},
        {R"({"image mask": {"draw": "off"}})", -2, kRefused},
        {R"({"image mask": "on"})", -2, kRefused},
    });
}

// Both checks are static and give their verdict from the request alone, so they can be tested
// without a converter object and without changing the machine's settings.
TEST(NetworkCommandConverter, NetworkAndHostNameChecksNeedNoNetwork)
{
    using Kind = ClNetworkCommandConverter::stNetworkSetting_t::eKind;
    // Fills in the six members a setting needs and varies only the four that the cases are about.
    // Requests with a missing member or one of the wrong type cannot be built this way and are
    // written as JSON text below.
    const auto request = [](const char* inet, const char* ip, const char* netmask, const char* dns2) {
        return Json::object({{"network setting", Json::object({{"inet", inet},
                                                                {"ip", ip},
                                                                {"netmask", netmask},
                                                                {"gateway", "192.168.0.1"},
                                                                {"dns1", "192.168.0.1"},
                                                                {"dns2", dns2}})}});
    };
    const struct {
        Json request;
        Kind kind;
    } cases[] = {
        {request("static", "192.168.0.10", "255.255.255.0", "192.168.0.2"), Kind::manual},
        {request("static", "192.168.0.10", "255.255.255.248", "192.168.0.2"), Kind::manual},
        {request("static", "192.168.0.10", "128.0.0.0", "192.168.0.2"), Kind::manual},
        {request("dhcp", "192.168.0.10", "255.255.255.0", "192.168.0.2"), Kind::dynamic},
        {request("dhcp", "fe80::1", "255.255.255.0", "::1"), Kind::dynamic},
        {request("static", "fe80::1", "255.255.255.0", "192.168.0.2"), Kind::unusable},
        {request("static", "192.168.0.10", "255.255.255.0", "2001:db8::2"), Kind::unusable},
        {request("static", "192.168.0.10", "255.255.255.252", "192.168.0.2"), Kind::refused},
        {request("static", "192.168.0.10", "255.255.255.254", "192.168.0.2"), Kind::refused},
        {request("static", "192.168.0.10", "255.255.255.255", "192.168.0.2"), Kind::refused},
        {request("static", "192.168.0.10", "0.0.0.0", "192.168.0.2"), Kind::refused},
        {request("static", "192.168.0.10", "255.255.255.000", "192.168.0.2"), Kind::refused},
        {request("static", "192.168.0.10", "255.255.255.0 ", "192.168.0.2"), Kind::refused},
        {request("static", "192.168.0.10", "255.255.255.0", ""), Kind::refused},
        {request("dhcp", "192.168.0.10", "255.255.255.0", ""), Kind::refused},
        {request("static", "camera", "255.255.255.0", "192.168.0.2"), Kind::refused},
        {request("DHCP", "192.168.0.10", "255.255.255.0", "192.168.0.2"), Kind::refused},
        {request("auto", "192.168.0.10", "255.255.255.0", "192.168.0.2"), Kind::refused},
        {am::json::parse(R"({"network setting": {"inet": "dhcp", "ip": "192.168.0.10", "netmask": "255.255.255.0",
                           "gateway": "192.168.0.1", "dns1": "192.168.0.1"}})"),
         Kind::refused},
        {am::json::parse(R"({"network setting": {"inet": "dhcp", "ip": 5, "netmask": "255.255.255.0",
                           "gateway": "192.168.0.1", "dns1": "192.168.0.1", "dns2": "192.168.0.2"}})"),
         Kind::refused},
        {am::json::parse(R"({"network setting": "dhcp"})"), Kind::refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(am::json::dump(c.request));
        EXPECT_EQ(ClNetworkCommandConverter::judgeNetworkSetting(c.request).kind, c.kind);
    }
    const auto manual =
        ClNetworkCommandConverter::judgeNetworkSetting(request("static", "192.168.0.10", "255.255.255.0", "192.168.0.2"));
    EXPECT_EQ(manual.address, "192.168.0.10/24");

    const struct {
        // A std::string and not a char pointer, because one name contains a zero byte and needs
        // its length of 6 given explicitly. That literal is split after \0 since the digits 01
        // directly behind it would be read as part of the octal escape.
        std::string name;
        bool accepted;
    } names[] = {
        {"cam01", true},
        {"", true},
        {"a", true},
        {"doc-camera.lab.example", true},
        {std::string(63, 'a'), true},
        {std::string(63, 'a') + "." + "b", false},  // 65 characters
        {std::string(64, 'a'), false},              // a label of 64
        {std::string(31, 'a') + "." + std::string(32, 'b'), true},
        {"-cam", false},
        {"cam-", false},
        {"cam..01", false},
        {".cam", false},
        {"cam.", false},
        {"cam 01", false},
        {"cam01\n", false},
        {"cam01\nroot", false},
        {std::string("cam\0" "01", 6), false},
        {"cam;reboot", false},
        {"$(reboot)", false},
        {"cam_01", false},
        {"kamera\xc3\xa9", false},
    };
    // The names pin two limits: a label may have 63 characters and the whole name 64. So 31 + 1 +
    // 32 = 64 is accepted, 63 + 1 + 1 = 65 is too long, and a single label of 64 fails although
    // the total would fit. Labels hold letters, digits and inner hyphens, and none may be empty,
    // which rules out a leading, trailing or doubled dot. The wholly empty name is nevertheless
    // accepted.
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(ClNetworkCommandConverter::isAcceptedHostName(n.name), n.accepted);
    }
}

}  // namespace
