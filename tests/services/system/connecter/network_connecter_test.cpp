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

namespace {

using namespace request_words;
using namespace std::chrono_literals;
using am::testkit::recordText;
using fetest::F;
using fetest::stFRAME_t;
using hubrig::Json;
using hubrig::LogCapture;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new hubrig::HubRigEnvironment);

constexpr uint32_t kEv = fetest::kEv, kMode = fetest::kMode, kPicture = fetest::kPicture, kZoom = fetest::kZoom,
                   kFocus = fetest::kFocus, kPlayback = fetest::kPlayback;
constexpr std::size_t kSwitchInput = offsetof(stAllSettingValue_t, iSwitchInputState);

using connecter_rows::kSite;

struct stSCREEN_t {
    int id;
    std::string text;
};

// One request and everything the hub is expected to do with it.
struct stROW_t {
    std::string name;
    int id = 0;
    std::string body;
    int state = STATE_CAMERA;
    std::vector<std::pair<std::size_t, int32_t>> words;
    std::vector<std::pair<uint32_t, uint32_t>> refused;  // camera-link commands the simulator refuses
    std::function<void()> preset;
    std::vector<stFRAME_t> frames;
    std::optional<std::string> answer;  // none: nothing for the network service
    std::vector<stSCREEN_t> screen;
    uint32_t bits0 = 0;
    uint32_t bits1 = 0;
    bool activity = false;  // event 32 offered to the mini machines
    int result = 0;
    std::vector<std::string> logs;  // lines that must be among the handler's
    std::vector<std::pair<std::size_t, int32_t>> after;  // block words afterwards

    stROW_t& in(int s) { state = s; return *this; }
    stROW_t& word(std::size_t offset, int32_t value) { words.emplace_back(offset, value); return *this; }
    stROW_t& refuse(uint32_t main, uint32_t sub) { refused.emplace_back(main, sub); return *this; }
    stROW_t& with(std::function<void()> f) { preset = std::move(f); return *this; }
    stROW_t& sends(std::vector<stFRAME_t> f) { frames = std::move(f); return *this; }
    stROW_t& answers(std::string text) { answer = std::move(text); return *this; }
    stROW_t& notice(int noticeId, std::string text) { screen.push_back({noticeId, std::move(text)}); return *this; }
    stROW_t& raises(uint32_t word0, uint32_t word1) { bits0 = word0; bits1 = word1; return *this; }
    stROW_t& active() { activity = true; return *this; }
    stROW_t& gives(int r) { result = r; return *this; }
    stROW_t& logs_(std::string line) { logs.push_back(std::move(line)); return *this; }
    stROW_t& leaves(std::size_t offset, int32_t value) { after.emplace_back(offset, value); return *this; }
};

stROW_t Row(std::string name, int id, std::string body)
{
    stROW_t row;
    row.name = std::move(name);
    row.id = id;
    row.body = std::move(body);
    return row;
}

std::ostream& operator<<(std::ostream& out, const stROW_t& row)
{
    return out << row.name;
}

// The handler's name of a network id.
std::string handlerOf(int id)
{
    const connecter_reply::stREPLY_TRAITS_t* traits = network_reply::traitsOf(id);
    return traits != nullptr ? traits->name : "?";
}

// --- The table ---

const char* const kZoomTele = R"({"dest": "system", "src": "network", "addr": "a", "id": 3, "zoom": {"tele": 3}})";
const char* const kZoomTeleBusy =
    R"({"addr": "a", "dest": "network", "id": 3, "info": {"detail": "<site>busy : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 3, \"src\": \"system\", \"zoom\": {\"tele\": 3}}", "value": -1}, "src": "system", "zoom": "error"})";
const char* const kFinishScreen = R"({"dest": "screen", "screen": "finish screen", "src": "system"})";

std::string withSource(const std::string& body, const std::string& source)
{
    std::string text = body;
    const std::string network = R"("src": "network")";
    const std::size_t at = text.find(network);
    return at == std::string::npos ? text : text.replace(at, network.size(), source);
}

