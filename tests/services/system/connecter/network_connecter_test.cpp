// The network connecter on the in-process hub rig: one table of requests from the fake network service, each
// with the state, block words and simulator rules it meets, and what the hub did: camera-link frames, the
// answer to the network service byte for byte, screen notices, request bits and the user-activity event.
#include "connecter_rows.h"

#include "clNetworkConnecter.h"
#include "connecterReply.h"
#include "networkReplyTraits.h"
#include "requestWords.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <set>

#include <sys/stat.h>

namespace {

using namespace request_words;
using namespace std::chrono_literals;
using am::testkit::recordText;
using fetest::F;
using fetest::stFRAME_t;
using hubrig::Json;
using hubrig::LogCapture;

// GoogleTest takes ownership of the environment and runs its SetUp before the first test and its
// TearDown after the last, so nothing here deletes it. The constant is not read anywhere below; it
// exists so that the registration runs as a static initialiser, before the tests start.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new hubrig::HubRigEnvironment);

// Short names for the first number of a camera-link command. A row uses the same name in the
// frames it expects and in its refuse() and silent() rules, so rule and expectation match the same
// command, as with kZoom and 0x200 for a tele movement.
constexpr uint32_t kEv = fetest::kEv, kMode = fetest::kMode, kPicture = fetest::kPicture, kZoom = fetest::kZoom,
                   kFocus = fetest::kFocus, kPlayback = fetest::kPlayback, kAudio = fetest::kAudio,
                   kLapse = fetest::kLapse, kCalendar = fetest::kCalendar, kRtc = fetest::kRtc,
                   kSpeaker = fetest::kSpeaker, kNd = fetest::kNd, kSystem = fetest::kSystem;
// The SD format rows use this number both for the frame they expect and for the rule that refuses
// or drops it. If only one side changed, the rule would no longer meet the command and the failure
// rows would see a success.
constexpr uint32_t kSdFormat = 0x30600;
// The first command of the recording set-up: video capture enabled.
const stFRAME_t kRecordingSetUp = F(fetest::kVideo, 0x100, 0);
// A byte offset into the settings block, not a value of the switch. Rows hand it to word()
// together with the value the block is to hold, for example 8 for the still playback rows and 6
// for the play selection.
constexpr std::size_t kSwitchInput = offsetof(stAllSettingValue_t, iSwitchInputState);
// The switches the lighting and anti-reflection machines send, and the words they start from.
constexpr uint32_t kLightingSet = 0xE0300, kLightingSwitch = 0x100, kAntireflectionSwitch = 0x1100;
constexpr std::size_t kLightingWord = offsetof(stAllSettingValue_t, iLightingState);
constexpr std::size_t kAntireflectionWord = offsetof(stAllSettingValue_t, iAntireflectionState);
// A macro and not a function because offsetof needs the member's name itself. It yields the byte
// offset that word() and leaves() take, so a row names a member while the test writes and reads
// the block by offset.
#define BLOCK_WORD(member) offsetof(stAllSettingValue_t, member)

using connecter_rows::kSite;

// One message the screen service must receive. The id and the text are compared exactly, and the
// expected record length is taken from the size of the text, so a row states no length of its own.
struct stSCREEN_t {
    int id;
    std::string text;
};

// How a row's frames are compared with those the simulator received.
enum class eFRAMES { Exact, Prefix, Commands };

// One request and everything the hub is expected to do with it.
struct stROW_t {
    // The name also becomes the test's name after every character that is no letter or digit is
    // turned into an underscore. GoogleTest needs those names to be unique, so two rows must
    // differ in more than punctuation or blanks.
    std::string name;
    // Besides choosing the handler through the message map, the id is looked up by handlerOf() to
    // find the handler name that the check of an error reply's source position needs.
    int id = 0;
    std::string body;
    // The default is the plain camera state, in which the actions are served. Rows that leave it
    // out therefore test the request itself, and rows about refusals by state must say so with
    // in().
    int state = STATE_CAMERA;
    // Byte offset and value of block words that the test writes before the request. They are
    // written in the order given, so for a repeated offset the last value stands.
    std::vector<std::pair<std::size_t, int32_t>> words;
    std::vector<std::pair<uint32_t, uint32_t>> refused;  // camera-link commands the simulator refuses
    // Unlike a refused command, which gets a negative reply, these run into the hub's wait for an
    // answer. The test shortens that wait for such rows only.
    std::vector<std::pair<uint32_t, uint32_t>> unanswered;  // and those it does not answer
    // Runs as the last step before the request is delivered, after the state, the words and the
    // simulator rules, so it can override any of them. It is the place for set-up that needs the
    // running hub or the sandbox, which do not belong in the table's own expressions.
    std::function<void()> preset;
    // With the default Exact comparison an empty list is a claim too: the request must cause no
    // camera-link frame at all. A row that forgets a frame fails and does not pass unnoticed.
    std::vector<stFRAME_t> frames;
    std::optional<std::string> answer;  // none: nothing for the network service
    // The test looks at this only when answer is set as well. It then expects exactly two messages
    // for the network service, the answer first and the verdict second; without a verdict it
    // expects exactly one.
    std::optional<std::string> verdict;  // the verdict behind the answer, for an action that became no request
    // Compared in order and in number, so an empty list means that the screen must be told
    // nothing.
    std::vector<stSCREEN_t> screen;
    // Both request words are compared whole, not bit by bit. The defaults of 0 therefore demand
    // that the request raised nothing, and a row that expects one bit also demands that no other
    // bit is set.
    uint32_t bits0 = 0;
    uint32_t bits1 = 0;
    // False is checked as strictly as true: if event 32 was offered although the row does not say
    // active(), the row fails. This is how the rows tell a refused action from one that counts as
    // use of the device.
    bool activity = false;  // event 32 offered to the mini machines
    // What the handler returns, as the rows expect it: 0 for a message that was dealt with, even
    // if the action failed and an error was answered, -1 for one that was dropped, and -2 for an
    // id that has no entry in the message map.
    int result = 0;
    // Only presence is tested, so extra lines in the log do not fail a row. A row that must prove
    // silence needs another check.
    std::vector<std::string> logs;  // lines that must be among the handler's
    std::vector<std::pair<std::size_t, int32_t>> after;  // block words afterwards
    eFRAMES framesCheck = eFRAMES::Exact;
    // Key and value as the settings document holds them in the hub after the request, without
    // waiting for the delayed write to the file. The value can be of another kind than the block
    // word, such as "60hz" for the word 2.
    std::vector<std::pair<std::string, Json>> stored;     // camera settings document afterwards
    // Three cases are told apart here: no value means the commands are not looked at, an empty
    // list means that none may have run, and a filled list must match in order. A row gets the
    // second case with runs({}).
    std::optional<std::vector<std::string>> calls;        // the stand-in commands run, in order

    // Each of these setters returns the row itself so that calls can be chained on the temporary
    // that Row() returns. The chain must end in the same expression, as push_back does by copying
    // the row, because the temporary is gone after it.
    stROW_t& in(int s) { state = s; return *this; }
    // Adds to the list, as refuse(), silent(), stores(), notice(), logs_() and leaves() do, so a
    // row may call these several times. sends(), answers(), runs() and raises() replace what was
    // there, so a second call to one of those would drop the first.
    stROW_t& word(std::size_t offset, int32_t value) { words.emplace_back(offset, value); return *this; }
    stROW_t& refuse(uint32_t main, uint32_t sub) { refused.emplace_back(main, sub); return *this; }
    stROW_t& silent(uint32_t main, uint32_t sub) { unanswered.emplace_back(main, sub); return *this; }
    stROW_t& with(std::function<void()> f) { preset = std::move(f); return *this; }
    // Takes the complete list in one call and leaves the comparison at its default. A row must not
    // combine it with sendsFirst() or commands(): all three write the same list, and the
    // comparison mode set by the other two would stay.
    stROW_t& sends(std::vector<stFRAME_t> f) { frames = std::move(f); return *this; }
    // The frames start with these (the recording set-up may follow).
    stROW_t& sendsFirst(std::vector<stFRAME_t> f) { frames = std::move(f); framesCheck = eFRAMES::Prefix; return *this; }
    // These commands in this order, their parameters not compared.
    stROW_t& commands(std::vector<stFRAME_t> f) { frames = std::move(f); framesCheck = eFRAMES::Commands; return *this; }
    stROW_t& stores(std::string key, Json value) { stored.emplace_back(std::move(key), std::move(value)); return *this; }
    // Storing even an empty list gives the optional a value, which is what turns the check on.
    // runs({}) is therefore a demand that no command ran, not a way to skip the check.
    stROW_t& runs(std::vector<std::string> lines) { calls = std::move(lines); return *this; }
    stROW_t& answers(std::string text) { answer = std::move(text); return *this; }
    stROW_t& decides(std::string text) { verdict = std::move(text); return *this; }
    stROW_t& notice(int noticeId, std::string text) { screen.push_back({noticeId, std::move(text)}); return *this; }
    // Word 0 comes first, then word 1, and both are set at once. A row that expects a bit in only
    // one word passes 0 for the other, as record start does with raises(0,
    // REQ_RECORD_ACTION_START).
    stROW_t& raises(uint32_t word0, uint32_t word1) { bits0 = word0; bits1 = word1; return *this; }
    stROW_t& active() { activity = true; return *this; }
    stROW_t& gives(int r) { result = r; return *this; }
    // The underscore is needed because the member logs already has the name, and a class cannot
    // have a data member and a function of the same name.
    stROW_t& logs_(std::string line) { logs.push_back(std::move(line)); return *this; }
    stROW_t& leaves(std::size_t offset, int32_t value) { after.emplace_back(offset, value); return *this; }
};

// Fills in what a row cannot do without and leaves the rest at the defaults. A bare Row thus
// demands result 0, no frames, no answer, no screen message, no request bits and no activity;
// every chained call loosens or replaces one of these demands.
stROW_t Row(std::string name, int id, std::string body)
{
    stROW_t row;
    row.name = std::move(name);
    row.id = id;
    row.body = std::move(body);
    return row;
}

// GoogleTest uses this operator to print the parameter of a failing test. Without it the output
// would show the raw bytes of the struct instead of the row's name.
std::ostream& operator<<(std::ostream& out, const stROW_t& row)
{
    return out << row.name;
}

// The handler's name of a network id.
std::string handlerOf(int id)
{
    // Ids that run a handler but answer nothing have no traits, so the lookup can give null and
    // the result is then a question mark. The table test calls this only for rows that expect an
    // answer.
    const connecter_reply::stREPLY_TRAITS_t* traits = network_reply::traitsOf(id);
    return traits != nullptr ? traits->name : "?";
}

// --- The table ---

const char* const kZoomTele = R"({"dest": "system", "src": "network", "addr": "a", "id": 3, "zoom": {"tele": 3}})";
// The error detail repeats the request as the handler readied it, not as it was sent: dest has
// become network, src has become system, and the members are in sorted order. Since that text is
// itself a JSON string inside the reply, its quotes are escaped. The <site> mark holds the place
// of the handler's source position.
const char* const kZoomTeleBusy =
    R"({"addr": "a", "dest": "network", "id": 3, "info": {"detail": "<site>busy : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 3, \"src\": \"system\", \"zoom\": {\"tele\": 3}}", "value": -1}, "src": "system", "zoom": "error"})";
const char* const kFinishScreen = R"({"dest": "screen", "screen": "finish screen", "src": "system"})";

// Replaces the whole src member, so the source argument must be a complete member such as "src":
// "remote". The search needs the exact spelling with one blank after the colon. A body without it
// comes back unchanged, so the row would quietly test the request as it was written.
std::string withSource(const std::string& body, const std::string& source)
{
    std::string text = body;
    const std::string network = R"("src": "network")";
    const std::size_t at = text.find(network);
    return at == std::string::npos ? text : text.replace(at, network.size(), source);
}

// The sandbox belongs to the running environment. The table uses this only inside preset lambdas,
// which run within a test; a direct call in rows() would run while the table is still being built.
am::testkit::SandboxRoot& sandbox()
{
    return hubtest::HubEnvironment::world()->root;
}

// A setting request of a LAN client: "addr" "a", the id, the member with its value as JSON text.
std::string lanSetting(const std::string& key, const std::string& value, int requestId = 5)
{
    // The value is pasted in as JSON text, so a string needs its own quotes. With "2" the flicker
    // mode request ends in "flicker mode": 2, a number, while R"("4k")" gives a string. This lets
    // one helper send right and wrong types alike, including null and true.
    return R"({"dest": "system", "src": "network", "addr": "a", "id": )" + std::to_string(requestId) + R"(, ")" +
           key + R"(": )" + value + "}";
}

// Its success reply.
std::string success(const std::string& key, int requestId = 5)
{
    // Building the object and dumping it gives the sorted members and the spacing that the hub's
    // own text has, which matters because the answer is compared as text. The key's place among
    // the others changes with its name: "audio volume" comes before dest, "usb format" after src.
    return am::json::dump(
        Json{{"addr", "a"}, {"dest", "network"}, {"id", requestId}, {key, "success"}, {"src", "system"}});
}

// Its error reply, the detail the site and the text.
std::string failure(const std::string& key, const std::string& text, int requestId = 5)
{
    // For handlers that put their source position in front of the message. Failures whose detail
    // is the message alone, as with freeze, cannot use this and have their reply written out in
    // the row.
    return am::json::dump(Json{{"addr", "a"},
                               {"dest", "network"},
                               {"id", requestId},
                               {"info", Json{{"detail", kSite + text}, {"value", -1}}},
                               {key, "error"},
                               {"src", "system"}});
}

// The error reply of an irregular command: the request repeated, "dest" and "src" readied.
std::string irregularReply(const std::string& key, const std::string& value, int requestId = 5)
{
    // The value is parsed first so that it appears as the hub would write it after reading the
    // request. For "usb format" and 1 the detail after the site is: irregular command : {"addr":
    // "a", "dest": "network", "id": 5, "src": "system", "usb format": 1}. The outer dump then
    // escapes the quotes.
    const Json readied{{"addr", "a"}, {"dest", "network"}, {"id", requestId}, {key, Json::parse(value)}, {"src", "system"}};
    return failure(key, "irregular command : " + am::json::dump(readied), requestId);
}

