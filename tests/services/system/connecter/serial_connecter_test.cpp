// The serial connecter on the in-process hub rig: one table of requests from the fake serial service, each
// with the block words, simulator rules and autofocus state it meets, and what the hub did: camera-link
// frames, the answer byte for byte, block words and camera settings; then the frame's edges one by one.
#include "connecter_rows.h"

#include "clSerialConnecter.h"
#include "miniStateMachine.h"
#include "serialRequests.h"
#include "zuvoMsgApi.h"
#include "zuvocamlink.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>

#include <uv.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using connecter_rows::kSite;
using fetest::F;
using fetest::stFRAME_t;
using hubrig::Json;
using hubrig::LogCapture;

// Drives the serial connecter by table and by single scenarios. rows() builds one stROW_t per
// request through chained setters, and one parameterised test prepares the hub from it, delivers
// the request and compares what the hub left behind. A row's defaults still assert: no frames, no
// answer, result 0; unset bits, events or screen are not compared. The SerialConnecterTest cases
// take what needs several requests, files, timers or the main loop, emptying the answers in
// between with takeAnswers(). The environment is registered here during static initialisation,
// before any test runs, and googletest then owns the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new hubrig::HubRigEnvironment);

// Short names for the main words of the camera-link frames, so that a row reads as F(main, sub,
// arguments). kQuery is not used alone: the queries in the table combine it with another word, as
// in kQuery | kNd.
constexpr uint32_t kEv = fetest::kEv, kPicture = fetest::kPicture, kZoom = fetest::kZoom, kFocus = fetest::kFocus,
                   kNd = fetest::kNd, kSystem = fetest::kSystem, kSpeaker = fetest::kSpeaker, kQuery = fetest::kQuery;
// Main words given here as numbers, the other ones being taken from fetest. They must equal what
// the hub sends, because the frames are compared whole and the simulator rules are keyed on the
// same main and sub pair.
constexpr uint32_t kFormat = 0x30600, kPartition = 0xE0800, kEeprom = 0xE0F00, kLight = 0xE0300;
constexpr uint32_t kMode = fetest::kMode, kPlayback = fetest::kPlayback, kAudio = fetest::kAudio, kLapse = fetest::kLapse;
// This id is mapped to a handler but has no row in serial_requests, so the map test at the end
// counts it separately.
constexpr int IPC_FROM_SERIAL_TEST = clSerialConnecter::IPC_FROM_SERIAL_MESSAGE_TEST;

// Names a block word by its byte offset instead of by a pointer. The rows are built when
// googletest registers the tests, before a test's SetUp has run, so they can only say where a word
// lies; setWord() and wordAt() turn the offset into the word during the test.
#define W(field) offsetof(stAllSettingValue_t, field)

// One request and everything the hub is expected to do with it.
struct stROW_t {
    // Turned into the test's name by rowTestName, so two rows may not share a name: googletest
    // refuses duplicate parameter names.
    std::string name;
    int id = 0;
    // The request exactly as it goes out, kept as text and not as a Json value, so that a row can
    // carry a cut text, an array or members in an unusual order.
    std::string body;
    // Block words written before the request is delivered, in the order given; if one offset is
    // named twice, the later value stands. The counterpart after is read once the request is done.
    std::vector<std::pair<std::size_t, int32_t>> words;
    // Simulator rules added before delivery. A row without a rule meets the simulator's default
    // behaviour.
    std::vector<Json> rules;
    std::optional<int> afState;  // what STATE-AF answers
    // Compared as a whole list, in order. The empty default is therefore a claim of its own: a row
    // that names no frames expects the hub to send none, unless anyFrames() turned the comparison
    // off.
    std::vector<stFRAME_t> frames;
    std::optional<std::string> answer;  // none: nothing for the serial service
    // What deliver() returns. In this table 0 stands for a request that was handled, even when its
    // answer is a failure, -1 for a body that is not taken as a request to the system, and -2 for
    // an id without a handler.
    int result = 0;
    std::vector<std::pair<std::size_t, int32_t>> after;
    std::vector<std::pair<std::string, Json>> settings;  // "camera" members of the settings document
    std::vector<std::string> logs;
    std::vector<std::string> noLogs;
    int state = STATE_CAMERA;
    bool standby = false;
    // Left unset, the request words are not compared. raises(0, 0) sets it, and then states that
    // nothing may be raised, which is stronger than leaving it out.
    std::optional<std::pair<uint32_t, uint32_t>> bits;        // the two request words after it
    // The list is compared in full, so a row that sets it must begin with the event of the hook
    // that runs ahead of a mapped handler. An empty list says that not even the hook ran.
    std::optional<std::vector<std::pair<int, int>>> events;   // every mini event offered
    // Pairs of message id and text. toScreen({}) fills the optional with an empty list and so
    // asserts silence; without the call the screen service is not looked at.
    std::optional<std::vector<std::pair<int, std::string>>> screen;  // messages to the screen service

    bool framesChecked = true;

    // The setters return the row by reference so that they can be chained on the temporary that
    // Row() gives. push_back() copies it within the same full expression, while the temporary
    // still lives; keeping the reference any longer would leave it dangling.
    stROW_t& inState(int id_) { state = id_; return *this; }
    stROW_t& inStandby() { standby = true; return *this; }
    // The setter's own commands (tested with it); the row checks what else comes out.
    stROW_t& anyFrames() { framesChecked = false; return *this; }
    // Both request words are compared whatever is passed, so raises(0x80) would also demand that
    // word 1 is 0. The masks must be the complete word, not just the bit of interest.
    stROW_t& raises(uint32_t word0, uint32_t word1 = 0) { bits = std::make_pair(word0, word1); return *this; }
    stROW_t& offers(std::vector<std::pair<int, int>> e) { events = std::move(e); return *this; }
    stROW_t& toScreen(std::vector<std::pair<int, std::string>> m) { screen = std::move(m); return *this; }
    // Adds to the list, as refuse, results, rule, leaves, stores, logs_ and quiet do, whereas
    // sends, offers, toScreen, raises, answers and gives replace what an earlier call set.
    stROW_t& word(std::size_t offset, int32_t value) { words.emplace_back(offset, value); return *this; }
    // Has the simulated camera refuse one command. The frame itself still arrives and is recorded,
    // so such a row must also name it in sends().
    stROW_t& refuse(uint32_t main, uint32_t sub) { return rule({{"main", main}, {"sub", sub}, {"action", "refuse"}}); }
    stROW_t& results(uint32_t main, uint32_t sub, std::vector<uint32_t> words)
    {
        // The parameter hides the member of the same name, so it is the four result words of the
        // camera that go into the rule here, not the block words of the row.
        return rule({{"main", main}, {"sub", sub}, {"action", "answer"}, {"result", words}});
    }
    stROW_t& rule(Json r) { rules.push_back(std::move(r)); return *this; }
    // The parameter hides the member state: this sets what the autofocus state reports and leaves
    // the hub's own state to inState().
    stROW_t& autofocus(int state) { afState = state; return *this; }
    stROW_t& sends(std::vector<stFRAME_t> f) { frames = std::move(f); return *this; }
    stROW_t& answers(std::string text) { answer = std::move(text); return *this; }
    stROW_t& gives(int r) { result = r; return *this; }
    stROW_t& leaves(std::size_t offset, int32_t value) { after.emplace_back(offset, value); return *this; }
    // The expected value is compared as Json, so its type matters: the rotation angle is stored as
    // the text "180", the contrast as the number 5, the digital zoom as true.
    stROW_t& stores(std::string key, Json value) { settings.emplace_back(std::move(key), std::move(value)); return *this; }
    // Carries the underscore because the member it fills is already called logs.
    stROW_t& logs_(std::string line) { logs.push_back(std::move(line)); return *this; }
    stROW_t& quiet(std::string line) { noLogs.push_back(std::move(line)); return *this; }
};

// googletest prints the parameter of a failed test with this operator. Without it the report would
// show the raw bytes of the struct. It is found through the type's own namespace, so it has to
// stay beside stROW_t.
std::ostream& operator<<(std::ostream& out, const stROW_t& row)
{
    return out << row.name;
}

// A request of the serial service with port "p" and id 3 and the command member given as JSON text.
std::string request(const std::string& member)
{
    // The member is spliced in as it stands and nothing is parsed, so its number format, blanks
    // and order reach the hub unchanged: "eeprom": 12.9 stays 12.9, and a quoted "12" stays a
    // text.
    return R"({"dest": "system", "src": "serial", "port": "p", "id": 3, )" + member + "}";
}

// Takes the three values that every row needs. Used with no setter after it, the result demands
// result 0, no frames and no answer, in the camera state and out of standby.
stROW_t Row(std::string name, int id, std::string body)
{
    stROW_t row;
    row.name = std::move(name);
    row.id = id;
    row.body = std::move(body);
    return row;
}

// The success answer to request(...).
std::string success(const std::string& key)
{
    // The answers carry their members sorted by key, whatever the order written here.
    // success("contrast") therefore gives {"contrast": "success", "dest": "serial", "id": 3,
    // "port": "p", "src": "system"}.
    return am::json::dump(Json{{"dest", "serial"}, {"src", "system"}, {"port", "p"}, {"id", 3}, {key, "success"}});
}

// The success answer to request(...) carrying a value.
std::string valued(const std::string& key, const Json& value)
{
    // Used for the queries, where the camera's result words come back as an array in place of the
    // word "success".
    return am::json::dump(Json{{"dest", "serial"}, {"src", "system"}, {"port", "p"}, {"id", 3}, {key, value}});
}

// The failure answer to request(...) with the refusal's message after the site.
std::string failure(const std::string& key, const std::string& message)
{
    // Unlike a success this answer is built from fixed members, so extra members of the request do
    // not appear in it. kSite takes the place where the detail names the handler's file, function
    // and line. The value is -1 for what a handler refuses; a request past its deadline answers -3
    // and cannot be expected with this helper.
    return am::json::dump(Json{{"dest", "serial"},
                               {"src", "system"},
                               {"port", "p"},
                               {"id", 3},
                               {key, "error"},
                               {"info", Json{{"detail", std::string(kSite) + message}, {"value", -1}}}});
}

// The irregular-command refusal of request(member): the request as readied for the answer.
std::string irregular(const std::string& member)
{
    // Parsing and dumping again sorts the members by key, which is how the text appears in the
    // answer. For "zoom": "STOP" it ends in {"dest": "serial", "id": 3, "port": "p", "src":
    // "system", "zoom": "STOP"}. The addresses are already swapped in it, because the hub readies
    // the answer before it refuses.
    Json readied = Json::parse(request(member));
    readied["dest"] = "serial";
    readied["src"] = "system";
    return "irregular command : " + am::json::dump(readied);
}

// The repeated request sits as a text inside the detail, so its quotes are escaped once more when
// the answer is dumped; the literal answers for zoom STOP and for the numeric port show that form.
std::string irregularFailure(const std::string& key, const std::string& member)
{
    return failure(key, irregular(member));
}