std::vector<stROW_t> rows()
{
    std::vector<stROW_t> t;

    // --- The envelope ---
    t.push_back(Row("dest other than system is dropped", 306,
                    R"({"dest": "network", "src": "network", "addr": "a", "id": 1, "zoom": "stop"})").gives(-1));
    t.push_back(Row("text that does not parse is dropped", 309, "{\"dest\": \"system\", \"antireflection\": ")
                    .gives(-1));
    t.push_back(Row("an id without entry runs no handler", 354,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 1, "shutter limit": "on"})")
                    .gives(-2)
                    .logs_("Not found message : 354"));
    t.push_back(Row("members the hub does not read come back in the success reply", 309,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 4, "note": [1, 2], "antireflection": 1})")
                    .answers(R"({"addr": "a", "antireflection": "success", "dest": "network", "id": 4, "note": [1, 2], "src": "system"})"));
    t.push_back(Row("a reply to a request without src carries src system", 309,
                    R"({"dest": "system", "addr": "a", "id": 4, "antireflection": 0})")
                    .answers(R"({"addr": "a", "antireflection": "success", "dest": "network", "id": 4, "src": "system"})"));

    // --- Zoom ---
    t.push_back(Row("zoom tele from a LAN client", 306, kZoomTele)
                    .sends({F(kZoom, 0x200, 3)})
                    .answers(R"({"addr": "a", "dest": "network", "id": 3, "src": "system", "zoom": "success"})")
                    .active());
    t.push_back(Row("zoom tele from the remote", 306, withSource(kZoomTele, R"("src": "remote")"))
                    .sends({F(kZoom, 0x200, 3)})
                    .active());
    t.push_back(Row("zoom tele without src", 306, R"({"dest": "system", "addr": "a", "id": 3, "zoom": {"tele": 3}})")
                    .sends({F(kZoom, 0x200, 3)})
                    .active());
    t.push_back(Row("zoom in the region choice is busy", 306, kZoomTele).in(STATE_DESTINATION).answers(kZoomTeleBusy));
    t.push_back(Row("zoom before the first state is busy", 306, kZoomTele).in(STATE_NONE).answers(kZoomTeleBusy));
    t.push_back(Row("zoom from the remote in the region choice is dropped", 306,
                    withSource(kZoomTele, R"("src": "remote")"))
                    .in(STATE_DESTINATION)
                    .gives(-1)
                    .logs_(R"(busy : {"addr": "a", "dest": "network", "id": 3, "src": "system", "zoom": {"tele": 3}})"));
    t.push_back(Row("zoom to a position out of range fails in actZoom", 306,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 5, "zoom": {"direct": 40000}})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 5, "info": {"detail": "<site>Failed actZoom : ", "value": -1}, "src": "system", "zoom": "error"})")
                    .logs_("Failed actZoom"));
    t.push_back(Row("zoom failure from the remote is not answered", 306,
                    R"({"dest": "system", "src": "remote", "addr": "a", "id": 5, "zoom": {"direct": 40000}})")
                    .logs_("Failed actZoom"));
    t.push_back(Row("zoom wide at the automatic speed", 306,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 6, "zoom": {"wide": "auto"}})")
                    .sends({F(kZoom, 0x300, 15)})
                    .answers(R"({"addr": "a", "dest": "network", "id": 6, "src": "system", "zoom": "success"})")
                    .active());
    t.push_back(Row("zoom with tele and wide goes tele", 306,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 6, "zoom": {"wide": 2, "tele": 5}})")
                    .sends({F(kZoom, 0x200, 5)})
                    .answers(R"({"addr": "a", "dest": "network", "id": 6, "src": "system", "zoom": "success"})")
                    .active());
    t.push_back(Row("zoom stop", 306, R"({"dest": "system", "src": "network", "addr": "a", "id": 7, "zoom": "stop"})")
                    .sends({F(kZoom, 0x100)})
                    .answers(R"({"addr": "a", "dest": "network", "id": 7, "src": "system", "zoom": "success"})")
                    .active());
    t.push_back(Row("zoom with a word it does not know is irregular, also in the region choice", 306,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 8, "zoom": "start"})")
                    .in(STATE_DESTINATION)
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
    t.push_back(Row("focus failure from the remote is answered all the same", 307,
                    R"({"dest": "system", "src": "remote", "addr": "a", "id": 9, "focus": "af area"})")
                    .with([] { hubrig::HubRigEnvironment::links().fixMiniState("STATE-AF", 1); })
                    .answers(R"({"addr": "a", "dest": "network", "focus": "error", "id": 9, "info": {"detail": "<site>Failed actFocus : ", "value": -1}, "src": "system"})"));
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
    t.push_back(Row("focus success from the remote is not answered", 307,
                    R"({"dest": "system", "src": "remote", "addr": "a", "id": 10, "focus": {"direct": 3}})")
                    .sends({F(kFocus, 0x400, 4096 + 2048 * 3)})
                    .active());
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
    t.push_back(Row("malformed menu in the region choice is busy", 360,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 12, "menu": "open"})")
                    .in(STATE_DESTINATION)
                    .answers(R"({"addr": "a", "dest": "network", "id": 12, "info": {"detail": "<site>busy : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 12, \"menu\": \"open\", \"src\": \"system\"}", "value": -1}, "menu": "error", "src": "system"})"));
    t.push_back(Row("menu while recording does nothing and still counts as activity", 360,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 12, "menu": "action"})")
                    .word(offsetof(stAllSettingValue_t, iRecordState), 1)
                    .answers(R"({"addr": "a", "dest": "network", "id": 12, "menu": "success", "src": "system"})")
                    .active());
    t.push_back(Row("enter in the region choice tells the screen, without activity", 361,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 13, "enter": "action"})")
                    .in(STATE_DESTINATION)
                    .notice(25, R"({"dest": "screen", "operation key notify": "enter", "src": "system"})")
                    .answers(R"({"addr": "a", "dest": "network", "enter": "success", "id": 13, "src": "system"})"));
    t.push_back(Row("enter in the camera state", 361, R"({"dest": "system", "src": "remote", "enter": "action"})")
                    .notice(25, R"({"dest": "screen", "operation key notify": "enter", "src": "system"})")
                    .active());

    // --- Recording and still capture ---
    t.push_back(Row("record start in the camera state", 302,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 20, "record": "start"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 20, "record": "success", "src": "system"})")
                    .raises(0, REQ_RECORD_ACTION_START)
                    .active());
    t.push_back(Row("record start in the region choice is the key down", 302,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 20, "record": "start"})")
                    .in(STATE_DESTINATION)
                    .notice(25, R"({"dest": "screen", "operation key notify": "down", "src": "system"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 20, "record": "success", "src": "system"})")
                    .active());
    t.push_back(Row("record pause fails in actRecording", 302,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 21, "record": "pause"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 21, "info": {"detail": "<site>Failed actRecording : ", "value": -1}, "record": "error", "src": "system"})")
                    .logs_("Failed actRecording"));
    t.push_back(Row("record stop", 302, R"({"dest": "system", "src": "remote", "record": "stop"})")
                    .raises(0, REQ_RECORD_STOP)
                    .active());
    t.push_back(Row("record action", 302, R"({"dest": "system", "src": "network", "addr": "a", "id": 22, "record": "action"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 22, "record": "success", "src": "system"})")
                    .raises(REQ_RECORD_START, 0)
                    .active());
    t.push_back(Row("record as a number is irregular", 302, R"({"dest": "system", "src": "network", "addr": "a", "id": 23, "record": 1})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 23, "info": {"detail": "<site>irregular command : {\"addr\": \"a\", \"dest\": \"network\", \"id\": 23, \"record\": 1, \"src\": \"system\"}", "value": -1}, "record": "error", "src": "system"})"));
    t.push_back(Row("record from the remote before the first state is dropped", 302,
                    R"({"dest": "system", "src": "remote", "record": "start"})")
                    .in(STATE_NONE)
                    .gives(-1));
    t.push_back(Row("record with the highlight shown is refused on the screen", 302,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 24, "record": "start"})")
                    .word(offsetof(stAllSettingValue_t, iHighlightState), 1)
                    .notice(6, R"({"dest": "screen", "src": "system", "video": {"result": "", "status": "ng"}})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 24, "record": "success", "src": "system"})")
                    .active());
    t.push_back(Row("record with a menu shown is the key down", 302, R"({"dest": "system", "src": "remote", "record": "start"})")
                    .word(offsetof(stAllSettingValue_t, iMenuDisplayState), 1)
                    .notice(25, R"({"dest": "screen", "operation key notify": "down", "src": "system"})")
                    .active());
    t.push_back(Row("still capture", 303, R"({"dest": "system", "src": "network", "addr": "a", "id": 25, "still capture": "action"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 25, "src": "system", "still capture": "success"})")
                    .raises(REQ_STILL_CAPTURE, 0)
                    .active());
    t.push_back(Row("still capture with the mask on is carried out", 303, R"({"dest": "system", "src": "remote", "still capture": "action"})")
                    .word(offsetof(stAllSettingValue_t, iMaskState), 1)
                    .raises(REQ_STILL_CAPTURE, 0)
                    .active());
    t.push_back(Row("still capture start from the remote is dropped", 303,
                    R"({"dest": "system", "src": "remote", "still capture": "start"})")
                    .gives(-1));
    t.push_back(Row("still capture in the region choice is the key up, without activity", 303,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 25, "still capture": "action"})")
                    .in(STATE_DESTINATION)
                    .notice(25, R"({"dest": "screen", "operation key notify": "up", "src": "system"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 25, "src": "system", "still capture": "success"})"));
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
    t.push_back(Row("freeze while a USB host streams is refused on the screen", 304,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 31, "freeze": 1})")
                    .word(offsetof(stAllSettingValue_t, iUvcModeState), 1)
                    .notice(6, R"({"dest": "screen", "freeze": {"result": "", "status": "ng"}, "src": "system"})")
                    .answers(R"({"addr": "a", "dest": "network", "freeze": "success", "id": 31, "src": "system"})")
                    .active());
    t.push_back(Row("freeze on with the external input shown does nothing", 304,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 32, "freeze": 1})")
                    .word(kSwitchInput, 5)
                    .answers(R"({"addr": "a", "dest": "network", "freeze": "success", "id": 32, "src": "system"})")
                    .active());
    t.push_back(Row("freeze on during still playback is refused on the screen", 304, R"({"dest": "system", "src": "remote", "freeze": "action"})")
                    .word(kSwitchInput, 8)
                    .notice(6, R"({"dest": "screen", "freeze": {"result": "", "status": "ng"}, "src": "system"})")
                    .active());
    t.push_back(Row("freeze on a word it does not know is irregular, the message alone as detail", 304,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 33, "freeze": "on"})")
                    .answers(R"({"addr": "a", "dest": "network", "freeze": "error", "id": 33, "info": {"detail": "irregular command : {\"addr\": \"a\", \"dest\": \"network\", \"freeze\": \"on\", \"id\": 33, \"src\": \"system\"}", "value": -1}, "src": "system"})"));
    t.push_back(Row("freeze in the region choice is the key right", 304, R"({"dest": "system", "src": "remote", "freeze": 1})")
                    .in(STATE_DESTINATION)
                    .notice(25, R"({"dest": "screen", "operation key notify": "right", "src": "system"})"));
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
    t.push_back(Row("rotation of stored pictures compared is refused on the screen", 305,
                    R"({"dest": "system", "src": "remote", "rotation": 90})")
                    .word(offsetof(stAllSettingValue_t, iComparePictureState), 1)
                    .word(offsetof(stAllSettingValue_t, iComparePictureFile), 0)
                    .notice(6, R"({"dest": "screen", "rotation": {"result": "", "status": "ng"}, "src": "system"})")
                    .active());
    t.push_back(Row("rotation in the recording state is refused on the screen and answered", 305,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 44, "rotation": 90})")
                    .in(STATE_MOVIE_RECORDING)
                    .word(offsetof(stAllSettingValue_t, iRotationAngleState), 1)
                    .notice(6, R"({"dest": "screen", "rotation": {"result": "", "status": "ng"}, "src": "system"})")
                    .answers(R"({"addr": "a", "dest": "network", "id": 44, "info": {"detail": "<site>Invalid Parameter : 1", "value": -1}, "rotation": "error", "src": "system"})"));
    t.push_back(Row("rotation steps the camera picture to the next quarter turn", 305,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 45, "rotation": "action"})")
                    .word(offsetof(stAllSettingValue_t, iRotationAngleState), 0)
                    .word(offsetof(stAllSettingValue_t, iRotationState), 0)
                    .sends({F(kPicture, 0x100, 3)})
                    .answers(R"({"addr": "a", "dest": "network", "id": 45, "rotation": "success", "src": "system"})")
                    .active()
                    .leaves(offsetof(stAllSettingValue_t, iRotationState), 90));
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
    t.push_back(Row("light switch from the remote is carried out unanswered", 308, R"({"dest": "system", "src": "remote", "light switch": 1})"));
    t.push_back(Row("antireflection from the remote is answered", 309, R"({"dest": "system", "src": "remote", "antireflection": "action"})")
                    .answers(R"({"antireflection": "success", "dest": "network", "src": "system"})"));
    t.push_back(Row("brightness default", 310, R"({"dest": "system", "src": "network", "addr": "a", "id": 51, "brightness": "default"})")
                    .sends({F(kEv, 0x100, 7)})
                    .answers(R"({"addr": "a", "brightness": "success", "dest": "network", "id": 51, "src": "system"})")
                    .active()
                    .leaves(offsetof(stAllSettingValue_t, iBrightnessState), 7));
    t.push_back(Row("brightness down at 18 fails without a command", 310,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 52, "brightness": "down"})")
                    .word(offsetof(stAllSettingValue_t, iBrightnessState), 18)
                    .answers(R"({"addr": "a", "brightness": "error", "dest": "network", "id": 52, "info": {"detail": "<site>Failed setBrightness : ", "value": -1}, "src": "system"})")
                    .leaves(offsetof(stAllSettingValue_t, iBrightnessState), 18));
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
    t.push_back(Row("brightness after a recording limit fails", 310,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 55, "brightness": 3})")
                    .word(offsetof(stAllSettingValue_t, iRecordState), 2)
                    .answers(R"({"addr": "a", "brightness": "error", "dest": "network", "id": 55, "info": {"detail": "<site>Failed setBrightness : ", "value": -1}, "src": "system"})")
                    .logs_("recording ready"));
    t.push_back(Row("brightness from the remote in the region choice is dropped", 310, R"({"dest": "system", "src": "remote", "brightness": 3})")
                    .in(STATE_DESTINATION)
                    .gives(-1));

    // --- Power, switch input, auto lock, Wake-on-LAN ---
    t.push_back(Row("power off", 311, R"({"dest": "system", "src": "network", "addr": "a", "id": 60, "power": "off"})")
                    .sends({F(kMode, 0x100, 2), F(kMode, 0x100, 1), F(kMode, 0x100, 15)})
                    .notice(5, kFinishScreen)
                    .answers(R"({"addr": "a", "dest": "network", "id": 60, "power": "success", "src": "system"})"));
    t.push_back(Row("power off while one is pending sends no mode changes", 311,
                    R"({"dest": "system", "src": "network", "addr": "a", "id": 61, "power": 0})")
                    .with([] { ClStateMachine::s_pInstance->m_bPowerOffPending = true; })
                    .notice(5, kFinishScreen)
                    .answers(R"({"addr": "a", "dest": "network", "id": 61, "power": "success", "src": "system"})"));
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
    t.push_back(Row("an error reply without addr and id carries empty text and -1", 312,
                    R"({"dest": "system", "src": "network", "switch input": "hdmi2"})")
                    .answers(R"({"addr": "", "dest": "network", "id": -1, "info": {"detail": "<site>Failed setSwitchInput", "value": -1}, "src": "system", "switch input": "error"})"));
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
    t.push_back(Row("Wake-on-LAN powers off and is not answered", 358, R"({"dest": "system", "src": "network", "wol": "notify"})")
                    .sends({F(kMode, 0x100, 2), F(kMode, 0x100, 1), F(kMode, 0x100, 15)})
                    .notice(5, kFinishScreen));
    t.push_back(Row("Wake-on-LAN with a number does nothing", 358, R"({"dest": "system", "src": "network", "wol": 1})")
                    .logs_(R"(irregular command : {"dest": "network", "src": "system", "wol": 1})"));
    t.push_back(Row("playback commands are only logged, whatever their body", 313, "not json")
                    .logs_("Called ON_IPC_NETWORK_PLAYMEDIA_SET"));
    t.push_back(Row("the test message is only logged", 1, "").logs_("Called ON_FROM_NETWORK_MESSAGE_TEST"));
    return t;
}