// GoogleTest calls this to generate the tests, outside of any running test. The rows may therefore
// only hold data and lambdas; anything that touches the hub, the state machine or the sandbox has
// to wait inside a preset.
std::vector<stROW_t> rows()
{
    std::vector<stROW_t> t;

    // --- The envelope ---
    t.push_back(Row("dest other than system is dropped", 306,
                    R"({"dest": "network", "src": "network", "addr": "a", "id": 1, "zoom": "stop"})").gives(-1));
    // The text ends after the colon, so there is no object to take a dest, an address or an id
    // from. The row sets no answer, which means that even an error reply would fail it.
    t.push_back(Row("text that does not parse is dropped", 309, "{\"dest\": \"system\", \"antireflection\": ")
                    .gives(-1));
    // The body is well formed and addressed to the hub, so only the missing map entry can stop it.
    // That is why the result is -2 and not the -1 of a dropped message. The test of the message
    // map further down checks that 354 is absent.
    t.push_back(Row("an id without entry runs no handler", 354,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 1, "shutter limit": "on"})")
                    .gives(-2)
                    .logs_("Not found message : 354"));
    // A success reply is the request itself with dest and src rewritten and the setting's value
    // replaced by "success". Members such as note therefore travel back unchanged, and a client
    // can attach data of its own to a request.
    t.push_back(Row("members the hub does not read come back in the success reply", 309,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 4, "note": [1, 2], "antireflection": 1})")
                    .word(kAntireflectionWord, 0)
                    .sends({F(kEv, kAntireflectionSwitch, 1)})
                    .answers(R"({"addr": "a", "antireflection": "success", "dest": "network", "id": 4, "note": [1, 2], "src": "system"})"));
    // Anti-reflection answers whatever the source is, so a request without src still gets its
    // reply. Zoom behaves differently: a few rows below, the same omission moves the lens but
    // brings no answer.
    t.push_back(Row("a reply to a request without src carries src system", 309,
                    R"({"dest": "system", "addr": "a", "id": 4, "antireflection": 0})")
                    .word(kAntireflectionWord, 1)
                    .sends({F(kEv, kAntireflectionSwitch, 0)})
                    .answers(R"({"addr": "a", "antireflection": "success", "dest": "network", "id": 4, "src": "system"})"));

    // --- Zoom ---
    t.push_back(Row("zoom tele from a LAN client", 306, kZoomTele)
                    .sends({F(kZoom, 0x200, 3)})
                    .answers(R"({"addr": "a", "dest": "network", "id": 3, "src": "system", "zoom": "success"})")
                    .active());
    // Zoom replies only when the source is network. For the remote, and in the next row for a
    // request without src, the movement and the activity are the same as for a LAN client and only
    // the answer is missing.
    t.push_back(Row("zoom tele from the remote", 306, withSource(kZoomTele, R"("src": "remote")"))
                    .sends({F(kZoom, 0x200, 3)})
                    .active());
    t.push_back(Row("zoom tele without src", 306, R"({"dest": "system", "addr": "a", "id": 3, "zoom": {"tele": 3}})")
                    .sends({F(kZoom, 0x200, 3)})
                    .active());
    // The busy test comes before anything is carried out: no frame is sent and no activity is
    // counted. The LAN client learns of it through an error reply, so the message counts as dealt
    // with and the result stays 0.
    t.push_back(Row("zoom in the region choice is busy", 306, kZoomTele).in(STATE_DESTINATION).answers(kZoomTeleBusy));
    t.push_back(Row("zoom before the first state is busy", 306, kZoomTele).in(STATE_NONE).answers(kZoomTeleBusy));
    // The remote gets no busy reply for zoom, so the refusal shows only in the result -1 and in
    // the log. The logged request is already readied, hence dest network and src system although
    // the remote sent it.
    t.push_back(Row("zoom from the remote in the region choice is dropped", 306,
                    withSource(kZoomTele, R"("src": "remote")"))
                    .in(STATE_DESTINATION)
                    .gives(-1)
                    .logs_(R"(busy : {"addr": "a", "dest": "network", "id": 3, "src": "system", "zoom": {"tele": 3}})"));
    // The request has the right form, so it passes the reader and fails only when actZoom judges
    // the position. The detail is then the failure text with its trailing blank, without the
    // repeated request that an irregular command carries, and the failed action does not count as
    // activity.
    t.push_back(Row("zoom to a position out of range fails in actZoom", 306,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 5, "zoom": {"direct": 40000}})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 5, "info": {"detail": "<site>Failed actZoom : ", "value": -1}, "src": "system", "zoom": "error"})")
                    .logs_("Failed actZoom"));
    t.push_back(Row("zoom failure from the remote is not answered", 306,
                    R"({"dest": "system", "src": "remote", "addr": "a", "id": 5, "zoom": {"direct": 40000}})")
                    .logs_("Failed actZoom"));
    // The word "auto" takes the place of a speed here and is sent to the camera as 15, with the
    // same command as a wide movement at a numbered speed.
    t.push_back(Row("zoom wide at the automatic speed", 306,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 6, "zoom": {"wide": "auto"}})")
                    .sends({F(kZoom, 0x300, 15)})
                    .answers(R"({"addr": "a", "dest": "network", "id": 6, "src": "system", "zoom": "success"})")
                    .active());
    // Both directions are present and wide is written first, yet only the tele command goes out,
    // with tele's own speed 5. The choice depends on which member the handler asks for first and
    // not on the order in the text.
    t.push_back(Row("zoom with tele and wide goes tele", 306,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 6, "zoom": {"wide": 2, "tele": 5}})")
                    .sends({F(kZoom, 0x200, 5)})
                    .answers(R"({"addr": "a", "dest": "network", "id": 6, "src": "system", "zoom": "success"})")
                    .active());
    t.push_back(Row("zoom stop", 306, R"({"dest": "system", "src": "network", "addr": "a", "id": 7, "zoom": "stop"})")
                    .sends({F(kZoom, 0x100)})
                    .answers(R"({"addr": "a", "dest": "network", "id": 7, "src": "system", "zoom": "success"})")
                    .active());
    // Together with the next row this fixes the order of two tests: the state is judged before the
    // word. The unknown word "start" is answered busy in the region choice and irregular in the
    // camera state.
    t.push_back(Row("zoom with a word it does not know is busy in the region choice, as every action", 306,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 8, "zoom": "start"})")
                    .in(STATE_DESTINATION)
                    .answers(R"({"addr": "a", "dest": "network", "id": 8, "info": {"detail": "<site>busy : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 8, \"src\": \"system\", \"zoom\": \"start\"}", "value": -1}, "src": "system", "zoom": "error"})"));
    t.push_back(Row("zoom with a word it does not know is irregular", 306,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 8, "zoom": "start"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 8, "info": {"detail": "<site>irregular command : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 8, \"src\": \"system\", \"zoom\": \"start\"}", "value": -1}, "src": "system", "zoom": "error"})"));
    t.push_back(Row("zoom with an object of no known member is irregular", 306,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 8, "zoom": {"speed": 3}})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 8, "info": {"detail": "<site>irregular command : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 8, \"src\": \"system\", \"zoom\": {\"speed\": 3}}", "value": -1}, "src": "system", "zoom": "error"})"));

    // --- Focus ---
    t.push_back(Row("focus af area while no autofocus runs fails", 307,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 9, "focus": "af area"})")
                    .with([] { hubrig::HubRigEnvironment::links().fixMiniState("STATE-AF", 1); })
                    .answers(R"({"addr": "a", "dest": "network", "focus": "error", "id": 9, "info": {"detail": "<site>Failed actFocus : ", "value": -1}, "src": "system"})")
                    .logs_("Failed actFocus"));
    // Focus is uneven towards the remote: errors are answered, as here, but a success is not, as
    // the row with direct 3 shows. For zoom neither of the two is answered to the remote.
    t.push_back(Row("focus failure from the remote is answered all the same", 307,
                    R"({"dest": "system", "src": "remote", "addr": "a", "id": 9, "focus": "af area"})")
                    .with([] { hubrig::HubRigEnvironment::links().fixMiniState("STATE-AF", 1); })
                    .answers(R"({"addr": "a", "dest": "network", "focus": "error", "id": 9, "info": {"detail": "<site>Failed actFocus : ", "value": -1}, "src": "system"})"));
    // The autofocus mini state is pinned to 2 here and to 1 in the failing rows above. With 2 the
    // request is accepted without a camera command, and it still counts as activity.
    t.push_back(Row("focus af area while an autofocus runs does nothing and succeeds", 307,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 9, "focus": "af area"})")
                    .with([] { hubrig::HubRigEnvironment::links().fixMiniState("STATE-AF", 2); })
                    .answers(R"({"addr": "a", "dest": "network", "focus": "success", "id": 9, "src": "system"})")
                    .active());
    t.push_back(Row("focus autofocus mode 5 sets zoom sync", 307,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 10, "focus": {"autofocus mode": 5}})")
                    .sends({F(kFocus, 0x600, 1)})
                    .answers(R"({"addr": "a", "dest": "network", "focus": "success", "id": 10, "src": "system"})")
                    .active());
    // The direct step is turned into a lens position: 4096 + 2048 * 3 = 10240 for step 3. The row
    // writes the sum out so that the base and the width of a step can be read from it.
    t.push_back(Row("focus success from the remote is not answered", 307,
                    R"({"dest": "system", "src": "remote", "addr": "a", "id": 10, "focus": {"direct": 3}})")
                    .sends({F(kFocus, 0x400, 4096 + 2048 * 3)})
                    .active());
    // The words "af area" are valid as the plain value of focus but not as a member of an object.
    // The request is refused by its form, before the autofocus state matters, so no mini state is
    // pinned here.
    t.push_back(Row("focus object with af area is irregular, answered to the remote too", 307,
                    R"({"dest": "system", "src": "remote", "addr": "a", "id": 11, "focus": {"af area": 4}})")
                    .answers(R"({"addr": "a", "dest": "network", "focus": "error", "id": 11, "info": {"detail": "<site>irregular command : {\"addr\": \"a\", \"dest\": \"network\", \"focus\": {\"af area\": 4}, \"id\": 11, \"src\": \"system\"}", "value": -1}, "src": "system"})"));

    // --- Menu and enter ---
    t.push_back(Row("menu opens the main menu", 360, R"({"dest": "system", "src": "network", "addr": "a", "id": 12, "menu": "action"})")
                    .notice(5, R"({"dest": "screen", "screen": "main menu", "src": "system"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 12, "menu": "success", "src": "system"})")
                    .active());
    t.push_back(Row("menu with another word from the remote is answered irregular", 360,
                    R"({"dest": "system", "src": "remote", "addr": "a", "id": 12, "menu": "open"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 12, "info": {"detail": "<site>irregular command : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 12, \"menu\": \"open\", \"src\": \"system\"}", "value": -1}, "menu": "error", "src": "system"})"));
    // As with zoom, the state decides before the word is read. The same body in the camera state
    // is answered as irregular, which the row before shows.
    t.push_back(Row("malformed menu in the region choice is busy", 360,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 12, "menu": "open"})")
                    .in(STATE_DESTINATION)
                    .answers(R"({"addr": "a", "dest": "network", "id": 12, "info": {"detail": "<site>busy : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 12, \"menu\": \"open\", \"src\": \"system\"}", "value": -1}, "menu": "error", "src": "system"})"));
    // While recording the menu stays closed, so no screen message is expected. The reply is a
    // success nevertheless: it says that the request was understood, not that a menu appeared.
    t.push_back(Row("menu while recording does nothing and still counts as activity", 360,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 12, "menu": "action"})")
                    .word(offsetof(stAllSettingValue_t, iRecordState), 1)
                    .answers(R"({"addr": "a", "dest": "network", "id": 12, "menu": "success", "src": "system"})")
                    .active());
    // In the region choice the remote works as a key pad for the screen. Its enter becomes a key
    // notification, while the same request from a LAN client in the next row is refused as busy.
    // In the camera state the notification is the same, but there it also counts as activity.
    t.push_back(Row("the remote's enter in the region choice tells the screen, without activity", 361,
                    R"({"dest": "system", "src": "remote", "enter": "action"})")
                    .in(STATE_DESTINATION)
                    .notice(25, R"({"dest": "screen", "operation key notify": "enter", "src": "system"})"));
    t.push_back(Row("enter from a LAN client in the region choice is busy", 361,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 13, "enter": "action"})")
                    .in(STATE_DESTINATION)
                    .answers(R"({"addr": "a", "dest": "network", "enter": "error", "id": 13, "info": {"detail": "<site>busy : {\"addr\": \"a\", \"dest\": \"network\", \"enter\": \"action\", \"id\": 13, \"src\": \"system\"}", "value": -1}, "src": "system"})"));
    t.push_back(Row("enter in the camera state", 361, R"({"dest": "system", "src": "remote", "enter": "action"})")
                    .notice(25, R"({"dest": "screen", "operation key notify": "enter", "src": "system"})")
                    .active());

    // --- Recording and still capture ---
    t.push_back(Row("record start in the camera state", 302,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 20, "record": "start"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 20, "record": "success", "src": "system"})")
                    .raises(0, REQ_RECORD_ACTION_START)
                    .active());
    // The remote's record button becomes a key in the region choice, so no request bit may be
    // raised. Unlike enter, still capture, freeze and rotation in this state, it does count as
    // activity.
    t.push_back(Row("the remote's record in the region choice is the key down", 302,
                    R"({"dest": "system", "src": "remote", "record": "start"})")
                    .in(STATE_DESTINATION)
                    .notice(25, R"({"dest": "screen", "operation key notify": "down", "src": "system"})")
                    .active());
    t.push_back(Row("record start from a LAN client in the region choice is busy, nothing raised", 302,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 20, "record": "start"})")
                    .in(STATE_DESTINATION)
                    .answers(R"({"addr": "a", "dest": "network", "id": 20, "info": {"detail": "<site>busy : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 20, \"record\": \"start\", \"src\": \"system\"}", "value": -1}, "record": "error", "src": "system"})"));
    // The handler accepts any word for record and leaves the judgement to actRecording. An unknown
    // word is therefore a failed action with a short detail, while a value of the wrong type, as
    // the number two rows on, is an irregular command.
    t.push_back(Row("record pause fails in actRecording", 302,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 21, "record": "pause"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 21, "info": {"detail": "<site>Failed actRecording : ", "value": -1}, "record": "error", "src": "system"})")
                    .logs_("Failed actRecording"));
    t.push_back(Row("record stop", 302, R"({"dest": "system", "src": "remote", "record": "stop"})")
                    .raises(0, REQ_RECORD_STOP)
                    .active());
    // The words start and action raise different requests in different words: start sets
    // REQ_RECORD_ACTION_START in word 1, action sets REQ_RECORD_START in word 0. Since both words
    // are compared whole, mixing them up fails the row.
    t.push_back(Row("record action", 302, R"({"dest": "system", "src": "network", "addr": "a", "id": 22, "record": "action"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 22, "record": "success", "src": "system"})")
                    .raises(REQ_RECORD_START, 0)
                    .active());
    t.push_back(Row("record as a number is irregular", 302, R"({"dest": "system", "src": "network", "addr": "a", "id": 23, "record": 1})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 23, "info": {"detail": "<site>irregular command : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 23, \"record\": 1, \"src\": \"system\"}", "value": -1}, "record": "error", "src": "system"})"));
    // A recording or still capture state that is starting has not stored its id yet: a state all the same.
    t.push_back(Row("record stop while a state starts (its id still 0) is served", 302,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 25, "record": "stop"})")
                    .in(hubrig::kStartingState)
                    .answers(R"({"addr": "a", "dest": "network", "id": 25, "record": "success", "src": "system"})")
                    .raises(0, REQ_RECORD_STOP)
                    .active());
    t.push_back(Row("still capture while a state starts (its id still 0) is served", 303,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 26, "still capture": "action"})")
                    .in(hubrig::kStartingState)
                    .answers(R"({"addr": "a", "dest": "network", "id": 26, "src": "system", "still capture": "success"})")
                    .raises(REQ_STILL_CAPTURE, 0)
                    .active());
    // Before the first state the remote's record is dropped with -1. Still capture from the remote
    // in the same situation ends with result 0, as a later row shows, so the two handlers must not
    // be assumed to agree.
    t.push_back(Row("record from the remote before the first state is dropped", 302,
                    R"({"dest": "system", "src": "remote", "record": "start"})")
                    .in(STATE_NONE)
                    .gives(-1));
    // Two messages go to the network service. The first, with address and id, says that the
    // request was accepted; the second is the outcome, and since no recording request was raised
    // it comes at once as busy. It carries neither address nor id, so a client cannot match it to
    // its request by those.
    t.push_back(Row("record with the highlight shown is refused on the screen, its verdict busy at once", 302,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 24, "record": "start"})")
                    .word(offsetof(stAllSettingValue_t, iHighlightState), 1)
                    .notice(6, R"({"dest": "screen", "src": "system", "video": {"result": "", "status": "ng"}})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 24, "record": "success", "src": "system"})")
                    .decides(R"({"dest": "network", "record": {"detail": "busy", "result": -1, "status": "ng"}, "src": "system"})")
                    .active());
    // A shown menu turns the record button into the key down, as the region choice does, and no
    // recording request may be raised. The source is the remote, so there is neither an answer nor
    // a verdict.
    t.push_back(Row("record with a menu shown is the key down", 302, R"({"dest": "system", "src": "remote", "record": "start"})")
                    .word(offsetof(stAllSettingValue_t, iMenuDisplayState), 1)
                    .notice(25, R"({"dest": "screen", "operation key notify": "down", "src": "system"})")
                    .active());
    // The still capture counterpart of the key down. A LAN client receives the ordinary success
    // and then a busy verdict, because the press moved the menu and no picture will follow that
    // could bring a verdict later.
    t.push_back(Row("a LAN client's still capture with a menu shown is the key up, its verdict busy at once", 303,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 26, "still capture": "action"})")
                    .word(offsetof(stAllSettingValue_t, iMenuDisplayState), 1)
                    .notice(25, R"({"dest": "screen", "operation key notify": "up", "src": "system"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 26, "src": "system", "still capture": "success"})")
                    .decides(R"({"dest": "network", "src": "system", "still capture": {"detail": "busy", "result": -1, "status": "ng"}})")
                    .active());
    t.push_back(Row("still capture", 303, R"({"dest": "system", "src": "network", "addr": "a", "id": 25, "still capture": "action"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 25, "src": "system", "still capture": "success"})")
                    .raises(REQ_STILL_CAPTURE, 0)
                    .active());
    // A mask on the picture does not stand in the way of a still capture: the request bit is
    // raised as usual. The row guards against a refusal being added for this word.
    t.push_back(Row("still capture with the mask on is carried out", 303, R"({"dest": "system", "src": "remote", "still capture": "action"})")
                    .word(offsetof(stAllSettingValue_t, iMaskState), 1)
                    .raises(REQ_STILL_CAPTURE, 0)
                    .active());
    // Still capture knows the word "action" but not "start", which record does accept. From the
    // remote the wrong word is dropped with -1 and not answered.
    t.push_back(Row("still capture start from the remote is dropped", 303,
                    R"({"dest": "system", "src": "remote", "still capture": "start"})")
                    .gives(-1));
    t.push_back(Row("the remote's still capture in the region choice is the key up, without activity", 303,
                    R"({"dest": "system", "src": "remote", "still capture": "action"})")
                    .in(STATE_DESTINATION)
                    .notice(25, R"({"dest": "screen", "operation key notify": "up", "src": "system"})"));
    t.push_back(Row("still capture from a LAN client in the region choice is busy", 303,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 25, "still capture": "action"})")
                    .in(STATE_DESTINATION)
                    .answers(R"({"addr": "a", "dest": "network", "id": 25, "info": {"detail": "<site>busy : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 25, \"src\": \"system\", \"still capture\": \"action\"}", "value": -1}, "src": "system", "still capture": "error"})"));
    // The refusal goes to the screen as status ng, no request is raised, and the press still
    // counts as activity. A remote has no reply channel for this action, so the screen message is
    // the only sign of the refusal.
    t.push_back(Row("still capture during a comparison is refused on the screen", 303,
                    R"({"dest": "system", "src": "remote", "still capture": "action"})")
                    .word(offsetof(stAllSettingValue_t, iComparePictureState), 2)
                    .notice(6, R"({"dest": "screen", "src": "system", "still": {"result": "", "status": "ng"}})")
                    .active());
    t.push_back(Row("still capture from the remote before the first state ends without a reply", 303,
                    R"({"dest": "system", "src": "remote", "still capture": "action"})")
                    .in(STATE_NONE));

    // --- Freeze and rotation ---
    t.push_back(Row("freeze 5 fails with the message alone as detail", 304,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 30, "freeze": 5})")
                    .answers(R"({"addr": "a", "dest": "network", "freeze": "error", "id": 30, "info": {"detail": "Failed actFreeze : ", "value": -1}, "src": "system"})")
                    .logs_("Failed actFreeze"));
    // The screen shows the refusal while the LAN client is told success. The reply covers only the
    // acceptance of the request, and for freeze no second message with a verdict follows, since
    // the test expects exactly one answer.
    t.push_back(Row("freeze while a USB host streams is refused on the screen", 304,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 31, "freeze": 1})")
                    .word(offsetof(stAllSettingValue_t, iUvcModeState), 1)
                    .notice(6, R"({"dest": "screen", "freeze": {"result": "", "status": "ng"}, "src": "system"})")
                    .answers(R"({"addr": "a", "dest": "network", "freeze": "success", "id": 31, "src": "system"})")
                    .active());
    // The same word of the block decides between two outcomes. With 5 the freeze is passed over in
    // silence; with 8, in the next row, it is refused on the screen. Both count as activity and
    // neither sends a camera command.
    t.push_back(Row("freeze on with the external input shown does nothing", 304,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 32, "freeze": 1})")
                    .word(kSwitchInput, 5)
                    .answers(R"({"addr": "a", "dest": "network", "freeze": "success", "id": 32, "src": "system"})")
                    .active());
    t.push_back(Row("freeze on during still playback is refused on the screen", 304, R"({"dest": "system", "src": "remote", "freeze": "action"})")
                    .word(kSwitchInput, 8)
                    .notice(6, R"({"dest": "screen", "freeze": {"result": "", "status": "ng"}, "src": "system"})")
                    .active());
    // The freeze handler writes its message without a source position in front, for failures and
    // irregular commands alike. That is why no <site> stands in this text and why the helpers for
    // the other settings do not fit.
    t.push_back(Row("freeze on a word it does not know is irregular, the message alone as detail", 304,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 33, "freeze": "on"})")
                    .answers(R"({"addr": "a", "dest": "network", "freeze": "error", "id": 33, "info": {"detail": "irregular command : {\"addr\": \"a\", \"dest\": \"network\", \"freeze\": \"on\", \"id\": 33, \"src\": \"system\"}", "value": -1}, "src": "system"})"));
    t.push_back(Row("freeze in the region choice is the key right", 304, R"({"dest": "system", "src": "remote", "freeze": 1})")
                    .in(STATE_DESTINATION)
                    .notice(25, R"({"dest": "screen", "operation key notify": "right", "src": "system"})"));
    // The number at the end of the detail is the stored angle setting, not the requested 90: the
    // word is 0 here, so the text ends in 0. In the recording row below the word is 1 and the text
    // ends in 1.
    t.push_back(Row("rotation while frozen is refused", 305,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 40, "rotation": 90})")
                    .word(offsetof(stAllSettingValue_t, iFreezeState), 1)
                    .word(offsetof(stAllSettingValue_t, iRotationAngleState), 0)
                    .answers(R"({"addr": "a", "dest": "network", "id": 40, "info": {"detail": "<site>Invalid Parameter : 0", "value": -1}, "rotation": "error", "src": "system"})")
                    .logs_("running freeze"));
    t.push_back(Row("rotation with the microscope on is refused on the screen", 305,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 41, "rotation": 180})")
                    .word(offsetof(stAllSettingValue_t, iMicroscopeState), 1)
                    .notice(6, R"({"dest": "screen", "rotation": {"result": "", "status": "ng"}, "src": "system"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 41, "rotation": "success", "src": "system"})")
                    .active());
    // The value 90 in the request is not used. During a comparison the view flips between two
    // positions: from 0 it goes to 180 with the camera parameter 0, and in the next row from 180
    // back to 0 with the parameter 2.
    t.push_back(Row("rotation during a comparison with the live picture turns the view", 305,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 42, "rotation": 90})")
                    .word(offsetof(stAllSettingValue_t, iComparePictureState), 1)
                    .word(offsetof(stAllSettingValue_t, iComparePictureFile), 1)
                    .word(offsetof(stAllSettingValue_t, iPlaybackRotation), 0)
                    .sends({F(kPicture, 0x100, 0)})
                    .answers(R"({"addr": "a", "dest": "network", "id": 42, "rotation": "success", "src": "system"})")
                    .active()
                    .leaves(offsetof(stAllSettingValue_t, iPlaybackRotation), 180));
    t.push_back(Row("rotation during a comparison turns the view back", 305, R"({"dest": "system", "src": "remote", "rotation": "action"})")
                    .word(offsetof(stAllSettingValue_t, iComparePictureState), 2)
                    .word(offsetof(stAllSettingValue_t, iComparePictureFile), 1)
                    .word(offsetof(stAllSettingValue_t, iPlaybackRotation), 180)
                    .sends({F(kPicture, 0x100, 2)})
                    .active()
                    .leaves(offsetof(stAllSettingValue_t, iPlaybackRotation), 0));
    // The stored angle follows the camera: the command leaves, the simulator refuses it, and the
    // word stays 0, so the next turn starts from the true position. The client still reads success
    // here; only the log tells of the failure.
    t.push_back(Row("a refused turn of the comparison view keeps the stored angle", 305,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 43, "rotation": 90})")
                    .word(offsetof(stAllSettingValue_t, iComparePictureState), 1)
                    .word(offsetof(stAllSettingValue_t, iComparePictureFile), 1)
                    .word(offsetof(stAllSettingValue_t, iPlaybackRotation), 0)
                    .refuse(kPicture, 0x100)
                    .sends({F(kPicture, 0x100, 0)})
                    .answers(R"({"addr": "a", "dest": "network", "id": 43, "rotation": "success", "src": "system"})")
                    .active()
                    .logs_("Failed setRotate")
                    .leaves(offsetof(stAllSettingValue_t, iPlaybackRotation), 0));
    // The comparison state is the same as in the rows above, but the file word is 0. No camera
    // command may go out, and the refusal is shown on the screen only.
    t.push_back(Row("rotation of stored pictures compared is refused on the screen", 305,
                    R"({"dest": "system", "src": "remote", "rotation": 90})")
                    .word(offsetof(stAllSettingValue_t, iComparePictureState), 1)
                    .word(offsetof(stAllSettingValue_t, iComparePictureFile), 0)
                    .notice(6, R"({"dest": "screen", "rotation": {"result": "", "status": "ng"}, "src": "system"})")
                    .active());
    // One request brings both a notice on the screen and an error reply, where the microscope row
    // above gets the notice and a success. The detail ends in the angle setting 1 and not in the
    // requested 90.
    t.push_back(Row("rotation in the recording state is refused on the screen and answered", 305,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 44, "rotation": 90})")
                    .in(STATE_MOVIE_RECORDING)
                    .word(offsetof(stAllSettingValue_t, iRotationAngleState), 1)
                    .notice(6, R"({"dest": "screen", "rotation": {"result": "", "status": "ng"}, "src": "system"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 44, "info": {"detail": "<site>Invalid Parameter : 1", "value": -1}, "rotation": "error", "src": "system"})"));
    // The angle setting 0 stands for steps of 90 degrees, as the rows on the rotation angle show.
    // From 0 the stored rotation becomes 90 and the camera receives the parameter 3, so the
    // parameter is neither the angle nor the number of steps.
    t.push_back(Row("rotation steps the camera picture to the next quarter turn", 305,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 45, "rotation": "action"})")
                    .word(offsetof(stAllSettingValue_t, iRotationAngleState), 0)
                    .word(offsetof(stAllSettingValue_t, iRotationState), 0)
                    .sends({F(kPicture, 0x100, 3)})
                    .answers(R"({"addr": "a", "dest": "network", "id": 45, "rotation": "success", "src": "system"})")
                    .active()
                    .leaves(offsetof(stAllSettingValue_t, iRotationState), 90));
    // The turn is wrapped in two playback commands that differ in their first parameter, 0 before
    // and 1 after it. The frames are compared exactly, so their order is part of the rule. The
    // angle setting 1 makes it a half turn: 0 becomes 180.
    t.push_back(Row("rotation during still playback from SD turns the still", 305,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 46, "rotation": 180})")
                    .in(STATE_STILL_PLAYBACK_SD)
                    .word(kSwitchInput, 8)
                    .word(offsetof(stAllSettingValue_t, iRotationAngleState), 1)
                    .word(offsetof(stAllSettingValue_t, iPlaybackRotation), 0)
                    .sends({F(kPlayback, 0x100, 0, 0, 3), F(kPicture, 0x100, 2), F(kPlayback, 0x100, 1, 0, 3)})
                    .answers(R"({"addr": "a", "dest": "network", "id": 46, "rotation": "success", "src": "system"})")
                    .active()
                    .leaves(offsetof(stAllSettingValue_t, iPlaybackRotation), 180));
    // The error detail ends in the angle setting, which is 1 here. The exact comparison expects
    // the sequence to end at the refused picture command, without a third frame.
    t.push_back(Row("a refused turn of a still from USB is answered with the angle setting", 305,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 47, "rotation": "action"})")
                    .in(STATE_STILL_PLAYBACK_USB)
                    .word(kSwitchInput, 7)
                    .word(offsetof(stAllSettingValue_t, iRotationAngleState), 1)
                    .refuse(kPicture, 0x100)
                    .sends({F(kPlayback, 0x100, 0, 0, 3), F(kPicture, 0x100, 2)})
                    .answers(R"({"addr": "a", "dest": "network", "id": 47, "info": {"detail": "<site>Invalid Parameter : 1", "value": -1}, "rotation": "error", "src": "system"})")
                    .logs_("Failed setRotationStill"));
    t.push_back(Row("rotation true from the remote is dropped", 305, R"({"dest": "system", "src": "remote", "rotation": true})")
                    .gives(-1));
    t.push_back(Row("rotation in the region choice is the key left", 305, R"({"dest": "system", "src": "remote", "rotation": 90})")
                    .in(STATE_DESTINATION)
                    .notice(25, R"({"dest": "screen", "operation key notify": "left", "src": "system"})"));

    // --- Light, anti-reflection, brightness ---
    t.push_back(Row("light switch true is irregular", 308, R"({"dest": "system", "src": "network", "addr": "a", "id": 50, "light switch": true})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 50, "info": {"detail": "<site>irregular command : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 50, \"light switch\": true, \"src\": \"system\"}", "value": -1}, "light switch": "error", "src": "system"})"));
    // The light handler carries out the remote's request without an answer, and it does not count
    // as activity. The anti-reflection row below has the same source and is answered.
    t.push_back(Row("light switch from the remote is carried out unanswered", 308, R"({"dest": "system", "src": "remote", "light switch": 1})")
                    .word(kLightingWord, 0)
                    .sends({F(kLightingSet, kLightingSwitch, 1)}));
    t.push_back(Row("antireflection from the remote is answered", 309, R"({"dest": "system", "src": "remote", "antireflection": "action"})")
                    .word(kAntireflectionWord, 0)
                    .sends({F(kEv, kAntireflectionSwitch, 1)})
                    .answers(R"({"antireflection": "success", "dest": "network", "src": "system"})"));
    // The word "default" is turned into the number 7, which is both sent to the camera and kept in
    // the block. The file on disk follows later; a separate test below measures that delay.
    t.push_back(Row("brightness default", 310, R"({"dest": "system", "src": "network", "addr": "a", "id": 51, "brightness": "default"})")
                    .sends({F(kEv, 0x100, 7)})
                    .answers(R"({"addr": "a", "brightness": "success", "dest": "network", "id": 51, "src": "system"})")
                    .active()
                    .leaves(offsetof(stAllSettingValue_t, iBrightnessState), 7));
    // The step down is judged against the stored value before anything is sent. At 18 there is no
    // lower step, so the request is an error, no frame may leave, and the word keeps its 18.
    t.push_back(Row("brightness down at 18 fails without a command", 310,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 52, "brightness": "down"})")
                    .word(offsetof(stAllSettingValue_t, iBrightnessState), 18)
                    .answers(R"({"addr": "a", "brightness": "error", "dest": "network", "id": 52, "info": {"detail": "<site>Failed setBrightness : ", "value": -1}, "src": "system"})")
                    .leaves(offsetof(stAllSettingValue_t, iBrightnessState), 18));
    // Three values of the input word give three results for brightness. With 8 there is a notice
    // on the screen and an error; with 11, in the next row, the same notice but a success with
    // activity; with 6 no notice, no command and activity.
    t.push_back(Row("brightness during still playback is refused on the screen and answered", 310,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 53, "brightness": 3})")
                    .word(kSwitchInput, 8)
                    .notice(6, R"({"brightness": {"result": "", "status": "ng"}, "dest": "screen", "src": "system"})")
                    .answers(R"({"addr": "a", "brightness": "error", "dest": "network", "id": 53, "info": {"detail": "<site>Failed setBrightness : ", "value": -1}, "src": "system"})"));
    t.push_back(Row("brightness on the whiteboard is refused on the screen and succeeds", 310,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 54, "brightness": 3})")
                    .word(kSwitchInput, 11)
                    .notice(6, R"({"brightness": {"result": "", "status": "ng"}, "dest": "screen", "src": "system"})")
                    .answers(R"({"addr": "a", "brightness": "success", "dest": "network", "id": 54, "src": "system"})")
                    .active());
    t.push_back(Row("brightness on the play selection changes nothing and succeeds", 310, R"({"dest": "system", "src": "remote", "brightness": "up"})")
                    .word(kSwitchInput, 6)
                    .active());
    // The value 2 in the record state is not a running recording, yet brightness refuses to work
    // with it. The same value makes a switch to the camera input fail further down, but it does
    // not stop an SD format.
    t.push_back(Row("brightness after a recording limit fails", 310,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 55, "brightness": 3})")
                    .word(offsetof(stAllSettingValue_t, iRecordState), 2)
                    .answers(R"({"addr": "a", "brightness": "error", "dest": "network", "id": 55, "info": {"detail": "<site>Failed setBrightness : ", "value": -1}, "src": "system"})")
                    .logs_("recording ready"));
    t.push_back(Row("brightness from the remote in the region choice is dropped", 310, R"({"dest": "system", "src": "remote", "brightness": 3})")
                    .in(STATE_DESTINATION)
                    .gives(-1));
    // The light word is planted as 0 and must still be 0 afterwards, so a handler that switched
    // first and tested the state later would fail here.
    t.push_back(Row("light switch in the region choice is busy, the light untouched", 308,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 50, "light switch": 1})")
                    .in(STATE_DESTINATION)
                    .word(kLightingWord, 0)
                    .answers(R"({"addr": "a", "dest": "network", "id": 50, "info": {"detail": "<site>busy : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 50, \"light switch\": 1, \"src\": \"system\"}", "value": -1}, "light switch": "error", "src": "system"})")
                    .leaves(kLightingWord, 0));
    // The state just before the region choice refuses as the choice itself does. Since the light
    // handler does not answer the remote, the refusal shows as -1 and as an unchanged word.
    t.push_back(Row("light switch from the remote while the region choice starts is dropped", 308,
                    R"({"dest": "system", "src": "remote", "light switch": 1})")
                    .in(STATE_BEFORE_DESTINATION)
                    .word(kLightingWord, 0)
                    .gives(-1)
                    .leaves(kLightingWord, 0));
    // Settings obey the same state test as actions. The busy text repeats the readied request, so
    // it is written out and passed to failure(), which adds the source position and the escaping.
    t.push_back(Row("flicker mode in the region choice is busy, the setting untouched", 328, lanSetting("flicker mode", "2"))
                    .in(STATE_DESTINATION)
                    .answers(failure("flicker mode", R"(busy : {"addr": "a", "dest": "network", "flicker mode": 2, "id": 5, "src": "system"})")));
    // The state stays the camera state here; the standby flag alone makes the hub refuse. It is
    // set in the preset because it belongs to the live state machine and not to the settings
    // block.
    t.push_back(Row("zoom from the remote in standby is dropped", 306, withSource(kZoomTele, R"("src": "remote")"))
                    .with([] { ClStateMachine::s_pInstance->setStandby(true); })
                    .gives(-1)
                    .logs_(R"(busy : {"addr": "a", "dest": "network", "id": 3, "src": "system", "zoom": {"tele": 3}})"));
    t.push_back(Row("the remote's record in standby is dropped, nothing raised", 302, R"({"dest": "system", "src": "remote", "record": "start"})")
                    .with([] { ClStateMachine::s_pInstance->setStandby(true); })
                    .gives(-1));

    // --- Power, switch input, auto lock, Wake-on-LAN ---
    t.push_back(Row("power off", 311, R"({"dest": "system", "src": "network", "addr": "a", "id": 60, "power": "off"})")
                    .sends({F(kMode, 0x100, 2), F(kMode, 0x100, 1), F(kMode, 0x100, 15)})
                    .notice(5, kFinishScreen)
                    .answers(R"({"addr": "a", "dest": "network", "id": 60, "power": "success", "src": "system"})"));
    // The mode changes of the first power off are under way, so a second request must not send
    // them again. The finish screen and the reply are repeated, so the second client is not left
    // without an answer.
    t.push_back(Row("power off while one is pending sends no mode changes", 311,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 61, "power": 0})")
                    .with([] { ClStateMachine::s_pInstance->m_bPowerOffPending = true; })
                    .notice(5, kFinishScreen)
                    .answers(R"({"addr": "a", "dest": "network", "id": 61, "power": "success", "src": "system"})"));
    // Power off is exempt from the busy test of the region choice: the frames, the notice and the
    // reply are the same as in the camera state.
    t.push_back(Row("power off in the region choice is carried out", 311,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 60, "power": "off"})")
                    .in(STATE_DESTINATION)
                    .sends({F(kMode, 0x100, 2), F(kMode, 0x100, 1), F(kMode, 0x100, 15)})
                    .notice(5, kFinishScreen)
                    .answers(R"({"addr": "a", "dest": "network", "id": 60, "power": "success", "src": "system"})"));
    // With standby reached and a power off pending there is nothing left to switch, so no frames
    // are expected. The remote gets no reply, and the screen message is the whole effect.
    t.push_back(Row("the remote's power in standby asks for the closing screen again", 311,
                    R"({"dest": "system", "src": "remote", "power": "off"})")
                    .with([] {
                        ClStateMachine::s_pInstance->setStandby(true);
                        ClStateMachine::s_pInstance->m_bPowerOffPending = true;
                    })
                    .notice(5, kFinishScreen));
    // Power 1 is a valid value without effect, power 0 switches off, and 2, in the next row, is
    // outside of what the handler knows. The first answers success without a frame, so success
    // alone does not prove that something changed.
    t.push_back(Row("power 1 changes nothing", 311, R"({"dest": "system", "src": "network", "addr": "a", "id": 62, "power": 1})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 62, "power": "success", "src": "system"})"));
    t.push_back(Row("power 2 is irregular", 311, R"({"dest": "system", "src": "network", "addr": "a", "id": 63, "power": 2})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 63, "info": {"detail": "<site>irregular command : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 63, \"power\": 2, \"src\": \"system\"}", "value": -1}, "power": "error", "src": "system"})"));
    t.push_back(Row("power from the remote before the first state is dropped", 311, R"({"dest": "system", "src": "remote", "power": "off"})")
                    .in(STATE_NONE)
                    .gives(-1));
    t.push_back(Row("switch input hdmi1 fails", 312, R"({"dest": "system", "src": "network", "addr": "a", "id": 70, "switch input": "hdmi1"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 70, "info": {"detail": "<site>Failed setSwitchInput", "value": -1}, "src": "system", "switch input": "error"})")
                    .logs_("failed changeSwitchInput()"));
    // An error reply has a fixed set of members, so a missing addr becomes empty text and a
    // missing id becomes -1. A success reply copies the request and simply lacks them, as the
    // power saving row without an id shows.
    t.push_back(Row("an error reply without addr and id carries empty text and -1", 312,
                    R"({"dest": "system", "src": "network", "switch input": "hdmi2"})")
                    .answers(R"({"addr": "", "dest": "network", "id": -1, "info": {"detail": "<site>Failed setSwitchInput", "value": -1}, "src": "system", "switch input": "error"})"));
    // The error reply holds the id as an integer, so 7.9 is cut to 7. The success reply in the
    // next row repeats the value as received; the double nearest to 7.9, written with 17
    // significant digits, reads 7.9000000000000004.
    t.push_back(Row("an error reply carries a fractional id cut towards zero", 312,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 7.9, "switch input": "rgb"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 7, "info": {"detail": "<site>Failed setSwitchInput", "value": -1}, "src": "system", "switch input": "error"})"));
    t.push_back(Row("a success reply carries the id as received", 312,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 7.9, "switch input": "sd_video_playback"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 7.9000000000000004, "src": "system", "switch input": "success"})")
                    .raises(REQ_SD_VIDEO_PLAYBACK, 0)
                    .active());
    t.push_back(Row("switch input camera after a recording limit fails", 312,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 71, "switch input": "camera"})")
                    .word(offsetof(stAllSettingValue_t, iRecordState), 2)
                    .answers(R"({"addr": "a", "dest": "network", "id": 71, "info": {"detail": "<site>Failed setSwitchInput", "value": -1}, "src": "system", "switch input": "error"})")
                    .logs_("recording ready"));
    t.push_back(Row("switch input as a number is irregular", 312, R"({"dest": "system", "src": "network", "addr": "a", "id": 72, "switch input": 0})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 72, "info": {"detail": "<site>irregular command : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 72, \"src\": \"system\", \"switch input\": 0}", "value": -1}, "src": "system", "switch input": "error"})"));
    t.push_back(Row("switch input in the region choice is busy", 312, R"({"dest": "system", "src": "network", "addr": "a", "id": 73, "switch input": "camera"})")
                    .in(STATE_DESTINATION)
                    .answers(R"({"addr": "a", "dest": "network", "id": 73, "info": {"detail": "<site>busy : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 73, \"src\": \"system\", \"switch input\": \"camera\"}", "value": -1}, "src": "system", "switch input": "error"})"));
    t.push_back(Row("auto lock", 357, R"({"dest": "system", "src": "network", "addr": "a", "id": 80, "auto lock state": "lock"})")
                    .answers(R"({"addr": "a", "auto lock state": "success", "dest": "network", "id": 80, "src": "system"})"));
    t.push_back(Row("auto lock with another word is irregular", 357, R"({"dest": "system", "src": "network", "addr": "a", "id": 81, "auto lock state": 1})")
                    .answers(R"({"addr": "a", "auto lock state": "error", "dest": "network", "id": 81, "info": {"detail": "<site>irregular command : {\"addr\": \"a\", \"auto lock state\": 1, \"dest\": \"network\", \"id\": 81, \"src\": \"system\"}", "value": -1}, "src": "system"})"));
    // The same three mode commands and the same screen as a power off, but without a reply.
    // Message 24, which stops the TCP server, is taken out by the test before it counts the
    // answers, so the row can say that there are none.
    t.push_back(Row("Wake-on-LAN powers off and is not answered", 358, R"({"dest": "system", "src": "network", "wol": "notify"})")
                    .sends({F(kMode, 0x100, 2), F(kMode, 0x100, 1), F(kMode, 0x100, 15)})
                    .notice(5, kFinishScreen));
    t.push_back(Row("Wake-on-LAN in standby asks for the closing screen again", 358, R"({"dest": "system", "src": "network", "wol": "notify"})")
                    .with([] {
                        ClStateMachine::s_pInstance->setStandby(true);
                        ClStateMachine::s_pInstance->m_bPowerOffPending = true;
                    })
                    .notice(5, kFinishScreen));
    // A value of the wrong type is only logged: no answer, no frame, and result 0. The logged text
    // shows the readied request, with dest and src already rewritten.
    t.push_back(Row("Wake-on-LAN with a number does nothing", 358, R"({"dest": "system", "src": "network", "wol": 1})")
                    .logs_(R"(irregular command : {"dest": "network", "src": "system", "wol": 1})"));
    // The body is not JSON and the result is still 0, which proves that this handler does not read
    // it. The other handlers in the table drop such a text with -1.
    t.push_back(Row("playback commands are only logged, whatever their body", 313, "not json")
                    .logs_("Called ON_IPC_NETWORK_PLAYMEDIA_SET"));
    t.push_back(Row("the test message is only logged", 1, "").logs_("Called ON_FROM_NETWORK_MESSAGE_TEST"));

    // --- Output settings ---
    t.push_back(Row("resolution uhd is accepted and requested of the state machine", 326,
                    R"({"addr": "x", "dest": "system", "id": 5, "resolution": "uhd", "src": "network"})")
                    .answers(R"({"addr": "x", "dest": "network", "id": 5, "resolution": "success", "src": "system"})")
                    .raises(REQ_RESOLUTION_CHANGE, 0));
    // The value has the right type but is not among the words the hub accepts, so it is a failure
    // of the setting and not an irregular command. The number in the next row is the opposite
    // case.
    t.push_back(Row("resolution 4k fails", 326, lanSetting("resolution", R"("4k")"))
                    .answers(failure("resolution", "Failed setResolution"))
                    .logs_("failed changeResolution()"));
    t.push_back(Row("resolution as a number is irregular", 326, lanSetting("resolution", "3"))
                    .answers(irregularReply("resolution", "3")));
    t.push_back(Row("an irregular command without addr and id answers empty text and -1", 326,
                    R"({"dest": "system", "src": "network", "resolution": 3})")
                    .answers(R"({"addr": "", "dest": "network", "id": -1, "info": {"detail": "<site>irregular command : {\"dest\": \"network\", \"resolution\": 3, \"src\": \"system\"}", "value": -1}, "resolution": "error", "src": "system"})"));
    t.push_back(Row("aspect ratio as a string is irregular", 327, lanSetting("aspect ratio", R"("full")"))
                    .answers(irregularReply("aspect ratio", R"("full")")));
    // The mode commands 1 and 2 are sent before the value is rejected, so an error reply does not
    // mean here that the camera was left alone. The order of the two frames is checked.
    t.push_back(Row("aspect ratio 2 passes the idle mode and fails", 327, lanSetting("aspect ratio", "2"))
                    .sends({F(kMode, 0x100, 1), F(kMode, 0x100, 2)})
                    .answers(failure("aspect ratio", "Failed setAspectRatio"))
                    .logs_("invalid resolution")
                    .logs_("failed changeAspectRatio()"));
    // One setting is kept in two forms: the word 2 in the block and the text "60hz" in the
    // settings document. The row checks both, since a change to one alone would let them drift
    // apart.
    t.push_back(Row("flicker mode 60 Hz", 328, lanSetting("flicker mode", "2"))
                    .sends({F(kEv, 0xA00, 2)})
                    .answers(success("flicker mode"))
                    .leaves(BLOCK_WORD(iFlickerState), 2)
                    .stores("flicker mode", "60hz"));
    // The block starts at 2, the request asks for 1 and the camera refuses. The word must stay 2,
    // which shows that the block is changed only after the camera has accepted the command.
    t.push_back(Row("flicker mode the camera refuses", 328, lanSetting("flicker mode", "1"))
                    .word(BLOCK_WORD(iFlickerState), 2)
                    .refuse(kEv, 0xA00)
                    .sends({F(kEv, 0xA00, 1)})
                    .answers(failure("flicker mode", "Failed setFlickerMode"))
                    .logs_("failed setFlickerMode()")
                    .leaves(BLOCK_WORD(iFlickerState), 2));
    // The row proves that the notice and the frame both occur, not which came first, because the
    // test collects screen messages and camera frames separately.
    t.push_back(Row("usb mode mass storage shows the finish screen and idles the camera", 329, lanSetting("usb mode", "1"))
                    .word(BLOCK_WORD(iUsbModeState), 0)
                    .notice(5, kFinishScreen)
                    .sends({F(kMode, 0x100, 1)})
                    .answers(success("usb mode"))
                    .leaves(BLOCK_WORD(iUsbModeState), 1)
                    .stores("usb mode", "mass storage"));
    t.push_back(Row("usb mode 2 fails and changes nothing", 329, lanSetting("usb mode", "2"))
                    .word(BLOCK_WORD(iUsbModeState), 0)
                    .answers(failure("usb mode", "Failed setUSBMode"))
                    .logs_("failed setUSBMode()")
                    .leaves(BLOCK_WORD(iUsbModeState), 0));
    // The finish screen is already shown when the camera refuses, so the notice is expected
    // although the request fails. The mode word stays 0 and the document keeps "uvc". The log line
    // is matched in exactly the spelling the hub writes.
    t.push_back(Row("usb mode whose idle mode is refused keeps the previous mode", 329, lanSetting("usb mode", "1"))
                    .word(BLOCK_WORD(iUsbModeState), 0)
                    .refuse(kMode, 0x100)
                    .notice(5, kFinishScreen)
                    .sends({F(kMode, 0x100, 1)})
                    .answers(failure("usb mode", "Failed setUSBMode"))
                    .logs_("faield idle mode")
                    .leaves(BLOCK_WORD(iUsbModeState), 0)
                    .stores("usb mode", "uvc"));

    // --- Audio and recording quality ---
    t.push_back(Row("audio switching to the external microphone at its volume", 330, lanSetting("audio switching", "1"))
                    .word(BLOCK_WORD(iSoundVolumeState), 6)
                    .sends({F(kAudio, 0x600, 2), F(kAudio, 0x700, 0), F(kAudio, 0x800, 6)})
                    .answers(success("audio switching"))
                    .leaves(BLOCK_WORD(iSoundSwitchState), 1)
                    .stores("audio switching", "ext"));
    t.push_back(Row("audio switching to HDMI fails without a command", 330, lanSetting("audio switching", "2"))
                    .word(BLOCK_WORD(iSoundSwitchState), 0)
                    .answers(failure("audio switching", "Failed setAudioSwitching"))
                    .logs_("failed setAudioSwitching()")
                    .leaves(BLOCK_WORD(iSoundSwitchState), 0));
    t.push_back(Row("audio switching as a string is irregular", 330, lanSetting("audio switching", R"("off")"))
                    .answers(irregularReply("audio switching", R"("off")")));
    // The value 12 is replaced by 5 and not cut to the nearest limit. The reply is a success and
    // does not mention the change, so only the log tells that another volume was set.
    t.push_back(Row("audio volume out of range sets the external microphone to 5", 331, lanSetting("audio volume", "12"))
                    .word(BLOCK_WORD(iSoundSwitchState), 1)
                    .sends({F(kAudio, 0x700, 0), F(kAudio, 0x800, 5)})
                    .answers(success("audio volume"))
                    .leaves(BLOCK_WORD(iSoundVolumeState), 5)
                    .logs_("value is out of spec.value forcibly changed 5"));
    // With the sound switch at 3 the audio is off. The new volume is then neither sent nor stored,
    // so the word keeps its 2 although the reply is a success.
    t.push_back(Row("audio volume with the audio off changes nothing and succeeds", 331, lanSetting("audio volume", "7"))
                    .word(BLOCK_WORD(iSoundSwitchState), 3)
                    .word(BLOCK_WORD(iSoundVolumeState), 2)
                    .answers(success("audio volume"))
                    .leaves(BLOCK_WORD(iSoundVolumeState), 2));
    // Two commands are needed for the volume, and only the second is refused. The first has left
    // by then, so both stand in the expected frames of a failed request.
    t.push_back(Row("audio volume the camera refuses", 331, lanSetting("audio volume", "4"))
                    .word(BLOCK_WORD(iSoundSwitchState), 0)
                    .refuse(kAudio, 0x800)
                    .sends({F(kAudio, 0x700, 0), F(kAudio, 0x800, 4)})
                    .answers(failure("audio volume", "Failed setAudioVolume"))
                    .logs_("failed setAudioVolume()"));
    t.push_back(Row("sound volume 0 mutes the speaker", 332, lanSetting("sound volume", "0"))
                    .word(BLOCK_WORD(iTouchVolumeState), 3)
                    .sends({F(kSpeaker, 0x300, 1), F(kSpeaker, 0x200, 0)})
                    .answers(success("sound volume"))
                    .leaves(BLOCK_WORD(iTouchVolumeState), 0)
                    .stores("sound volume", 0));
    // The speaker leaves its muted state only because the old volume was 0: the unmute command
    // goes first, then the volume 4. In the next row the old volume is 2, and the volume command
    // is sent alone.
    t.push_back(Row("sound volume 4 after muting unmutes it", 332, lanSetting("sound volume", "4"))
                    .word(BLOCK_WORD(iTouchVolumeState), 0)
                    .sends({F(kSpeaker, 0x300, 0), F(kSpeaker, 0x200, 4)})
                    .answers(success("sound volume"))
                    .leaves(BLOCK_WORD(iTouchVolumeState), 4));
    // The value 9 is out of range and becomes 3, not the nearest limit. The expected frame, the
    // reply and the stored word all follow the replaced value.
    t.push_back(Row("sound volume 9 sets 3", 332, lanSetting("sound volume", "9"))
                    .word(BLOCK_WORD(iTouchVolumeState), 2)
                    .sends({F(kSpeaker, 0x200, 3)})
                    .answers(success("sound volume"))
                    .leaves(BLOCK_WORD(iTouchVolumeState), 3));
    t.push_back(Row("sound volume the camera refuses is answered error", 332, lanSetting("sound volume", "4"))
                    .word(BLOCK_WORD(iTouchVolumeState), 2)
                    .refuse(kSpeaker, 0x200)
                    .sends({F(kSpeaker, 0x200, 4)})
                    .answers(failure("sound volume", "Failed setOpeVolume"))
                    .logs_("Failed setOpeVolume")
                    .leaves(BLOCK_WORD(iTouchVolumeState), 2));
    // The value 7 is replaced by 2, which the document stores as "standard". Only the first frame
    // is compared, because a change of quality sets up the recording again and more commands may
    // follow.
    t.push_back(Row("recording quality 7 stores standard", 333, lanSetting("recording quality", "7"))
                    .sendsFirst({kRecordingSetUp})
                    .answers(success("recording quality"))
                    .leaves(BLOCK_WORD(iVideoRecQualityState), 2)
                    .stores("recording quality", "standard")
                    .logs_("value forcibly changed 2(satandard)"));
    // Fractions are cut and not rounded: 3.9 counts as 3, which is basic. Rounding would give 4, a
    // different number for the handler to judge.
    t.push_back(Row("recording quality 3.9 is basic", 333, lanSetting("recording quality", "3.9"))
                    .sendsFirst({kRecordingSetUp})
                    .answers(success("recording quality"))
                    .leaves(BLOCK_WORD(iVideoRecQualityState), 3)
                    .stores("recording quality", "basic"));
    t.push_back(Row("compression method 5 is H.264", 334, lanSetting("compression method", "5"))
                    .sendsFirst({kRecordingSetUp})
                    .answers(success("compression method"))
                    .leaves(BLOCK_WORD(iVideoCompressionTypeState), 1)
                    .stores("compression method", "h264"));
    // A member that is present but null is treated like one of the wrong type. The reply repeats
    // the null, so the client sees what the hub read.
    t.push_back(Row("compression method null is irregular", 334, lanSetting("compression method", "null"))
                    .answers(irregularReply("compression method", "null")));

    // --- Recording mode, time lapse, power saving ---
    t.push_back(Row("recording mode time lapse", 335, lanSetting("recording mode", "1"))
                    .sendsFirst({kRecordingSetUp})
                    .answers(success("recording mode"))
                    .leaves(BLOCK_WORD(iVideoModeState), 1)
                    .stores("recording mode", "lapse"));
    // This failure text ends in a colon and a blank, unlike most settings. The answer is compared
    // as text, so the trailing blank belongs to the expectation and must not be trimmed.
    t.push_back(Row("recording mode -1 fails with the text ending in a blank", 335, lanSetting("recording mode", "-1"))
                    .word(BLOCK_WORD(iVideoModeState), 0)
                    .answers(failure("recording mode", "Failed setRecordMode : "))
                    .logs_("Failed setRecordMode")
                    .leaves(BLOCK_WORD(iVideoModeState), 0));
    t.push_back(Row("recording mode true is irregular", 335, lanSetting("recording mode", "true"))
                    .answers(irregularReply("recording mode", "true")));
    // The setting and the camera number differ: value 5 means six hours and is stored as 5, while
    // the camera receives 11. A change to the conversion shows up in the frame and not in the
    // stored word.
    t.push_back(Row("timelapse time 6 hours sends interval 11", 336, lanSetting("timelapse time", "5"))
                    .sendsFirst({F(kLapse, 0x100, 11)})
                    .answers(success("timelapse time"))
                    .leaves(BLOCK_WORD(iTimelapseState), 5)
                    .stores("timelapse time", "6hour"));
    t.push_back(Row("timelapse time 6 fails", 336, lanSetting("timelapse time", "6"))
                    .answers(failure("timelapse time", "Failed setTimeLapse : "))
                    .logs_("Failed setTimeLapse"));
    // The word and the document are first given matching values, 1 and "10min", so the row can
    // show that a refusal leaves both as they were. Without the preset the document would hold
    // whatever it had before.
    t.push_back(Row("timelapse time the camera refuses keeps the stored interval", 336, lanSetting("timelapse time", "5"))
                    .word(BLOCK_WORD(iTimelapseState), 1)
                    .with([] { ClStateMachine::s_pInstance->setCameraSetting("timelapse time", "10min"); })
                    .refuse(kLapse, 0x100)
                    .sends({F(kLapse, 0x100, 11)})
                    .answers(failure("timelapse time", "Failed setTimeLapse : "))
                    .leaves(BLOCK_WORD(iTimelapseState), 1)
                    .stores("timelapse time", "10min"));
    // No camera command belongs to this setting. The expected activity is the visible part of the
    // restart: the event that marks use of the device is offered again. The value 4 is accepted
    // and 5, two rows on, fails.
    t.push_back(Row("power saving 3 hours restarts the countdown", 337, lanSetting("power saving mode", "4"))
                    .answers(success("power saving mode"))
                    .active()
                    .leaves(BLOCK_WORD(iLowPowerMode), 4)
                    .stores("power saving mode", "3hour"));
    t.push_back(Row("power saving 1.9 is 30 minutes", 337, lanSetting("power saving mode", "1.9"))
                    .answers(success("power saving mode"))
                    .active()
                    .leaves(BLOCK_WORD(iLowPowerMode), 1));
    t.push_back(Row("power saving 5 fails", 337, lanSetting("power saving mode", "5"))
                    .answers(failure("power saving mode", "Failed setPowerSavingMode : "))
                    .logs_("Failed setPowerSavingMode"));
    t.push_back(Row("power saving without id has no id in its success reply", 337,
                    R"({"dest": "system", "src": "network", "addr": "a", "power saving mode": 0})")
                    .answers(R"({"addr": "a", "dest": "network", "power saving mode": "success", "src": "system"})")
                    .active());

    // --- Maintenance ---
    t.push_back(Row("factory value of any kind restores the factory settings", 338, lanSetting("factory value", R"({"a": 1})"))
                    .sends({F(kZoom, 0x600), F(kSystem, 0x100)})
                    .answers(success("factory value")));
    // The handler does not look at the member, so its absence is no error. The reply writes the
    // result under the key in any case, which is why the same success text fits with and without
    // it.
    t.push_back(Row("factory value without the member gains it in the reply", 338,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 5})")
                    .sends({F(kZoom, 0x600), F(kSystem, 0x100)})
                    .answers(success("factory value")));
    // The two commands depend on each other: once the first is refused, the second must not be
    // sent. The exact list with one frame proves that the hub stops there.
    t.push_back(Row("factory value whose memory-zoom reset is refused fails", 338, lanSetting("factory value", "1"))
                    .refuse(kZoom, 0x600)
                    .sends({F(kZoom, 0x600)})
                    .answers(failure("factory value", "Failed setFactorySetting"))
                    .logs_("Failed setFactorySetting"));
    // Only the value 1, a running recording, blocks the format, and no command may leave. With 2,
    // in the next row, the format is carried out, and the member's value 7 plays no part in it.
    t.push_back(Row("sd format while recording is refused without a command", 339, lanSetting("sd format", R"("action")"))
                    .word(BLOCK_WORD(iRecordState), 1)
                    .answers(failure("sd format", "Recording now!"))
                    .logs_("Recording now!"));
    t.push_back(Row("sd format whatever the member holds", 339, lanSetting("sd format", "7"))
                    .word(BLOCK_WORD(iRecordState), 2)
                    .sends({F(kSdFormat, 0x100, 1)})
                    .answers(success("sd format")));
    t.push_back(Row("sd format the RTOS refuses fails", 339, lanSetting("sd format", R"("action")"))
                    .refuse(kSdFormat, 0x100)
                    .sends({F(kSdFormat, 0x100, 1)})
                    .answers(failure("sd format", "Failed setFormat"))
                    .logs_("Failed setFormat"));
    // The comparison of the word is exact in its case. The reply and the log word the same
    // complaint differently, the log with braces around it, so each needs its own text. The empty
    // list of commands proves that no format was started.
    t.push_back(Row("usb format with a capital A is an invalid parameter", 340, lanSetting("usb format", R"("Action")"))
                    .answers(failure("usb format", R"(Invalid parameter "usb format": Action)"))
                    .logs_(R"(Invalid parameter {"usb format": Action})")
                    .runs({}));
    // With both a wrong word and a running recording, the complaint is about the word. The handler
    // therefore tests the parameter first and the recording only afterwards.
    t.push_back(Row("usb format with another word while recording is an invalid parameter", 340,
                    lanSetting("usb format", R"("format")"))
                    .word(BLOCK_WORD(iRecordState), 1)
                    .answers(failure("usb format", R"(Invalid parameter "usb format": format)")));
    // The device file is planted on purpose: without it the request would fail for want of a USB
    // memory, and the row would prove nothing about the recording test.
    t.push_back(Row("usb format while recording is refused", 340, lanSetting("usb format", R"("action")"))
                    .word(BLOCK_WORD(iRecordState), 1)
                    .with([] { sandbox().writeFile("/dev/sda1", ""); })
                    .answers(failure("usb format", "Recording now!"))
                    .runs({}));
    // No device file is planted, and the test removes one left from another row, so the device is
    // missing here. The format command must not be run at all in that case.
    t.push_back(Row("usb format without a USB memory fails with format", 340, lanSetting("usb format", R"("action")"))
                    .answers(failure("usb format", "format"))
                    .logs_("Failed formatUSBMemory")
                    .runs({}));
    t.push_back(Row("usb format makes a FAT32 file system with a bad-block check", 340,
                    lanSetting("usb format", R"("action")"))
                    .with([] { sandbox().writeFile("/dev/sda1", ""); })
                    .answers(success("usb format"))
                    .runs({"mkfs.vfat -c -F 32 /dev/sda1"}));
    t.push_back(Row("usb format as a number is irregular", 340, lanSetting("usb format", "1"))
                    .answers(irregularReply("usb format", "1")));
    // The date argument is month, day, hour, minute, year and seconds: 05 06 10 20 2024 .30. Only
    // the numbers of the camera commands are compared, not their parameters.
    t.push_back(Row("datetime sets the clock, the calendar and the external clock", 341,
                    lanSetting("datetime", R"("2024-05-06T10:20:30")"))
                    .commands({F(kCalendar, 0x100), F(kRtc, 0x100)})
                    .answers(success("datetime"))
                    .logs_("try to set time: 20240506, 102030")
                    .runs({"date 050610202024.30"}));
    // The zone suffix is accepted but not applied: 10:20 with +09:00 sets the clock to 10:20. The
    // log and the command are the same as without the suffix.
    t.push_back(Row("datetime with a zone suffix hands over the digits as written", 341,
                    lanSetting("datetime", R"("2024-05-06T10:20:30+09:00")"))
                    .commands({F(kCalendar, 0x100), F(kRtc, 0x100)})
                    .answers(success("datetime"))
                    .logs_("try to set time: 20240506, 102030")
                    .runs({"date 050610202024.30"}));
    t.push_back(Row("datetime with fractions of a second drops them", 341,
                    lanSetting("datetime", R"("1999-12-31T23:59:58.750Z")"))
                    .commands({F(kCalendar, 0x100), F(kRtc, 0x100)})
                    .answers(success("datetime"))
                    .runs({"date 123123591999.58"}));
    // The text has the right shape but names 30 February, so the test goes beyond the pattern of
    // digits. Neither the clock command nor a camera command may follow.
    t.push_back(Row("datetime on a day that does not exist is refused without a command", 341,
                    lanSetting("datetime", R"("2024-02-30T10:00:00")"))
                    .answers(failure("datetime", "Invalid datetime format: 2024-02-30T10:00:00"))
                    .logs_("Invalid datetime format")
                    .runs({}));
    t.push_back(Row("an empty datetime is refused", 341, lanSetting("datetime", R"("")"))
                    .answers(failure("datetime", "Invalid datetime format: "))
                    .runs({}));
    // Qt's parser stops after the seconds: the rest never reaches the command, only the digits do.
    t.push_back(Row("a datetime followed by shell text gives the clock its digits only", 341,
                    lanSetting("datetime", R"("2024-05-06T10:20:30; reboot")"))
                    .commands({F(kCalendar, 0x100), F(kRtc, 0x100)})
                    .answers(success("datetime"))
                    .runs({"date 050610202024.30"}));
    // The clock command runs first, and its failure ends the request: the row expects no calendar
    // or external clock command. The detail holds the digits the hub handed over and not the text
    // of the request.
    t.push_back(Row("a datetime the clock command refuses fails", 341, lanSetting("datetime", R"("2024-05-06T10:20:30")"))
                    .with([] { sandbox().plantFailure("date"); })
                    .answers(failure("datetime", "Failed setTimeSetting: 20240506, 102030"))
                    .logs_("Failed setTimeSetting")
                    .runs({"date 050610202024.30"}));
    t.push_back(Row("datetime as a number is irregular", 341, lanSetting("datetime", "20240506"))
                    .answers(irregularReply("datetime", "20240506")));

    // --- Image settings ---
    t.push_back(Row("rotation angle 0 is 90 degrees", 342, lanSetting("rotation angle", "0"))
                    .answers(success("rotation angle"))
                    .leaves(BLOCK_WORD(iRotationAngleState), 0)
                    .stores("rotation angle", "90"));
    // Only two angles exist, and 270 is no word for either of them, so it becomes 180 with the
    // word 1. The starting value 0 makes the change visible in the block.
    t.push_back(Row("rotation angle 270 is 180 degrees", 342, lanSetting("rotation angle", "270"))
                    .word(BLOCK_WORD(iRotationAngleState), 0)
                    .answers(success("rotation angle"))
                    .leaves(BLOCK_WORD(iRotationAngleState), 1)
                    .stores("rotation angle", "180")
                    .logs_("value forcibly changed (180°)"));
    t.push_back(Row("rotation angle as a string is irregular", 342, lanSetting("rotation angle", R"("90")"))
                    .word(BLOCK_WORD(iRotationAngleState), 0)
                    .answers(irregularReply("rotation angle", R"("90")"))
                    .leaves(BLOCK_WORD(iRotationAngleState), 0));
    // The handler asks only that the member is a number. The value 99 is accepted and thrown away,
    // the word stays 1, and the reply is a success. In the next row a missing member is irregular,
    // which shows that the type is still tested.
    t.push_back(Row("image at freeze of any number changes nothing", 343, lanSetting("image at freeze", "99"))
                    .word(BLOCK_WORD(iFreezeImageState), 1)
                    .answers(success("image at freeze"))
                    .leaves(BLOCK_WORD(iFreezeImageState), 1));
    t.push_back(Row("image at freeze missing is irregular", 343, R"({"dest": "system", "src": "network", "addr": "a", "id": 5})")
                    .answers(failure("image at freeze", R"(irregular command : {"addr": "a", "dest": "network", "id": 5, "src": "system"})")));
    // The value 1 takes three forms: the camera receives 2, the block holds 1 and the document
    // holds true. The bool in the document matters, since a stored 1 would not equal it in the
    // comparison.
    t.push_back(Row("digital zoom on", 344, lanSetting("digital zoom", "1"))
                    .sends({F(kZoom, 0x500, 2)})
                    .answers(success("digital zoom"))
                    .leaves(BLOCK_WORD(iDigitalzoomModeState), 1)
                    .stores("digital zoom", true));
    t.push_back(Row("digital zoom 2 fails without a command", 344, lanSetting("digital zoom", "2"))
                    .word(BLOCK_WORD(iDigitalzoomModeState), 0)
                    .answers(failure("digital zoom", "Failed setDigitalZoomMode"))
                    .logs_("Failed setDigitalZoomMode")
                    .leaves(BLOCK_WORD(iDigitalzoomModeState), 0));
    t.push_back(Row("digital zoom true is irregular", 344, lanSetting("digital zoom", "true"))
                    .answers(irregularReply("digital zoom", "true")));
    // An unknown number falls back to auto here, where digital zoom and image mode refuse it. The
    // block starts at 3 so that the change to 0 can be seen.
    t.push_back(Row("white balance 9 is auto", 345, lanSetting("white balance", "9"))
                    .word(BLOCK_WORD(iWhitebalanceState), 3)
                    .sends({F(kEv, 0x200, 0)})
                    .answers(success("white balance"))
                    .leaves(BLOCK_WORD(iWhitebalanceState), 0)
                    .stores("white balance", "auto"));
    t.push_back(Row("white balance one push", 345, lanSetting("white balance", "1"))
                    .sends({F(kEv, 0x200, 12)})
                    .answers(success("white balance"))
                    .stores("white balance", "once"));
    // The camera's numbers do not follow the setting's: 0 is sent as 0, 1 as 12 and 3 as 4. Here
    // the camera refuses the 4, and both the word and the document must keep the earlier choice,
    // which is why the preset gives the document its matching text.
    t.push_back(Row("white balance the camera refuses keeps the previous one", 345, lanSetting("white balance", "3"))
                    .word(BLOCK_WORD(iWhitebalanceState), 1)
                    .with([] { ClStateMachine::s_pInstance->setCameraSetting("white balance", "once"); })
                    .refuse(kEv, 0x200)
                    .sends({F(kEv, 0x200, 4)})
                    .answers(failure("white balance", "Failed setWhiteBalanceMode"))
                    .leaves(BLOCK_WORD(iWhitebalanceState), 1)
                    .stores("white balance", "once"));
    t.push_back(Row("image mode 5 fails without a command", 346, lanSetting("image mode", "5"))
                    .answers(failure("image mode", "Failed setImageMode"))
                    .logs_("Failed setImageMode"));
    t.push_back(Row("image mode 2.7 is color", 346, lanSetting("image mode", "2.7"))
                    .sends({F(kPicture, 0x700, 2)})
                    .answers(success("image mode"))
                    .leaves(BLOCK_WORD(iImageModeState), 2)
                    .stores("image mode", "color"));

    // --- Image mask and picture quality ---
    t.push_back(Row("image mask state 1 shows the stored rectangle", 347, lanSetting("image mask state", "1"))
                    .sends({F(kPicture, 0x300, 32, 32, 64, 64), F(kPicture, 0x200, 1)})
                    .answers(success("image mask state"))
                    .leaves(BLOCK_WORD(iMaskState), 1)
                    .stores("image mask x", 32));
    // The fraction is cut, so 1.9 means on. The first number of the rectangle is the planted 8 and
    // the others are those the block already held, which proves that the rectangle comes from the
    // block and not from the request.
    t.push_back(Row("image mask state 1.9 shows the mask", 347, lanSetting("image mask state", "1.9"))
                    .word(BLOCK_WORD(iMaskStateStartX), 8)
                    .sends({F(kPicture, 0x300, 8, 32, 64, 64), F(kPicture, 0x200, 1)})
                    .answers(success("image mask state")));
    // Hiding sends the rectangle as well, before the command that turns the drawing off. Both
    // commands go out in this order whether the mask is shown or hidden.
    t.push_back(Row("image mask state 0 hides it with the same rectangle", 347, lanSetting("image mask state", "0"))
                    .word(BLOCK_WORD(iMaskState), 1)
                    .sends({F(kPicture, 0x300, 32, 32, 64, 64), F(kPicture, 0x200, 0)})
                    .answers(success("image mask state"))
                    .leaves(BLOCK_WORD(iMaskState), 0));
    // A number outside 0 and 1 is an invalid parameter, while a value of another type is an
    // irregular command. The two replies differ: this one names the member and the value, the
    // other repeats the whole request.
    t.push_back(Row("image mask state 2 is an invalid parameter", 347, lanSetting("image mask state", "2"))
                    .answers(failure("image mask state", R"(Invalid parameter "image mask state": 2)"))
                    .logs_(R"(Invalid parameter {"image mask state": 2})"));
    // The start 100 and the width 100 end at 200, beyond the 128 that the whole picture measures
    // in these units. The height alone would fit. The request is valid, so it is the stored
    // rectangle that makes it fail, before any command is sent.
    t.push_back(Row("image mask state with a stored rectangle that does not fit fails", 347,
                    lanSetting("image mask state", "1"))
                    .word(BLOCK_WORD(iMaskStateStartX), 100)
                    .word(BLOCK_WORD(iMaskStateStartY), 0)
                    .word(BLOCK_WORD(iMaskStateWidth), 100)
                    .word(BLOCK_WORD(iMaskStateHeight), 10)
                    .answers(failure("image mask state", "Failed setImageMask"))
                    .logs_("Failed setImageMask"));
    t.push_back(Row("image mask state as a string is irregular", 347, lanSetting("image mask state", R"("on")"))
                    .answers(irregularReply("image mask state", R"("on")")));
    t.push_back(Row("image mask of the whole picture", 348,
                    lanSetting("image mask", R"({"draw": "on", "position": [0, 0, 128, 128]})"))
                    .sends({F(kPicture, 0x300, 0, 0, 128, 128), F(kPicture, 0x200, 1)})
                    .answers(success("image mask"))
                    .leaves(BLOCK_WORD(iMaskStateWidth), 128)
                    .leaves(BLOCK_WORD(iMaskState), 1));
    // The rectangle is stored and sent although the mask is off, so a later request to show the
    // mask finds it. The extra member colour is ignored and does not make the request irregular.
    t.push_back(Row("image mask hidden stores its rectangle", 348,
                    lanSetting("image mask", R"({"draw": "off", "position": [8, 8, 16, 16], "colour": 1})"))
                    .sends({F(kPicture, 0x300, 8, 8, 16, 16), F(kPicture, 0x200, 0)})
                    .answers(success("image mask"))
                    .leaves(BLOCK_WORD(iMaskStateStartX), 8)
                    .stores("image mask height", 16));
    // The position must have four elements, but their types are not tested: the text "x" becomes 0
    // and the mask is drawn with it. Only a wrong count or a wrong container makes the request
    // irregular.
    t.push_back(Row("image mask position elements that are no number count as 0", 348,
                    lanSetting("image mask", R"({"draw": "on", "position": [8, "x", 16, 16]})"))
                    .sends({F(kPicture, 0x300, 8, 0, 16, 16), F(kPicture, 0x200, 1)})
                    .answers(success("image mask")));
    // The first rectangle ends at 1 + 128 = 129, one past the edge at 128. The second ends at -100
    // + 200 = 100 and would fit on that side, so it fails only if the start is tested against 0 as
    // well.
    for (const char* position : {"[1, 0, 128, 128]", "[-100, 0, 200, 10]"}) {
        t.push_back(Row(std::string("image mask that does not fit fails ") + position, 348,
                        lanSetting("image mask", std::string(R"({"draw": "on", "position": )") + position + "}"))
                        .answers(failure("image mask", "Failed setImageMask"))
                        .logs_("Failed setImageMask"));
    }
    // Six ways to miss the expected form: three elements, five elements, a capital ON, no draw, an
    // object as position, and a plain string. All must end in the same irregular reply with the
    // mask repeated as sent, and none may reach the camera.
    for (const char* mask : {R"({"draw": "on", "position": [10, 20, 30]})",
                             R"({"draw": "on", "position": [1, 2, 3, 4, 5]})", R"({"draw": "ON", "position": [1, 2, 3, 4]})",
                             R"({"position": [1, 2, 3, 4]})", R"({"draw": "on", "position": {}})", R"("on")"}) {
        t.push_back(Row(std::string("image mask irregular ") + mask, 348, lanSetting("image mask", mask))
                        .answers(irregularReply("image mask", mask)));
    }
    // Out of range means 5, the middle value, and not the nearest limit: 11 does not become 10.
    // The camera takes two numbers here, and only the second is the setting. The next row shows
    // that 10 itself is still accepted.
    t.push_back(Row("contour correction 11 is 5", 349, lanSetting("contour correction", "11"))
                    .sends({F(kEv, 0x500, 7, 5)})
                    .answers(success("contour correction"))
                    .leaves(BLOCK_WORD(iContourCorrectState), 5)
                    .stores("contour correction", 5)
                    .logs_("value forcibly changed (sharpness(edge) 5)"));
    t.push_back(Row("contour correction 10 as sent", 349, lanSetting("contour correction", "10"))
                    .sends({F(kEv, 0x500, 7, 10)})
                    .answers(success("contour correction"))
                    .leaves(BLOCK_WORD(iContourCorrectState), 10));
    t.push_back(Row("contrast -1 is 5", 350, lanSetting("contrast", "-1"))
                    .sends({F(kEv, 0xE00, 5)})
                    .answers(success("contrast"))
                    .leaves(BLOCK_WORD(iContrastState), 5)
                    .logs_("value forcibly changed (contrast 5)"));
    // The block holds 6 and the request asks for 3. After the refusal it must still hold 6, since
    // a stored 3 would claim a contrast the camera does not have.
    t.push_back(Row("contrast the camera refuses keeps the previous one", 350, lanSetting("contrast", "3"))
                    .word(BLOCK_WORD(iContrastState), 6)
                    .refuse(kEv, 0xE00)
                    .sends({F(kEv, 0xE00, 3)})
                    .answers(failure("contrast", "Failed setContrast"))
                    .logs_("Failed setContrast")
                    .leaves(BLOCK_WORD(iContrastState), 6));
    t.push_back(Row("contrast as a string is irregular", 350, lanSetting("contrast", R"("5")"))
                    .answers(irregularReply("contrast", R"("5")")));
    t.push_back(Row("nd filter insert", 351, lanSetting("nd filter", R"("insert")"))
                    .sends({F(kNd, 0x200, 2)})
                    .answers(success("nd filter"))
                    .leaves(BLOCK_WORD(iNdFilter), 2)
                    .stores("nd filter", "insert"));
    // The word "half" sends 3, while insert sends 2. The document keeps the client's own word, so
    // a later reader sees "half" and not the name of what the filter did.
    t.push_back(Row("nd filter half ejects it and keeps the word", 351, lanSetting("nd filter", R"("half")"))
                    .sends({F(kNd, 0x200, 3)})
                    .answers(success("nd filter"))
                    .leaves(BLOCK_WORD(iNdFilter), 3)
                    .stores("nd filter", "half"));
    // The log and the reply spell the function's name differently, so the two expectations must
    // not be merged into one text.
    t.push_back(Row("nd filter the camera refuses", 351, lanSetting("nd filter", R"("insert")"))
                    .refuse(kNd, 0x200)
                    .sends({F(kNd, 0x200, 2)})
                    .answers(failure("nd filter", "Failed setNDFilter"))
                    .logs_("Failed setNdFilter"));
    t.push_back(Row("nd filter as a number is irregular", 351, lanSetting("nd filter", "2"))
                    .answers(irregularReply("nd filter", "2")));

    // --- System settings and reboot ---
    t.push_back(Row("reboot asks the RTOS for a system reset", 352, R"({"dest": "system", "src": "network", "addr": "a", "id": 5})")
                    .sends({F(kSystem, 0x100)})
                    .answers(success("reboot")));
    t.push_back(Row("reboot the RTOS refuses", 352, lanSetting("reboot", R"("action")"))
                    .refuse(kSystem, 0x100)
                    .sends({F(kSystem, 0x100)})
                    .answers(failure("reboot", "Failed setZuvoRequestSysteReset"))
                    .logs_("Failed setZuvoRequestSysteReset"));
    // The camera side receives the command but stays silent. The client must get the same reply as
    // after a refusal, so the hub may not wait without an end or take silence for consent.
    t.push_back(Row("reboot the RTOS does not answer", 352, lanSetting("reboot", R"("action")"))
                    .silent(kSystem, 0x100)
                    .sends({F(kSystem, 0x100)})
                    .answers(failure("reboot", "Failed setZuvoRequestSysteReset")));
    t.push_back(Row("sd format the RTOS does not answer fails", 339, lanSetting("sd format", R"("action")"))
                    .silent(kSdFormat, 0x100)
                    .sends({F(kSdFormat, 0x100, 1)})
                    .answers(failure("sd format", "Failed setFormat")));
    // Silence is handled like a refusal for settings too: the block keeps 0. The log names the
    // inner function and the reply the setting, so each text is checked in its own place.
    t.push_back(Row("image mode the camera does not answer keeps the previous one", 346, lanSetting("image mode", "1"))
                    .word(BLOCK_WORD(iImageModeState), 0)
                    .silent(kPicture, 0x700)
                    .sends({F(kPicture, 0x700, 1)})
                    .answers(failure("image mode", "Failed setImageMode"))
                    .logs_("Failed setPictureMode")
                    .leaves(BLOCK_WORD(iImageModeState), 0));
    t.push_back(Row("auto power on 1", 353, lanSetting("auto power on", "1.5"))
                    .answers(success("auto power on"))
                    .leaves(BLOCK_WORD(iAutoPowerOn), 1)
                    .stores("auto power on", true));
    // A number the setting does not know switches it off and is answered with success. The planted
    // 1 shows that this is a real change; digital zoom, by contrast, refuses its unknown number
    // and keeps the old value.
    t.push_back(Row("auto power on 2 is off", 353, lanSetting("auto power on", "2"))
                    .word(BLOCK_WORD(iAutoPowerOn), 1)
                    .answers(success("auto power on"))
                    .leaves(BLOCK_WORD(iAutoPowerOn), 0)
                    .stores("auto power on", false)
                    .logs_("value forcibly changed (incompatible)"));
    t.push_back(Row("auto power on as text is irregular", 353, lanSetting("auto power on", R"("on")"))
                    .word(BLOCK_WORD(iAutoPowerOn), 1)
                    .answers(irregularReply("auto power on", R"("on")"))
                    .leaves(BLOCK_WORD(iAutoPowerOn), 1));
    t.push_back(Row("setting menu button as a number is irregular", 355, lanSetting("setting menu button", "1"))
                    .answers(irregularReply("setting menu button", "1")));
    // For this setting, and for the auto lock and wol settings below, the handler accepts text and
    // does nothing with it. Each row plants 1 and sends "off", so a handler that began to obey
    // would fail here.
    t.push_back(Row("setting menu button text changes nothing", 355, lanSetting("setting menu button", R"("off")"))
                    .word(BLOCK_WORD(iSettingMenuButton), 1)
                    .answers(success("setting menu button"))
                    .leaves(BLOCK_WORD(iSettingMenuButton), 1));
    t.push_back(Row("auto lock text changes nothing", 356, lanSetting("auto lock", R"("off")"))
                    .word(BLOCK_WORD(iAutoLock), 1)
                    .answers(success("auto lock"))
                    .leaves(BLOCK_WORD(iAutoLock), 1));
    t.push_back(Row("wol setting text changes nothing", 359, lanSetting("wol setting", R"("off")"))
                    .word(BLOCK_WORD(iWolSettingState), 1)
                    .answers(success("wol setting"))
                    .leaves(BLOCK_WORD(iWolSettingState), 1));
    t.push_back(Row("a setting request for another service is dropped", 359,
                    R"({"dest": "network", "src": "network", "addr": "a", "id": 5, "wol setting": "off"})")
                    .gives(-1));
    return t;
}

