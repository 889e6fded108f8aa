// The screen connecter on the in-process hub rig: one table of messages from the fake screen service, each
// with the state, block words and simulator rules it meets, and what the hub did: camera-link frames, request
// bits, block words, its own messages to the screen byte for byte, GPIO writes, stand-in calls, log lines and
// the user-activity event the hook offers before every handled message.
#include "connecter_rows.h"

#include "clScreenConnecter.h"
#include "requestWords.h"
#include "screenHandler.h"
#include "screenMessageIds.h"

#include <functional>
#include <set>

namespace {

using namespace connecter_rows;
using namespace request_words;

// Sends the hub one screen message per table row and compares what the hub did with what the row
// lists. screenRows builds the rows by chained calls, and the Row test runs them: it clears the
// leftovers, runs the row's own set-up, presets the state, delivers the message, checks the
// outcome and runs the undoing last. Set-ups and extra checks reach the hub's members directly
// through hub(). Two smaller tests cover what a table of messages cannot show: a repeated
// initialisation, and the agreement of the id map with the table of traits.
constexpr uint32_t kEv = fetest::kEv, kZoom = fetest::kZoom, kFocus = fetest::kFocus, kCalendar = fetest::kCalendar,
                   kRtc = fetest::kRtc;
constexpr uint32_t kSdFormat = 0x30600, kLighting = 0xE0300, kMode = fetest::kMode;

// GoogleTest takes ownership of the environment, so nothing here deletes it. The constant is
// initialised before main, which registers the environment before the tests are run.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new hubrig::HubRigEnvironment);
// Address in the simulator's memory that the Row test blanks before a message and reads back for
// rows with a pathBuffer.
constexpr uint64_t kFilePathBuffer = 0x4FE90050u;
constexpr int kActivity = 32;

// A message of the screen service: "dest" "system", "src" "screen" and the members given as JSON text.
std::string screen(const std::string& members)
{
    // The members follow a comma, so an empty string would leave invalid JSON. "splash": 7 becomes
    // {"dest": "system", "src": "screen", "splash": 7}.
    return R"({"dest": "system", "src": "screen", )" + members + "}";
}

// The columns the screen rows add: GPIO writes, a set-up and its undoing, the splash flag afterwards,
// the RTOS path buffer afterwards.
struct stSCREEN_ROW_t {
    stROW_t row;
    // Compared for all rows, unlike the optional columns below: a row that lists nothing here
    // demands that no GPIO is written.
    std::vector<std::string> gpio;  // "port level", in order
    std::function<void()> setUp;
    std::function<void()> undo;
    // Unset means the flag is not looked at, while false demands that it is still down after the
    // message.
    std::optional<bool> splash;
    std::optional<std::string> pathBuffer;
    std::function<void()> verify;  // further checks after the row