class NetworkConnecterTable : public hubrig::HubRigTest, public ::testing::WithParamInterface<stROW_t> {};

TEST_P(NetworkConnecterTable, TheHubDoesWhatTheRowSays)
{
    const stROW_t& row = GetParam();
    setState(row.state);
    for (const auto& [offset, value] : row.words) {
        setWord(offset, value);
    }
    for (const auto& [main, sub] : row.refused) {
        refuse(main, sub);
    }
    if (row.preset) {
        row.preset();
    }

    EXPECT_EQ(deliver<clNetworkConnecter>(row.id, row.body), row.result);

    EXPECT_EQ(frames(), row.frames);
    const auto answers = messagesTo<clNetworkConnecter>();
    if (row.answer) {
        ASSERT_EQ(answers.size(), 1u) << LogCapture::instance().text();
        connecter_rows::expectReply(answers[0], row.id, *row.answer, handlerOf(row.id));
    } else {
        EXPECT_TRUE(answers.empty()) << recordText(answers[0]);
    }
    const auto notices = screenMessages();
    ASSERT_EQ(notices.size(), row.screen.size()) << (notices.empty() ? "" : recordText(notices[0]));
    for (std::size_t i = 0; i < notices.size(); ++i) {
        EXPECT_EQ(notices[i].id, row.screen[i].id);
        EXPECT_EQ(recordText(notices[i]), row.screen[i].text);
        EXPECT_EQ(notices[i].length, static_cast<int>(row.screen[i].text.size()));
    }
    EXPECT_EQ(requestWord(0), row.bits0);
    EXPECT_EQ(requestWord(1), row.bits1);
    const auto events = miniEvents();
    const bool active = std::find(events.begin(), events.end(), std::make_pair(32, 0)) != events.end();
    EXPECT_EQ(active, row.activity);
    for (const auto& line : row.logs) {
        EXPECT_TRUE(logged(line)) << line << "\n" << LogCapture::instance().text();
    }
    for (const auto& [offset, value] : row.after) {
        EXPECT_EQ(wordAt(offset), value) << "word at " << offset;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, NetworkConnecterTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<stROW_t>& info) {
                             std::string name;
                             for (char c : info.param.name) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

class NetworkConnecterTest : public hubrig::HubRigTest {};

TEST_F(NetworkConnecterTest, PowerOffAnswersOnlyAfterTheFinishScreenAndAtLeastASecond)
{
    ClZuvoFunctionExecution::setWaitScale(1.0);
    setState(STATE_CAMERA);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(deliver<clNetworkConnecter>(311, R"({"dest": "system", "src": "network", "addr": "a", "id": 60, "power": "action"})"), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kMode, 0x100, 2), F(kMode, 0x100, 1), F(kMode, 0x100, 15)}));
    const auto notices = screenMessages();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(recordText(notices[0]), kFinishScreen);
    const auto answers = messagesTo<clNetworkConnecter>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(recordText(answers[0]), R"({"addr": "a", "dest": "network", "id": 60, "power": "success", "src": "system"})");
    // The finish screen was queued a second before the reply: it left first.
    const auto screenAt = service("screen").receivedMessages()[0].sequence;
    EXPECT_LT(screenAt, service("network").receivedMessages()[0].sequence);
}