// Joins the rig's fixture, which supplies the hub and the fake services, with GoogleTest's
// parameter interface, so that each row runs as a test of its own with its own name.
class NetworkConnecterTable : public hubrig::HubRigTest, public ::testing::WithParamInterface<stROW_t> {};

// Works in three steps: bring the hub into the row's situation, deliver the one request, then
// compare every effect. Almost all checks are of the kind that lets the test go on, so a failing
// row reports all its differences at once.
TEST_P(NetworkConnecterTable, TheHubDoesWhatTheRowSays)
{
    const stROW_t& row = GetParam();
    // No USB memory and a clock command that works, unless the row plants them.
    sandbox().remove("/dev/sda1");
    // A row can plant a clock command that fails, and the sandbox is shared by the whole program.
    // The plant is taken back here at the start of each row and not at the end of the one that
    // made it.
    sandbox().clearPlants("date");
    // The state comes first and the words after it, so whatever setting the state does to the
    // block cannot overwrite a value the row asks for.
    setState(row.state);
    for (const auto& [offset, value] : row.words) {
        setWord(offset, value);
    }
    for (const auto& [main, sub] : row.refused) {
        refuse(main, sub);
    }
    // Only rows with silent commands shorten the wait, because only they run into it. For all
    // others the usual wait stays, so a slow machine does not turn a normal answer into a missing
    // one.
    if (!row.unanswered.empty()) {
        ClZuvoZodo::setAnswerWaitSleeps(50);  // the fixture puts the camera link's wait back
    }
    for (const auto& [main, sub] : row.unanswered) {
        // A drop rule lets the simulator receive the command without answering it. The frame is
        // therefore still among those the row expects.
        sim().addRule({{"main", main}, {"sub", sub}, {"action", "drop"}});
    }
    if (row.preset) {
        row.preset();
    }

    EXPECT_EQ(deliver<clNetworkConnecter>(row.id, row.body), row.result);

    std::vector<stFRAME_t> sent = frames();
    // The list is cut only if more frames arrived than the row names. If fewer arrived it stays as
    // it is, and the comparison below then fails as it should.
    if (row.framesCheck == eFRAMES::Prefix && sent.size() > row.frames.size()) {
        sent.resize(row.frames.size());
    }
    if (row.framesCheck == eFRAMES::Commands) {
        // Both lists are reduced to their pairs of command numbers, so the order and the count
        // still matter and only the parameters are left out.
        std::vector<std::pair<uint32_t, uint32_t>> commands, expected;
        for (const stFRAME_t& f : sent) {
            commands.emplace_back(f.main, f.sub);
        }
        for (const stFRAME_t& f : row.frames) {
            expected.emplace_back(f.main, f.sub);
        }
        EXPECT_EQ(commands, expected);
    } else {
        EXPECT_EQ(sent, row.frames);
    }
    // A standby also has the network service stop its TCP server (message 24, no body): not an answer.
    std::vector<stIPCHEADER_t> answers;
    for (const stIPCHEADER_t& message : messagesTo<clNetworkConnecter>()) {
        // The message can come before the reply, so without this filter the answer would not be
        // the first element, and rows without an answer would appear to have one. Where the
        // message belongs in the order is tested in the power off test below.
        if (message.id != 24) {
            answers.push_back(message);
        }
    }
    if (row.answer) {
        // Must be an ASSERT: the lines after it read the first and, with a verdict, the second
        // element, which do not exist if the count is wrong.
        ASSERT_EQ(answers.size(), row.verdict ? 2u : 1u) << LogCapture::instance().text();
        connecter_rows::expectReply(answers[0], row.id, *row.answer, handlerOf(row.id));
        if (row.verdict) {
            EXPECT_EQ(recordText(answers[1]), *row.verdict);
        }
    } else {
        // The text after the check is evaluated only if the check fails, and then the list has at
        // least one element, so reading the first one is allowed.
        EXPECT_TRUE(answers.empty()) << recordText(answers[0]);
    }
    const auto notices = screenMessages();
    // The count is asserted before the loop because the loop reads both lists with one index. A
    // failure can also mean that no notice came, so the message tests for an empty list before it
    // reads the first element.
    ASSERT_EQ(notices.size(), row.screen.size()) << (notices.empty() ? "" : recordText(notices[0]));
    for (std::size_t i = 0; i < notices.size(); ++i) {
        EXPECT_EQ(notices[i].id, row.screen[i].id);
        EXPECT_EQ(recordText(notices[i]), row.screen[i].text);
        // The length is the number of bytes of the text without a closing NUL, the same rule that
        // the replies follow.
        EXPECT_EQ(notices[i].length, static_cast<int>(row.screen[i].text.size()));
    }
    EXPECT_EQ(requestWord(0), row.bits0);
    EXPECT_EQ(requestWord(1), row.bits1);
    const auto events = miniEvents();
    // The event may stand anywhere among those recorded, and others beside it are allowed. Only
    // whether 32 with the parameter 0 occurred is compared with the row.
    const bool active = std::find(events.begin(), events.end(), std::make_pair(32, 0)) != events.end();
    EXPECT_EQ(active, row.activity);
    for (const auto& line : row.logs) {
        EXPECT_TRUE(logged(line)) << line << "\n" << LogCapture::instance().text();
    }
    for (const auto& [offset, value] : row.after) {
        EXPECT_EQ(wordAt(offset), value) << "word at " << offset;
    }
    for (const auto& [key, value] : row.stored) {
        EXPECT_EQ(setting(key), value) << key;
    }
    // The outer test asks whether the row cares, the comparison inside what it expects. A row with
    // an empty list therefore does reach the comparison and fails if any command ran.
    if (row.calls) {
        EXPECT_EQ(standInCalls(), *row.calls);
    }
}