// The rows are independent of each other: each becomes a test of its own with its own preparation,
// so they can be moved or run alone. A value that should be seen to change is first set with
// word() to something else.
std::vector<stROW_t> rows()
{
    std::vector<stROW_t> t;
    // Spelled out in full, as is the answer of the row that uses it, so that one row checks the
    // frame without leaning on request() and success().
    const std::string rotation = R"({"dest": "system", "src": "serial", "port": "p", "id": 3, "rotation angle": 1})";

    // --- The frame ---
    t.push_back(Row("rotation angle 1 is answered with the request readied", IPC_SERIAL_ROTATIONANGLE_SET, rotation)
                    .word(W(iRotationAngleState), 0)
                    .answers(R"({"dest": "serial", "id": 3, "port": "p", "rotation angle": "success", "src": "system"})")
                    .leaves(W(iRotationAngleState), 1)
                    .stores("rotation angle", "180")
                    .logs_("Called ON_IPC_SERIAL_ROTATIONANGLE_SET"));
    // A number outside the two choices is replaced, not refused, and the log says so. The block
    // word keeps the choice as 0 or 1 while the settings document keeps the angle as text.
    t.push_back(Row("rotation angle 7 is taken as 180 degrees", IPC_SERIAL_ROTATIONANGLE_SET, request(R"("rotation angle": 7)"))
                    .word(W(iRotationAngleState), 0)
                    .answers(success("rotation angle"))
                    .leaves(W(iRotationAngleState), 1)
                    .stores("rotation angle", "180")
                    .logs_("value forcibly changed (180°)"));
    t.push_back(Row("rotation angle 0 is 90 degrees", IPC_SERIAL_ROTATIONANGLE_SET, request(R"("rotation angle": 0)"))
                    .answers(success("rotation angle"))
                    .leaves(W(iRotationAngleState), 0)
                    .stores("rotation angle", "90"));
    // The address is tested before the setting is touched. Such a request gives -1 and stays
    // unanswered, and the log repeats the body as it was received.
    t.push_back(Row("dest network gets no answer", IPC_SERIAL_ROTATIONANGLE_SET,
                    R"({"dest": "network", "src": "serial", "port": "p", "id": 3, "rotation angle": 1})")
                    .gives(-1)
                    .logs_(R"({"dest": "network", "src": "serial", "port": "p", "id": 3, "rotation angle": 1})"));
    t.push_back(Row("no dest gets no answer", IPC_SERIAL_ROTATIONANGLE_SET, R"({"src": "serial", "id": 3, "rotation angle": 1})")
                    .gives(-1));
    // The object with a valid dest is inside the array, so the body itself has no dest member and
    // fails the same test as a body without one.
    t.push_back(Row("an array body gets no answer", IPC_SERIAL_ROTATIONANGLE_SET, R"([{"dest": "system"}])")
                    .gives(-1)
                    .logs_(R"([{"dest": "system"}])"));
    // The text ends inside a member name, so the parse fails and there is no port or id to answer
    // to. The result is -1, as for a wrong address.
    t.push_back(Row("a cut text gets no answer", IPC_SERIAL_CONTRAST_SET, R"({"dest": "system", "src": "serial", "contr)")
                    .gives(-1));
    // src is written into the answer by the hub and not taken over, so its absence from the
    // request leaves no trace there.
    t.push_back(Row("a request without src is answered with src system", IPC_SERIAL_ROTATIONANGLE_SET,
                    R"({"dest": "system", "port": "p", "id": 3, "rotation angle": 1})")
                    .answers(success("rotation angle")));
    // A success is the request itself with dest, src and the command member overwritten. The port
    // and the id therefore come back with whatever type they had.
    t.push_back(Row("a success keeps a numeric port and a text id", IPC_SERIAL_ROTATIONANGLE_SET,
                    R"({"dest": "system", "src": "serial", "port": 5, "id": "x", "rotation angle": 1})")
                    .answers(R"({"dest": "serial", "id": "x", "port": 5, "rotation angle": "success", "src": "system"})"));
    // A failure reads port as a text and id as a number and puts both into a new object: 5 becomes
    // the empty text and "x" becomes -1. Inside the detail the repeated request still shows them
    // as they came.
    t.push_back(Row("a failure reads a numeric port as empty and a text id as -1", IPC_SERIAL_ROTATIONANGLE_SET,
                    R"({"dest": "system", "src": "serial", "port": 5, "id": "x", "rotation angle": "90"})")
                    .answers(R"({"dest": "serial", "id": -1, "info": {"detail": "<site>irregular command : {\"dest\": \"serial\", \"id\": \"x\", \"port\": 5, \"rotation angle\": \"90\", \"src\": \"system\"}", "value": -1}, "port": "", "rotation angle": "error", "src": "system"})")
                    .logs_(R"(irregular command : {"dest": "serial", "id": "x", "port": 5, "rotation angle": "90", "src": "system"})"));
    // The id is cut towards zero, not rounded, when the failure is built. The success path would
    // return 7.9, since it keeps the member untouched.
    t.push_back(Row("a failure cuts the id 7.9 to 7", IPC_SERIAL_DIGITALZOOM_SET,
                    R"({"dest": "system", "src": "serial", "port": "p", "id": 7.9, "digital zoom": 2})")
                    .answers(R"({"dest": "serial", "digital zoom": "error", "id": 7, "info": {"detail": "<site>Failed setDigitalZoomMode", "value": -1}, "port": "p", "src": "system"})"));
    // The foreign member travels along because the success is made from the request. In the sorted
    // answer it lands between id and port.
    t.push_back(Row("a member note is kept in the success", IPC_SERIAL_CONTRAST_SET,
                    R"({"dest": "system", "src": "serial", "port": "p", "id": 3, "note": [1], "contrast": 4})")
                    .sends({F(kEv, 0xE00, 4)})
                    .answers(R"({"contrast": "success", "dest": "serial", "id": 3, "note": [1], "port": "p", "src": "system"})"));
    // The caught refusal's line carries the parse error's text, empty once the request parsed.
    t.push_back(Row("a member note is left out of the failure", IPC_SERIAL_CONTRAST_SET,
                    R"({"dest": "system", "src": "serial", "port": "p", "id": 3, "note": [1], "contrast": 4})")
                    .refuse(kEv, 0xE00)
                    .sends({F(kEv, 0xE00, 4)})
                    .answers(failure("contrast", "Failed setContrast"))
                    .logs_("Failed setContrast")
                    .logs_("error message: ")
                    .logs_(R"(json : {"dest": "system", "src": "serial", "port": "p", "id": 3, "note": [1], "contrast": 4})"));
    // Three lines come out of one refusal. The first repeats the request with sorted members and
    // swapped addresses, the last gives it in the order it arrived, so the two texts differ
    // although they show the same request.
    t.push_back(Row("an irregular command's failure line carries no refusal text", IPC_SERIAL_ROTATION_ACTION,
                    request(R"("rotation": true)"))
                    .answers(irregularFailure("rotation", R"("rotation": true)"))
                    .logs_(irregular(R"("rotation": true)"))
                    .logs_("error message: ")
                    .logs_("json : " + request(R"("rotation": true)")));

    // --- Image settings ---
    t.push_back(Row("digital zoom 2 fails in the setter", IPC_SERIAL_DIGITALZOOM_SET, request(R"("digital zoom": 2)"))
                    .answers(failure("digital zoom", "Failed setDigitalZoomMode"))
                    .logs_("Failed setDigitalZoomMode"));
    // One choice has three forms: the request says 1, the camera gets 2, the block word holds 1
    // and the settings document holds true. A change in one of them must not be carried over to
    // the others by number.
    t.push_back(Row("digital zoom on", IPC_SERIAL_DIGITALZOOM_SET, request(R"("digital zoom": 1)"))
                    .word(W(iDigitalzoomModeState), 0)
                    .sends({F(kZoom, 0x500, 2)})
                    .answers(success("digital zoom"))
                    .leaves(W(iDigitalzoomModeState), 1)
                    .stores("digital zoom", true));
    // JSON true is not a number here, although 1 means the same to a reader. The type is tested
    // before the value.
    t.push_back(Row("digital zoom true is irregular", IPC_SERIAL_DIGITALZOOM_SET, request(R"("digital zoom": true)"))
                    .answers(irregularFailure("digital zoom", R"("digital zoom": true)")));
    // Out-of-range contrast is replaced by the middle level 5 and is not moved to the nearest end;
    // the row with -1 below ends at 5 too, not at 0.
    t.push_back(Row("contrast 11 is taken as 5", IPC_SERIAL_CONTRAST_SET, request(R"("contrast": 11)"))
                    .word(W(iContrastState), 2)
                    .sends({F(kEv, 0xE00, 5)})
                    .answers(success("contrast"))
                    .leaves(W(iContrastState), 5)
                    .stores("contrast", 5)
                    .logs_("value forcibly changed (contrast 5)"));
    t.push_back(Row("contrast -1 is taken as 5", IPC_SERIAL_CONTRAST_SET, request(R"("contrast": -1)"))
                    .word(W(iContrastState), 2)
                    .sends({F(kEv, 0xE00, 5)})
                    .answers(success("contrast"))
                    .leaves(W(iContrastState), 5));
    // The fraction is dropped, so 4.9 sends level 4. The level is the second argument of the
    // frame, after a 7.
    t.push_back(Row("contour correction 4.9 is level 4", IPC_SERIAL_CONTOURCORRECT_SET, request(R"("contour correction": 4.9)"))
                    .sends({F(kEv, 0x500, 7, 4)})
                    .answers(success("contour correction"))
                    .leaves(W(iContourCorrectState), 4)
                    .stores("contour correction", 4));
    // Starts from word 3 so that the fall to 0 is visible. The unknown number counts as auto in
    // all three places: frame, word and settings document.
    t.push_back(Row("white balance 9 is auto", IPC_SERIAL_WB_SET, request(R"("white balance": 9)"))
                    .word(W(iWhitebalanceState), 3)
                    .sends({F(kEv, 0x200, 0)})
                    .answers(success("white balance"))
                    .leaves(W(iWhitebalanceState), 0)
                    .stores("white balance", "auto"));
    // Here an unknown number is a failure instead of a replacement, and the empty frame list says
    // that the camera is not asked. Whether a setting falls back or fails has to be looked up per
    // setting.
    t.push_back(Row("image mode 5 fails", IPC_SERIAL_IMAGEMODE_SET, request(R"("image mode": 5)"))
                    .answers(failure("image mode", "Failed setImageMode")));
    t.push_back(Row("image mode view", IPC_SERIAL_IMAGEMODE_SET, request(R"("image mode": 1)"))
                    .sends({F(kPicture, 0x700, 1)})
                    .answers(success("image mode"))
                    .leaves(W(iImageModeState), 1)
                    .stores("image mode", "view"));
    // Success with nothing sent, stored or raised: the request is accepted for its sender's sake
    // and has no effect that the row could name.
    t.push_back(Row("image at freeze changes nothing", IPC_SERIAL_LCDFREEZE_SET, request(R"("image at freeze": 1)"))
                    .answers(success("image at freeze")));

    // --- Device settings ---
    t.push_back(Row("nd filter Insert takes the filter out and keeps the word", IPC_SERIAL_NDFILTER_SET,
                    request(R"("nd filter": "Insert")"))
                    .word(W(iNdFilter), 2)
                    .sends({F(kNd, 0x200, 3)})
                    .answers(success("nd filter"))
                    .leaves(W(iNdFilter), 3)
                    .stores("nd filter", "Insert"));
    // The comparison with insert is exact. The lower-case word gives 2 in frame and block word;
    // the capitalised one in the row before ended at 3, although the settings document stored it
    // as written.
    t.push_back(Row("nd filter insert", IPC_SERIAL_NDFILTER_SET, request(R"("nd filter": "insert")"))
                    .word(W(iNdFilter), 3)
                    .sends({F(kNd, 0x200, 2)})
                    .answers(success("nd filter"))
                    .leaves(W(iNdFilter), 2)
                    .stores("nd filter", "insert"));
    // The word and the settings document change only after the camera accepted the command. With
    // the refusal both keep the old position, 3 and eject, although the frame did go out.
    t.push_back(Row("nd filter refused by the RTOS leaves the words", IPC_SERIAL_NDFILTER_SET, request(R"("nd filter": "insert")"))
                    .word(W(iNdFilter), 3)
                    .refuse(kNd, 0x200)
                    .sends({F(kNd, 0x200, 2)})
                    .answers(failure("nd filter", "Failed setNDFilter"))
                    .leaves(W(iNdFilter), 3)
                    .stores("nd filter", "eject")
                    .logs_("Failed setNdFilter"));
    t.push_back(Row("nd filter as a number is irregular", IPC_SERIAL_NDFILTER_SET, request(R"("nd filter": 2)"))
                    .answers(irregularFailure("nd filter", R"("nd filter": 2)")));
    // 1.7 is cut to 1 and so counts as on. This handler writes no line when it is called, unlike
    // the one for the rotation angle, and the row holds it to that.
    t.push_back(Row("auto power on 1.7 is on", IPC_SERIAL_AUTO_POWER_ON_SET, request(R"("auto power on": 1.7)"))
                    .answers(success("auto power on"))
                    .leaves(W(iAutoPowerOn), 1)
                    .stores("auto power on", true)
                    .quiet("Called ON_IPC_SERIAL_AUTO_POWER_ON_SET"));
    // The fallback is off, also from a stored 1. For the rotation angle an unknown number became
    // choice 1, so the direction of the fallback belongs to the setting.
    t.push_back(Row("auto power on 5 is off", IPC_SERIAL_AUTO_POWER_ON_SET, request(R"("auto power on": 5)"))
                    .word(W(iAutoPowerOn), 1)
                    .answers(success("auto power on"))
                    .leaves(W(iAutoPowerOn), 0)
                    .stores("auto power on", false)
                    .logs_("value forcibly changed (incompatible)"));
    t.push_back(Row("auto power on true is irregular", IPC_SERIAL_AUTO_POWER_ON_SET, request(R"("auto power on": true)"))
                    .answers(irregularFailure("auto power on", R"("auto power on": true)")));
    // The number of the request is not the number in the block: 0 asks for off, which is stored as
    // word 3.
    t.push_back(Row("shutter limit 0 is off", IPC_SERIAL_SHUTTERLIMIT_SET, request(R"("shutter limit": 0)"))
                    .word(W(iShutterLimit), 2)
                    .answers(success("shutter limit"))
                    .leaves(W(iShutterLimit), 3)
                    .stores("shutter limit", "off"));
    // The empty text is enough, since the content is not looked at. The neighbouring requests for
    // the auto lock and the wol setting take their word the same way.
    t.push_back(Row("setting menu button takes any word", IPC_SERIAL_SETTING_MENU_BUTTON_SET,
                    request(R"("setting menu button": "")"))
                    .answers(success("setting menu button")));
    t.push_back(Row("auto lock takes any word", IPC_SERIAL_AUTO_LOCK_SET, request(R"("auto lock": "on")"))
                    .answers(success("auto lock")));
    t.push_back(Row("wol setting takes any word", IPC_SERIAL_WOL_SET, request(R"("wol setting": "off")"))
                    .answers(success("wol setting")));
    // What remains of the checking is the type: the content of the text is free, but a number is
    // refused.
    t.push_back(Row("wol setting as a number is irregular", IPC_SERIAL_WOL_SET, request(R"("wol setting": 1)"))
                    .answers(irregularFailure("wol setting", R"("wol setting": 1)")));

    // --- Image mask ---
    t.push_back(Row("image mask state 1 sends the stored rectangle", IPC_SERIAL_IMAGEMASK_STATE_SET,
                    request(R"("image mask state": 1)"))
                    .sends({F(kPicture, 0x300, 32, 32, 64, 64), F(kPicture, 0x200, 1)})
                    .answers(success("image mask state"))
                    .leaves(W(iMaskState), 1));
    // Two frames are sent in a fixed order, first the rectangle and then the switch, so the mask
    // has its place before it becomes visible.
    t.push_back(Row("image mask state 1.7 is on", IPC_SERIAL_IMAGEMASK_STATE_SET, request(R"("image mask state": 1.7)"))
                    .sends({F(kPicture, 0x300, 32, 32, 64, 64), F(kPicture, 0x200, 1)})
                    .answers(success("image mask state")));
    // The rectangle is sent when switching off as well. Only the argument of the second frame
    // tells on from off.
    t.push_back(Row("image mask state 0 switches off", IPC_SERIAL_IMAGEMASK_STATE_SET, request(R"("image mask state": 0)"))
                    .word(W(iMaskState), 1)
                    .sends({F(kPicture, 0x300, 32, 32, 64, 64), F(kPicture, 0x200, 0)})
                    .answers(success("image mask state"))
                    .leaves(W(iMaskState), 0));
    // The number has the right type but no meaning, so this is an invalid parameter and not an
    // irregular command. The log writes the pair in braces, the answer without them.
    t.push_back(Row("image mask state 2 is an invalid parameter", IPC_SERIAL_IMAGEMASK_STATE_SET,
                    request(R"("image mask state": 2)"))
                    .answers(failure("image mask state", R"(Invalid parameter "image mask state": 2)"))
                    .logs_(R"(Invalid parameter {"image mask state": 2})"));
    t.push_back(Row("image mask state on is irregular", IPC_SERIAL_IMAGEMASK_STATE_SET, request(R"("image mask state": "on")"))
                    .answers(irregularFailure("image mask state", R"("image mask state": "on")")));
    // 64 + 65 = 129 runs one past the edge that 64 + 64 = 128 just reaches in the next row. The
    // rectangle is tested as a whole before anything is sent or stored.
    t.push_back(Row("image mask past the grid sends nothing", IPC_SERIAL_IMAGEMASK_SET, request(R"("image mask": [64, 0, 65, 10])"))
                    .answers(failure("image mask", "Failed setImageMask"))
                    .logs_("Failed setImageMask"));
    // Placing the mask does not switch it on: the second frame repeats the stored state, here 0.
    // The position and the size are stored all the same.
    t.push_back(Row("image mask to the grid's edge is placed with the mask off", IPC_SERIAL_IMAGEMASK_SET,
                    request(R"("image mask": [64, 0, 64, 10])"))
                    .sends({F(kPicture, 0x300, 64, 0, 64, 10), F(kPicture, 0x200, 0)})
                    .answers(success("image mask"))
                    .leaves(W(iMaskStateStartX), 64)
                    .leaves(W(iMaskStateWidth), 64)
                    .stores("image mask x", 64)
                    .stores("image mask height", 10));
    // Elements that are absent count as 0, so the width and the height become 0 and the request
    // still succeeds. The stored state 1 is repeated in the second frame.
    t.push_back(Row("image mask with two elements has no size", IPC_SERIAL_IMAGEMASK_SET, request(R"("image mask": [10, 20])"))
                    .word(W(iMaskState), 1)
                    .sends({F(kPicture, 0x300, 10, 20, 0, 0), F(kPicture, 0x200, 1)})
                    .answers(success("image mask")));
    t.push_back(Row("image mask as an object is irregular", IPC_SERIAL_IMAGEMASK_SET, request(R"("image mask": {"x": 10})"))
                    .answers(irregularFailure("image mask", R"("image mask": {"x": 10})")));
    // The request is in order; it is the stored state, neither 0 nor 1, that cannot be sent on.
    // The refusal still reads as an irregular command and nothing reaches the camera.
    t.push_back(Row("image mask with a stored state of 5 is irregular", IPC_SERIAL_IMAGEMASK_SET,
                    request(R"("image mask": [1, 2, 3, 4])"))
                    .word(W(iMaskState), 5)
                    .answers(irregularFailure("image mask", R"("image mask": [1, 2, 3, 4])")));

    // --- Zoom and focus ---
    t.push_back(Row("zoom tele 2.9 at speed 2", IPC_SERIAL_ZOOM_ACTION, request(R"("zoom": {"tele": 2.9})"))
                    .sends({F(kZoom, 0x200, 2)})
                    .answers(success("zoom"))
                    .logs_("Called ON_IPC_SERIAL_ZOOM_ACTION"));
    // The word auto stands for speed 15, in both directions.
    t.push_back(Row("zoom tele auto at speed 15", IPC_SERIAL_ZOOM_ACTION, request(R"("zoom": {"tele": "auto"})"))
                    .sends({F(kZoom, 0x200, 15)})
                    .answers(success("zoom")));
    // A tele value that cannot be used is skipped, not refused, and the search goes on with wide.
    // The request turns irregular only if no member is usable, as two rows below.
    t.push_back(Row("zoom tele of the wrong type goes on to wide", IPC_SERIAL_ZOOM_ACTION,
                    request(R"("zoom": {"tele": true, "wide": 3})"))
                    .sends({F(kZoom, 0x300, 3)})
                    .answers(success("zoom")));
    t.push_back(Row("zoom tele with another word goes on to wide", IPC_SERIAL_ZOOM_ACTION,
                    request(R"("zoom": {"tele": "fast", "wide": "auto"})"))
                    .sends({F(kZoom, 0x300, 15)})
                    .answers(success("zoom")));
    t.push_back(Row("zoom tele with another word alone is irregular", IPC_SERIAL_ZOOM_ACTION, request(R"("zoom": {"tele": "fast"})"))
                    .answers(irregularFailure("zoom", R"("zoom": {"tele": "fast"})")));
    // The order of the search is fixed and does not follow the request: wide comes first in the
    // text, yet tele decides, and one frame is sent rather than two.
    t.push_back(Row("zoom tele before wide", IPC_SERIAL_ZOOM_ACTION, request(R"("zoom": {"wide": 5, "tele": 1})"))
                    .sends({F(kZoom, 0x200, 1)})
                    .answers(success("zoom")));
    // 32128 is the last position that is passed on. The next row asks for one more and fails
    // without a frame, so the limit is tested in the hub and not by the camera.
    t.push_back(Row("zoom direct 32128 is sent", IPC_SERIAL_ZOOM_ACTION, request(R"("zoom": {"direct": 32128})"))
                    .sends({F(kZoom, 0x400, 32128)})
                    .answers(success("zoom")));
    t.push_back(Row("zoom direct 32129 fails without a command", IPC_SERIAL_ZOOM_ACTION, request(R"("zoom": {"direct": 32129})"))
                    .answers(failure("zoom", "Failed actZoom : "))
                    .logs_("Failed actZoom"));
    // stop has no argument, and the frame is expected with none.
    t.push_back(Row("zoom stop", IPC_SERIAL_ZOOM_ACTION, request(R"("zoom": "stop")"))
                    .sends({F(kZoom, 0x100)})
                    .answers(success("zoom")));
    // The whole answer is written out here, which pins the escaping of the repeated request inside
    // the detail independently of irregularFailure().
    t.push_back(Row("zoom STOP is irregular with the request readied", IPC_SERIAL_ZOOM_ACTION, request(R"("zoom": "STOP")"))
                    .answers(R"({"dest": "serial", "id": 3, "info": {"detail": "<site>irregular command : {\"dest\": \"serial\", \"id\": 3, \"port\": \"p\", \"src\": \"system\", \"zoom\": \"STOP\"}", "value": -1}, "port": "p", "src": "system", "zoom": "error"})"));
    t.push_back(Row("zoom 5 is irregular", IPC_SERIAL_ZOOM_ACTION, request(R"("zoom": 5)"))
                    .answers(irregularFailure("zoom", R"("zoom": 5)")));
    // The log names the step that the camera refused, the answer only the operation around it.
    // Both kinds of failure, range and refusal, give the same text to the sender.
    t.push_back(Row("zoom refused by the RTOS", IPC_SERIAL_ZOOM_ACTION, request(R"("zoom": {"wide": 2})"))
                    .refuse(kZoom, 0x300)
                    .sends({F(kZoom, 0x300, 2)})
                    .answers(failure("zoom", "Failed actZoom : "))
                    .logs_("Failed setZuvoZoomWide"));
    // The number is an index, not a position: 19 is translated to 43008. It is also the last index
    // accepted, as the row with 20 shows.
    t.push_back(Row("focus direct 19 is position 43008", IPC_SERIAL_FOCUS_ACTION, request(R"("focus": {"direct": 19})"))
                    .sends({F(kFocus, 0x400, 43008)})
                    .answers(success("focus")));
    t.push_back(Row("focus direct 20 fails", IPC_SERIAL_FOCUS_ACTION, request(R"("focus": {"direct": 20})"))
                    .answers(failure("focus", "Failed actFocus : ")));
    // A running autofocus makes a further request for it needless, so the hub reports success and
    // sends nothing.
    t.push_back(Row("focus action while autofocus works does nothing", IPC_SERIAL_FOCUS_ACTION, request(R"("focus": "action")"))
                    .autofocus(2)
                    .answers(success("focus")));
    // The same request with the autofocus at rest does send its frame. The pair of rows shows that
    // the state's answer, 1 or 2, makes the difference.
    t.push_back(Row("focus action while autofocus rests", IPC_SERIAL_FOCUS_ACTION, request(R"("focus": "action")"))
                    .autofocus(1)
                    .sends({F(kFocus, 0x500, 5)})
                    .answers(success("focus")));
    // The adjustment is refused while the autofocus works, where the plain action was waved
    // through with success. No frame is sent in either case.
    t.push_back(Row("focus af area adjustment while autofocus works fails", IPC_SERIAL_FOCUS_ACTION,
                    request(R"("focus": {"af area adjustment": 3})"))
                    .autofocus(2)
                    .answers(failure("focus", "Failed actFocus : ")));
    t.push_back(Row("focus step plus", IPC_SERIAL_FOCUS_ACTION, request(R"("focus": {"step": "plus"})"))
                    .sends({F(kFocus, 0x700)})
                    .answers(success("focus")));
    t.push_back(Row("focus step 1 is irregular", IPC_SERIAL_FOCUS_ACTION, request(R"("focus": {"step": 1})"))
                    .answers(irregularFailure("focus", R"("focus": {"step": 1})")));
    // An unknown mode is replaced by zoom sync and is stored under that name.
    t.push_back(Row("focus autofocus mode 9 is zoom sync", IPC_SERIAL_FOCUS_ACTION, request(R"("focus": {"autofocus mode": 9})"))
                    .sends({F(kFocus, 0x600, 1)})
                    .answers(success("focus"))
                    .stores("autofocus mode", "zoom sync"));

    // --- Exposure ---
    t.push_back(Row("ev compensation -1 passes through and stores nothing", IPC_SERIAL_EV_COMPENSATION_SET,
                    request(R"("ev compensation": -1)"))
                    .word(W(iBrightnessState), 7)
                    .sends({F(kEv, 0x100, 0xFFFFFFFFu)})
                    .answers(success("ev compensation"))
                    .leaves(W(iBrightnessState), 7)
                    .stores("brightness", 9)
                    .quiet("Called ON_IPC_SERIAL_EV_COMPENSATION_SET"));
    // Cut to 2 before sending. A rounding would give 3.
    t.push_back(Row("shutter 2.9 sends 2", IPC_SERIAL_SHUTTER_SET, request(R"("shutter": 2.9)"))
                    .sends({F(kEv, 0x700, 2)})
                    .answers(success("shutter")));
    t.push_back(Row("iso gain as a text is irregular", IPC_SERIAL_ISO_GAIN_SET, request(R"("iso gain": "3")"))
                    .answers(irregularFailure("iso gain", R"("iso gain": "3")")));
    t.push_back(Row("iso gain refused by the RTOS", IPC_SERIAL_ISO_GAIN_SET, request(R"("iso gain": 4)"))
                    .refuse(kEv, 0x600)
                    .sends({F(kEv, 0x600, 4)})
                    .answers(failure("iso gain", "Failed setIsoGain")));
    t.push_back(Row("ae lock", IPC_SERIAL_AE_SET, request(R"("ae": "lock")"))
                    .sends({F(kEv, 0xB00, 1)})
                    .answers(success("ae"))
                    .logs_("Called ON_IPC_SERIAL_AE_SET"));
    // A text that is neither lock nor unlock passes the type test and fails on its content, so the
    // detail names the word. A number, three rows down, fails the type test and gets the irregular
    // text instead.
    t.push_back(Row("ae LOCK is an invalid parameter", IPC_SERIAL_AE_SET, request(R"("ae": "LOCK")"))
                    .answers(failure("ae", "Invalid Parameter : LOCK"))
                    .logs_("Invalid Parameter : LOCK"));
    // The detail carries the requested word, the log line does not. Both are compared because they
    // are written separately.
    t.push_back(Row("ae unlock refused by the RTOS names the word", IPC_SERIAL_AE_SET, request(R"("ae": "unlock")"))
                    .refuse(kEv, 0xB00)
                    .sends({F(kEv, 0xB00, 0)})
                    .answers(failure("ae", "Failed setAeLock: unlock"))
                    .logs_("Failed setAeLock()"));
    t.push_back(Row("ae as a number is irregular", IPC_SERIAL_AE_SET, request(R"("ae": 1)"))
                    .answers(irregularFailure("ae", R"("ae": 1)")));

    // --- Media and system ---
    t.push_back(Row("sd format while recording is refused", IPC_SERIAL_SDFORMAT_ACTION, request(R"("sd format": "action")"))
                    .word(W(iRecordState), 1)
                    .answers(failure("sd format", "Recording now!"))
                    .logs_("Recording now!"));
    // Record state 2 does not count as recording; 1 in the row before did. The value 7 shows that
    // the content of the member is not looked at.
    t.push_back(Row("sd format after a recording", IPC_SERIAL_SDFORMAT_ACTION, request(R"("sd format": 7)"))
                    .word(W(iRecordState), 2)
                    .sends({F(kFormat, 0x100, 1)})
                    .answers(success("sd format")));
    // The request id alone is enough to start the format. The member serves to name the answer, so
    // leaving it out does not hold the format back.
    t.push_back(Row("sd format without its member", IPC_SERIAL_SDFORMAT_ACTION, R"({"dest": "system", "src": "serial", "port": "p", "id": 3})")
                    .sends({F(kFormat, 0x100, 1)})
                    .answers(success("sd format")));
    t.push_back(Row("sd format refused by the RTOS", IPC_SERIAL_SDFORMAT_ACTION, request(R"("sd format": "action")"))
                    .refuse(kFormat, 0x100)
                    .sends({F(kFormat, 0x100, 1)})
                    .answers(failure("sd format", "Failed setFormat")));
    t.push_back(Row("special audio setting", IPC_SERIAL_SPECIAL_AUDIO_SETTING_ACTION, request(R"("special audio setting": "action")"))
                    .sends({F(kSpeaker, 0x400, 1)})
                    .answers(success("special audio setting")));
    // The action word is compared with its case, unlike the value of the SD format, which is
    // ignored.
    t.push_back(Row("special audio setting with another word", IPC_SERIAL_SPECIAL_AUDIO_SETTING_ACTION,
                    request(R"("special audio setting": "Action")"))
                    .answers(failure("special audio setting", R"(Invalid parameter "special audio setting": Action)"))
                    .logs_(R"(Invalid parameter {"special audio setting": Action})"));
    // The recording test stands in front of the command: no frame is expected, and the answer
    // gives the reason.
    t.push_back(Row("special audio setting while recording", IPC_SERIAL_SPECIAL_AUDIO_SETTING_ACTION,
                    request(R"("special audio setting": "action")"))
                    .word(W(iRecordState), 1)
                    .answers(failure("special audio setting", "Recording now!")));
    // The detail repeats the name of the setting, and just the log names the setter. A change to
    // either text has to keep them apart.
    t.push_back(Row("special audio setting refused by the RTOS", IPC_SERIAL_SPECIAL_AUDIO_SETTING_ACTION,
                    request(R"("special audio setting": "action")"))
                    .refuse(kSpeaker, 0x400)
                    .sends({F(kSpeaker, 0x400, 1)})
                    .answers(failure("special audio setting", "special audio setting"))
                    .logs_("Failed setSpecialAudioSetting"));
    // The check is a command of its own. Its answer without a rule means that the partition is
    // there, so the set-up command 0x100 is left out.
    t.push_back(Row("initialize with the partition present sends only the check", IPC_SERIAL_FACTORYINITIALIZE_SET,
                    request(R"("initialize": "action")"))
                    .sends({F(kPartition, 0x200)})
                    .answers(success("initialize"))
                    .logs_("Already exit partition"));
    // A first result word of 1 reports that the partition is missing, and the set-up follows. The
    // request has no initialize member and works all the same.
    t.push_back(Row("initialize with the partition missing sets it up", IPC_SERIAL_FACTORYINITIALIZE_SET,
                    R"({"dest": "system", "src": "serial", "port": "p", "id": 3})")
                    .results(kPartition, 0x200, {1, 0, 0, 0})
                    .sends({F(kPartition, 0x200), F(kPartition, 0x100)})
                    .answers(success("initialize")));
    // The set-up is tried once. Its refusal becomes the failure of the request and names the
    // set-up, not the check that went before.
    t.push_back(Row("initialize whose set-up is refused", IPC_SERIAL_FACTORYINITIALIZE_SET, request(R"("initialize": "action")"))
                    .results(kPartition, 0x200, {1, 0, 0, 0})
                    .refuse(kPartition, 0x100)
                    .sends({F(kPartition, 0x200), F(kPartition, 0x100)})
                    .answers(failure("initialize", "Failed setZuvoNandNfPartitionControl")));
    // The number 1 works like the word action in the next row. The frame has no argument.
    t.push_back(Row("reboot", IPC_SERIAL_REBOOT_ACTION, request(R"("reboot": 1)"))
                    .sends({F(kSystem, 0x100)})
                    .answers(success("reboot")));
    t.push_back(Row("reboot refused by the RTOS", IPC_SERIAL_REBOOT_ACTION, request(R"("reboot": "action")"))
                    .refuse(kSystem, 0x100)
                    .sends({F(kSystem, 0x100)})
                    .answers(failure("reboot", "Failed setZuvoRequestSysteReset"))
                    .logs_("Failed setZuvoRequestSysteReset"));
    // The form of the text is right, but February has no 30th day, so it is refused before the
    // clock is touched. The answer quotes the text that was sent; the quiet lines make sure that
    // the log does not.
    t.push_back(Row("datetime with a day the calendar lacks", IPC_SERIAL_TIMESETTING_SET,
                    request(R"("datetime": "2026-02-30T10:00:00")"))
                    .answers(failure("datetime", "Invalid datetime format: 2026-02-30T10:00:00"))
                    .logs_("Invalid datetime format")
                    .quiet("Invalid datetime format: 2026-02-30T10:00:00")
                    .quiet("try to set time: , "));
    t.push_back(Row("datetime as a number is irregular", IPC_SERIAL_TIMESETTING_SET, request(R"("datetime": 20260301)"))
                    .answers(irregularFailure("datetime", R"("datetime": 20260301)")));
    t.push_back(Row("usb format with another word", IPC_SERIAL_USBFORMAT_ACTION, request(R"("usb format": "Action")"))
                    .answers(failure("usb format", R"(Invalid parameter "usb format": Action)")));
    t.push_back(Row("usb format while recording", IPC_SERIAL_USBFORMAT_ACTION, request(R"("usb format": "action")"))
                    .word(W(iRecordState), 1)
                    .answers(failure("usb format", "Recording now!")));
    // No USB device is set up for this row, so the format fails. The detail is the bare word
    // format, while the log names the step.
    t.push_back(Row("usb format without a medium", IPC_SERIAL_USBFORMAT_ACTION, request(R"("usb format": "action")"))
                    .answers(failure("usb format", "format"))
                    .logs_("Failed formatUSBMemory"));

    // --- Back focus, EEPROM, focus tilt ---
    t.push_back(Row("back focus query answers the four results", IPC_SERIAL_BACKFOCUS_GET, request(R"("back focus": "get")"))
                    .results(kQuery | kNd, 0x100, {5, 7, 0, 0})
                    .sends({F(kQuery | kNd, 0x100)})
                    .answers(valued("back focus", Json::array({5, 7, 0, 0}))));
    // The camera gives unsigned 32-bit words and the answer shows them as signed: 0xFFFFFFFF
    // becomes -1 and 0x80000000 becomes -2147483648.
    t.push_back(Row("back focus query reads the results as signed", IPC_SERIAL_BACKFOCUS_GET, request(R"("back focus": "get")"))
                    .results(kQuery | kNd, 0x100, {0xFFFFFFFFu, 0x80000000u, 0, 1})
                    .sends({F(kQuery | kNd, 0x100)})
                    .answers(valued("back focus", Json::array({-1, -2147483648LL, 0, 1}))));
    // The word is compared exactly; neither capitals nor, in the next row, a trailing blank is
    // tolerated. A refused query sends no frame.
    t.push_back(Row("back focus GET is irregular", IPC_SERIAL_BACKFOCUS_GET, request(R"("back focus": "GET")"))
                    .answers(irregularFailure("back focus", R"("back focus": "GET")")));
    t.push_back(Row("back focus get with a blank is irregular", IPC_SERIAL_BACKFOCUS_GET, request(R"("back focus": "get ")"))
                    .answers(irregularFailure("back focus", R"("back focus": "get ")")));
    // Both parameters travel in one frame, each cut to a whole number: 1.9 is sent as 1.
    t.push_back(Row("back focus adjustment", IPC_SERIAL_BACKFOCUS_SET, request(R"("back focus": {"param1": 1.9, "param2": 3})"))
                    .sends({F(kNd, 0x100, 1, 3)})
                    .answers(success("back focus")));
    // One parameter is not completed with a default; without param2 the request is refused as a
    // whole.
    t.push_back(Row("back focus adjustment without param2 is irregular", IPC_SERIAL_BACKFOCUS_SET,
                    request(R"("back focus": {"param1": 2})"))
                    .answers(irregularFailure("back focus", R"("back focus": {"param1": 2})")));
    t.push_back(Row("back focus adjustment refused", IPC_SERIAL_BACKFOCUS_SET, request(R"("back focus": {"param1": 2, "param2": 15})"))
                    .refuse(kNd, 0x100)
                    .sends({F(kNd, 0x100, 2, 15)})
                    .answers(failure("back focus", "Failed setZuvoAdjustBackFocus")));
    // 255 is the largest value that fits the byte. In these rows 0x60 stands before the value.
    t.push_back(Row("eeprom 255", IPC_SERIAL_EEPROM_SET, request(R"("eeprom": 255)"))
                    .sends({F(kEeprom, 0x100, 0x60, 255)})
                    .answers(success("eeprom")));
    t.push_back(Row("eeprom 12.9 writes 12", IPC_SERIAL_EEPROM_SET, request(R"("eeprom": 12.9)"))
                    .sends({F(kEeprom, 0x100, 0x60, 12)})
                    .answers(success("eeprom")));
    // Values outside 0 to 255 are refused here instead of being replaced, and the text "12" is not
    // converted. No frame is expected, so nothing is written in these cases.
    for (const char* value : {"256", "-1", R"("12")"}) {
        // The value is pasted in as JSON text. The quotes of the third case are part of it, so the
        // hub receives a text and not a number.
        const std::string member = std::string(R"("eeprom": )") + value;
        t.push_back(Row(std::string("eeprom ") + value + " is irregular", IPC_SERIAL_EEPROM_SET, request(member))
                        .answers(irregularFailure("eeprom", member)));
    }
    t.push_back(Row("eeprom write refused", IPC_SERIAL_EEPROM_SET, request(R"("eeprom": 0)"))
                    .refuse(kEeprom, 0x100)
                    .sends({F(kEeprom, 0x100, 0x60, 0)})
                    .answers(failure("eeprom", "Failed setZuvoEepromWrite")));
    t.push_back(Row("focus query answers the four results", IPC_SERIAL_FOCUS_GET, request(R"("focus": "get")"))
                    .results(kQuery | kNd, 0x300, {16, 32, 48, 64})
                    .sends({F(kQuery | kNd, 0x300)})
                    .answers(R"({"dest": "serial", "focus": [16, 32, 48, 64], "id": 3, "port": "p", "src": "system"})"));
    // Here the command does not get across at all, in contrast to a refusal, which is an answer.
    // The query must not report leftover result words as a success.
    t.push_back(Row("focus query lost on the link is a failure", IPC_SERIAL_FOCUS_GET, request(R"("focus": "get")"))
                    .rule({{"main", kQuery | kNd}, {"sub", 0x300}, {"action", "send_fail"}})
                    .sends({F(kQuery | kNd, 0x300)})
                    .answers(failure("focus", "Failed getZuvoTilt")));
    t.push_back(Row("focus query GET is irregular", IPC_SERIAL_FOCUS_GET, request(R"("focus": "GET")"))
                    .answers(irregularFailure("focus", R"("focus": "GET")")));
    // The area is a number, while size and position arrive as decimal texts and are converted: 100
    // is logged as 0x64 and 2000 as 0x7d0. The first argument of the frame is 1 in these rows.
    t.push_back(Row("focus adjustment", IPC_SERIAL_FOCUS_ADJUSTMENT,
                    request(R"("focus for adjustment": {"af area": 3, "size": "100", "position": "2000"})"))
                    .sends({F(kNd, 0x300, 1, 3, 100, 2000)})
                    .answers(success("focus for adjustment"))
                    .logs_("param1: 0x1")
                    .logs_("param2: 0x3")
                    .logs_("param3: 0x64")
                    .logs_("param4: 0x7d0"));
    // Texts the conversion accepts, with the number each must give: a leading blank and leading
    // zeros are allowed, and the largest value is 4294967295, the last that fits 32 bits.
    const std::pair<const char*, uint32_t> accepted[] = {{" 42", 42}, {"007", 7}, {"4294967295", 4294967295u}};
    for (const auto& [text, value] : accepted) {
        t.push_back(Row(std::string("focus adjustment size ") + text, IPC_SERIAL_FOCUS_ADJUSTMENT,
                        request(std::string(R"("focus for adjustment": {"af area": 1, "size": ")") + text +
                                R"(", "position": "5"})"))
                        .sends({F(kNd, 0x300, 1, 1, value, 5)})
                        .answers(success("focus for adjustment")));
    }
    // The other side of the conversion: a trailing blank, a hexadecimal prefix, an empty text and
    // 4294967296, one more than 32 bits hold. It is refused and does not wrap round to 0.
    for (const char* text : {"42 ", "0x10", "", "4294967296"}) {
        const std::string member =
            std::string(R"("focus for adjustment": {"af area": 1, "size": "5", "position": ")") + text + R"("})";
        t.push_back(Row(std::string("focus adjustment position ") + text + " is irregular", IPC_SERIAL_FOCUS_ADJUSTMENT,
                        request(member))
                        .answers(irregularFailure("focus for adjustment", member)));
    }
    // The types are not interchangeable: the area must be a number although its neighbours must be
    // texts.
    t.push_back(Row("focus adjustment with a text af area is irregular", IPC_SERIAL_FOCUS_ADJUSTMENT,
                    request(R"("focus for adjustment": {"af area": "3", "size": "1", "position": "2"})"))
                    .answers(irregularFailure("focus for adjustment", R"("focus for adjustment": {"af area": "3", "size": "1", "position": "2"})")));
    t.push_back(Row("focus adjustment refused", IPC_SERIAL_FOCUS_ADJUSTMENT,
                    request(R"("focus for adjustment": {"af area": 3, "size": "1", "position": "2"})"))
                    .refuse(kNd, 0x300)
                    .sends({F(kNd, 0x300, 1, 3, 1, 2)})
                    .answers(failure("focus for adjustment", "Failed setZuvoTilt")));
    // --- Camera actions: recording and still capture are requests to the states ---
    const std::vector<std::pair<int, int>> hook = {{32, 0}};
    // The handler sends nothing to the camera itself; it sets bit 0x1 in request word 1 and leaves
    // the recording to the state. hook is the one event offered for each mapped request before its
    // handler runs, and here nothing follows it.
    t.push_back(Row("record start raises the start request", IPC_SERIAL_RECORDING_ACTION, request(R"("record": "start")"))
                    .raises(0, 0x1)
                    .offers(hook)
                    .answers(success("record"))
                    .logs_("Called ON_IPC_SERIAL_RECORDING_ACTION"));
    t.push_back(Row("record stop raises the stop request", IPC_SERIAL_RECORDING_ACTION, request(R"("record": "stop")"))
                    .raises(0, 0x2)
                    .answers(success("record")));
    // The toggle has its bit in request word 0, start and stop have theirs in word 1. All three
    // are answered once raised, before any recording begins or ends.
    t.push_back(Row("record action raises the toggle", IPC_SERIAL_RECORDING_ACTION, request(R"("record": "action")"))
                    .raises(0x2, 0)
                    .answers(success("record")));
    // The state does not influence the answer: the bit is raised although a recording runs, and
    // what to do with it is left to the state.
    t.push_back(Row("record start while recording is taken for the state", IPC_SERIAL_RECORDING_ACTION,
                    request(R"("record": "start")"))
                    .inState(STATE_MOVIE_RECORDING)
                    .raises(0, 0x1)
                    .answers(success("record")));
    // Both words are texts, so the handler passes them on and the operation refuses them. The
    // detail therefore comes from the operation and not from the irregular test, and no bit may be
    // left set.
    for (const char* word : {"pause", "START"}) {
        t.push_back(Row(std::string("record ") + word + " is refused by the operation", IPC_SERIAL_RECORDING_ACTION,
                        request(std::string(R"("record": ")") + word + "\""))
                        .raises(0, 0)
                        .answers(failure("record", "Failed actRecording : "))
                        .logs_(std::string("invalid parameter: ") + word)
                        .logs_("Failed actRecording"));
    }
    t.push_back(Row("record 1 is irregular", IPC_SERIAL_RECORDING_ACTION, request(R"("record": 1)"))
                    .raises(0, 0)
                    .answers(irregularFailure("record", R"("record": 1)")));
    // The hook event is there although the request is turned away, which shows the order: the hook
    // first, then the address test, then the operation.
    t.push_back(Row("record for the network is refused after the hook", IPC_SERIAL_RECORDING_ACTION,
                    R"({"dest": "network", "src": "serial", "port": "p", "id": 3, "record": "start"})")
                    .gives(-1)
                    .raises(0, 0)
                    .offers(hook));
    // The two targets use far apart bits of word 0: 0 raises 0x1, and 1.7, cut to 1, raises
    // 0x2000000 in the next row.
    t.push_back(Row("still capture 0 to the medium", IPC_SERIAL_CAPTURE_ACTION, request(R"("still capture": 0)"))
                    .raises(0x1, 0)
                    .answers(success("still capture"))
                    .logs_("Called ON_IPC_SERIAL_CAPTURE_ACTION"));
    t.push_back(Row("still capture 1.7 to the internal memory", IPC_SERIAL_CAPTURE_ACTION, request(R"("still capture": 1.7)"))
                    .raises(0x2000000, 0)
                    .answers(success("still capture")));
    t.push_back(Row("still capture 2 is refused", IPC_SERIAL_CAPTURE_ACTION, request(R"("still capture": 2)"))
                    .raises(0, 0)
                    .answers(failure("still capture", "Failed actCapture : "))
                    .logs_("Failed actCapture"));
    t.push_back(Row("still capture as a text is irregular", IPC_SERIAL_CAPTURE_ACTION, request(R"("still capture": "0")"))
                    .raises(0, 0)
                    .answers(irregularFailure("still capture", R"("still capture": "0")")));
    // Freezing offers a second event, {8, 0}, after the one from the hook. A refused freeze in the
    // rows below stops at the hook's event.
    t.push_back(Row("freeze 1 freezes the picture", IPC_SERIAL_FREEZE_ACTION, request(R"("freeze": 1)"))
                    .word(W(iFreezeState), 0)
                    .offers({{32, 0}, {8, 0}})
                    .sends({F(kEv, 0xF00, 2, 1)})
                    .answers(success("freeze"))
                    .leaves(W(iFreezeState), 1));
    t.push_back(Row("freeze Action is irregular", IPC_SERIAL_FREEZE_ACTION, request(R"("freeze": "Action")"))
                    .offers(hook)
                    .answers(irregularFailure("freeze", R"("freeze": "Action")")));
    t.push_back(Row("freeze 5 is refused", IPC_SERIAL_FREEZE_ACTION, request(R"("freeze": 5)"))
                    .offers(hook)
                    .answers(failure("freeze", "Failed actFreeze : "))
                    .logs_("Failed actFreeze"));
    t.push_back(Row("rotation 90 turns the live picture", IPC_SERIAL_ROTATION_ACTION, request(R"("rotation": 90)"))
                    .word(W(iRotationAngleState), 0)
                    .word(W(iRotationState), 0)
                    .sends({F(kPicture, 0x100, 3)})
                    .answers(success("rotation"))
                    .leaves(W(iRotationState), 90)
                    .stores("rotation", "90")
                    .logs_("Called ON_IPC_SERIAL_ROTATION_ACTION"));
    // Any such text means a step onwards, not an error. With the step setting at 1 the step is 180
    // degrees, so from 0 the picture goes to 180, which is argument 0 of the frame.
    t.push_back(Row("rotation foo is the next step", IPC_SERIAL_ROTATION_ACTION, request(R"("rotation": "foo")"))
                    .word(W(iRotationAngleState), 1)
                    .word(W(iRotationState), 0)
                    .sends({F(kPicture, 0x100, 0)})
                    .answers(success("rotation"))
                    .leaves(W(iRotationState), 180));
    // 90 does not fit into steps of 180 degrees. The number in the message is the step setting, 1,
    // and not the angle that was asked for.
    t.push_back(Row("rotation 90 in 180-degree steps names the setting", IPC_SERIAL_ROTATION_ACTION,
                    request(R"("rotation": 90)"))
                    .word(W(iRotationAngleState), 1)
                    .answers(failure("rotation", "Invalid Parameter : 1"))
                    .logs_("Failed setRotation")
                    .logs_("Invalid Parameter : 1"));
    // The command for the picture stands between two playback commands that differ in their first
    // argument, 0 before and 1 after. Argument 2 means 180 here, while the live picture uses 0.
    // The angle goes into the playback's own word and leaves the live rotation alone.
    t.push_back(Row("rotation 180 turns the still of the SD playback", IPC_SERIAL_ROTATION_ACTION,
                    request(R"("rotation": 180)"))
                    .inState(STATE_STILL_PLAYBACK_SD)
                    .word(W(iRotationAngleState), 0)
                    .sends({F(kPlayback, 0x100, 0, 0, 3), F(kPicture, 0x100, 2), F(kPlayback, 0x100, 1, 0, 3)})
                    .answers(success("rotation"))
                    .leaves(W(iPlaybackRotation), 180));
    // The step setting 0 would allow 90 degrees in the live picture; in this playback the angle is
    // refused all the same. The message again shows the setting, 0. The live picture's log line
    // must not appear, since its setter is not reached.
    t.push_back(Row("rotation 90 in the internal-memory playback names the setting, not the angle",
                    IPC_SERIAL_ROTATION_ACTION, request(R"("rotation": 90)"))
                    .inState(STATE_STILL_PLAYBACK_OF_INTERNAL_MEMORY)
                    .word(W(iRotationAngleState), 0)
                    .answers(failure("rotation", "Invalid Parameter : 0"))
                    .logs_("Invalid Parameter : 0")
                    .quiet("Failed setRotation"));
    // substr(20) drops the 20 characters of "irregular command : " and keeps the readied request,
    // which the busy text repeats in the same form.
    t.push_back(Row("rotation before the first state is busy", IPC_SERIAL_ROTATION_ACTION, request(R"("rotation": 90)"))
                    .inState(STATE_NONE)
                    .answers(failure("rotation", "busy : " + irregular(R"("rotation": 90)").substr(20)))
                    .logs_("busy : " + irregular(R"("rotation": 90)").substr(20)));
    // A recording or still capture state that is starting has not stored its id yet: a state all the same.
    t.push_back(Row("rotation while a state starts (its id still 0) is not busy", IPC_SERIAL_ROTATION_ACTION,
                    request(R"("rotation": 90)"))
                    .inState(hubrig::kStartingState)
                    .word(W(iRotationAngleState), 1)
                    .answers(failure("rotation", "Invalid Parameter : 1"))
                    .logs_("Invalid Parameter : 1")
                    .quiet("busy : " + irregular(R"("rotation": 90)").substr(20)));
    t.push_back(Row("rotation true is irregular", IPC_SERIAL_ROTATION_ACTION, request(R"("rotation": true)"))
                    .answers(irregularFailure("rotation", R"("rotation": true)")));

    // --- Light, anti-reflection, brightness, power, input, lock state ---
    t.push_back(Row("light switch 1 switches the lamp on", IPC_SERIAL_LIGHTINGSWITCH_ACTION, request(R"("light switch": 1)"))
                    .word(W(iLightingState), 0)
                    .offers({{32, 0}, {512, 0}})
                    .sends({F(kLight, 0x100, 1)})
                    .answers(success("light switch"))
                    .leaves(W(iLightingState), 1)
                    .stores("light switch", true)
                    .logs_("Called ON_IPC_SERIAL_LIGHTINGSWITCH_ACTION"));
    // The answer confirms the request, not the lamp. That the camera refused can be seen from the
    // block word, which stays 0, and from the log.
    t.push_back(Row("light switch the camera refuses is still a success", IPC_SERIAL_LIGHTINGSWITCH_ACTION,
                    request(R"("light switch": 1)"))
                    .word(W(iLightingState), 0)
                    .refuse(kLight, 0x100)
                    .sends({F(kLight, 0x100, 1)})
                    .answers(success("light switch"))
                    .leaves(W(iLightingState), 0)
                    .logs_("Failed setZuvoLighting"));
    // Neither a text such as on nor JSON true is understood, though the text action is, two rows
    // below. Each still passes the hook first.
    for (const char* value : {R"("on")", "true"}) {
        const std::string member = std::string(R"("light switch": )") + value;
        t.push_back(Row(std::string("light switch ") + value + " is irregular", IPC_SERIAL_LIGHTINGSWITCH_ACTION, request(member))
                        .offers(hook)
                        .answers(irregularFailure("light switch", member)));
    }
    t.push_back(Row("antireflection 1 switches it on", IPC_SERIAL_ANTIREFLECTION_ACTION, request(R"("antireflection": 1)"))
                    .word(W(iAntireflectionState), 0)
                    .offers({{32, 0}, {2048, 0}})
                    .sends({F(kEv, 0x1100, 1)})
                    .answers(success("antireflection"))
                    .leaves(W(iAntireflectionState), 1)
                    .stores("antireflection", true));
    // The toggle reads the stored word, here 0, and switches to the opposite. It offers nothing
    // beyond the hook's event, whereas the request with the number 1 also offers {512, 0}.
    t.push_back(Row("light switch action toggles the lamp", IPC_SERIAL_LIGHTINGSWITCH_ACTION,
                    request(R"("light switch": "action")"))
                    .word(W(iLightingState), 0)
                    .offers(hook)
                    .sends({F(kLight, 0x100, 1)})
                    .answers(success("light switch"))
                    .leaves(W(iLightingState), 1));
    // A number outside the two choices works as a toggle here and is neither refused nor replaced
    // by a fixed value. From 0 it leads to 1.
    t.push_back(Row("antireflection -5 toggles", IPC_SERIAL_ANTIREFLECTION_ACTION, request(R"("antireflection": -5)"))
                    .word(W(iAntireflectionState), 0)
                    .offers(hook)
                    .sends({F(kEv, 0x1100, 1)})
                    .answers(success("antireflection"))
                    .leaves(W(iAntireflectionState), 1));
    t.push_back(Row("antireflection Action is irregular", IPC_SERIAL_ANTIREFLECTION_ACTION, request(R"("antireflection": "Action")"))
                    .answers(irregularFailure("antireflection", R"("antireflection": "Action")")));
    // default is a fixed level, 9, whatever was stored before.
    t.push_back(Row("brightness default is level 9", IPC_SERIAL_APATURE_SET, request(R"("brightness": "default")"))
                    .word(W(iBrightnessState), 4)
                    .sends({F(kEv, 0x100, 9)})
                    .answers(success("brightness"))
                    .leaves(W(iBrightnessState), 9)
                    .stores("brightness", 9));
    // The direction is the reverse of what the word suggests: down goes from 4 to 5. The two limit
    // rows below follow from this, with down stopping at 18 and up at 0.
    t.push_back(Row("brightness down raises the level by one", IPC_SERIAL_APATURE_SET, request(R"("brightness": "down")"))
                    .word(W(iBrightnessState), 4)
                    .sends({F(kEv, 0x100, 5)})
                    .answers(success("brightness"))
                    .leaves(W(iBrightnessState), 5));
    t.push_back(Row("brightness 3.7 is level 3", IPC_SERIAL_APATURE_SET, request(R"("brightness": 3.7)"))
                    .word(W(iBrightnessState), 9)
                    .sends({F(kEv, 0x100, 3)})
                    .answers(success("brightness"))
                    .leaves(W(iBrightnessState), 3));
    // 18 + 1 would leave the range. The step is refused, with no frame and with the level kept,
    // and does not wrap or stay silently at the end.
    t.push_back(Row("brightness down at 18 is refused", IPC_SERIAL_APATURE_SET, request(R"("brightness": "down")"))
                    .word(W(iBrightnessState), 18)
                    .answers(failure("brightness", "Failed setBrightness : "))
                    .leaves(W(iBrightnessState), 18)
                    .logs_("Failed setBrightness"));
    t.push_back(Row("brightness up at 0 is refused", IPC_SERIAL_APATURE_SET, request(R"("brightness": "up")"))
                    .word(W(iBrightnessState), 0)
                    .answers(failure("brightness", "Failed setBrightness : "))
                    .leaves(W(iBrightnessState), 0));
    t.push_back(Row("brightness Down is irregular", IPC_SERIAL_APATURE_SET, request(R"("brightness": "Down")"))
                    .answers(irregularFailure("brightness", R"("brightness": "Down")")));
    // The region choice serves a power-off and the queries; every other request is refused at once,
    // nothing raised or sent.
    const struct {
        const char* name;
        int id;
        // key names the member that carries the result in the answer, member is the JSON text that
        // goes into the request.
        const char* key;
        const char* member;
    } choiceRefusals[] = {
        {"record start", IPC_SERIAL_RECORDING_ACTION, "record", R"("record": "start")"},
        {"still capture", IPC_SERIAL_CAPTURE_ACTION, "still capture", R"("still capture": 0)"},
        {"contrast", IPC_SERIAL_CONTRAST_SET, "contrast", R"("contrast": 3)"},
        {"light switch", IPC_SERIAL_LIGHTINGSWITCH_ACTION, "light switch", R"("light switch": 1)"},
        {"reboot", IPC_SERIAL_REBOOT_ACTION, "reboot", R"("reboot": "action")"},
    };
    // Both states count as the region choice, the one that leads into it and the choice itself, so
    // each request is tried in both: two states times five requests make ten rows.
    for (int state : {STATE_BEFORE_DESTINATION, STATE_DESTINATION}) {
        const std::string in = state == STATE_DESTINATION ? " in the region choice" : " as the region choice starts";
        for (const auto& c : choiceRefusals) {
            // The busy text repeats the readied request without the 20 leading characters of the
            // irregular text. raises(0, 0) matters most here: a bit left behind would take effect
            // once the choice is over.
            t.push_back(Row(std::string(c.name) + in + " is busy", c.id, request(c.member))
                            .inState(state)
                            .raises(0, 0)
                            .answers(failure(c.key, "busy : " + irregular(c.member).substr(20))));
        }
    }
    // The power-off has to work before a region is chosen. The three mode commands 2, 1 and 15
    // must come in this order, and the screen is told to close.
    t.push_back(Row("power 0 in the region choice ends in standby", IPC_SERIAL_POWER_ACTION, request(R"("power": 0)"))
                    .inState(STATE_DESTINATION)
                    .sends({F(kMode, 0x100, 2), F(kMode, 0x100, 1), F(kMode, 0x100, 15)})
                    .toScreen({{5, R"({"dest": "screen", "screen": "finish screen", "src": "system"})"}})
                    .answers(success("power")));
    // A query changes nothing, so it is served in the region choice as it is in the camera state.
    t.push_back(Row("back focus query in the region choice is answered", IPC_SERIAL_BACKFOCUS_GET, request(R"("back focus": "get")"))
                    .inState(STATE_DESTINATION)
                    .results(kQuery | kNd, 0x100, {5, 7, 0, 0})
                    .sends({F(kQuery | kNd, 0x100)})
                    .answers(valued("back focus", Json::array({5, 7, 0, 0}))));
    // In standby the same: only a power-off and the queries are served, in any state.
    const struct {
        const char* name;
        int id;
        const char* key;
        const char* member;
    } standbyRefusals[] = {
        {"record start", IPC_SERIAL_RECORDING_ACTION, "record", R"("record": "start")"},
        {"still capture", IPC_SERIAL_CAPTURE_ACTION, "still capture", R"("still capture": 0)"},
        {"contrast", IPC_SERIAL_CONTRAST_SET, "contrast", R"("contrast": 2)"},
        {"zoom", IPC_SERIAL_ZOOM_ACTION, "zoom", R"("zoom": {"tele": 3})"},
        {"resolution", IPC_SERIAL_RESOLUTION_SET, "resolution", R"("resolution": "fhd")"},
        {"switch input", IPC_SERIAL_SWITCHINPUT_SET, "switch input", R"("switch input": 5)"},
        {"light switch", IPC_SERIAL_LIGHTINGSWITCH_ACTION, "light switch", R"("light switch": 1)"},
        {"freeze", IPC_SERIAL_FREEZE_ACTION, "freeze", R"("freeze": 1)"},
        {"reboot", IPC_SERIAL_REBOOT_ACTION, "reboot", R"("reboot": "action")"},
    };
    // Standby is tested on top of two different states, because it decides by itself whatever
    // state lies below it. Nine requests in two states give eighteen rows.
    for (int state : {STATE_CAMERA, STATE_DESTINATION}) {
        const std::string in = state == STATE_CAMERA ? " in standby" : " in standby from the region choice";
        for (const auto& c : standbyRefusals) {
            // Beyond the busy answer the row demands silence on every side: no frame, no request
            // bit and, through toScreen({}), no message to the screen.
            t.push_back(Row(std::string(c.name) + in + " is busy", c.id, request(c.member))
                            .inState(state)
                            .inStandby()
                            .raises(0, 0)
                            .toScreen({})
                            .answers(failure(c.key, "busy : " + irregular(c.member).substr(20))));
        }
    }
    // Asking for standby again goes through the same three commands and is answered with success,
    // so a sender that repeats the request does not get an error.
    t.push_back(Row("power 0 in standby is answered", IPC_SERIAL_POWER_ACTION, request(R"("power": 0)"))
                    .inStandby()
                    .sends({F(kMode, 0x100, 2), F(kMode, 0x100, 1), F(kMode, 0x100, 15)})
                    .toScreen({{5, R"({"dest": "screen", "screen": "finish screen", "src": "system"})"}})
                    .answers(success("power")));
    t.push_back(Row("back focus query in standby is answered", IPC_SERIAL_BACKFOCUS_GET, request(R"("back focus": "get")"))
                    .inStandby()
                    .results(kQuery | kNd, 0x100, {5, 7, 0, 0})
                    .sends({F(kQuery | kNd, 0x100)})
                    .answers(valued("back focus", Json::array({5, 7, 0, 0}))));
    // The number is valid but there is nothing to do, since the hub is on already. toScreen({})
    // makes sure that the screen is left alone.
    t.push_back(Row("power 1 asks for nothing", IPC_SERIAL_POWER_ACTION, request(R"("power": 1)"))
                    .toScreen({})
                    .answers(success("power")));
    t.push_back(Row("power 0 ends in standby before the answer", IPC_SERIAL_POWER_ACTION, request(R"("power": 0)"))
                    .sends({F(kMode, 0x100, 2), F(kMode, 0x100, 1), F(kMode, 0x100, 15)})
                    .toScreen({{5, R"({"dest": "screen", "screen": "finish screen", "src": "system"})"}})
                    .answers(success("power")));
    // The first mode command is refused, and the sequence ends there: of the three frames just the
    // first is sent. The failure is answered, and two log lines tell the step and the operation.
    t.push_back(Row("power 0 whose mode change fails", IPC_SERIAL_POWER_ACTION, request(R"("power": 0)"))
                    .refuse(kMode, 0x100)
                    .sends({F(kMode, 0x100, 2)})
                    .answers(failure("power", "Failed setPowerOff : "))
                    .logs_("faield idle mode")
                    .logs_("Failed setPowerOff"));
    // Power has no fallback: 2 is neither on nor off and is refused, and so is the text "0".
    for (const char* value : {"2", R"("0")"}) {
        const std::string member = std::string(R"("power": )") + value;
        t.push_back(Row(std::string("power ") + value + " is irregular", IPC_SERIAL_POWER_ACTION, request(member))
                        .toScreen({})
                        .answers(irregularFailure("power", member)));
    }
    // Each input has one bit, in one of the two request words: input number, word 0, word 1. The
    // numbers are not in the order of the bits, so the pairs have to be kept as a table.
    const std::tuple<int, uint32_t, uint32_t> inputs[] = {
        {0, 0x4, 0}, {5, 0, 0x400}, {6, 0, 0x200}, {7, 0x400, 0}, {8, 0x200, 0}, {9, 0x800, 0}, {11, 0, 0x10000}};
    for (const auto& [input, word0, word1] : inputs) {
        t.push_back(Row("switch input " + std::to_string(input) + " raises its request", IPC_SERIAL_SWITCHINPUT_SET,
                        request(R"("switch input": )" + std::to_string(input)))
                        .raises(word0, word1)
                        .answers(success("switch input")));
    }
    // 1 and 10 lie between accepted numbers, so this is not a range test but a lookup. Both levels
    // that refuse write their own log line.
    for (int input : {1, 10}) {
        t.push_back(Row("switch input " + std::to_string(input) + " is refused", IPC_SERIAL_SWITCHINPUT_SET,
                        request(R"("switch input": )" + std::to_string(input)))
                        .raises(0, 0)
                        .answers(failure("switch input", "Failed setSwitchInput"))
                        .logs_("failed Switch input")
                        .logs_("failed changeSwitchInput()"));
    }
    t.push_back(Row("switch input as a text is irregular", IPC_SERIAL_SWITCHINPUT_SET, request(R"("switch input": "5")"))
                    .raises(0, 0)
                    .answers(irregularFailure("switch input", R"("switch input": "5")")));
    // The text is accepted whatever it says, the empty one included. Beyond the log line and the
    // answer there is no effect.
    for (const char* text : {"lock", ""}) {
        t.push_back(Row(std::string("auto lock state '") + text + "' changes nothing", IPC_SERIAL_AUTO_LOCK_ACTION,
                        request(std::string(R"("auto lock state": ")") + text + "\""))
                        .answers(success("auto lock state"))
                        .logs_("Called ON_IPC_SERIAL_AUTO_LOCK_ACTION"));
    }
    t.push_back(Row("auto lock state 1 is irregular", IPC_SERIAL_AUTO_LOCK_ACTION, request(R"("auto lock state": 1)"))
                    .answers(irregularFailure("auto lock state", R"("auto lock state": 1)")));

    // --- Picture and audio settings ---
    t.push_back(Row("resolution uxga raises the change", IPC_SERIAL_RESOLUTION_SET, request(R"("resolution": "uxga")"))
                    .raises(0x80, 0)
                    .answers(success("resolution")));
    // The names are compared with their case. A refused name must leave word 0 clear, as the
    // accepted one works just by raising 0x80.
    t.push_back(Row("resolution UXGA is refused", IPC_SERIAL_RESOLUTION_SET, request(R"("resolution": "UXGA")"))
                    .raises(0, 0)
                    .answers(failure("resolution", "Failed setResolution"))
                    .logs_("failed changeResolution()"));
    t.push_back(Row("resolution 3 is irregular", IPC_SERIAL_RESOLUTION_SET, request(R"("resolution": 3)"))
                    .raises(0, 0)
                    .answers(irregularFailure("resolution", R"("resolution": 3)")));
    t.push_back(Row("aspect ratio 1 is full", IPC_SERIAL_ASPECTRATIO_SET, request(R"("aspect ratio": 1)"))
                    .word(W(iAspectRatioState), 0)
                    .anyFrames()
                    .answers(success("aspect ratio"))
                    .leaves(W(iAspectRatioState), 1)
                    .stores("aspect ratio", "full"));
    // Two mode commands go out even though the value is refused afterwards, so the value is tested
    // only once the mode has been changed. The block word stays as it was.
    t.push_back(Row("aspect ratio 2 is refused after the idle mode", IPC_SERIAL_ASPECTRATIO_SET, request(R"("aspect ratio": 2)"))
                    .word(W(iAspectRatioState), 0)
                    .sends({F(kMode, 0x100, 1), F(kMode, 0x100, 2)})
                    .answers(failure("aspect ratio", "Failed setAspectRatio"))
                    .leaves(W(iAspectRatioState), 0)
                    .logs_("invalid resolution")
                    .logs_("failed changeAspectRatio()"));
    // Three numbers for one choice again: the request and the block word say 3, the camera gets 0.
    t.push_back(Row("flicker mode 3 is off", IPC_SERIAL_FLICKERMODE_SET, request(R"("flicker mode": 3)"))
                    .sends({F(kEv, 0xA00, 0)})
                    .answers(success("flicker mode"))
                    .leaves(W(iFlickerState), 3)
                    .stores("flicker mode", "off"));
    // The word is changed after the camera's consent, so the refusal leaves 2.
    t.push_back(Row("flicker mode the camera refuses", IPC_SERIAL_FLICKERMODE_SET, request(R"("flicker mode": 1)"))
                    .word(W(iFlickerState), 2)
                    .refuse(kEv, 0xA00)
                    .sends({F(kEv, 0xA00, 1)})
                    .answers(failure("flicker mode", "Failed setFlickerMode"))
                    .leaves(W(iFlickerState), 2)
                    .logs_("failed setFlickerMode()"));
    t.push_back(Row("flicker mode 50hz is irregular", IPC_SERIAL_FLICKERMODE_SET, request(R"("flicker mode": "50hz")"))
                    .answers(irregularFailure("flicker mode", R"("flicker mode": "50hz")")));
    t.push_back(Row("usb mode 1 closes the screen and idles the camera", IPC_SERIAL_USBMODE_SET, request(R"("usb mode": 1)"))
                    .word(W(iUsbModeState), 0)
                    .sends({F(kMode, 0x100, 1)})
                    .toScreen({{5, R"({"dest": "screen", "screen": "finish screen", "src": "system"})"}})
                    .answers(success("usb mode"))
                    .leaves(W(iUsbModeState), 1)
                    .stores("usb mode", "mass storage"));
    // Mode 2 is turned away before the screen is closed or the camera idled, so no step of the
    // change remains half done.
    t.push_back(Row("usb mode 2 is refused", IPC_SERIAL_USBMODE_SET, request(R"("usb mode": 2)"))
                    .word(W(iUsbModeState), 0)
                    .toScreen({})
                    .answers(failure("usb mode", "Failed setUSBMode"))
                    .leaves(W(iUsbModeState), 0)
                    .logs_("failed setUSBMode()"));
    t.push_back(Row("audio switching 4 is the line input", IPC_SERIAL_AUDIOSWITCHING_SET, request(R"("audio switching": 4)"))
                    .word(W(iSoundSwitchState), 0)
                    .word(W(iSoundLineInVolumeState), 6)
                    .anyFrames()
                    .answers(success("audio switching"))
                    .leaves(W(iSoundSwitchState), 4)
                    .stores("audio switching", "line"));
    // 2 is not replaced by a default source; the old one stays in the block and the camera is not
    // asked.
    t.push_back(Row("audio switching 2 is refused", IPC_SERIAL_AUDIOSWITCHING_SET, request(R"("audio switching": 2)"))
                    .word(W(iSoundSwitchState), 1)
                    .answers(failure("audio switching", "Failed setAudioSwitching"))
                    .leaves(W(iSoundSwitchState), 1)
                    .logs_("failed setAudioSwitching()"));
    // With the switch at 1 the volume belongs to the external microphone. 12 is replaced by 5, and
    // two audio commands are sent in this order, the volume last.
    t.push_back(Row("audio volume 12 on the external microphone is 5", IPC_SERIAL_AUDIOVOLUME_SET,
                    request(R"("audio volume": 12)"))
                    .word(W(iSoundSwitchState), 1)
                    .sends({F(kAudio, 0x700, 0), F(kAudio, 0x800, 5)})
                    .answers(success("audio volume"))
                    .leaves(W(iSoundVolumeState), 5)
                    .stores("audio volume", 5)
                    .logs_("value is out of spec.value forcibly changed 5"));
    // With the switch at 3 there is no source whose volume could be set. The request still
    // succeeds, but the stored level stays 2 and nothing is sent.
    t.push_back(Row("audio volume with the audio off stores nothing", IPC_SERIAL_AUDIOVOLUME_SET, request(R"("audio volume": 8)"))
                    .word(W(iSoundSwitchState), 3)
                    .word(W(iSoundVolumeState), 2)
                    .answers(success("audio volume"))
                    .leaves(W(iSoundVolumeState), 2));
    // The replaced value equals the stored one, and the frame is sent nevertheless: the setter
    // does not skip an unchanged level.
    t.push_back(Row("sound volume 9 is 3", IPC_SERIAL_OPERATIONVOLUME_SET, request(R"("sound volume": 9)"))
                    .word(W(iTouchVolumeState), 3)
                    .sends({F(kSpeaker, 0x200, 3)})
                    .answers(success("sound volume"))
                    .leaves(W(iTouchVolumeState), 3)
                    .stores("sound volume", 3)
                    .logs_("value is out of spec.value forcibly changed 3"));
    t.push_back(Row("sound volume audio word is irregular", IPC_SERIAL_OPERATIONVOLUME_SET, request(R"("sound volume": "2")"))
                    .answers(irregularFailure("sound volume", R"("sound volume": "2")")));

    // --- Recording and system settings ---
    t.push_back(Row("recording quality 7 is standard", IPC_SERIAL_MOVIEQUALITY_SET, request(R"("recording quality": 7)"))
                    .anyFrames()
                    .answers(success("recording quality"))
                    .leaves(W(iVideoRecQualityState), 2)
                    .stores("recording quality", "standard")
                    .logs_("value forcibly changed 2(satandard)"));
    // An unknown method falls back to h264, which is word 1, and the answer does not tell the
    // sender about the replacement.
    t.push_back(Row("compression method 9 is h264", IPC_SERIAL_VIDEOCOMPRESSION_SET, request(R"("compression method": 9)"))
                    .anyFrames()
                    .answers(success("compression method"))
                    .leaves(W(iVideoCompressionTypeState), 1)
                    .stores("compression method", "h264"));
    // The recording mode has no fallback; an unknown number fails and the old mode stays.
    t.push_back(Row("recording mode 2 is refused", IPC_SERIAL_RECORDINGMODE_SET, request(R"("recording mode": 2)"))
                    .word(W(iVideoModeState), 0)
                    .answers(failure("recording mode", "Failed setRecordMode : "))
                    .leaves(W(iVideoModeState), 0)
                    .logs_("Failed setRecordMode"));
    t.push_back(Row("recording mode 1 is time-lapse", IPC_SERIAL_RECORDINGMODE_SET, request(R"("recording mode": 1)"))
                    .word(W(iVideoModeState), 0)
                    .anyFrames()
                    .answers(success("recording mode"))
                    .leaves(W(iVideoModeState), 1)
                    .stores("recording mode", "lapse"));
    // 2.7 is cut to 2, the choice for 30 minutes.
    t.push_back(Row("timelapse time 2.7 is 30 minutes", IPC_SERIAL_TIMELAPSETIME_SET, request(R"("timelapse time": 2.7)"))
                    .anyFrames()
                    .answers(success("timelapse time"))
                    .leaves(W(iTimelapseState), 2)
                    .stores("timelapse time", "30min"));
    // The library stores the interval only once the camera took it: the error answer leaves the old one.
    t.push_back(Row("timelapse time the camera refuses keeps the old interval", IPC_SERIAL_TIMELAPSETIME_SET,
                    request(R"("timelapse time": 3)"))
                    .word(W(iTimelapseState), 1)
                    .refuse(kLapse, 0x100)
                    .anyFrames()
                    .answers(failure("timelapse time", "Failed setTimeLapse : "))
                    .leaves(W(iTimelapseState), 1)
                    .logs_("Failed setTimeLapseVideoConfigurationInterval"));
    t.push_back(Row("timelapse time 6 is refused", IPC_SERIAL_TIMELAPSETIME_SET, request(R"("timelapse time": 6)"))
                    .word(W(iTimelapseState), 1)
                    .answers(failure("timelapse time", "Failed setTimeLapse : "))
                    .leaves(W(iTimelapseState), 1));
    // Negative numbers take the same way as numbers above the range: both are unknown choices, and
    // the choice used instead is off.
    t.push_back(Row("backlight off time -1 is off", IPC_SERIAL_BACKLIGHTSETTING_SET, request(R"("backlight off time": -1)"))
                    .word(W(iBacklightOffState), 2)
                    .answers(success("backlight off time"))
                    .leaves(W(iBacklightOffState), 0)
                    .stores("backlight off time", "off")
                    .logs_("value forcibly changed (off)"));
    // The same event appears twice: once from the hook, as for each mapped request, and once more
    // from the setting itself, so that the timer starts again with the new period.
    t.push_back(Row("power saving mode 1 restarts the auto power-off", IPC_SERIAL_POWERSAVING_SET,
                    request(R"("power saving mode": 1)"))
                    .offers({{32, 0}, {32, 0}})
                    .answers(success("power saving mode"))
                    .leaves(W(iLowPowerMode), 1)
                    .stores("power saving mode", "30min"));
    // One event only: the hook has run, but the refused value does not reach the point where the
    // period is restarted.
    t.push_back(Row("power saving mode 5 is refused without an event of its own", IPC_SERIAL_POWERSAVING_SET,
                    request(R"("power saving mode": 5)"))
                    .word(W(iLowPowerMode), 2)
                    .offers(hook)
                    .answers(failure("power saving mode", "Failed setPowerSavingMode : "))
                    .leaves(W(iLowPowerMode), 2));
    // The fallback is Japanese, word 1, not the language that was stored before.
    t.push_back(Row("language settings 9 is japanese", IPC_SERIAL_LANGUAGE_SET, request(R"("language settings": 9)"))
                    .answers(success("language settings"))
                    .leaves(W(iLanguageState), 1)
                    .stores("language settings", "japanese")
                    .logs_("value forcibly changed (japanese)"));
    t.push_back(Row("language settings german as a word is irregular", IPC_SERIAL_LANGUAGE_SET,
                    request(R"("language settings": "german")"))
                    .word(W(iLanguageState), 0)
                    .answers(irregularFailure("language settings", R"("language settings": "german")"))
                    .leaves(W(iLanguageState), 0));

    // --- The test id and the hook ---
    t.push_back(Row("the test id 2 is logged and not answered", IPC_FROM_SERIAL_TEST, request(R"("test": 1)"))
                    .offers(hook)
                    .logs_("Called ON_FROM_SERIAL_MESSAGE_TEST"));
    // Without a map entry the hub has neither handler nor hook, so the event list is empty and the
    // result is -2. Nothing is answered, since no handler could name the member.
    t.push_back(Row("an id outside the map runs no hook", 200, request(R"("test": 1)"))
                    .gives(-2)
                    .offers({})
                    .logs_("Not found message : 200"));
    return t;
}