TEST_F(NetworkConnecterTest, TheBrightnessReachesCameraJsonTwoSecondsAfterTheCommand)
{
    setState(STATE_CAMERA);
    ASSERT_EQ(deliver<clNetworkConnecter>(310, R"({"dest": "system", "src": "network", "addr": "a", "id": 51, "brightness": "default"})"), 0);
    EXPECT_EQ(wordAt(offsetof(stAllSettingValue_t, iBrightnessState)), 7);
    const auto stored = [] {
        return Json::parse(root().readFile("/usr/share/setting/camera.json"))["camera"].value("brightness", -1);
    };
    runLoopFor(1800ms);
    EXPECT_EQ(stored(), 9) << "not before the save delay";
    runLoopFor(400ms);
    EXPECT_EQ(stored(), 7);
}

// A request near the data field's size whose reply repeats it: the reply is cut to fit, never past it.
TEST_F(NetworkConnecterTest, RepliesToNearlyFullRequestsFitTheirField)
{
    setState(STATE_CAMERA);
    Json request = Json{{"dest", "system"}, {"src", "network"}, {"addr", "a"}, {"id", 9}, {"light switch", "on"}};
    request["pad"] = std::string(1530 - am::json::dump(request).size() - 9, 'p');
    ASSERT_LE(am::json::dump(request).size(), 1535u);
    EXPECT_EQ(deliver<clNetworkConnecter>(308, am::json::dump(request)), 0);
    auto answers = messagesTo<clNetworkConnecter>();
    ASSERT_EQ(answers.size(), 1u);
    std::string text = recordText(answers[0]);
    EXPECT_LE(text.size(), 1535u);
    EXPECT_EQ(answers[0].length, static_cast<int>(text.size()));
    Json reply = Json::parse(text);
    EXPECT_EQ(reply.size(), 6u);
    EXPECT_EQ(reply["light switch"], "error");
    const std::string detail = reply["info"]["detail"];
    EXPECT_NE(detail.find(":ON_IPC_NETWORK_LIGHTINGSWITCH_ACTION("), std::string::npos);
    EXPECT_NE(detail.find("] irregular command : {"), std::string::npos);
    EXPECT_EQ(detail.back(), 'p') << "cut inside the repeated request";

    // Without "src" the success reply gains one and no longer fits.
    service("network").clear();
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
    EXPECT_EQ(mapped.size(), clNetworkConnecter::kMsgMapSize);
    std::set<int> answering;
    for (std::size_t i = 0; i < network_reply::kTraitsCount; ++i) {
        answering.insert(network_reply::kTraits[i].id);
    }
    std::set<int> expected = answering;
    expected.insert(1);
    for (int id = 313; id <= 325; ++id) {
        expected.insert(id);  // logged only
    }
    EXPECT_EQ(mapped, expected);
    EXPECT_EQ(mapped.count(354), 0u);
}

}  // namespace