// The lambda turns a row's sentence into a name GoogleTest accepts, which allows letters, digits
// and underscores only. "zoom stop" becomes zoom_stop, and that is the name to use when a single
// row is to be run by a filter.
INSTANTIATE_TEST_SUITE_P(Rows, NetworkConnecterTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<stROW_t>& info) {
                             std::string name;
                             for (char c : info.param.name) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can have for bytes outside ASCII.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

class NetworkConnecterTest : public hubrig::HubRigTest {};

TEST_F(NetworkConnecterTest, PowerOffAnswersOnlyAfterTheFinishScreenAndAtLeastASecond)
{
    // At scale 1.0 the hub's waits last their real time. The check of at least one second below
    // depends on that, since a smaller scale would shorten the wait it measures.
    ClZuvoFunctionExecution::setWaitScale(1.0);
    setState(STATE_CAMERA);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(deliver<clNetworkConnecter>(311, R"({"dest": "system", "src": "network", "addr": "a", "id": 60, "power": "action"})"), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kMode, 0x100, 2), F(kMode, 0x100, 1), F(kMode, 0x100, 15)}));
    const auto notices = screenMessages();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(recordText(notices[0]), kFinishScreen);
    // In standby the network service stops its TCP server (message 24, no body), then the reply.
    const auto answers = messagesTo<clNetworkConnecter>();
    // Here message 24 is not filtered out as in the table test, because its place is the point:
    // the server is told to stop first, with an empty body, and the reply comes second.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].id, 24);
    EXPECT_EQ(recordText(answers[0]), "");
    EXPECT_EQ(recordText(answers[1]), R"({"addr": "a", "dest": "network", "id": 60, "power": "success", "src": "system"})");
    // The finish screen was queued a second before the reply: it left first.
    const auto screenAt = service("screen").receivedMessages()[0].sequence;
    // The sequence numbers order messages across the services. The network service's first message
    // is the 24 and not the reply, so the screen must have been told even before that one, which
    // is stricter than being told before the reply.
    EXPECT_LT(screenAt, service("network").receivedMessages()[0].sequence);
}