// Finds the handler's name for expectReply. Ids without a row, such as the test id, give "?"; the
// test asks for the name only where an answer is expected, and there the id has a row.
std::string handlerOf(int id)
{
    const serial_requests::stSERIAL_ROW_t* row = serial_requests::rowOf(id);
    return row != nullptr ? row->traits.name : "?";
}

// The parameter interface is mixed in beside the rig. TestWithParam would bring in googletest's
// Test class a second time, as the rig's fixture already descends from it.
class SerialConnecterTable : public hubrig::HubRigTest, public ::testing::WithParamInterface<stROW_t> {};

// Everything the request meets is set up before the delivery and everything it left is read
// afterwards. The comparisons use EXPECT where possible, so one run reports each kind of
// difference; the count of answers is the exception.
TEST_P(SerialConnecterTable, TheHubDoesWhatTheRowSays)
{
    const stROW_t& row = GetParam();
    setState(row.state);
    // Set for each row, also to false, so that a row does not depend on what standby was before.
    ClStateMachine::s_pInstance->setStandby(row.standby);
    for (const auto& [offset, value] : row.words) {
        setWord(offset, value);
    }
    for (const auto& rule : row.rules) {
        sim().addRule(rule);
    }
    // Rows that do not mention the autofocus leave its mini state as it is.
    if (row.afState) {
        hubLinks().fixMiniState("STATE-AF", *row.afState);
    }

    // Runs the request through the hub's message path and gives the dispatcher's result. The
    // request is finished when this returns, so the lines below can read its effects at once.
    EXPECT_EQ(deliver<clSerialConnecter>(row.id, row.body), row.result);

    if (row.framesChecked) {
        EXPECT_EQ(frames(), row.frames);
    }
    const auto answers = messagesTo<clSerialConnecter>();
    if (row.answer) {
        // Must be an ASSERT: the next line takes the first answer, which does not exist if the hub
        // stayed silent. The captured log is added because it usually tells why.
        ASSERT_EQ(answers.size(), 1u) << LogCapture::instance().text();
        connecter_rows::expectReply(answers[0], row.id, *row.answer, handlerOf(row.id));
    } else {
        // Reading answers[0] is allowed here although the list should be empty: googletest
        // evaluates the message only when the check has failed, and then there is an answer to
        // show.
        EXPECT_TRUE(answers.empty()) << am::testkit::recordText(answers[0]);
    }
    for (const auto& [offset, value] : row.after) {
        EXPECT_EQ(wordAt(offset), value) << "word at " << offset;
    }
    for (const auto& [key, value] : row.settings) {
        EXPECT_EQ(setting(key), value) << key;
    }
    for (const auto& line : row.logs) {
        EXPECT_TRUE(logged(line)) << line << "\n" << LogCapture::instance().text();
    }
    for (const auto& line : row.noLogs) {
        EXPECT_FALSE(logged(line)) << line;
    }
    // Both words are read again for the message and shown in hexadecimal, the form in which the
    // rows give their masks.
    if (row.bits) {
        EXPECT_EQ(requestWord(0), row.bits->first) << std::hex << "word 0: 0x" << requestWord(0);
        EXPECT_EQ(requestWord(1), row.bits->second) << std::hex << "word 1: 0x" << requestWord(1);
    }
    if (row.events) {
        EXPECT_EQ(miniEvents(), *row.events);
    }
    if (row.screen) {
        // The records are reduced to id and text so that they can be compared with the row's pairs
        // in one step, order included.
        std::vector<std::pair<int, std::string>> sent;
        for (const auto& record : screenMessages()) {
            sent.emplace_back(record.id, am::testkit::recordText(record));
        }
        EXPECT_EQ(sent, *row.screen);
    }
}

