// The serial service's requests to the hub as data: the rows of the handlers and the steps they share.
#include "serialRequests.h"

#include "stateIds.h"
#include "zuvoMsgApi.h"

#include <QDateTime>
#include <QString>

#include <cstdio>
#include <optional>
#include <sstream>
#include <utility>

namespace serial_requests {

using namespace connecter_reply;

// The handlers are clSerialConnecter's, named there one a line: every line a step logs and every
// refusal's "detail" carry that file and the handler's own line in it, never a line of this file.
constexpr int kHandlerLine = ClReplyEnvelope::kHandlerLine;

// A caught refusal's "error message" line carries the parse error's text, empty on that path.
const stREPLY_PEER_t kPeer = {"serial", "port", eCAUGHT_TEXT::ParseError};

namespace {

using connecter_reader::stLENS_MOVE_t;

// --- Steps ---

// The operation with a zeroed result area.
int perform(ISerialOperations& ops, const stCALL_t& call)
{
    // The result words are dropped on return. The steps that need them, partition and query, call
    // ops.perform with an array of their own.
    Results results{};
    return ops.perform(call, results);
}

// The plain step for numeric settings: type test, conversion to int, one operation. The range is
// not tested here, so a value such as -5 reaches the operation as it is and the result decides.
void number(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const Json& command = env.command();
    if (!command.is_number()) {
        // No return follows, here or after the other refusals in these steps: the code relies on
        // irregular and refuse not coming back. If they did, the operation would run with a value
        // that was just refused.
        env.irregular(kHandlerLine);
    }
    // A call is the operation, its list of numbers and its text, in that order. check gets the
    // result with the row's two texts, the line to log and the refusal to send, so the same step
    // serves many rows.
    env.check(kHandlerLine, perform(ops, {row.operation, {am::json::intValue(command)}, {}}), row.failureLog,
              row.failureMessage);
}

// The counterpart of number for settings given as text. The word is passed on unchanged and not
// compared with a list, so which words are valid is left to the operation and shows in its result.
void word(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const Json& command = env.command();
    if (!command.is_string()) {
        env.irregular(kHandlerLine);
    }
    env.check(kHandlerLine, perform(ops, {row.operation, {}, am::json::stringValue(command)}), row.failureLog,
              row.failureMessage);
}

// Turns the focus command into a number and a mode word, or nothing when it has none of the
// accepted forms. A string can be "stop" or "action"; an object carries a number under its mode or
// a "step" word. The caller turns an empty result into the irregular refusal, so nothing is logged
// here.
std::optional<stLENS_MOVE_t> focusMove(const Json& command)
{
    if (command.is_string()) {
        for (const char* mode : {"stop", "action"}) {
            if (command == mode) {
                // These two modes have no number of their own; -1 fills its place.
                return stLENS_MOVE_t{-1, mode};
            }
        }
        return std::nullopt;
    }
    if (!command.is_object()) {
        return std::nullopt;
    }
    // The order of this list decides, not the order in the message: {"near": 2, "far": 5} gives 5
    // with "far". A member that is no number is passed over and the search goes on to the next
    // mode.
    for (const char* mode : {"far", "near", "direct", "autofocus mode", "af area", "af area adjustment"}) {
        if (const std::optional<int> value = connecter_reader::numberMember(command, mode)) {
            return stLENS_MOVE_t{*value, mode};
        }
    }
    // Reached when none of the numeric modes matched, so a number under "far" wins over a "step"
    // beside it.
    const Json& step = am::json::member(command, "step");
    if (step == "plus") {
        // The direction is in the sign and the mode stays "step": "plus" gives 1, "minus" gives
        // -1.
        return stLENS_MOVE_t{1, "step"};
    }
    if (step == "minus") {
        return stLENS_MOVE_t{-1, "step"};
    }
    return std::nullopt;
}

// One step for both lens motors: the row's operation picks the reader, and from there zoom and
// focus share the refusal and the call. A further operation given this step would be read as
// focus, since zoom alone is tested for.
void move(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const std::optional<stLENS_MOVE_t> action =
        row.operation == eOPERATION::Zoom ? connecter_reader::zoomMove(env.command(), "auto")  // other words: wrong type
                                          : focusMove(env.command());
    if (!action) {
        env.irregular(kHandlerLine);
    }
    // The pair is split over the call: first is the number, second the mode word as text. For
    // example {"far": 3} on the focus row becomes the numbers {3} and the text "far".
    env.check(kHandlerLine, perform(ops, {row.operation, {action->first}, action->second}), row.failureLog,
              row.failureMessage);
}

// A number, or the word "action" as -1 (freeze, light and anti-reflection toggle).
void numberOrAction(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    // Qualified because this step has the same name as the shared reader it calls. The reader gets
    // the handler line so that what it logs names the handler, as in the other steps.
    const int value = connecter_reply::numberOrAction(env, kHandlerLine);
    env.check(kHandlerLine, perform(ops, {row.operation, {value}, {}}), row.failureLog, row.failureMessage);
}

// A number as the level, or "down" (one up), "up" (one down), "default" (9).
void brightness(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const Json& command = env.command();
    // An optional and not a marker number, because -1 and -2 are real values here and could not
    // also mean "not found".
    std::optional<int> level;
    if (command.is_number()) {
        level = am::json::intValue(command);
    } else {
        // The words become -1, -2 and 9 and travel in the same place as a level. A numeric -1 in
        // the message therefore asks for the same as "down".
        for (const auto& [text, value] : {std::pair<const char*, int>{"down", -1}, {"up", -2}, {"default", 9}}) {
            if (command == text) {
                level = value;
                break;
            }
        }
    }
    // Still empty for an unknown word and for a command that is neither number nor text. The
    // dereference below depends on this refusal not returning.
    if (!level) {
        env.irregular(kHandlerLine);
    }
    env.check(kHandlerLine, perform(ops, {row.operation, {*level}, {}}), row.failureLog, row.failureMessage);
}

// 0 switches the camera off, answered once the power-off has run; 1 asks for nothing.
void power(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const Json& command = env.command();
    // A command that is no number becomes -1, which the next test refuses with the out-of-range
    // numbers. So 2, true and "0" all end as irregular.
    const int value = command.is_number() ? am::json::intValue(command) : -1;
    if (value != 0 && value != 1) {
        env.irregular(kHandlerLine);
    }
    // With 1 the step just returns, and answer() goes on to report success without an operation
    // having run.
    if (value == 0) {
        env.check(kHandlerLine, perform(ops, {row.operation, {}, {}}), row.failureLog, row.failureMessage);
    }
}

// A number is the angle, any word the next step; the live picture turns in the camera state, the still
// in the two still playbacks, neither while frozen. A refusal names the rotation-angle setting, not the angle.
void rotation(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t&)
{
    const Json& command = env.command();
    if (!command.is_number() && !command.is_string()) {
        env.irregular(kHandlerLine);
    }
    // -1 stands for the next step. A numeric -1 in the message means the same, and other angles
    // are not tested here.
    const int angle = command.is_number() ? am::json::intValue(command) : -1;
    // Busy only without a state: one that is starting (its id still 0) is another state.
    if (!ops.currentStateExists()) {
        env.busy(kHandlerLine);  // the row refuses busy for every sender: raised
    }
    // Read before the freeze test because both that refusal and the one at the end quote it.
    const std::string setting = std::to_string(ops.rotationAngleSetting());
    // A frozen picture keeps its angle, as the LAN's rotation and the key find too.
    if (ops.freezeState() == 1) {
        env.error(kHandlerLine, "running freeze");
        env.refuse(kHandlerLine, "Invalid Parameter : " + setting);
    }
    const int state = ops.currentStateId();
    const bool live = state == STATE_CAMERA;
    // The state picks the operation, which is why the row's own is not used and the row parameter
    // has no name. Outside these three states nothing is turned and the request falls through to
    // the refusal at the end.
    if (live || state == STATE_STILL_PLAYBACK_SD || state == STATE_STILL_PLAYBACK_USB) {
        // Tested here instead of through check, because the texts depend on the picture and not on
        // the row. Success leaves at once.
        if (perform(ops, {live ? eOPERATION::RotationLive : eOPERATION::RotationStill, {angle}, {}}) >= 0) {
            return;
        }
        // A failed turn does not end here: it logs this line, then the "Invalid Parameter" line
        // below, and is refused with the same text as a wrong state.
        env.error(kHandlerLine, live ? "Failed setRotation" : "Failed setRotationStill");
    }
    env.error(kHandlerLine, "Invalid Parameter : " + setting);
    env.refuse(kHandlerLine, "Invalid Parameter : " + setting);
}

// The mask switched with the stored rectangle.
void maskState(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const Json& command = env.command();
    if (!command.is_number()) {
        env.irregular(kHandlerLine);
    }
    const int value = am::json::intValue(command);
    // The log line and the refusal differ in form. For 2 the log has {"image mask state": 2} in
    // braces, while the refusal has "image mask state": 2 without them.
    if (value != 0 && value != 1) {
        env.error(kHandlerLine, "Invalid parameter {\"" + std::string(row.traits.key) + "\": " + std::to_string(value) + "}");
        env.refuse(kHandlerLine, "Invalid parameter \"" + std::string(row.traits.key) + "\": " + std::to_string(value));
    }
    // Element 0 is the stored on/off state and is skipped, since the message replaces it. Elements
    // 1 to 4 are the rectangle and are sent back unchanged, so switching the mask does not move
    // it.
    const std::array<int32_t, 5> mask = ops.imageMask();
    env.check(kHandlerLine, perform(ops, {eOPERATION::ImageMask, {mask[1], mask[2], mask[3], mask[4]}, value == 1 ? "on" : "off"}),
              row.failureLog, row.failureMessage);
}

// The rectangle by position, a missing element or one of another type 0; the stored state kept.
void maskRectangle(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const Json& command = env.command();
    if (!command.is_array()) {
        env.irregular(kHandlerLine);
    }
    // Built to exactly four numbers whatever the array's length. [10, 20] gives {10, 20, 0, 0},
    // and a fifth element is ignored. The index test must come before the element is read.
    std::vector<int> rectangle;
    for (std::size_t i = 0; i < 4; ++i) {
        rectangle.push_back(i < command.size() ? am::json::intValue(command[i]) : 0);
    }
    // The operation takes the state and rectangle together, so the stored state has to be fetched
    // and sent along; otherwise changing the rectangle would also switch the mask.
    const int32_t state = ops.imageMask()[0];
    // A stored state other than 0 or 1 has no "on" or "off" to send, so the request is refused in
    // the same way as a malformed one.
    if (state != 0 && state != 1) {
        env.irregular(kHandlerLine);
    }
    env.check(kHandlerLine, perform(ops, {eOPERATION::ImageMask, rectangle, state == 1 ? "on" : "off"}), row.failureLog,
              row.failureMessage);
}

// "lock" or "unlock"; the word is part of both refusals.
void aeLock(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const Json& command = env.command();
    if (!command.is_string()) {
        env.irregular(kHandlerLine);
    }
    const std::string& text = am::json::stringValue(command);
    // Compared exactly, so "Lock" is refused. This also guarantees that the conversion below,
    // where anything but "lock" would become 0, sees just the two words.
    if (text != "lock" && text != "unlock") {
        env.error(kHandlerLine, "Invalid Parameter : " + text);
        env.refuse(kHandlerLine, "Invalid Parameter : " + text);
    }
    // The row's message is a prefix here and ends in ": ", so a failed lock is refused as "Failed
    // setAeLock: lock".
    env.check(kHandlerLine, perform(ops, {row.operation, {text == "lock" ? 1 : 0}, {}}), row.failureLog,
              row.failureMessage + text);
}

// No value read: the operation alone.
void action(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    // The command's value is not looked at, so the presence of any value under the row's member
    // sets this off. Used for the factory setting and the reboot.
    env.check(kHandlerLine, perform(ops, {row.operation, {}, {}}), row.failureLog, row.failureMessage);
}

// Shared guard of the formats and the special audio setting. It must be called before the
// operation, since it protects by ending the step: the callers do not test anything afterwards and
// rely on refuse not returning.
void refuseWhileRecording(ClReplyEnvelope& env, ISerialOperations& ops)
{
    // The state is asked for at this moment and not held, so the guard belongs directly before the
    // operation.
    if (ops.recordState() == 1) {
        env.error(kHandlerLine, "Recording now!");
        env.refuse(kHandlerLine, "Recording now!");
    }
}

// Formats the SD card without reading the command's value, unlike the USB format, which goes
// through recordingAction and wants the word "action". The operation is given a fixed 1.
void sdFormat(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    refuseWhileRecording(env, ops);
    env.check(kHandlerLine, perform(ops, {row.operation, {1}, {}}), row.failureLog, row.failureMessage);
}

// The word "action", refused while recording.
void recordingAction(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const Json& command = env.command();
    if (!command.is_string()) {
        env.irregular(kHandlerLine);
    }
    const std::string& text = am::json::stringValue(command);
    // Tested before the recording state, so a wrong word gets its own refusal even while a
    // recording runs.
    if (text != "action") {
        env.error(kHandlerLine, "Invalid parameter {\"" + std::string(row.traits.key) + "\": " + text + "}");
        env.refuse(kHandlerLine, "Invalid parameter \"" + std::string(row.traits.key) + "\": " + text);
    }
    refuseWhileRecording(env, ops);
    // The row's key and texts make this step serve both the USB format and the special audio
    // setting. After a successful USB format, answer() sends one more notice.
    env.check(kHandlerLine, perform(ops, {row.operation, {}, {}}), row.failureLog, row.failureMessage);
}

// The partition set up only when the RTOS said it is missing; a check that failed on the link is a
// failure, not a missing partition.
void partition(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    // An array of its own, and not perform(), because the first result word is needed after a
    // failed check. It starts at zero, so a call that fails without writing anything leaves 0
    // there.
    Results results{};
    // A passing check means there is nothing to set up: the step returns and answer() reports
    // success.
    if (ops.perform({eOPERATION::PartitionCheck, {}, {}}, results) >= 0) {
        env.debug(kHandlerLine, "Already exit partition");
        return;
    }
    // The check has failed by now. A zero first word means no answer about the partition was
    // received, so setting one up would be wrong; a word other than zero lets the step go on to
    // the setup below.
    if (results[0] == 0) {
        env.error(kHandlerLine, "Failed setZuvoNandNfPartitionCheck");
        env.refuse(kHandlerLine, "Failed setZuvoNandNfPartitionCheck");
    }
    env.check(kHandlerLine, perform(ops, {row.operation, {}, {}}), row.failureLog, row.failureMessage);
}

// "get", answered with the four result words read as signed.
void query(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    // Compared as JSON, so a number or an object is refused here as well, without a separate type
    // test.
    if (env.command() != "get") {
        env.irregular(kHandlerLine);
    }
    // Kept here because the words are the answer; perform() would throw them away.
    Results results{};
    // Judged before the words are used, so that a failed query is refused and does not answer with
    // zeros.
    env.check(kHandlerLine, ops.perform({row.operation, {}, {}}, results), row.failureLog, row.failureMessage);
    Json words = Json::array();
    for (const uint32_t word : results) {
        // The same 32 bits read as signed: 0xFFFFFFFF is sent as -1, while 5 stays 5.
        words.push_back(static_cast<int32_t>(word));
    }
    // Handed to the envelope before answer() calls succeed(). The array is moved and must not be
    // used afterwards.
    env.answerWith(std::move(words));
}

// {"param1": number, "param2": number}; an object without both numbers is irregular too.
void backFocus(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const Json& command = env.command();
    // Both members are read before the command is known to be an object, and one test below then
    // covers every case. The reader must therefore cope with a command of any type.
    const std::optional<int> first = connecter_reader::numberMember(command, "param1");
    const std::optional<int> second = connecter_reader::numberMember(command, "param2");
    if (!command.is_object() || !first || !second) {
        env.irregular(kHandlerLine);
    }
    // The order is fixed: param1 first, param2 second. Both were tested above, so the dereferences
    // are valid.
    env.check(kHandlerLine, perform(ops, {row.operation, {*first, *second}, {}}), row.failureLog, row.failureMessage);
}

// A byte: a number 0 to 255 (read as unsigned, so negatives are out).
void eeprom(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const Json& command = env.command();
    // The cast folds the two limits into one test: -1 becomes 4294967295 and is over 255, as 256
    // is. The type is tested first, so the conversion is made on a number only.
    if (!command.is_number() || static_cast<unsigned int>(am::json::intValue(command)) > 255) {
        env.irregular(kHandlerLine);
    }
    env.check(kHandlerLine, perform(ops, {row.operation, {am::json::intValue(command)}, {}}), row.failureLog,
              row.failureMessage);
}

// A decimal text as a stream extracts an unsigned 32-bit number (leading blanks, an optional sign),
// taken only when the extraction used the whole text.
std::optional<uint32_t> decimalWord(const Json& text)
{
    if (!text.is_string()) {
        return std::nullopt;
    }
    std::istringstream in(am::json::stringValue(text));
    unsigned int value = 0;
    in >> value;
    // eof is set when the digits run to the end of the text. "12" is taken; "12 " and "0x10" stop
    // early and are refused; an empty text or "4294967296" sets the fail bit. A caller thus gets a
    // whole number or nothing, never the leading part of a longer text.
    if (in.fail() || !in.eof()) {
        return std::nullopt;
    }
    return value;
}

// Reads an area number with a size and a position given as decimal texts, logs them as words and
// sends the adjustment. All three are needed; one that is missing or malformed makes the whole
// request irregular, and nothing is sent.
void tilt(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const Json& command = env.command();
    const std::optional<int> area = connecter_reader::numberMember(command, "af area");
    const std::optional<uint32_t> size = decimalWord(am::json::member(command, "size"));
    const std::optional<uint32_t> position = decimalWord(am::json::member(command, "position"));
    if (!command.is_object() || !area || !size || !position) {
        env.irregular(kHandlerLine);
    }
    // The words are for the log alone. The leading 1 is shown there but is not among the numbers
    // passed to perform. Area 2, size "16" and position "32" log as 0x1, 0x2, 0x10 and 0x20.
    const uint32_t words[4] = {1, static_cast<uint32_t>(*area), *size, *position};
    for (std::size_t i = 0; i < 4; ++i) {
        // Room enough for the longest line, "param4: 0xffffffff", which is 18 characters and the
        // terminator.
        char line[32];
        std::snprintf(line, sizeof(line), "param%zu: 0x%x", i + 1, words[i]);
        env.debug(kHandlerLine, line);
    }
    // The call carries ints, so a size or position above 2147483647 arrives as a negative number
    // with the same bits.
    env.check(kHandlerLine,
              perform(ops, {row.operation, {*area, static_cast<int>(*size), static_cast<int>(*position)}, {}}),
              row.failureLog, row.failureMessage);
}

// An ISO 8601 date and time, set as written (no zone conversion) from the digits the parse gives.
void timeSetting(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const Json& command = env.command();
    if (!command.is_string()) {
        env.irregular(kHandlerLine);
    }
    const std::string& text = am::json::stringValue(command);
    const QDateTime moment = QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
    // Catches text that does not parse as well as impossible dates such as February 30. The
    // refusal quotes the text received, while the log line does not.
    if (!moment.isValid()) {
        env.error(kHandlerLine, "Invalid datetime format");
        env.refuse(kHandlerLine, "Invalid datetime format: " + text);
    }
    // Fixed widths with leading zeros: "2024-03-05T07:08:09" gives "20240305" here and "070809"
    // for the time.
    const std::string date = moment.toString("yyyyMMdd").toStdString();
    const std::string time = moment.toString("hhmmss").toStdString();
    env.debug(kHandlerLine, "try to set time: " + date + ", " + time);
    // The operation gets date and time with a space between them, "20240305 070809", while the
    // debug line and the refusal join them with a comma. The space is part of what the operation
    // is given and should not be changed along with the texts.
    env.check(kHandlerLine, perform(ops, {row.operation, {}, date + " " + time}), row.failureLog,
              row.failureMessage + date + ", " + time);
}

// The profile members a request sets, written at once; the member as row.failureMessage names it.
void profileText(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const Json& command = env.command();
    if (!command.is_string()) {
        env.irregular(kHandlerLine);
    }
    // In these rows failureMessage is the profile member's name and not a text to send, so the
    // refusal is written out here. The "destination" row with the command "EU" gives
    // {"destination": "EU"}. Changing the message in such a row changes which member is written.
    env.check(kHandlerLine, perform(ops, {row.operation, {}, am::json::dump(Json{{row.failureMessage, command}})}),
              "Failed saveProfile", "Failed saveProfile");
}

// "vid", "massstorage" and "pid" all strings, or no change; the profile is written either way.
void deviceId(ClReplyEnvelope& env, ISerialOperations& ops, const stSERIAL_ROW_t& row)
{
    const Json& command = env.command();
    if (!command.is_object()) {
        env.irregular(kHandlerLine);
    }
    // An object from the start, so that an empty set is dumped as {} and not as null.
    Json members = Json::object();
    for (const char* key : {"vid", "massstorage", "pid"}) {
        const Json& value = am::json::member(command, key);
        if (!value.is_string()) {
            // Throws away what was already copied. With "vid" a string and "massstorage" missing,
            // "vid" is dropped again, so the three are written together or not at all.
            members = Json::object();
            break;
        }
        members[key] = value;
    }
    // Also called with {} when a member was unusable; the request then succeeds or fails by the
    // result of that write.
    env.check(kHandlerLine, perform(ops, {row.operation, {}, am::json::dump(members)}), "Failed saveProfile",
              "Failed saveProfile");
}

// Short names for the enum values, so that the flags of a row in the table below fit on one line.
constexpr auto Always = eREPLY_GATE::Always;
constexpr auto Unused = eBUSY_RULE::DropOthers;  // only the rotation refuses busy
constexpr auto RefuseAll = eBUSY_RULE::RefuseAll;
constexpr auto NonNegative = eSUCCESS_TEST::NonNegative;
// Used by the switch input and auto lock state rows, where a positive result is a failure too. The
// remaining rows take NonNegative.
constexpr auto Zero = eSUCCESS_TEST::Zero;
constexpr auto What = eDETAIL::What;
constexpr auto NoTest = eCALL_TEST::None;
constexpr auto LogOnly = eCALL_TEST::LogOnly;
constexpr auto Refuse = eCALL_TEST::Refuse;
constexpr auto Both = eSENDER_LOG::Both;
constexpr auto FailureOnly = eSENDER_LOG::FailureOnly;
using Op = eOPERATION;

}  // namespace

// The message id and the handler's bare name.
#define SERIAL(ID) ID, "ON_" #ID

// One row for each request; answer() finds it by id and runs its step. SERIAL fills the first two
// fields, so the logged handler name follows from the id. Fields are set by position, so a new one
// shifts all rows. The last text is read as the step wants it: a whole refusal, a prefix that
// aeLock and timeSetting extend, or a profile member for profileText. Texts ending in " : " are
// sent as they stand by number and word. The rotation step uses neither of its row's texts nor its
// operation.
const stSERIAL_ROW_t kRows[] = {
    // {id, handler, command member, entry line, call test, gate, busy rule, success, "Failed sender", detail},
    //     step, operation, failure line, refusal
    // Camera actions: recording and still capture are requests to the states, which give their verdict
    // later; the others act at once.
    {{SERIAL(IPC_SERIAL_RECORDING_ACTION), "record", true, Refuse, Always, Unused, NonNegative, FailureOnly, What},
     word, Op::Recording, "Failed actRecording", "Failed actRecording : "},
    {{SERIAL(IPC_SERIAL_CAPTURE_ACTION), "still capture", true, Refuse, Always, Unused, NonNegative, Both, What},
     number, Op::Capture, "Failed actCapture", "Failed actCapture : "},
    {{SERIAL(IPC_SERIAL_FREEZE_ACTION), "freeze", true, Refuse, Always, Unused, NonNegative, FailureOnly, What},
     numberOrAction, Op::Freeze, "Failed actFreeze", "Failed actFreeze : "},
    {{SERIAL(IPC_SERIAL_ROTATION_ACTION), "rotation", true, Refuse, Always, RefuseAll, NonNegative, Both, What},
     rotation, Op::RotationLive, "Failed setRotation", "Invalid Parameter : "},
    // Light, anti-reflection, brightness, power, input and the lock state.
    {{SERIAL(IPC_SERIAL_LIGHTINGSWITCH_ACTION), "light switch", true, Refuse, Always, Unused, NonNegative, FailureOnly, What},
     numberOrAction, Op::LightingSwitch, "Failed actSwitchingLED", "Failed actSwitchingLED : "},
    {{SERIAL(IPC_SERIAL_ANTIREFLECTION_ACTION), "antireflection", true, Refuse, Always, Unused, NonNegative, Both, What},
     numberOrAction, Op::Antireflection, "Failed setAntiReflection", "Failed setAntiReflection : "},
    {{SERIAL(IPC_SERIAL_APATURE_SET), "brightness", true, Refuse, Always, Unused, NonNegative, Both, What},
     brightness, Op::Brightness, "Failed setBrightness", "Failed setBrightness : "},
    {{SERIAL(IPC_SERIAL_POWER_ACTION), "power", true, Refuse, Always, Unused, NonNegative, Both, What},
     power, Op::PowerOff, "Failed setPowerOff", "Failed setPowerOff : "},
    {{SERIAL(IPC_SERIAL_SWITCHINPUT_SET), "switch input", true, Refuse, Always, Unused, Zero, Both, What},
     number, Op::SwitchInput, "failed changeSwitchInput()", "Failed setSwitchInput"},
    {{SERIAL(IPC_SERIAL_AUTO_LOCK_ACTION), "auto lock state", true, Refuse, Always, Unused, Zero, Both, What},
     word, Op::AutoLockState, "failed setAutoLockState()", "Failed setAutoLockState"},
    // Picture and audio settings; the resolution is a request to the states.
    {{SERIAL(IPC_SERIAL_RESOLUTION_SET), "resolution", true, NoTest, Always, Unused, NonNegative, Both, What},
     word, Op::Resolution, "failed changeResolution()", "Failed setResolution"},
    {{SERIAL(IPC_SERIAL_ASPECTRATIO_SET), "aspect ratio", true, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::AspectRatio, "failed changeAspectRatio()", "Failed setAspectRatio"},
    {{SERIAL(IPC_SERIAL_FLICKERMODE_SET), "flicker mode", true, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::FlickerMode, "failed setFlickerMode()", "Failed setFlickerMode"},
    {{SERIAL(IPC_SERIAL_USBMODE_SET), "usb mode", true, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::UsbMode, "failed setUSBMode()", "Failed setUSBMode"},
    {{SERIAL(IPC_SERIAL_AUDIOSWITCHING_SET), "audio switching", true, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::AudioSwitching, "failed setAudioSwitching()", "Failed setAudioSwitching"},
    {{SERIAL(IPC_SERIAL_AUDIOVOLUME_SET), "audio volume", true, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::AudioVolume, "failed setAudioVolume()", "Failed setAudioVolume"},
    {{SERIAL(IPC_SERIAL_OPERATIONVOLUME_SET), "sound volume", true, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::OperationVolume, "Failed setOpeVolume", "Failed setOpeVolume"},
    // Recording and system settings.
    {{SERIAL(IPC_SERIAL_MOVIEQUALITY_SET), "recording quality", true, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::RecordingQuality, "Failed setRecordingQuality", "Failed setRecordingQuality"},
    {{SERIAL(IPC_SERIAL_VIDEOCOMPRESSION_SET), "compression method", true, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::VideoCompression, "Failed setVideoCompressionMethod", "Failed setVideoCompressionMethod"},
    {{SERIAL(IPC_SERIAL_RECORDINGMODE_SET), "recording mode", true, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::RecordMode, "Failed setRecordMode", "Failed setRecordMode : "},
    {{SERIAL(IPC_SERIAL_TIMELAPSETIME_SET), "timelapse time", true, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::TimeLapse, "Failed setTimeLapse", "Failed setTimeLapse : "},
    {{SERIAL(IPC_SERIAL_BACKLIGHTSETTING_SET), "backlight off time", true, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::BacklightOff, "Failed setBacklightOffSetting", "Failed setBacklightOffSetting : "},
    {{SERIAL(IPC_SERIAL_POWERSAVING_SET), "power saving mode", true, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::PowerSaving, "Failed setPowerSavingMode", "Failed setPowerSavingMode : "},
    {{SERIAL(IPC_SERIAL_LANGUAGE_SET), "language settings", true, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::Language, "Failed setLanguage", "Failed setLanguage : "},
    // Lens, image and device settings.
    {{SERIAL(IPC_SERIAL_ZOOM_ACTION), "zoom", true, LogOnly, Always, Unused, NonNegative, Both, What},
     move, Op::Zoom, "Failed actZoom", "Failed actZoom : "},
    {{SERIAL(IPC_SERIAL_FOCUS_ACTION), "focus", true, LogOnly, Always, Unused, NonNegative, Both, What},
     move, Op::Focus, "Failed actFocus", "Failed actFocus : "},
    {{SERIAL(IPC_SERIAL_ROTATIONANGLE_SET), "rotation angle", true, LogOnly, Always, Unused, NonNegative, Both, What},
     number, Op::RotationAngle, "Failed setRotationAngle", "Failed setRotationAngle"},
    {{SERIAL(IPC_SERIAL_LCDFREEZE_SET), "image at freeze", true, LogOnly, Always, Unused, NonNegative, Both, What},
     number, Op::LcdFreeze, "Failed setMoveFreeze", "Failed setMoveFreeze"},
    {{SERIAL(IPC_SERIAL_DIGITALZOOM_SET), "digital zoom", true, LogOnly, Always, Unused, NonNegative, Both, What},
     number, Op::DigitalZoom, "Failed setDigitalZoomMode", "Failed setDigitalZoomMode"},
    {{SERIAL(IPC_SERIAL_WB_SET), "white balance", true, LogOnly, Always, Unused, NonNegative, Both, What},
     number, Op::WhiteBalance, "Failed setWhiteBalanceMode", "Failed setWhiteBalanceMode"},
    {{SERIAL(IPC_SERIAL_IMAGEMODE_SET), "image mode", true, LogOnly, Always, Unused, NonNegative, Both, What},
     number, Op::ImageMode, "Failed setImageMode", "Failed setImageMode"},
    {{SERIAL(IPC_SERIAL_IMAGEMASK_STATE_SET), "image mask state", true, LogOnly, Always, Unused, NonNegative, Both, What},
     maskState, Op::ImageMask, "Failed setImageMask", "Failed setImageMask"},
    {{SERIAL(IPC_SERIAL_IMAGEMASK_SET), "image mask", true, LogOnly, Always, Unused, NonNegative, Both, What},
     maskRectangle, Op::ImageMask, "Failed setImageMask", "Failed setImageMask"},
    {{SERIAL(IPC_SERIAL_CONTOURCORRECT_SET), "contour correction", true, LogOnly, Always, Unused, NonNegative, Both, What},
     number, Op::ContourCorrect, "Failed setContourCorrect", "Failed setContourCorrect"},
    {{SERIAL(IPC_SERIAL_CONTRAST_SET), "contrast", true, LogOnly, Always, Unused, NonNegative, Both, What},
     number, Op::Contrast, "Failed setContrast", "Failed setContrast"},
    {{SERIAL(IPC_SERIAL_NDFILTER_SET), "nd filter", true, LogOnly, Always, Unused, NonNegative, FailureOnly, What},
     word, Op::NdFilter, "Failed setNdFilter", "Failed setNDFilter"},
    {{SERIAL(IPC_SERIAL_AE_SET), "ae", true, NoTest, Always, Unused, NonNegative, Both, What},
     aeLock, Op::AeLock, "Failed setAeLock()", "Failed setAeLock: "},
    {{SERIAL(IPC_SERIAL_AUTO_POWER_ON_SET), "auto power on", false, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::AutoPowerOn, "Failed setAutoPowerOn", "Failed setAutoPowerOn"},
    {{SERIAL(IPC_SERIAL_SHUTTERLIMIT_SET), "shutter limit", false, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::ShutterLimit, "Failed setShutterLimit", "Failed setShutterLimit"},
    {{SERIAL(IPC_SERIAL_ISO_GAIN_SET), "iso gain", false, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::IsoGain, "Failed setIsoGain", "Failed setIsoGain"},
    {{SERIAL(IPC_SERIAL_SHUTTER_SET), "shutter", false, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::ExposureTime, "Failed setExposureTime", "Failed setExposureTime"},
    {{SERIAL(IPC_SERIAL_EV_COMPENSATION_SET), "ev compensation", false, NoTest, Always, Unused, NonNegative, Both, What},
     number, Op::EvCompensation, "Failed setEvCompensation", "Failed setEvCompensation"},
    {{SERIAL(IPC_SERIAL_SETTING_MENU_BUTTON_SET), "setting menu button", false, NoTest, Always, Unused, NonNegative, Both, What},
     word, Op::SettingMenuButton, "Failed setSettingMenuButtonEnable", "Failed setSettingMenuButtonEnable"},
    {{SERIAL(IPC_SERIAL_AUTO_LOCK_SET), "auto lock", false, NoTest, Always, Unused, NonNegative, Both, What},
     word, Op::AutoLock, "Failed setAutoLock", "Failed setAutoLock"},
    {{SERIAL(IPC_SERIAL_WOL_SET), "wol setting", false, NoTest, Always, Unused, NonNegative, Both, What},
     word, Op::Wol, "Failed setWolSettingState", "Failed setWolSettingState"},
    // Media and system.
    {{SERIAL(IPC_SERIAL_FACTORYVALUE_SET), "factory value", true, LogOnly, Always, Unused, NonNegative, FailureOnly, What},
     action, Op::FactorySetting, "Failed setFactorySetting", "Failed setFactorySetting"},
    {{SERIAL(IPC_SERIAL_USBFORMAT_ACTION), "usb format", true, LogOnly, Always, Unused, NonNegative, FailureOnly, What},
     recordingAction, Op::UsbFormat, "Failed formatUSBMemory", "format"},
    {{SERIAL(IPC_SERIAL_TIMESETTING_SET), "datetime", true, LogOnly, Always, Unused, NonNegative, FailureOnly, What},
     timeSetting, Op::TimeSetting, "Failed setTimeSetting", "Failed setTimeSetting: "},
    {{SERIAL(IPC_SERIAL_SDFORMAT_ACTION), "sd format", true, LogOnly, Always, Unused, NonNegative, FailureOnly, What},
     sdFormat, Op::SdFormat, "Failed setFormat", "Failed setFormat"},
    {{SERIAL(IPC_SERIAL_SPECIAL_AUDIO_SETTING_ACTION), "special audio setting", true, LogOnly, Always, Unused, NonNegative, FailureOnly, What},
     recordingAction, Op::SpecialAudioSetting, "Failed setSpecialAudioSetting", "special audio setting"},
    {{SERIAL(IPC_SERIAL_FACTORYINITIALIZE_SET), "initialize", true, LogOnly, Always, Unused, NonNegative, FailureOnly, What},
     partition, Op::PartitionControl, "Failed setZuvoNandNfPartitionControl", "Failed setZuvoNandNfPartitionControl"},
    {{SERIAL(IPC_SERIAL_REBOOT_ACTION), "reboot", true, LogOnly, Always, Unused, NonNegative, FailureOnly, What},
     action, Op::SystemReset, "Failed setZuvoRequestSysteReset", "Failed setZuvoRequestSysteReset"},
    // Device identity: the profile member in place of the refusal, the refusal being "Failed saveProfile".
    {{SERIAL(IPC_SERIAL_DEVICEID_SET), "deviceid", true, LogOnly, Always, Unused, NonNegative, FailureOnly, What},
     deviceId, Op::Profile, "Failed saveProfile", "Failed saveProfile"},
    {{SERIAL(IPC_SERIAL_DESTINATION_SET), "destination", true, LogOnly, Always, Unused, NonNegative, FailureOnly, What},
     profileText, Op::Profile, "Failed saveProfile", "destination"},
    {{SERIAL(IPC_SERIAL_SERIAL_SET), "serial", true, LogOnly, Always, Unused, NonNegative, FailureOnly, What},
     profileText, Op::Profile, "Failed saveProfile", "serial number"},
    {{SERIAL(IPC_SERIAL_MACADDRESS_SET), "macaddress", true, LogOnly, Always, Unused, NonNegative, FailureOnly, What},
     profileText, Op::Profile, "Failed saveProfile", "mac address"},
    {{SERIAL(IPC_SERIAL_CREATEDAY_SET), "createday", true, LogOnly, Always, Unused, NonNegative, FailureOnly, What},
     profileText, Op::Profile, "Failed saveProfile", "create day"},
    // Lens adjustment.
    {{SERIAL(IPC_SERIAL_BACKFOCUS_GET), "back focus", false, NoTest, Always, Unused, NonNegative, Both, What},
     query, Op::BackFocusQuery, "Failed getZuvoAdjustBackFocus", "Failed getZuvoAdjustBackFocus"},
    {{SERIAL(IPC_SERIAL_BACKFOCUS_SET), "back focus", true, LogOnly, Always, Unused, NonNegative, FailureOnly, What},
     backFocus, Op::BackFocusAdjust, "Failed setZuvoAdjustBackFocus", "Failed setZuvoAdjustBackFocus"},
    {{SERIAL(IPC_SERIAL_EEPROM_SET), "eeprom", false, NoTest, Always, Unused, NonNegative, Both, What},
     eeprom, Op::EepromWrite, "Failed setZuvoEepromWrite", "Failed setZuvoEepromWrite"},
    {{SERIAL(IPC_SERIAL_FOCUS_GET), "focus", false, NoTest, Always, Unused, NonNegative, Both, What},
     query, Op::TiltQuery, "Failed getZuvoTilt", "Failed getZuvoTilt"},
    {{SERIAL(IPC_SERIAL_FOCUS_ADJUSTMENT), "focus for adjustment", false, NoTest, Always, Unused, NonNegative, Both, What},
     tilt, Op::TiltAdjust, "Failed setZuvoTilt", "Failed setZuvoTilt"},
};
// Taken from the array itself, so it stays right when rows are added or removed.
const std::size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

#undef SERIAL

// Finds the row for a message id by a plain search from the top. Ids should be unique in the
// table, because with two equal ids the second row would never be reached. The pointer returned
// leads into the static table, so it stays valid and is not to be freed; null means the id has no
// row.
const stSERIAL_ROW_t* rowOf(int id)
{
    for (const auto& row : kRows) {
        if (row.traits.id == id) {
            return &row;
        }
    }
    return nullptr;
}

namespace {

// Sorts the operations into the three kinds that servesRequest tells apart. An operation not named
// here counts as Other, so a new query or a new way to switch off has to be added by hand, or it
// will be admitted under the rules for ordinary requests.
eREQUEST_KIND kindOf(eOPERATION operation)
{
    switch (operation) {
    case eOPERATION::PowerOff:
        return eREQUEST_KIND::PowerOff;
    case eOPERATION::BackFocusQuery:
    case eOPERATION::TiltQuery:
        return eREQUEST_KIND::Query;
    default:
        return eREQUEST_KIND::Other;
    }
}

}  // namespace

// The way of a request from id to answer: find the row, build the envelope with the row's traits,
// and let it run the work given here. That work asks whether the current state serves the request,
// runs the row's step and then reports success. The steps return nothing, so one that comes back
// normally counts as done, and a failure has to leave through the envelope before that.
int answer(int id, const connecter_reader::stLOG_SITE_t& site, const void* message, int length,
           ClReplyEnvelope::Connecter connecter, ISerialOperations& operations)
{
    const stSERIAL_ROW_t* row = rowOf(id);
    // Without a row there are no traits to build an envelope from, so an unknown id is just logged
    // and gives -1.
    if (row == nullptr) {
        logError(site.function, site.file, site.line, "No reply traits for message %d", id);
        return -1;
    }
    ClReplyEnvelope envelope(kPeer, row->traits, site, connecter);
    // The row is captured as a pointer into the static table, the operations by reference, so they
    // must outlive this call.
    return envelope.run(message, length, [row, &operations](ClReplyEnvelope& env) {
        // Refused at once rather than held for a later state: nobody waits for it then.
        if (!servesRequest(kindOf(row->operation), operations.currentStateId(), operations.inStandby())) {
            return env.busy(kHandlerLine);
        }
        row->step(env, operations, *row);
        // Also reached when the step had nothing to do, as with power 1 or a partition that
        // already exists.
        const int result = env.succeed();
        // The one request with a notice after its answer; the answer stays queued when the notice fails.
        if (result == 0 && row->operation == eOPERATION::UsbFormat) {
            // The notice changes the handler's return value alone: -1 when it fails, although the
            // format itself was done and answered.
            return perform(operations, {eOPERATION::UsbFormatNotice, {}, {}}) < 0 ? -1 : 0;
        }
        return result;
    });
}

}  // namespace serial_requests