// Separates two moments: the block word is right as soon as the handler returns, while the file
// must wait for the delayed save.
TEST_F(NetworkConnecterTest, TheBrightnessReachesCameraJsonTwoSecondsAfterTheCommand)
{
    setState(STATE_CAMERA);
    ASSERT_EQ(deliver<clNetworkConnecter>(310, R"({"dest": "system", "src": "network", "addr": "a", "id": 51, "brightness": "default"})"), 0);
    EXPECT_EQ(wordAt(offsetof(stAllSettingValue_t, iBrightnessState)), 7);
    const auto stored = [] {
        return Json::parse(root().readFile("/usr/share/setting/camera.json"))["camera"].value("brightness", -1);
    };
    // 1800 ms lies within the two seconds and the file must still hold the 9 from before. Another
    // 400 ms make 2200 ms, past the delay. That leaves 200 ms on either side for a slow machine.
    runLoopFor(1800ms);
    EXPECT_EQ(stored(), 9) << "not before the save delay";
    runLoopFor(400ms);
    EXPECT_EQ(stored(), 7);
}

// The camera settings file as the sandbox holds it now.
Json cameraFile()
{
    // Reads the file anew at each call, so the tests compare what is on disk at that moment and
    // not what the hub holds in memory.
    return Json::parse(sandbox().readFile("/usr/share/setting/camera.json"))["camera"];
}