// rows() is called when googletest registers the tests. The parameters are copied, so the vector
// it returns need not outlive the call.
INSTANTIATE_TEST_SUITE_P(Rows, SerialConnecterTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<stROW_t>& info) {
                             // googletest takes only letters, digits and underscores in a test
                             // name, while the row names have blanks and signs, so they pass
                             // through rowTestName.
                             return connecter_rows::rowTestName(info.param.name);
                         });

// For the cases a row cannot express. They share the rig with the table and begin in the camera
// state; each test empties the answers itself whenever it sends more than one request.
class SerialConnecterTest : public hubrig::HubRigTest {
protected:
    void SetUp() override
    {
        // The rig has to be set up before a state can be put into it, so the base comes first.
        hubrig::HubRigTest::SetUp();
        setState(STATE_CAMERA);
    }
    // The answers since the last call.
    static std::vector<std::string> answerTexts()
    {
        std::vector<std::string> texts;
        for (const auto& record : takeAnswers()) {
            texts.push_back(am::testkit::recordText(record));
        }
        return texts;
    }
    static std::vector<stIPCHEADER_t> takeAnswers()
    {
        // Copied first and cleared afterwards. Without the clearing the next call would return
        // these answers again, and the checks for exactly one answer would fail from the second
        // request on.
        const auto records = messagesTo<clSerialConnecter>();
        service("serial").clear();
        return records;
    }
};