    // Implicit on purpose: a finished stROW_t chain can go straight into the table. A row that
    // needs the columns of this struct wraps its chain in stSCREEN_ROW_t(...) first, because the
    // setters below do not exist on stROW_t.
    stSCREEN_ROW_t(stROW_t r) : row(std::move(r)) {}  // NOLINT: rows are written as stROW_t
    // The setters return a reference to the row they were called on, often a temporary. It lives
    // until the end of the full expression, by which time push_back has copied it.
    stSCREEN_ROW_t& writes(std::vector<std::string> lines) { gpio = std::move(lines); return *this; }
    // The first function runs before the preset and the message, the second after all checks.
    // EXPECT failures do not end the test body, so the undoing still runs after a mismatch.
    stSCREEN_ROW_t& around(std::function<void()> before, std::function<void()> after)
    {
        setUp = std::move(before);
        undo = std::move(after);
        return *this;
    }
    stSCREEN_ROW_t& splashAfter(bool hidden) { splash = hidden; return *this; }
    stSCREEN_ROW_t& pathBufferAfter(std::string text) { pathBuffer = std::move(text); return *this; }
    stSCREEN_ROW_t& checks(std::function<void()> f) { verify = std::move(f); return *this; }
};

// GoogleTest prints the parameter of a failing test through this operator; without it the output
// would be a dump of the object's bytes.
std::ostream& operator<<(std::ostream& out, const stSCREEN_ROW_t& row)
{
    return out << row.row.name;
}

ClStateMachine& hub()
{
    // Usable only once the hub exists. The rows are built when GoogleTest registers the tests,
    // before any environment is set up, so they call this inside lambdas and not while the table
    // is being filled.
    return *ClStateMachine::s_pInstance;
}

// The expected texts are compared byte for byte, so the alphabetical order of the members and the
// blanks after colons and commas are part of the expectation.
const char* const kAspectDone = R"({"aspect ratio": "complete", "dest": "screen", "src": "system"})";
const char* const kUsbFormatNg =
    R"({"dest": "screen", "src": "system", "usb format": {"result": "format", "status": "ng"}})";
const char* const kCompareNg = R"({"compare picture result": "ng", "dest": "screen", "src": "system"})";
// Order counts: port 452 goes to 1 before 451 and 450 go to 0.
const std::vector<std::string> kCameraPicture = {"452 1", "451 0", "450 0"};

// Row names become test names, and GoogleTest insists on unique ones, so a new row needs a name of
// its own. Two kinds of refusal recur: a value of the wrong type or an unknown word ends in an
// "irregular command" line from the reading, while a readable value that cannot be carried out
// ends in the "failed" line of the action.
std::vector<stSCREEN_ROW_t> screenRows()
{
    std::vector<stSCREEN_ROW_t> t;

    // --- The skeleton and the hook ---
    t.push_back(stROW_t("dest network is logged and refused after the hook", 103,
                        R"({"dest": "network", "flicker mode": 1})")
                    .gives(-1)
                    .log(R"({"dest": "network", "flicker mode": 1})")
                    .offers(kActivity));
    // 135 is the gap in the map. The result is -2 instead of a handler's -1, and with no handler
    // found the user-activity event is not offered either.
    t.push_back(stROW_t("id 135 reaches no handler and no hook", 135, screen(R"("flicker mode": 1)"))
                    .gives(-2)
                    .log("Not found message : 135"));
    // Only the start of the line is compared, since the rest is the parser's own wording. The hook
    // runs before the text is parsed, so even unreadable data counts as activity.
    t.push_back(stROW_t("empty data is a parse error with an empty text", 104, "")
                    .gives(-1)
                    .logStarting("error message: ")
                    .offers(kActivity));
    // No conversion from "1" to 1 takes place. The logged text is the parsed body written out
    // again, which is why its members stand in alphabetical order and not in the order screen()
    // gave them.
    t.push_back(stROW_t("a string where a number is wanted is irregular", 103, screen(R"("flicker mode": "1")"))
                    .gives(-1)
                    .log(R"(irregular command : {"dest": "system", "flicker mode": "1", "src": "screen"})")
                    .offers(kActivity));
    // The body "{" is not valid JSON, yet the message succeeds: this handler logs its call without
    // parsing the data.
    t.push_back(stROW_t("test message 1 is only logged", 1, "{").log("Called ON_FROM_SCREEN_MESSAGE_TEST").offers(kActivity));

    // --- Settings of one number ---
    t.push_back(stROW_t("103 flicker mode 1 is 50 Hz", 103, screen(R"("flicker mode": 1)"))
                    .sends({F(kEv, 0xA00, 1)})
                    .offers(kActivity));
    // 4 is a number, so the reading accepts it; the refusal comes from the switch itself, with its
    // own log line.
    t.push_back(stROW_t("134 code 4 raises nothing", 134, screen(R"("switch input": 4)"))
                    .gives(-1)
                    .log("failed changeSwitchInput()")
                    .offers(kActivity));
    // bits takes two masks. The whiteboard request belongs to the second, and the 0 says that
    // nothing is raised in the first.
    t.push_back(stROW_t("134 code 11 asks for the whiteboard", 134, screen(R"("switch input": 11)"))
                    .bits(0, REQ_WHITEBOARD)
                    .offers(kActivity));
    // The fraction is dropped, not rounded: 8.9 gives 8, where rounding would give 9 and another
    // input.
    t.push_back(stROW_t("134 a fraction is cut: 8.9 is SD still playback", 134, screen(R"("switch input": 8.9)"))
                    .bits(REQ_SD_STILL_PLAYBACK)
                    .offers(kActivity));
    // The mode sits one level down, inside the focus object. The value 2 must turn up both in the
    // frame to the camera and in the state word.
    t.push_back(stROW_t("137 reads autofocus mode inside focus", 137, screen(R"("focus": {"autofocus mode": 2})"))
                    .sends({F(kFocus, 0x600, 2)})
                    .then(W(iAfModeState), 2)
                    .offers(kActivity));
    t.push_back(stROW_t("137 focus as a number is irregular", 137, screen(R"("focus": 2)"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));
    // Two lines for one refusal: the first holds the parsed body with sorted members, the second
    // the text in the order it was sent.
    t.push_back(stROW_t("142 of a string logs twice", 142, screen(R"("save destination": "sd")"))
                    .gives(-1)
                    .log(R"(irregular command : {"dest": "system", "save destination": "sd", "src": "screen"})")
                    .caught(screen(R"("save destination": "sd")"))
                    .offers(kActivity));
    // The row lists no frame, bit or word: the message is accepted, and the activity event is its
    // one expected effect.
    t.push_back(stROW_t("128 takes a number under brightness and changes nothing", 128, screen(R"("brightness": 3)"))
                    .offers(kActivity));
    t.push_back(stROW_t("129 without brightness is irregular", 129, screen(R"("dns": 3)"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));

    // --- Brightness and mask ---
    t.push_back(stROW_t("133 default is index 7", 133, screen(R"("brightness": "default")"))
                    .word(W(iBrightnessState), 3)
                    .sends({F(kEv, 0x100, 7)})
                    .then(W(iBrightnessState), 7)
                    .offers(kActivity));
    // 18 is the end of the range in the down direction. Presetting and expecting the same 18 shows
    // that a refused step leaves the stored index alone.
    t.push_back(stROW_t("133 down at 18 is refused", 133, screen(R"("brightness": "down")"))
                    .word(W(iBrightnessState), 18)
                    .gives(-1)
                    .log("Failed setBrightness")
                    .then(W(iBrightnessState), 18)
                    .offers(kActivity));
    t.push_back(stROW_t("133 true is irregular", 133, screen(R"("brightness": true)"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));
    // An array of four numbers passes the reading, so it is the mask setter that refuses the
    // rectangle, and no frame goes out. The object in the next row already fails in the reading.
    t.push_back(stROW_t("125 a rectangle off the grid sends nothing", 125, screen(R"("image mask": [100, 0, 40, 10])"))
                    .gives(-1)
                    .log("Failed setImageMask")
                    .offers(kActivity));
    t.push_back(stROW_t("125 an object is irregular", 125, screen(R"("image mask": {"x": 1})"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));

    // --- Factory reset and SD format ---
    t.push_back(stROW_t("115 reset as the word is irregular", 115, screen(R"("factory value": "reset")"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));
    // The REMOVED line belongs to the unmounting, which has to come before the format frame: a
    // mounted card must not be formatted under its users.
    t.push_back(stROW_t("116 unmounts, raises the format and sends it with 1", 116, screen(R"("sd format": "action")"))
                    .sends({F(kSdFormat, 0x100, 1)})
                    .bits(REQ_SD_FORMAT)
                    .log("IPC_VALUE_REMOVED")
                    .offers(kActivity));
    // refuse leaves the frame unanswered in the simulator. The frame still counts as sent, and the
    // request bit raised before it is not taken back when the handler fails.
    t.push_back(stROW_t("116 an unanswered format leaves the bit raised", 116, screen(R"("sd format": "action")"))
                    .refuse(kSdFormat, 0x100)
                    .sends({F(kSdFormat, 0x100, 1)})
                    .bits(REQ_SD_FORMAT)
                    .gives(-1)
                    .log("Failed setFormat")
                    .offers(kActivity));
    // The recording state is tested before anything is touched. The absent REMOVED line proves
    // that the card stays mounted, and no frame or request bit is listed.
    t.push_back(stROW_t("116 while recording formats nothing", 116, screen(R"("sd format": "action")"))
                    .word(W(iRecordState), 1)
                    .gives(-1)
                    .log("Recording now!")
                    .noLog("IPC_VALUE_REMOVED")
                    .offers(kActivity));

    // --- Lighting, anti-reflection, capture ---
    t.push_back(stROW_t("131 action toggles the lighting machine", 131, screen(R"("light switch": "action")"))
                    .sends({F(kLighting, 0x100, 1)})
                    .offers(kActivity));
    // The number goes through event 512, offered after the activity event, whereas the word
    // "action" in the row before reaches the same frame without that event.
    t.push_back(stROW_t("131 one offers lighting on", 131, screen(R"("light switch": 1)"))
                    .sends({F(kLighting, 0x100, 1)})
                    .offers(kActivity)
                    .offers(512));
    // This member takes a number or the one word "action"; "on" is neither.
    t.push_back(stROW_t("132 on is irregular", 132, screen(R"("antireflection": "on")"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));
    t.push_back(stROW_t("130 still capture 0", 130, screen(R"("still capture": 0)")).bits(REQ_STILL_CAPTURE).offers(kActivity));
    // 2 is a readable number, so the capture action refuses it and not the reading.
    t.push_back(stROW_t("130 still capture 2 fails", 130, screen(R"("still capture": 2)"))
                    .gives(-1)
                    .log("Failed actCapture")
                    .offers(kActivity));
    // "1" as a string is no capture number. The handler then looks at "play media", and the
    // outcome is a memory-still request in place of a capture.
    t.push_back(stROW_t("130 a string capture falls back to the memory still", 130,
                        screen(R"("still capture": "1", "play media": "memory still")"))
                    .bits(REQ_MEMORY_STILL_PLAYBACK)
                    .offers(kActivity));

    // --- Playback ---
    t.push_back(stROW_t("144 any string plays", 144, screen(R"("play": "")")).bits(REQ_PLAYBACK_PLAY).offers(kActivity));
    t.push_back(stROW_t("144 a number is refused in two lines", 144, screen(R"("play": 1)"))
                    .gives(-1)
                    .log(R"(irregular command : {"dest": "system", "play": 1, "src": "screen"})")
                    .caught(screen(R"("play": 1)"))
                    .offers(kActivity));
    // The fraction row further down shows 1.7 accepted as 1; a 2 passes the reading too, but the
    // repeat setting refuses it.
    t.push_back(stROW_t("146 repeat 2 fails", 146, screen(R"("repeat mode": 2)"))
                    .gives(-1)
                    .log("Failed setVideoPlaybackRepeatSetting")
                    .offers(kActivity));
    // The leading zeros do not make the number octal: "0012" is stored as 12, not 10. The preset
    // 99 makes sure the 12 comes from this message. The playback type says MP4, yet a still is
    // requested, so the type does not decide the kind of playback here.
    t.push_back(stSCREEN_ROW_t(stROW_t("136 sd 0012 MP4 stores 12 and asks for a still", 136,
                        screen(R"("play param": {"media": "sd", "file path": "/run/sd/DCIM/100_ZUVO/IMG_0012.JPG", "file number": "0012", "playback type": "MP4"})"))
                    .file("/run/sd/DCIM/100_ZUVO/IMG_0012.JPG", "jpeg")
                    .bits(REQ_SD_STILL_PLAYBACK)
                    .offers(kActivity))
                    .around([] { hub().m_iPlaybackFileNumber = 99; }, [] {})
                    .checks([] { EXPECT_EQ(hub().m_iPlaybackFileNumber.load(), 12); }));
    // An empty text has no number to convert, and the failure is caught by the handler's outer
    // "json : " line. The absent setter line shows that it happens before playback is tried, and
    // the 99 shows that nothing was stored.
    t.push_back(stSCREEN_ROW_t(stROW_t("136 an empty sd file number is caught and stores nothing", 136,
                        screen(R"("play param": {"media": "sd", "file path": "/run/sd/DCIM/100_ZUVO/IMG_0001.JPG", "file number": "", "playback type": "jpg"})"))
                    .gives(-1)
                    .logStarting("json : ")
                    .noLog("Failed setPlaybackStill")
                    .offers(kActivity))
                    .around([] { hub().m_iPlaybackFileNumber = 99; }, [] {})
                    .checks([] { EXPECT_EQ(hub().m_iPlaybackFileNumber.load(), 99); }));
    // The object is well formed, so the reading lets it through. The path lies outside the
    // medium's directory, and the setter turns it down without raising a playback bit.
    t.push_back(stROW_t("136 a path outside the media is refused", 136,
                        screen(R"("play param": {"media": "usb", "file path": "/etc/passwd"})"))
                    .gives(-1)
                    .log("Failed setPlaybackStill")
                    .offers(kActivity));
    // noLog pins the difference from the two-line refusals: a value that is no object is reported
    // once, with no second line quoting the sent text.
    t.push_back(stROW_t("136 a string is irregular in one line", 136, screen(R"("play param": "sd")"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .noLog("json : " + screen(R"("play param": "sd")"))
                    .offers(kActivity));
    t.push_back(stROW_t("148 complete ends the memory still", 148,
                        screen(R"("playback still image of memory": "complete")"))
                    .bits(REQ_MEMORY_STILL_COMPLETE)
                    .offers(kActivity));
    // The member is a string, but only "complete" is accepted, so the memory-still request stays
    // down and both log lines appear.
    t.push_back(stROW_t("148 another word is refused in two lines", 148,
                        screen(R"("playback still image of memory": "done")"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .logStarting("json : ")
                    .offers(kActivity));
    t.push_back(stROW_t("149 the point is kept, then the update raised", 149, screen(R"("play point": 75)"))
                    .bits(REQ_PLAY_POINT)
                    .offers(kActivity));

    // --- Freeze, noise reduction, resolution, clock, ND filter ---
    t.push_back(stROW_t("173 another word than action is irregular", 173, screen(R"("freeze": "on")"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));
    // Input state 5 is the external input, which cannot be frozen. Two lines appear, the inner one
    // from the state check and the outer one from the handler. Log texts are compared as the hub
    // writes them, spelling included.
    t.push_back(stROW_t("173 action on the external input fails", 173, screen(R"("freeze": "action")"))
                    .word(W(iSwitchInputState), 5)
                    .gives(-1)
                    .log("failuer freeze")
                    .log("Failed actFreezeByStateController")
                    .offers(kActivity));
    // This setting wants a JSON boolean; 1 is not taken for true.
    t.push_back(stROW_t("175 a number is irregular", 175, screen(R"("noise reduction": 1)"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));
    // Any string passes the reading, so the handler's entry line appears before the change itself
    // rejects the word.
    t.push_back(stROW_t("101 UXGA is not a word", 101, screen(R"("resolution": "UXGA")"))
                    .gives(-1)
                    .log("ON_IPC_SCREEN_RESOLUTION_SET")
                    .log("failed changeResolution()")
                    .offers(kActivity));
    t.push_back(stROW_t("101 vga asks for the change", 101, screen(R"("resolution": "vga")"))
                    .bits(REQ_RESOLUTION_CHANGE)
                    .offers(kActivity));
    // Fields are cut by position and the zone is ignored, so the hour stays 14. In the calendar
    // frame 0x07E8 is 2024, 03 and 05 the date, then 0x0E, 07, 09 the time with the weekday in the
    // lowest byte. The RTC frame carries the year as 0x18, 24. The weekday expected is today's,
    // not that of the date sent. The shell command orders its digits month, day, hour, minute,
    // year, then seconds: 0305 1407 2024.09.
    t.push_back(stROW_t("118 the zoned text sets the clock by positions", 118,
                        screen(R"("datetime": "2024-03-05T14:07:09+09:00")"))
                    .sends({F(kCalendar, 0x100, 0x07E80305, 0x0E070900 + fetest::todaysWeekday()),
                            F(kRtc, 0x100, 0x18030500 + fetest::todaysWeekday(), 0x000E0709)})
                    .runs("date 030514072024.09")
                    .log("finish date setting")
                    .offers(kActivity));
    // Ten characters end before the time fields, so reading by position fails and is caught;
    // neither a frame nor the date command may follow.
    t.push_back(stROW_t("118 a date alone is caught and runs nothing", 118, screen(R"("datetime": "2024-03-05")"))
                    .gives(-1)
                    .caught(screen(R"("datetime": "2024-03-05")"))
                    .offers(kActivity));
    // This text is long enough, so the positions can be read, but "1a" is no hour. The setter
    // refuses it, and the clocks stay as they were.
    t.push_back(stROW_t("118 a field with a letter runs nothing", 118,
                        screen(R"("datetime": "2024-03-05T1a:07:09")"))
                    .gives(-1)
                    .log("Failed setTimeSettingForScreen")
                    .offers(kActivity));

    // --- State notices ---
    t.push_back(stROW_t("155 ON is not a word", 155, screen(R"("highlight state notify": "ON")"))
                    .gives(-1)
                    .log("Failed setHightlightState")
                    .offers(kActivity));
    // The offset is written as a plain number here; 1 stands for "on".
    t.push_back(stROW_t("155 on stores 1 at offset 176", 155, screen(R"("highlight state notify": "on")"))
                    .then(176, 1)
                    .offers(kActivity));
    t.push_back(stROW_t("154 a number is irregular", 154, screen(R"("menu display notify": 1)"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));
    // Even an empty word is accepted, and nothing beyond the activity event is expected.
    t.push_back(stROW_t("151 any word is taken", 151, screen(R"("auto lock": "")")).offers(kActivity));
    t.push_back(stROW_t("160 sd compare on is irregular", 160, screen(R"("compare picture state notify": "sd compare on")"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));
    // Leaving is requested without asking whether a comparison is running. The bit belongs to the
    // second mask.
    t.push_back(stROW_t("160 off without a comparison still leaves it", 160,
                        screen(R"("compare picture state notify": "off")"))
                    .bits(0, REQ_COMPARE_EXECUTE)
                    .offers(kActivity));

    // --- Pens, thumbnails, recording, tablet, destination ---
    t.push_back(stROW_t("165 black is pen 2's code 2", 165, screen(R"("pen2 color": "black")"))
                    .then(W(iPen2Color), 2)
                    .offers(kActivity));
    // "Red" is a string, so no irregular line appears. The colour lookup names the unknown word
    // first, then the handler reports its own failure.
    t.push_back(stROW_t("164 Red is refused", 164, screen(R"("pen1 color": "Red")"))
                    .gives(-1)
                    .log("no parameter:Red")
                    .log("Failed setPen1Color")
                    .offers(kActivity));
    t.push_back(stROW_t("168 a number is refused in two lines", 168, screen(R"("size of eraser": 2)"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .logStarting("json : ")
                    .offers(kActivity));
    // The word is not examined: an empty one raises the request as well.
    t.push_back(stROW_t("161 any word asks for the thumbnails", 161, screen(R"("thumbnail device": "")"))
                    .bits(0, REQ_THUMBNAIL_DEVICE)
                    .offers(kActivity));
    t.push_back(stROW_t("169 action raises the record start", 169, screen(R"("record": "action")"))
                    .bits(REQ_RECORD_START)
                    .log("Called ON_IPC_SCREEN_RECORDING_ACTION")
                    .offers(kActivity));
    // The word gets past the reading and is turned down by the recording action, so the entry
    // line, the rejected word, the failure and the sent text all show up, and no record bit is
    // raised.
    t.push_back(stROW_t("169 pause writes three lines", 169, screen(R"("record": "pause")"))
                    .gives(-1)
                    .log("Called ON_IPC_SCREEN_RECORDING_ACTION")
                    .log("invalid parameter: pause")
                    .log("Failed actRecording")
                    .caught(screen(R"("record": "pause")"))
                    .offers(kActivity));
    t.push_back(stROW_t("170 true is irregular", 170, screen(R"("tablet availability notify": true)"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));
    // The region is not compared with a list at this point. An unknown or, as a later row shows,
    // an empty one still raises the notification in the second mask.
    t.push_back(stROW_t("172 any region is kept for the region choice", 172, screen(R"("destination": "EU")"))
                    .bits(0, REQ_DESTINATION_NOTIFY)
                    .log("Called ON_IPC_SCREEN_DESTINATION_NOTIFY")
                    .log("destination decide!")
                    .offers(kActivity));

    // --- Compare start ---
    t.push_back(stSCREEN_ROW_t(stROW_t("162 a file outside the media sends ng and writes no path", 162,
                                       screen(R"("compare param": {"media": "sd", "file path1": "/etc/passwd", "file path2": "no path", "file path3": "no path", "file path4": "no path"})"))
                                   .gives(-1)
                                   .toScreen(27, kCompareNg)
                                   .log("Called ON_IPC_SCREEN_START_COMPARE_PICTURE_SET")
                                   .log("Failed setComparePictureFilePath")
                                   .offers(kActivity))
                    .pathBufferAfter(""));
    // The failure comes before the comparison starts, so the screen gets no "ng" message, unlike
    // the row above, whose object was readable but named a file outside the media.
    t.push_back(stROW_t("162 a string is irregular and sends nothing", 162, screen(R"("compare param": "sd")"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));

    // --- Rotation, focus, zoom ---
    t.push_back(stROW_t("174 in movie playback is refused with the angle code", 174, screen(R"("rotation": "action")"))
                    .inState(6)
                    .word(W(iRotationAngleState), 1)
                    .gives(-1)
                    .log("Invalid Parameter : 1")
                    .caught(screen(R"("rotation": "action")"))
                    .offers(kActivity));
    // The word is checked before the playback state and the angle. The absent "Invalid Parameter"
    // line shows that the refusal does not depend on the state.
    t.push_back(stROW_t("174 turn is irregular in any state", 174, screen(R"("rotation": "turn")"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .noLog("Invalid Parameter : 0")
                    .offers(kActivity));
    // The order of the tests in the hub decides, not the order in the text: "direct" is written
    // first, yet the one frame is that of "far" with speed 1.
    t.push_back(stROW_t("121 far is tried before direct", 121, screen(R"("focus": {"direct": 5, "far": 1})"))
                    .sends({F(kFocus, 0x200, 1)})
                    .offers(kActivity));
    // An object with none of the known members is refused by the reading, in one line.
    t.push_back(stROW_t("121 an empty object is irregular once", 121, screen(R"("focus": {})"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));
    // The number is readable, so the handler is entered and the zoom action refuses the position.
    // No frame goes to the lens.
    t.push_back(stROW_t("171 direct past the lens end sends nothing", 171, screen(R"("zoom": {"direct": 32129})"))
                    .gives(-1)
                    .log("Called ON_IPC_SCREEN_ZOOM_ACTION")
                    .log("Failed actZoom")
                    .caught(screen(R"("zoom": {"direct": 32129})"))
                    .offers(kActivity));
    // "auto" stands in for a number: the frame is the same 0x200 that an explicit tele speed uses,
    // here with 15.
    t.push_back(stROW_t("171 tele auto is speed 15", 171, screen(R"("zoom": {"tele": "auto"})"))
                    .sends({F(kZoom, 0x200, 15)})
                    .offers(kActivity));
    // The member belongs to another source of zoom requests. The reading has to refuse it here, a
    // rule the fuzz target holds too.
    t.push_back(stROW_t("171 the UVC lens position is no menu zoom", 171, screen(R"("zoom": {"zoom direct uvc": 5})"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));

    // --- Aspect ratio and USB format ---
    t.push_back(stROW_t("102 1 tells the screen it is done", 102, screen(R"("aspect ratio": 1)"))
                    .toScreen(9, kAspectDone)
                    .anyFrames()
                    .offers(kActivity));
    // "Sends nothing" in the name means no message to the screen. The camera does get two mode
    // frames, with 1 and then 2, before the change is reported as failed.
    t.push_back(stROW_t("102 2 is refused and sends nothing", 102, screen(R"("aspect ratio": 2)"))
                    .sends({F(kMode, 0x100, 1), F(kMode, 0x100, 2)})
                    .gives(-1)
                    .log("failed changeAspectRatio()")
                    .offers(kActivity));
    t.push_back(stROW_t("102 full as a string is irregular", 102, screen(R"("aspect ratio": "full")"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));
    // The failure is told to the screen through message 6 and not through the handler's result, so
    // no -1 is listed. The menu display word is preset to 1 so that its clearing, checked at
    // offset 316, can be seen.
    t.push_back(stROW_t("117 without the memory reports ng and clears the menu display", 117,
                        screen(R"("usb format": "action")"))
                    .word(W(iMenuDisplayState), 1)
                    .toScreen(6, kUsbFormatNg)
                    .then(316, 0)
                    .log("Failed formatUSBMemory")
                    .offers(kActivity));
    t.push_back(stROW_t("117 start is irregular", 117, screen(R"("usb format": "start")"))
                    .gives(-1)
                    .logStarting("irregular command : ")
                    .offers(kActivity));

    // --- Start-up picture hidden ---
    t.push_back(stSCREEN_ROW_t(stROW_t("150 any number hides the splash", 150, screen(R"("splash": 7)"))
                                   .sends({F(kEv, 0xF00, 0)})
                                   .offers(kActivity))
                    .writes(kCameraPicture)
                    .around([] { hub().m_bScreenReady = false; }, [] { hub().m_bScreenReady = false; })
                    .splashAfter(true));
    // With no GPIO lines listed, the row demands that no port is written. The flag is lowered
    // beforehand, so false afterwards shows that the refusal came before any switching.
    t.push_back(stSCREEN_ROW_t(stROW_t("150 hide is irregular and touches nothing", 150, screen(R"("splash": "hide")"))
                                   .gives(-1)
                                   .logStarting("irregular command : ")
                                   .offers(kActivity))
                    .around([] { hub().m_bScreenReady = false; }, [] {})
                    .splashAfter(false));
    // The picture is switched and the flag set before the key scan is started. The handler then
    // returns -1 with both already done, and neither is rolled back.
    t.push_back(stSCREEN_ROW_t(stROW_t("150 a failing key scan still sets the flag", 150, screen(R"("splash": 0)"))
                                   .gives(-1)
                                   .log("Failed startKeyscan")
                                   .offers(kActivity))
                    .writes(kCameraPicture)
                    .around(
                        [] {
                            hub().m_bScreenReady = false;
                            // With the hub marked as not woken up the key scan cannot start, which
                            // is the failure this row needs.
                            hub().m_bWokenUp = false;
                        },
                        [] {
                            // Puts the wake-up flag back to true, so that the forced failure does
                            // not carry over to what runs next.
                            hub().m_bWokenUp = true;
                            hub().m_bScreenReady = false;
                        })
                    .splashAfter(true));

    // --- More of each family's edges ---
    t.push_back(stROW_t("113 offers event 32 again with the new time", 113, screen(R"("power saving mode": 1)"))
                    .offers(kActivity)
                    .offers(kActivity));
    // An unknown language number is not refused but replaced by 1. The preset 0 makes the change
    // visible.
    t.push_back(stROW_t("114 language 9 becomes Japanese", 114, screen(R"("language settings": 9)"))
                    .word(W(iLanguageState), 0)
                    .then(W(iLanguageState), 1)
                    .offers(kActivity));
    // The stored selection counts from zero, so pen2 is kept as 1.
    t.push_back(stROW_t("163 pen2 is selected", 163, screen(R"("selected pen": "pen2")"))
                    .then(W(iSelectedPen), 1)
                    .log("pen2 is selected")
                    .offers(kActivity));
    t.push_back(stROW_t("170 enable", 170, screen(R"("tablet availability notify": "enable")"))
                    .word(W(iTabletAvailability), 0)
                    .then(W(iTabletAvailability), 1)
                    .offers(kActivity));
    t.push_back(stROW_t("172 the empty region is kept too", 172, screen(R"("destination": "")"))
                    .bits(0, REQ_DESTINATION_NOTIFY)
                    .offers(kActivity));
    // "action" carries no angle: the picture steps on from the present one, 0 to 90. anyFrames
    // leaves the camera frames of the turn unchecked.
    t.push_back(stROW_t("174 action in the camera state steps the live picture", 174, screen(R"("rotation": "action")"))
                    .word(W(iRotationState), 0)
                    .word(W(iRotationAngleState), 0)
                    .then(W(iRotationState), 90)
                    .anyFrames()
                    .offers(kActivity));
    // Cut like the other numbers, 90.7 becomes the valid angle 90.
    t.push_back(stROW_t("174 90.7 in the camera state is 90", 174, screen(R"("rotation": 90.7)"))
                    .word(W(iRotationState), 0)
                    .word(W(iRotationAngleState), 0)
                    .then(W(iRotationState), 90)
                    .anyFrames()
                    .offers(kActivity));
    // The state decides what is turned. In state 7 the angle goes to the playback rotation word,
    // while the camera rows above change iRotationState.
    t.push_back(stROW_t("174 180 in USB still playback turns the still", 174, screen(R"("rotation": 180)"))
                    .inState(7)
                    .word(W(iRotationAngleState), 0)
                    .then(W(iPlaybackRotation), 180)
                    .anyFrames()
                    .offers(kActivity));
    // Both members are present and just one frame goes out, with tele's 2; wide's 5 is dropped
    // without an error.
    t.push_back(stROW_t("171 tele before wide", 171, screen(R"("zoom": {"tele": 2, "wide": 5})"))
                    .sends({F(kZoom, 0x200, 2)})
                    .offers(kActivity));
    // With the autofocus machine in state 0 the request is dropped quietly: no frame is expected,
    // and no failure either.
    t.push_back(stROW_t("121 action without the autofocus machine in state 1 does nothing", 121, screen(R"("focus": "action")"))
                    .miniState("STATE-AF", 0)
                    .offers(kActivity));
    // 1.7 is cut to 1; rounding would give 2, which an earlier row shows being refused.
    t.push_back(stROW_t("146 1.7 switches repeat on", 146, screen(R"("repeat mode": 1.7)"))
                    .word(W(iRepeatMode), 0)
                    .then(W(iRepeatMode), 1)
                    .offers(kActivity));
    // 10 is the top of the range. Another step up is no error and leaves the word at 10, in
    // contrast to the brightness step past its end.
    t.push_back(stROW_t("147 up at 10 leaves the RTOS alone", 147, screen(R"("playback volume": "up")"))
                    .word(W(iPlaybackVolume), 10)
                    .then(W(iPlaybackVolume), 10)
                    .offers(kActivity));
    // The file number matters for the sd medium; for usb it may be missing altogether.
    t.push_back(stROW_t("136 usb without a file number asks for the USB still", 136,
                        screen(R"("play param": {"media": "usb", "file path": "/run/usb/DCIM/100_ZUVO/IMG_0001.JPG"})"))
                    .file("/run/usb/DCIM/100_ZUVO/IMG_0001.JPG", "jpeg")
                    .bits(REQ_USB_STILL_PLAYBACK)
                    .offers(kActivity));
    t.push_back(stROW_t("160 compare select media shows the media choice", 160,
                        screen(R"("compare picture state notify": "compare select media")"))
                    .bits(0, REQ_COMPARE_ON)
                    .offers(kActivity));
    t.push_back(stROW_t("175 false switches noise reduction off", 175, screen(R"("noise reduction": false)"))
                    .word(W(iNoiseReduction), 1)
                    .then(W(iNoiseReduction), 0)
                    .anyFrames()
                    .offers(kActivity));
    // "out" is not looked up as a word of its own: what the handler does not recognise ends as 3,
    // the ejected position, instead of a refusal.
    t.push_back(stROW_t("141 another word ejects the filter", 141, screen(R"("nd filter": "out")"))
                    .then(W(iNdFilter), 3)
                    .anyFrames()
                    .offers(kActivity));
    return t;
}

class ScreenConnecterTest : public ConnecterRowTest, public ::testing::WithParamInterface<stSCREEN_ROW_t> {};

TEST_P(ScreenConnecterTest, Row)
{
    const stSCREEN_ROW_t& row = GetParam();
    // gpioWrites is compared as a whole list, so writes left by an earlier row would be counted
    // against this one.
    root().remove("/tmp/gpio.log");
    // Blanked so that a path written by an earlier row cannot pass for one written by this
    // message.
    sim().writeMemory(kFilePathBuffer, std::string(64, '\0'));
    // Runs ahead of the preset and the message, so that the handler already meets the values it
    // sets.
    if (row.setUp) {
        row.setUp();
    }
    preset(row.row);
    const int result = deliver<clScreenConnecter>(row.row.id, row.row.body);
    check(row.row, result);
    // Compared for every row, so an unexpected port write fails rows that never mention GPIO.
    EXPECT_EQ(gpioWrites(), row.gpio);
    if (row.splash) {
        EXPECT_EQ(hub().m_bScreenReady.load(), *row.splash);
    }
    if (row.pathBuffer) {
        EXPECT_EQ(sim().readText(kFilePathBuffer), *row.pathBuffer);
    }
    // Has to come before the undoing, which may change the very members it looks at.
    if (row.verify) {
        row.verify();
    }
    if (row.undo) {
        row.undo();
    }
}

class ScreenConnecterOnce : public hubrig::HubRigTest {};

// A second initialisation keeps the connecter and its one hook: one event 32 a message.
TEST_F(ScreenConnecterOnce, ASecondInitializeChangesNothing)
{
    clScreenConnecter* connecter = clScreenConnecter::getInstance();
    ASSERT_NE(connecter, nullptr);
    // The connecter returned by getInstance is initialised once more here; the call has to report
    // success and leave the same object in place.
    EXPECT_EQ(connecter->initialize(clScreenConnecter::kEndpoint), 0);
    EXPECT_EQ(clScreenConnecter::getInstance(), connecter);
    // Drops what the links recorded earlier, so that the event list below holds this one message.
    hubLinks().clear();
    EXPECT_EQ(deliver<clScreenConnecter>(151, screen(R"("auto lock": "on")")), 0);
    // Had the second initialisation added another hook, the event would appear twice.
    EXPECT_EQ(miniEvents(), (std::vector<std::pair<int, int>>{{kActivity, 0}}));
}

// The name generator must give each row a different valid name, or GoogleTest stops at
// registration.
INSTANTIATE_TEST_SUITE_P(Screen, ScreenConnecterTest, ::testing::ValuesIn(screenRows()),
                         [](const auto& info) { return rowTestName(info.param.row.name); });

// The map holds the 75 ids, each with its row of differences.
TEST(ScreenConnecterMap, SeventyFiveIdsEachWithItsRow)
{
    // Id 1 and the ids 101 to 175 without 135 make 1 + 74 = 75. The size also bounds the loop
    // below, and ASSERT ends the test before the loop if it is off.
    ASSERT_EQ(clScreenConnecter::kMsgMapSize, 75u);
    std::set<int> ids;
    for (std::size_t i = 0; i < clScreenConnecter::kMsgMapSize; ++i) {
        const int id = clScreenConnecter::s_msgMap[i].id;
        // The set swallows duplicates, so the size check after the loop fails if two entries share
        // an id.
        ids.insert(id);
        EXPECT_NE(clScreenConnecter::s_msgMap[i].handler, nullptr) << id;
        // Checked per id, because an entry without traits would have no member name to read its
        // value from.
        EXPECT_NE(screen_handler::traitsOf(id), nullptr) << id;
    }
    EXPECT_EQ(ids.size(), 75u);
    EXPECT_EQ(ids.count(135), 0u);
    EXPECT_EQ(ids.count(1), 1u);
    // Names the exact id that is missing or extra, which the bare count of 75 could not tell.
    for (int id = 101; id <= 175; ++id) {
        EXPECT_EQ(ids.count(id), id == 135 ? 0u : 1u) << id;
    }
    // With traits found for all 75 ids above, an equal count leaves no room for a row belonging to
    // an id outside the map.
    EXPECT_EQ(screen_handler::kTraitsCount, 75u);
}

}  // namespace