// The USB mode is saved with the debounce, and the camera system is reset a second after that write.
TEST_F(NetworkConnecterTest, TheUsbModeIsSavedTwoSecondsLaterAndTheCameraResetASecondAfterThat)
{
    setState(STATE_CAMERA);
    setWord(BLOCK_WORD(iUsbModeState), 0);
    ASSERT_EQ(deliver<clNetworkConnecter>(329, lanSetting("usb mode", "1")), 0);
    EXPECT_EQ(recordText(messagesTo<clNetworkConnecter>().at(0)), success("usb mode"));
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kMode, 0x100, 1)}));
    // Counts the system resets among the camera frames. The count and not mere presence is
    // compared, so a second reset would fail the test as well.
    const auto resets = [this] {
        const auto sent = frames();
        return std::count(sent.begin(), sent.end(), F(kSystem, 0x100));
    };
    // The timeline in sums: at 1800 ms nothing is written, at 2200 ms the file is, at 2800 ms no
    // reset has been sent, at 3400 ms exactly one has. The save is due at about 2000 ms and the
    // reset a second later, at about 3000 ms, so each check stands clear of its event.
    runLoopFor(1800ms);
    EXPECT_EQ(cameraFile().value("usb mode", ""), "uvc") << "not before the save delay";
    runLoopFor(400ms);
    EXPECT_EQ(cameraFile().value("usb mode", ""), "mass storage");
    runLoopFor(600ms);
    EXPECT_EQ(resets(), 0) << "not before a second after the write";
    runLoopFor(600ms);
    EXPECT_EQ(resets(), 1);
}