// A camera that does not answer: the failure after the camera link's wait, and the next request is served.
TEST_F(SerialConnecterTest, ASilentCameraGivesTheFailureAfterTheWaitAndPollingGoesOn)
{
    // The wait is shared by the whole program, so the old value is kept and put back right after
    // the delivery, before the first ASSERT, which could leave the test early.
    const unsigned int sleeps = ClZuvoZodo::answerWaitSleeps();
    ClZuvoZodo::setAnswerWaitSleeps(200);
    // drop makes the camera take the command and say nothing, so the hub has to run through its
    // full wait. A refusal would come back at once.
    sim().addRule({{"main", kZoom}, {"sub", 0x500}, {"action", "drop"}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_DIGITALZOOM_SET, request(R"("digital zoom": 0)")), 0);
    // Only the lower bound is checked. It proves that the hub really waited; how much longer it
    // takes depends on the machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    ClZuvoZodo::setAnswerWaitSleeps(sleeps);
    const auto answers = takeAnswers();
    ASSERT_EQ(answers.size(), 1u);
    connecter_rows::expectReply(answers[0], IPC_SERIAL_DIGITALZOOM_SET, failure("digital zoom", "Failed setDigitalZoomMode"),
                                "ON_IPC_SERIAL_DIGITALZOOM_SET");
    EXPECT_TRUE(logged("Failed setZuvoZoomDigitalZoom"));

    // A partition check lost on the link is no missing partition: no set-up, the failure.
    markFrames();
    sim().addRule({{"main", kPartition}, {"sub", 0x200}, {"action", "drop"}});
    ClZuvoZodo::setAnswerWaitSleeps(200);
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_FACTORYINITIALIZE_SET, request(R"("initialize": "action")")), 0);
    ClZuvoZodo::setAnswerWaitSleeps(sleeps);
    // One frame, the check. A lost answer must not be read as a missing partition, for then the
    // set-up command 0x100 would follow.
    EXPECT_EQ(frames(), std::vector<stFRAME_t>{F(kPartition, 0x200)});
    const auto lost = takeAnswers();
    ASSERT_EQ(lost.size(), 1u);
    connecter_rows::expectReply(lost[0], IPC_SERIAL_FACTORYINITIALIZE_SET,
                                failure("initialize", "Failed setZuvoNandNfPartitionCheck"),
                                "ON_IPC_SERIAL_FACTORYINITIALIZE_SET");

    // The two drop rules would stay in force otherwise. The last request shows that the time-outs
    // have not blocked the connecter.
    sim().clearRules();
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_LCDFREEZE_SET, request(R"("image at freeze": 0)")), 0);
    EXPECT_EQ(answerTexts(), std::vector<std::string>{success("image at freeze")});
}