// A reboot writes the pending save before it asks the RTOS for the reset: the last change survives.
TEST_F(NetworkConnecterTest, ARebootWritesAPendingSaveBeforeTheResetCommand)
{
    setState(STATE_CAMERA);
    setWord(BLOCK_WORD(iContrastState), 6);
    ASSERT_EQ(deliver<clNetworkConnecter>(350, lanSetting("contrast", "3")), 0);
    // Half a second is well inside the save delay, so the change is still pending when the reboot
    // comes. The two assertions that follow make sure of it; without a pending save the test would
    // prove nothing.
    runLoopFor(500ms);
    ASSERT_TRUE(ClStateMachine::s_pInstance->m_bSavePending);
    ASSERT_NE(cameraFile().value("contrast", -1), 3) << "the debounce has not written yet";
    // Remembers the place in the simulator's log, so that the frame read after the reboot is the
    // first one the reboot caused and not one of the contrast request.
    const uint64_t since = sim().logNext();

    ASSERT_EQ(deliver<clNetworkConnecter>(352, R"({"dest": "system", "src": "network", "addr": "a", "id": 6})"), 0);

    EXPECT_FALSE(ClStateMachine::s_pInstance->m_bSavePending);
    EXPECT_EQ(cameraFile().value("contrast", -1), 3);
    struct stat written {};
    // The file system is asked through the host path, because the sandbox path exists only within
    // the rig. The modification time is needed since the content alone cannot tell whether the
    // write came before or after the command.
    ASSERT_EQ(::stat(sandbox().hostPath("/usr/share/setting/camera.json").c_str(), &written), 0);
    // The file's time is brought to whole milliseconds, the unit of the simulator's wall clock
    // entry. The comparison below allows equality, as write and command may fall into the same
    // millisecond.
    const int64_t writtenMs = static_cast<int64_t>(written.st_mtim.tv_sec) * 1000 + written.st_mtim.tv_nsec / 1000000;
    const auto sent = sim().log(since, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("main", 0u), kSystem);
    EXPECT_LE(writtenMs, sent[0].value("wall_ms", int64_t{0})) << "camera.json was written before the reset left";
    // The list also holds the reply to the contrast request, so the last message is taken. Its id
    // 6 differs from the default 5 and shows that it belongs to the reboot.
    EXPECT_EQ(recordText(messagesTo<clNetworkConnecter>().back()), success("reboot", 6));
}

// A short length argument is logged "Invalid parameter" by the members that test their call, and each
// member handles the message all the same.
TEST_F(NetworkConnecterTest, AShortLengthIsLoggedWhereTheMemberTestsItsCallAndHandledAnyway)
{
    struct stCASE_t {
        int id;
        int (*handler)(void*, int, void*, int);
        const char* key;
        const char* value;
        // Whether the member looks at its length argument and logs the complaint. Members that do
        // not look must stay silent, so the flag is checked in both directions.
        bool tested;
    };
    const stCASE_t cases[] = {
        {336, clNetworkConnecter::ON_IPC_NETWORK_TIMELAPSETIME_SET, "timelapse time", "9", false},
        {337, clNetworkConnecter::ON_IPC_NETWORK_POWERSAVING_SET, "power saving mode", "9", true},
        {343, clNetworkConnecter::ON_IPC_NETWORK_LCDFREEZE_SET, "image at freeze", "1", true},
        {350, clNetworkConnecter::ON_IPC_NETWORK_CONTRAST_SET, "contrast", R"("x")", true},
        {353, clNetworkConnecter::ON_IPC_NETWORK_AUTO_POWER_ON_SET, "auto power on", R"("x")", false},
    };
    setState(STATE_CAMERA);
    for (const stCASE_t& c : cases) {
        // The earlier messages and log lines are put aside for each case. Otherwise the count of
        // one answer and the search for the complaint would pick up what a former case left
        // behind.
        service("network").clear();
        LogCapture::instance().mark();
        stIPCHEADER_t record = am::testkit::makeServiceRecord(c.id, lanSetting(c.key, c.value));
        // The handler is called directly and not through deliver(), since only then can the length
        // be given as one byte less than a message. The result 0 and the answer below show that
        // the message is read in spite of it.
        EXPECT_EQ(c.handler(&record, IPC_MESSAGE_SIZE - 1, nullptr, 0), 0) << c.id;
        EXPECT_EQ(logged("Invalid parameter"), c.tested) << c.id;
        const auto answers = messagesTo<clNetworkConnecter>();
        ASSERT_EQ(answers.size(), 1u) << c.id;
        // Only 343 gets a value it accepts. The others are sent a number out of range or a text,
        // so their "error" comes from judging the value, which proves that the body was reached.
        EXPECT_EQ(Json::parse(recordText(answers[0]))[c.key], c.id == 343 ? "success" : "error") << c.id;
    }
}

// A request near the data field's size whose reply repeats it: the reply is cut to fit, never past it.
TEST_F(NetworkConnecterTest, RepliesToNearlyFullRequestsFitTheirField)
{
    setState(STATE_CAMERA);
    Json request = Json{{"dest", "system"}, {"src", "network"}, {"addr", "a"}, {"id", 9}, {"light switch", "on"}};
    // The member pad adds 11 characters besides its text: comma, blank, name, colon, blank and two
    // quotes. The text fills up to 1530 less 9, so the request ends at 1530 - 9 + 11 = 1532
    // characters, just under the limit of 1535.
    request["pad"] = std::string(1530 - am::json::dump(request).size() - 9, 'p');
    ASSERT_LE(am::json::dump(request).size(), 1535u);
    EXPECT_EQ(deliver<clNetworkConnecter>(308, am::json::dump(request)), 0);
    auto answers = messagesTo<clNetworkConnecter>();
    ASSERT_EQ(answers.size(), 1u);
    std::string text = recordText(answers[0]);
    EXPECT_LE(text.size(), 1535u);
    EXPECT_EQ(answers[0].length, static_cast<int>(text.size()));
    Json reply = Json::parse(text);
    // The cut must happen inside the detail and leave the reply whole: it still parses and has its
    // six members. Cutting the finished text would lose the closing braces.
    EXPECT_EQ(reply.size(), 6u);
    EXPECT_EQ(reply["light switch"], "error");
    const std::string detail = reply["info"]["detail"];
    EXPECT_NE(detail.find(":ON_IPC_NETWORK_LIGHTINGSWITCH_ACTION("), std::string::npos);
    EXPECT_NE(detail.find("] irregular command : {"), std::string::npos);
    // The members are sorted, so pad is followed only by src in the repeated request. A detail
    // that ends in p was cut within the padding, and one that ended in a brace would not have been
    // cut at all.
    EXPECT_EQ(detail.back(), 'p') << "cut inside the repeated request";

    // Without "src" the success reply gains one and no longer fits.
    service("network").clear();
    // The padding is removed and computed again because the other members have changed. The
    // request is 1532 characters again; its reply gains 17 for src, 8 for "success" in place of 1
    // and one for the longer dest, 1558 in all. That is past the limit, so a short error takes its
    // place.
    request.erase("src");
    request.erase("pad");
    request["antireflection"] = 1;
    request["pad"] = std::string(1530 - am::json::dump(request).size() - 9, 'p');
    EXPECT_EQ(deliver<clNetworkConnecter>(309, am::json::dump(request)), 0);
    answers = messagesTo<clNetworkConnecter>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(recordText(answers[0]),
              R"({"addr": "a", "antireflection": "error", "dest": "network", "id": 9, "info": {"detail": "reply too long", "value": -1}, "src": "system"})");
}

TEST_F(NetworkConnecterTest, TheMapHoldsTheLoggedMessagesAndOneHandlerPerRowOfTheEnvelope)
{
    std::set<int> mapped;
    for (std::size_t i = 0; i < clNetworkConnecter::kMsgMapSize; ++i) {
        mapped.insert(clNetworkConnecter::s_msgMap[i].id);
        EXPECT_NE(clNetworkConnecter::s_msgMap[i].handler, nullptr);
    }
    // A set holds each id once, so equal sizes prove that no id has two entries in the map. A
    // second entry would otherwise stay hidden, because the comparison of the sets below cannot
    // see it.
    EXPECT_EQ(mapped.size(), clNetworkConnecter::kMsgMapSize);
    std::set<int> answering;
    for (std::size_t i = 0; i < network_reply::kTraitsCount; ++i) {
        answering.insert(network_reply::kTraits[i].id);
    }
    // The expected ids come from two sources: those with reply traits, and those that are only
    // logged, which are 1 and 313 to 325. A handler added without traits, or traits without a
    // handler, makes the sets differ.
    std::set<int> expected = answering;
    expected.insert(1);
    for (int id = 313; id <= 325; ++id) {
        expected.insert(id);  // logged only
    }
    EXPECT_EQ(mapped, expected);
    EXPECT_EQ(mapped.count(354), 0u);
}


// A request a client repeats without end: the hub's refusal lines and a valid set's lines are the
// handler's runs, written once and counted in one line that names them once the requests stop; a
// refusal of another text is written too, so the log grows by a few lines, not by lines a request.
class NetworkConnecterRepeatTest : public hubrig::HubRigTest {
protected:
    // The lines the requests made the hub log since the mark at error, warning and info level (not
    // those of the rig's link to the network service).
    static std::vector<std::string> loggedAboveDebug()
    {
        // Filters by the text of the lines, so it depends on the log's format: the level as it is
        // written between brackets, and the module names with their padding at the very start of a
        // line. If that format changes, debug lines would be counted and the limits below would
        // fail.
        std::istringstream text(LogCapture::instance().text());
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) {
            if (line.find("][ DEBUG][") == std::string::npos && line.find("json : ") != 0 &&
                line.find("[         ClIpcSender]") != 0 && line.find("[     clSvcConnection]") != 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

TEST_F(NetworkConnecterRepeatTest, RepeatedSetsAddAFewLinesEachCountedOnce)
{
    constexpr int kRepeats = 300;
    struct Case {
        const char* name;
        std::string body;
        int id;
        // Empty for a request that has no line of its own to look for; the test then skips that
        // check but still compares the number of lines.
        std::string text;  // a line of the request's own
    };
    const std::vector<Case> cases = {
        {"a refused set", lanSetting("auto power on", R"("on")"), 353, "irregular command : "},
        {"a valid set", lanSetting("setting menu button", R"("off")"), 355, ""},
        // The input word the camera has no input for: the function library's refusal too.
        {"a switch input to an input the camera lacks",
         R"({"dest": "system", "src": "network", "addr": "a", "id": 70, "switch input": "hdmi1"})", 312,
         "failed Switch input"},
    };
    setState(STATE_CAMERA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mark starts a new stretch of the log for each case, and the size taken right after
        // it serves only the figures printed at the end.
        LogCapture::instance().mark();
        const std::size_t before = LogCapture::instance().text().size();
        std::vector<std::string> once;
        for (int i = 0; i < kRepeats; ++i) {
            deliver<clNetworkConnecter>(c.id, c.body);
            // The network service takes what the hub sends it, as lanward does.
            EXPECT_FALSE(messagesTo<clNetworkConnecter>().empty());
            // The lines of the first request are the yardstick. The other 299 must not add one
            // above debug level while the run lasts.
            if (i == 0) {
                once = loggedAboveDebug();
            }
        }
        if (!c.text.empty()) {
            ASSERT_FALSE(once.empty());
            EXPECT_NE(once.front().find(c.text), std::string::npos) << once.front();
        }
        // No more lines above debug than the first request wrote, until the run ends.
        EXPECT_EQ(loggedAboveDebug(), once);
        // If the first request wrote nothing above debug, there is no run to count and no summary
        // to wait for. Otherwise the closing line names 300 - 1 = 299 repetitions, since the first
        // was written out. It appears only after the requests stop, hence the wait of up to five
        // seconds.
        if (!once.empty()) {
            EXPECT_TRUE(am::testkit::waitUntil(
                [&] { return LogCapture::instance().text().find(" (" + std::to_string(kRepeats - 1) + " more times)") != std::string::npos; },
                5s))
                << LogCapture::instance().text().substr(0, 4000);
        }
        std::printf("%s %d times: %zu lines above debug, %zu bytes in all (debug lines included)\n", c.name, kRepeats,
                    loggedAboveDebug().size(), LogCapture::instance().text().size() - before);
        // Each line of the first request may bring one counting line, so twice the number is the
        // limit. For a request that logged nothing above debug the limit is 0.
        EXPECT_LE(loggedAboveDebug().size(), 2 * once.size());
    }
    // Another refusal of the same handler while a run lasts is written all the same.
    LogCapture::instance().mark();
    // Starts a run of one refusal and then sends a different value to the same handler. The
    // repetitions are recognised by their text, so the new text must be written at once and not
    // swallowed by the run.
    for (int i = 0; i < 50; ++i) {
        deliver<clNetworkConnecter>(353, lanSetting("auto power on", R"("on")"));
        messagesTo<clNetworkConnecter>();
    }
    deliver<clNetworkConnecter>(353, lanSetting("auto power on", R"("off")"));
    const std::string text = LogCapture::instance().text();
    // The text searched for stops after "off", because the logged request goes on with its src
    // member. The value is what sets this line apart from the fifty before it.
    EXPECT_NE(text.find(R"(irregular command : {"addr": "a", "auto power on": "off")"), std::string::npos) << text.substr(0, 4000);
}

}  // namespace

// A LAN command (350, contrast) the hub gets past its start deadline is answered -3 and not carried out.
TEST_F(NetworkConnecterTest, ACommandPastItsStartDeadlineIsAnsweredNotCarriedOut)
{
    setState(STATE_CAMERA);
    stIPCHEADER_t record = am::testkit::makeServiceRecord(350, lanSetting("contrast", "4"));
    // On its way to the hub a record carries its start deadline in the result field. A negative
    // span puts the deadline into the past, so the command is already late when it is delivered.
    record.result = ipcDeadlineAfter(-1000);
    const int32_t before = wordAt(offsetof(stAllSettingValue_t, iContrastState));
    EXPECT_EQ(deliverRecord<clNetworkConnecter>(record), 0);
    std::vector<std::string> answers;
    for (const stIPCHEADER_t& message : messagesTo<clNetworkConnecter>()) {
        answers.push_back(recordText(message));
    }
    ASSERT_EQ(answers.size(), 1u);
    const am::json::Json answer = am::json::parse(answers[0]);
    EXPECT_EQ(am::json::member(answer, "contrast"), "error") << answers[0];
    // The value -3 tells a client that the command came too late, as opposed to the -1 of a
    // refused or failed one. The unchanged contrast word below proves that nothing was carried
    // out.
    EXPECT_EQ(am::json::intValue(am::json::member(am::json::member(answer, "info"), "value")), -3) << answers[0];
    EXPECT_EQ(wordAt(offsetof(stAllSettingValue_t, iContrastState)), before);
}