// The timed focus move: the answer at once, the stop from the main loop about 100 ms later.
TEST_F(SerialConnecterTest, FocusNearIsAnsweredThenStoppedFromTheMainLoop)
{
    // Waits run at their real length here, since the two loop runs below are measured against a
    // stop after about 100 ms.
    ClZuvoFunctionExecution::setWaitScale(1.0);
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_FOCUS_ACTION, request(R"("focus": {"near": 4})")), 0);
    EXPECT_EQ(answerTexts(), std::vector<std::string>{success("focus")});
    // At this point the answer and the start of the move are there, but no stop: the handler does
    // not block for the length of the move.
    EXPECT_EQ(frames(), std::vector<stFRAME_t>{F(kFocus, 0x300, 4)});
    // 50 ms is half of the move, and 150 ms more bring the loop to 200 ms, well past it. The
    // margins keep the test steady on a slow machine.
    runLoopFor(50ms);
    EXPECT_EQ(frames().size(), 1u) << "no stop before its time";
    runLoopFor(150ms);
    // The stop is a frame without arguments, sent from the loop with no further request.
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kFocus, 0x300, 4), F(kFocus, 0x100)}));
}

// The clock is set from the digits the parse gives, in the zone as written; a refused calendar command
// still counts as set, a failing date does not.
TEST_F(SerialConnecterTest, TheClockIsSetAsWritten)
{
    const std::string member = R"("datetime": "2026-03-01T10:20:30+09:00")";
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_TIMESETTING_SET, request(member)), 0);
    // The date command takes month, day, hour, minute, year and then the seconds: 03 01 10 20 2026
    // .30. The hour is still 10, so the +09:00 in the request has not been converted.
    EXPECT_EQ(standInCalls(), std::vector<std::string>{"date 030110202026.30"});
    EXPECT_EQ(answerTexts(), std::vector<std::string>{success("datetime")});
    EXPECT_TRUE(logged("try to set time: 20260301, 102030")) << LogCapture::instance().text();

    // Empties the list of commands run so far. The refusal that is planted next concerns the
    // camera's calendar, and success is still answered because the hub's own clock was set.
    root().clearCommandLog();
    sim().addRule({{"main", fetest::kCalendar}, {"sub", 0x100}, {"action", "refuse"}});
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_TIMESETTING_SET, request(member)), 0);
    EXPECT_EQ(answerTexts(), std::vector<std::string>{success("datetime")});

    // Now the date command itself fails. The rule for the calendar is still active, but the row
    // before has shown that it does not cause a failure.
    root().plantFailure("date");
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_TIMESETTING_SET, request(member)), 0);
    // Taken back before the ASSERT, so that an early end of the test does not leave the failure
    // planted.
    root().clearPlants("date");
    const auto answers = takeAnswers();
    ASSERT_EQ(answers.size(), 1u);
    connecter_rows::expectReply(answers[0], IPC_SERIAL_TIMESETTING_SET,
                                failure("datetime", "Failed setTimeSetting: 20260301, 102030"),
                                "ON_IPC_SERIAL_TIMESETTING_SET");
}

// The USB format: the serial answer, then the screen's notice; a failed format gives neither notice nor
// success.
TEST_F(SerialConnecterTest, AUsbFormatIsAnsweredThenShownOnTheScreen)
{
    // The device file and the line in /proc/mounts together make the hub see a mounted USB medium.
    ASSERT_TRUE(root().writeFile("/dev/sda1", ""));
    ASSERT_TRUE(root().writeFile("/proc/mounts", "/dev/sda1 /run/usb vfat rw 0 0\n"));
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_USBFORMAT_ACTION, request(R"("usb format": "action")")), 0);
    // The order is essential: the medium is unmounted, then formatted, then mounted again at the
    // same place.
    EXPECT_EQ(standInCalls(), (std::vector<std::string>{"umount /run/usb", "mkfs.vfat -c -F 32 /dev/sda1",
                                                        "mount -t vfat -o nosuid,nodev /dev/sda1 /run/usb"}));
    EXPECT_EQ(answerTexts(), std::vector<std::string>{success("usb format")});
    EXPECT_TRUE(logged("Format Success"));
    const auto notices = screenMessages();
    ASSERT_EQ(notices.size(), 1u);
    // The notice has its own message id, 6, different from the 5 with which the screen is closed.
    EXPECT_EQ(notices[0].id, 6);
    EXPECT_EQ(am::testkit::recordText(notices[0]), R"({"dest": "screen", "src": "system", "usb format": {"status": "ok"}})");

    // Screen messages and log are reset, because the checks below demand that something is absent,
    // and the first format has left both a notice and a success line.
    service("screen").clear();
    LogCapture::instance().mark();
    root().plantFailure("mkfs.vfat");
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_USBFORMAT_ACTION, request(R"("usb format": "action")")), 0);
    root().clearPlants("mkfs.vfat");
    const auto answers = takeAnswers();
    ASSERT_EQ(answers.size(), 1u);
    connecter_rows::expectReply(answers[0], IPC_SERIAL_USBFORMAT_ACTION, failure("usb format", "format"),
                                "ON_IPC_SERIAL_USBFORMAT_ACTION");
    // With the failed format the serial service gets its error while the screen gets no notice, so
    // it cannot show a success that did not happen.
    EXPECT_TRUE(screenMessages().empty());
    EXPECT_FALSE(logged("Format Success"));
    root().remove("/dev/sda1");
}

// The factory values: the settings files removed, the connection file copied, the camera reset; without
// the factory connection file nothing is removed and saving goes on.
TEST_F(SerialConnecterTest, FactoryValuesRestoreTheFilesAndResetTheCamera)
{
    // The connection file that the factory reset copies. Its content is kept in shipped and is
    // written back at the very end, as the test first removes the file and then replaces it.
    const std::string factory = "/usr/share/factorysettings/default_connection-eth0";
    const std::string shipped = root().readFile(factory);
    // Two settings files are planted, so that the test can tell kept from removed. The wakeup file
    // is empty, so its mere existence counts.
    ASSERT_TRUE(root().writeFile("/usr/share/setting/hostname", "am-camera\n"));
    ASSERT_TRUE(root().writeFile("/usr/share/setting/wakeup", ""));
    root().remove(factory);
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_FACTORYVALUE_SET, request(R"("factory value": "action")")), 0);
    auto answers = takeAnswers();
    ASSERT_EQ(answers.size(), 1u);
    connecter_rows::expectReply(answers[0], IPC_SERIAL_FACTORYVALUE_SET, failure("factory value", "Failed setFactorySetting"),
                                "ON_IPC_SERIAL_FACTORYVALUE_SET");
    // The source of the copy is tested before anything is deleted. Otherwise a failed reset would
    // leave a device with neither its old settings nor the factory ones.
    for (const char* kept : {"/usr/share/setting/camera.json", "/usr/share/setting/hostname", "/usr/share/setting/wakeup"}) {
        EXPECT_TRUE(root().exists(kept)) << kept;
    }
    EXPECT_TRUE(frames().empty());
    // A reset has to stop the saving of settings, or the old values would be written back. This
    // request shows that the failed attempt has not left the saving stopped.
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_CONTRAST_SET, request(R"("contrast": 4)")), 0);
    EXPECT_TRUE(machine().m_bSavePending) << "a later change is saved again";
    // Throws away the contrast answer, so that the next answerTexts() holds the reset's answer
    // alone.
    takeAnswers();

    ASSERT_TRUE(root().writeFile(factory, "[connection]\n"));
    // The contrast request has sent a frame of its own. From this mark on, frames() shows those of
    // the reset.
    markFrames();
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_FACTORYVALUE_SET, request(R"("factory value": "action")")), 0);
    EXPECT_EQ(answerTexts(), std::vector<std::string>{success("factory value")});
    // The contrast change was still waiting to be saved when the reset came. The file must stay
    // away, so the pending save may not bring it back.
    EXPECT_FALSE(root().exists("/usr/share/setting/camera.json"));
    EXPECT_FALSE(root().exists("/usr/share/setting/hostname"));
    EXPECT_FALSE(root().exists("/usr/share/setting/wakeup"));
    EXPECT_EQ(root().readFile("/usr/share/setting/system-connections/connection-eth0"), "[connection]\n");
    // The lens command goes out before the system reset, after which the camera could no longer
    // take it.
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kZoom, 0x600), F(kSystem, 0x100)}));
    ASSERT_TRUE(root().writeFile(factory, shipped));
}

// The identity goes into the profile, written at once on one line; a refused member leaves the file as it
// was, and a profile that cannot be written is the failure.
TEST_F(SerialConnecterTest, IdentityRequestsWriteTheProfileAtOnce)
{
    const std::string profile = "/usr/share/setting/profile.json";
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_DESTINATION_SET, request(R"("destination": "XX")")), 0);
    EXPECT_EQ(answerTexts(), std::vector<std::string>{success("destination")});
    EXPECT_EQ(machine().profileDocument()["destination"], "XX");
    const std::string written = root().readFile(profile);
    // The file must be the dumped document plus one newline, and the count below makes sure that
    // it is the only one, so the profile stays on one line.
    EXPECT_EQ(written, am::json::dump(machine().profileDocument()) + "\n");
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);

    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_SERIAL_SET, request(R"("serial": 12)")), 0);
    auto answers = takeAnswers();
    ASSERT_EQ(answers.size(), 1u);
    connecter_rows::expectReply(answers[0], IPC_SERIAL_SERIAL_SET, irregularFailure("serial", R"("serial": 12)"),
                                "ON_IPC_SERIAL_SERIAL_SET");
    // Compared with the text read before, so even rewriting the same members in another form would
    // be noticed.
    EXPECT_EQ(root().readFile(profile), written) << "byte for byte";

    // Device ids: all three texts, or none of them; the profile is written either way.
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_DEVICEID_SET,
                                         request(R"("deviceid": {"vid": "1234", "massstorage": "m", "pid": 5})")),
              0);
    EXPECT_EQ(answerTexts(), std::vector<std::string>{success("deviceid")});
    // pid is a number, so none of the three ids is taken over, not even the valid ones, yet the
    // answer is a success. The unchanged file is what shows it.
    EXPECT_EQ(root().readFile(profile), written);
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_DEVICEID_SET,
                                         request(R"("deviceid": {"vid": "1234", "massstorage": "m", "pid": "5678"})")),
              0);
    EXPECT_EQ(answerTexts(), std::vector<std::string>{success("deviceid")});
    EXPECT_EQ(Json::parse(root().readFile(profile))["pid"], "5678");

    // A profile that cannot be replaced: the failure, the document keeps the value.
    root().remove(profile);
    // A directory now stands where the file should be, and a file inside keeps it from being
    // removed as empty. Neither writing nor renaming a file to that path can succeed.
    ASSERT_EQ(::mkdir(root().hostPath(profile).c_str(), 0755), 0);
    ASSERT_TRUE(root().writeFile(profile + "/keep", ""));
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_MACADDRESS_SET, request(R"("macaddress": "0123456789ab")")), 0);
    answers = takeAnswers();
    ASSERT_EQ(answers.size(), 1u);
    connecter_rows::expectReply(answers[0], IPC_SERIAL_MACADDRESS_SET, failure("macaddress", "Failed saveProfile"),
                                "ON_IPC_SERIAL_MACADDRESS_SET");
    // The value is put into the document before the write, and a failed write does not take it out
    // again. The document's key has a blank, "mac address", which the request's member has not.
    EXPECT_EQ(machine().profileDocument()["mac address"], "0123456789ab");
    // The inner file has to go first, since rmdir takes only an empty directory. Then the profile
    // is put back with the text read near the start of the test.
    root().remove(profile + "/keep");
    ASSERT_EQ(::rmdir(root().hostPath(profile).c_str()), 0);
    ASSERT_TRUE(root().writeFile(profile, written));
}

// A change still waiting in the save's delay is written before the reset goes to the camera.
TEST_F(SerialConnecterTest, ARebootWritesAPendingSaveBeforeTheReset)
{
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_ROTATIONANGLE_SET, request(R"("rotation angle": 0)")), 0);
    // Half a second is shorter than the save's delay, so the change is in memory but not yet in
    // the file.
    runLoopFor(500ms);
    // Reads the file anew at each call, so the two checks compare the disk before and after the
    // reboot request. A missing key gives an empty text instead of an exception.
    const auto saved = [] {
        return Json::parse(root().readFile("/usr/share/setting/camera.json"))["camera"].value("rotation angle", "");
    };
    EXPECT_EQ(saved(), "180") << "still in the delay";
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_REBOOT_ACTION, request(R"("reboot": "action")")), 0);
    // No loop has run since the request, so the handler itself wrote the file.
    EXPECT_EQ(saved(), "90");
    // The frame list holds nothing but the reset, since the rotation angle is a setting that the
    // camera is not told about.
    EXPECT_EQ(frames(), std::vector<stFRAME_t>{F(kSystem, 0x100)});
    EXPECT_EQ(answerTexts(), (std::vector<std::string>{success("rotation angle"), success("reboot")}));
}

// The call test: the handlers with it log a short length and answer all the same, the others say nothing;
// no message at all gets no answer.
TEST_F(SerialConnecterTest, AShortLengthIsLoggedOnlyByTheHandlersThatTestIt)
{
    stIPCHEADER_t record = am::testkit::makeServiceRecord(IPC_SERIAL_NDFILTER_SET, request(R"("nd filter": "eject")"));
    // The handler is called directly, because the hub's own path would pass the true length. 1000
    // is shorter than the record.
    EXPECT_EQ(clSerialConnecter::ON_IPC_SERIAL_NDFILTER_SET(&record, 1000, nullptr, 0), 0);
    EXPECT_TRUE(logged("Invalid parameter"));
    LogCapture::instance().mark();
    record = am::testkit::makeServiceRecord(IPC_SERIAL_SHUTTERLIMIT_SET, request(R"("shutter limit": 2)"));
    EXPECT_EQ(clSerialConnecter::ON_IPC_SERIAL_SHUTTERLIMIT_SET(&record, 1000, nullptr, 0), 0);
    EXPECT_FALSE(logged("Invalid parameter"));
    // Both requests were answered in full, so for these two handlers a short length is a matter
    // for the log and does not stop them. The camera actions are stricter, as a later test shows.
    EXPECT_EQ(answerTexts(), (std::vector<std::string>{success("nd filter"), success("shutter limit")}));

    LogCapture::instance().mark();
    // Without a record there is nothing to answer to, and both handlers give -1. The exact list
    // below proves that the contrast handler logs two lines and the ISO handler none.
    EXPECT_EQ(clSerialConnecter::ON_IPC_SERIAL_CONTRAST_SET(nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(clSerialConnecter::ON_IPC_SERIAL_ISO_GAIN_SET(nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(LogCapture::instance().messages(),
              (std::vector<std::string>{"Called ON_IPC_SERIAL_CONTRAST_SET", "Invalid parameter"}));
    EXPECT_TRUE(answerTexts().empty());
}

// A handler's lines and its refusal's "detail" name one place: clSerialConnecter.cpp at the handler's own
// line there, whichever step logs or refuses.
TEST_F(SerialConnecterTest, AHandlersLinesAndDetailNameItsOwnLineInTheConnecter)
{
    std::vector<std::string> source;
    {
        // The path of the connecter's source comes from the build. The test reads the file to
        // compare the line numbers in the messages with the code, so it fails as soon as the
        // source there differs from the compiled one.
        std::ifstream in(AM_SERIAL_CONNECTER_SOURCE);
        for (std::string line; std::getline(in, line);) {
            source.push_back(line);
        }
    }
    ASSERT_FALSE(source.empty());
    const struct {
        int id;
        std::string handler;
        std::string member;
        std::vector<std::string> lines;  // messages that must carry the handler's line
    } cases[] = {
        {IPC_SERIAL_ROTATION_ACTION, "ROTATION_ACTION", R"("rotation": 90)", {"Called ON_IPC_SERIAL_ROTATION_ACTION", "running freeze", "error message: "}},
        {IPC_SERIAL_FOCUS_GET, "FOCUS_GET", R"("focus": "GET")", {irregular(R"("focus": "GET")"), "error message: "}},
    };
    // A frozen picture blocks the rotation. That gives the first case a refusal from deep inside
    // the operation, while the second is refused by the handler itself.
    setWord(W(iFreezeState), 1);
    for (const auto& c : cases) {
        LogCapture::instance().mark();
        EXPECT_EQ(deliver<clSerialConnecter>(c.id, request(c.member)), 0);
        const auto answers = answerTexts();
        ASSERT_EQ(answers.size(), 1u);
        // Matches file, handler name, line in brackets and the value -1, and captures the line.
        // The number is not written into the test, so the handlers may move within their file.
        const std::regex detail("clSerialConnecter\\.cpp:ON_IPC_SERIAL_" + c.handler + "\\((\\d+)\\) \\[-1\\] ");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(answers[0], found, detail)) << answers[0];
        const int line = std::stoi(found[1]);
        ASSERT_GT(line, 0);
        // The number is checked against the file's length before it is used as an index; lines
        // count from 1, the vector from 0.
        ASSERT_LE(static_cast<std::size_t>(line), source.size());
        EXPECT_NE(source[line - 1].find("SERIAL_HANDLER(IPC_SERIAL_" + c.handler + ")"), std::string::npos)
            << "line " << line << ": " << source[line - 1];
        const std::string text = LogCapture::instance().text();
        for (const auto& message : c.lines) {
            // The search includes the "]: " that ends the head of a log line, so the message is
            // found at its beginning and not somewhere inside another text.
            const std::size_t at = text.find("]: " + message);
            ASSERT_NE(at, std::string::npos) << message << "\n" << text;
            // Goes back to the newline before the message. In the first line of the log there is
            // none, and the head then begins at position 0.
            const std::size_t start = text.rfind('\n', at);
            const std::string head = text.substr(start == std::string::npos ? 0 : start, at - start);
            EXPECT_NE(head.find("clSerialConnecter.cpp:" + std::to_string(line) + ": "), std::string::npos)
                << message << "\n" << head;
        }
    }
    setWord(W(iFreezeState), 0);
}

// Requests near the data field's size: a failure's detail is cut to fit, a success that no longer fits
// goes out as the failure "reply too long"; never a byte past the field.
TEST_F(SerialConnecterTest, AnswersToNearlyFullRequestsFitTheirField)
{
    // A text for the shutter limit is the wrong type, so this request is refused, and the failure
    // has to repeat nearly all of it in the detail.
    Json body = Json{{"dest", "system"}, {"src", "serial"}, {"port", "p"}, {"id", 9}, {"shutter limit", "on"}};
    // Fills the request to a known size. The new member costs 11 characters beside its content,
    // and 9 are taken off, so the text has 1530 - 9 + 11 = 1532 characters, three below the limit
    // of 1535. The size is taken before the member exists, because C++17 evaluates the right side
    // of an assignment first.
    body["pad"] = std::string(1530 - am::json::dump(body).size() - 9, 'p');
    ASSERT_LE(am::json::dump(body).size(), 1535u);
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_SHUTTERLIMIT_SET, am::json::dump(body)), 0);
    const auto answers = takeAnswers();
    ASSERT_EQ(answers.size(), 1u);
    const std::string text = am::testkit::recordText(answers[0]);
    EXPECT_LE(text.size(), 1535u);
    // The length in the header is that of the text that was cut, so a reader who trusts it does
    // not go past the end.
    EXPECT_EQ(answers[0].length, static_cast<int>(text.size()));
    const Json reply = Json::parse(text);
    // dest, id, info, port, the setting and src: the answer is still a complete JSON object. The
    // detail was shortened before dumping, and the finished text was not simply cut off.
    EXPECT_EQ(reply.size(), 6u);
    const std::string detail = reply["info"]["detail"];
    EXPECT_NE(detail.find("] irregular command : {"), std::string::npos);
    // In the repeated request the pad follows dest and id, so the cut falls into its long run of
    // p. An uncut detail would end in a closing brace.
    EXPECT_EQ(detail.back(), 'p') << "cut inside the repeated request";

    // The success is made to outgrow the field. The request again has 1532 characters; the answer
    // adds src with 17 and turns 2 into "success" with 8 more, which makes 1557 and passes 1535.
    body.erase("src");
    // The old pad has to be removed before the size is measured again, or the computed length
    // would be negative.
    body.erase("pad");
    body["shutter limit"] = 2;
    body["pad"] = std::string(1530 - am::json::dump(body).size() - 9, 'p');
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_SHUTTERLIMIT_SET, am::json::dump(body)), 0);
    EXPECT_EQ(answerTexts(),
              std::vector<std::string>{
                  R"({"dest": "serial", "id": 9, "info": {"detail": "reply too long", "value": -1}, "port": "p", "shutter limit": "error", "src": "system"})"});
}

// Holds three lists against each other: the handler map, the block of serial ids and the table of
// rows. A new request has to be added to each of them, and the two counts at the ends of the loops
// have to be raised with it.
TEST_F(SerialConnecterTest, TheMapHoldsTheTestIdAndOneHandlerPerRowOfTheSerialBlock)
{
    std::set<int> mapped;
    for (std::size_t i = 0; i < clSerialConnecter::kMsgMapSize; ++i) {
        const stMSGHANDLER_t& entry = clSerialConnecter::s_msgMap[i];
        // insert() reports false for a value that is already there, so this line finds an id that
        // is mapped twice.
        EXPECT_TRUE(mapped.insert(entry.id).second) << entry.id;
        EXPECT_NE(entry.handler, nullptr) << entry.id;
        if (entry.id != IPC_FROM_SERIAL_TEST) {
            EXPECT_NE(serial_requests::rowOf(entry.id), nullptr) << entry.id;
        }
    }
    std::set<int> block = {IPC_FROM_SERIAL_TEST};
    for (int id = IPC_SERIAL_MSG_FIRST; id <= IPC_SERIAL_MSG_LAST; ++id) {
        block.insert(id);
    }
    // Comparing the sets works in both directions: it finds an id of the block without a handler
    // as well as a handler outside the block.
    EXPECT_EQ(mapped, block);
    // 62 ids of the block and the test id.
    EXPECT_EQ(clSerialConnecter::kMsgMapSize, 63u);
    std::set<int> rows;
    for (std::size_t i = 0; i < serial_requests::kRowCount; ++i) {
        const auto& traits = serial_requests::kRows[i].traits;
        EXPECT_TRUE(rows.insert(traits.id).second) << traits.id;
        // rfind with position 0 matches only at the beginning, so this is a test for the prefix.
        EXPECT_EQ(std::string(traits.name).rfind("ON_IPC_SERIAL_", 0), 0u) << traits.name;
        EXPECT_EQ(mapped.count(traits.id), 1u) << traits.name;
    }
    EXPECT_EQ(rows.size(), 62u);
}

// Nothing to send is no request: no hook, no handler. A second initialisation changes nothing.
TEST_F(SerialConnecterTest, AnEmptyReplyRunsNoHookAndASecondInitializeIsKept)
{
    // The serial service is asked with no request waiting. That is a normal result, 0, and because
    // no handler ran there is no hook event either.
    EXPECT_EQ(exchange<clSerialConnecter>(), 0);
    EXPECT_TRUE(miniEvents().empty());
    EXPECT_EQ(clSerialConnecter::getInstance()->initialize(clSerialConnecter::kEndpoint), 0);
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_LCDFREEZE_SET, request(R"("image at freeze": 0)")), 0);
    // Exactly one event after the second initialisation: the connecter was not set up twice, which
    // would have served the request or its hook a second time.
    EXPECT_EQ(miniEvents(), (std::vector<std::pair<int, int>>{{32, 0}}));
    EXPECT_EQ(answerTexts(), std::vector<std::string>{success("image at freeze")});
}

// Driving the camera over RS-232 alone counts as use: every registered request restarts the auto
// power-off period, also one its handler refuses; nothing to send and an id without handler do not.
TEST_F(SerialConnecterTest, EverySerialRequestRestartsTheAutoPowerOffPeriod)
{
    const auto timer = [] { return machine().autoPowerOffTimer(); };
    // libuv counts the remaining milliseconds from the time its loop last noted, so the loop has
    // to run before a value read here is current.
    const auto dueIn = [&timer] { return uv_timer_get_due_in(timer()); };
    // Mode 1 is the period of 30 minutes, the 1800000 ms used below.
    setWord(W(iLowPowerMode), 1);
    runLoopFor(150ms);
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_LCDFREEZE_SET, request(R"("image at freeze": 0)")), 0);
    runLoopFor(150ms);
    ASSERT_TRUE(uv_is_active(reinterpret_cast<const uv_handle_t*>(timer())));
    // Allows one second for the time that has passed since the restart.
    EXPECT_GE(dueIn(), 1800000u - 1000);
    EXPECT_EQ(getMiniStateByName(miniStateRegistry(), "STATE-AUTOPOWEROFF"), 128);

    // Longer than that second of tolerance, so the remaining time is now clearly below the limit
    // and a restart can be told from mere waiting.
    runLoopFor(1100ms);
    const uint64_t left = dueIn();
    EXPECT_LT(left, 1800000u - 1000);
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_RECORDING_ACTION,
                                         R"({"dest": "network", "src": "serial", "port": "p", "id": 3, "record": "start"})"),
              -1);
    runLoopFor(150ms);
    // The remaining time has grown although the clock ran on, which only a restart can cause. The
    // network address made the handler refuse, so the hook alone did it.
    EXPECT_GT(dueIn(), left) << "a refused request is use all the same";

    runLoopFor(1100ms);
    const uint64_t later = dueIn();
    EXPECT_EQ(deliver<clSerialConnecter>(200, request(R"("test": 1)")), -2);
    EXPECT_EQ(exchange<clSerialConnecter>(), 0);
    runLoopFor(150ms);
    // After an unmapped id and an empty exchange the remaining time has gone on falling.
    EXPECT_LT(dueIn(), later) << "no handler, no use";
    answerTexts();

    // Mode 0 has no period. The request's event now stops the running timer and does not start it
    // again.
    setWord(W(iLowPowerMode), 0);
    EXPECT_EQ(deliver<clSerialConnecter>(IPC_SERIAL_LCDFREEZE_SET, request(R"("image at freeze": 0)")), 0);
    runLoopFor(150ms);
    EXPECT_FALSE(uv_is_active(reinterpret_cast<const uv_handle_t*>(timer()))) << "with the mode off the timer only stops";
    answerTexts();
}

// Calls the body check directly, since a served request shows just its outcome. The order is dest
// type, dest value, src type, src value.
TEST_F(SerialConnecterTest, TheBodyCheckNamesItsFirstFailedTest)
{
    // Body and expected log line; nullptr stands for a body that passes and logs nothing. An
    // absent member and one of the wrong type share a message.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"dest": "system", "src": "serial"})", nullptr},
        {R"({"dest": 1})", "dest is not string"},
        {R"({"src": "serial"})", "dest is not string"},
        {R"({"dest": "System", "src": "serial"})", "dest is not \"system\""},
        {R"({"dest": "system"})", "src is not string"},
        {R"({"dest": "system", "src": "network"})", "src is not \"serial\""},
        {R"([1])", "dest is not string"},
    };
    for (const auto& [body, line] : cases) {
        LogCapture::instance().mark();
        EXPECT_EQ(clSerialConnecter::checkRcvComAnalysis(Json::parse(body)), line == nullptr ? 0 : -1) << body;
        if (line == nullptr) {
            EXPECT_TRUE(LogCapture::instance().messages().empty()) << body;
        } else {
            // The whole list is compared, so a second line would fail the test: the check ends at
            // the first test that does not hold.
            EXPECT_EQ(LogCapture::instance().messages(), std::vector<std::string>{line}) << body;
        }
    }
}

// The entry check of the camera actions: a short length ends the handler without an answer.
TEST_F(SerialConnecterTest, AShortCameraActionIsRefusedWithoutAnAnswer)
{
    stIPCHEADER_t record = am::testkit::makeServiceRecord(IPC_SERIAL_CAPTURE_ACTION, request(R"("still capture": 0)"));
    // The same short length that the ND filter handler merely logged ends this one with -1. It
    // logs its call before the check, raises no capture and sends no answer.
    EXPECT_EQ(clSerialConnecter::ON_IPC_SERIAL_CAPTURE_ACTION(&record, 1000, nullptr, 0), -1);
    EXPECT_EQ(LogCapture::instance().messages(),
              (std::vector<std::string>{"Called ON_IPC_SERIAL_CAPTURE_ACTION", "Invalid parameter"}));
    EXPECT_EQ(requestWord(0), 0u);
    EXPECT_TRUE(answerTexts().empty());
}

}  // namespace

// A request the hub gets past its start deadline is answered -3 ("ERR3" on the line) and not carried
// out: no handler runs, no request reaches the state. One within its deadline is served.
TEST_F(SerialConnecterTest, ARequestPastItsStartDeadlineIsAnsweredNotCarriedOut)
{
    const struct {
        const char* name;
        int id;
        std::string body;
        const char* key;
    } kLate[] = {
        {"set", IPC_SERIAL_LCDFREEZE_SET, request(R"("image at freeze": 0)"), "image at freeze"},
        {"still", IPC_SERIAL_CAPTURE_ACTION, request(R"("still capture": "action")"), "still capture"},
    };
    for (const auto& late : kLate) {
        SCOPED_TRACE(late.name);
        // The word is compared with its value from before the delivery, so the test does not rely
        // on its being 0.
        const uint32_t requests = requestWord(0);
        stIPCHEADER_t record = am::testkit::makeServiceRecord(late.id, late.body);
        // On its way in, the record's result field carries the deadline. A negative distance puts
        // it into the past before the request is even delivered.
        record.result = ipcDeadlineAfter(-1000);
        // The delivery counts as handled, since the request was answered. That it was not carried
        // out is shown by the checks below: no hook event and no new request bit.
        EXPECT_EQ(deliverRecord<clSerialConnecter>(record), 0);
        EXPECT_TRUE(miniEvents().empty());
        EXPECT_EQ(requestWord(0), requests);
        const std::vector<std::string> answers = answerTexts();
        ASSERT_EQ(answers.size(), 1u);
        const Json answer = am::json::parse(answers[0]);
        EXPECT_EQ(am::json::member(answer, late.key), "error") << answers[0];
        // -3 and not the -1 of a handler's refusal, so the sender can tell a late request from a
        // wrong one.
        EXPECT_EQ(am::json::intValue(am::json::member(am::json::member(answer, "info"), "value")), -3) << answers[0];
        EXPECT_NE(answers[0].find(connecter_reply::kTooLate), std::string::npos) << answers[0];
    }
    stIPCHEADER_t inTime = am::testkit::makeServiceRecord(IPC_SERIAL_LCDFREEZE_SET, request(R"("image at freeze": 0)"));
    // The deadline lies far enough ahead not to expire during the delivery. The same request that
    // was turned away above now runs its hook and its handler.
    inTime.result = ipcDeadlineAfter(5000);
    EXPECT_EQ(deliverRecord<clSerialConnecter>(inTime), 0);
    EXPECT_EQ(miniEvents(), (std::vector<std::pair<int, int>>{{32, 0}}));
    EXPECT_EQ(answerTexts(), std::vector<std::string>{success("image at freeze")});
}
