// LAN commands that act at once: record, capture, freeze, rotation, light, antireflection, brightness,
// zoom and focus, input switch, lock and power.
#include "clNwCmdConverter.h"

#include "clNwCmdConversion.h"
#include "networkMessageIds.h"

using Json = am::json::Json;

namespace {

// The left entry is the word accepted from the client, the right entry the value convertWord is
// given for it. The two may differ in type, as in the switch table, where "on" pairs with the
// number 1 and "toggle" with the string "action".
const WordTable kRecordWords = {{"start", "start"}, {"stop", "stop"}};
const WordTable kCaptureWords = {{"action", "action"}};
// Freeze, light switch and antireflection.
const WordTable kSwitchWords = {{"on", 1}, {"off", 0}, {"toggle", "action"}};
const WordTable kInputWords = {{"camera", "camera"}, {"hdmi1", "hdmi1"}, {"hdmi2", "hdmi2"}, {"rgb", "rgb"}};
const WordTable kLockWords = {{"on", "on"}, {"off", "off"}};
const WordTable kPowerWords = {{"off", "off"}};
// Not a WordTable, because the same key also takes a number; convertIpcBrightnessCmd walks this
// list itself and passes a matching word on unchanged.
const char* const kBrightnessWords[] = {"up", "down", "default"};

// The device keeps the angles 0, 90, 180 and 270 only.
constexpr int kRotationStep = 90;
// Inclusive upper bound. 360 is a multiple of the step as well, so the step test alone would let
// it through.
constexpr int kLastRotation = 270;
// The client's brightness level n travels as kBrightestLevel - n.
constexpr int kBrightestLevel = 18;

constexpr int kFastestZoom = 7;
constexpr int kLastZoomPosition = 32128;
// One below kAutomaticFocusSpeed, so a numeric speed can never collide with that code: 15 sent as
// a number is refused, and "auto" is the way to get it.
constexpr int kFastestFocus = 14;
constexpr int kLastFocusPosition = 19;
// The hub's code for focusing at the automatic speed.
constexpr int kAutomaticFocusSpeed = 15;

// The code replaces the word in the body, so "zoom sync" leaves as 1.
const struct {
    const char* word;
    int code;
} kAutofocusModes[] = {{"one shot", 0}, {"zoom sync", 1}};

// The type test has to come first, since get_ref throws when the value does not hold a string.
// With it, a number, an object or null simply does not match.
bool isWord(const Json& value, const char* word)
{
    return value.is_string() && value.get_ref<const std::string&>() == word;
}

}  // namespace

int ClNetworkCommandConverter::convertIpcRecordCmd(const Json& request, Json& out)
{
    AM_CONVERSION("record");
    return convertWord(conversion, "record", kRecordWords, IPC_NETWORK_RECORDING_ACTION);
}

int ClNetworkCommandConverter::convertIpcCaptureCmd(const Json& request, Json& out)
{
    AM_CONVERSION("still capture");
    return convertWord(conversion, "still capture", kCaptureWords, IPC_NETWORK_CAPTURE_ACTION);
}

// Freeze, light switch and antireflection share kSwitchWords, so a word added for one of them is
// accepted by all three.
int ClNetworkCommandConverter::convertIpcFreezeCmd(const Json& request, Json& out)
{
    AM_CONVERSION("freeze");
    return convertWord(conversion, "freeze", kSwitchWords, IPC_NETWORK_FREEZE_ACTION);
}

int ClNetworkCommandConverter::convertIpcLightingSwitchCmd(const Json& request, Json& out)
{
    AM_CONVERSION("light switch");
    return convertWord(conversion, "light switch", kSwitchWords, IPC_NETWORK_LIGHTINGSWITCH_ACTION);
}

int ClNetworkCommandConverter::convertIpcAntireflectionCmd(const Json& request, Json& out)
{
    AM_CONVERSION("antireflection");
    return convertWord(conversion, "antireflection", kSwitchWords, IPC_NETWORK_ANTIREFLECTION_ACTION);
}

// Accepts the word "action" or one of the four angles. What leaves is the value as the client sent
// it, not the converted angle, so the receiver gets either a string or a number.
int ClNetworkCommandConverter::convertIpcRotationCmd(const Json& request, Json& out)
{
    AM_CONVERSION("rotation");
    return conversion.run([&] {
        const Json& value = conversion.value();
        bool accepted = isWord(value, "action");
        if (value.is_number()) {
            const int angle = am::json::intValue(value);
            // The lower bound is needed besides the step test because -90 % 90 is 0 in C++. 180
            // passes; 45 fails on the step and 360 on the upper bound.
            accepted = angle >= 0 && angle <= kLastRotation && angle % kRotationStep == 0;
        }
        if (!accepted) {
            conversion.refuse(value);
        }
        out = Json::object({{"rotation", value}});
        return IPC_NETWORK_ROTATION_ACTION;
    });
}

// Takes a word or a level under the same key. Words pass through unchanged, while levels are
// turned round, so the two branches must stay apart.
int ClNetworkCommandConverter::convertIpcBrightnessCmd(const Json& request, Json& out)
{
    AM_CONVERSION("brightness");
    return conversion.run([&] {
        const Json& value = conversion.value();
        if (value.is_string()) {
            for (const char* word : kBrightnessWords) {
                if (isWord(value, word)) {
                    out = Json::object({{"brightness", value}});
                    return IPC_NETWORK_APATURE_SET;
                }
            }
            // Reached when no word matched. The code after it relies on refuse not returning, here
            // and in the other lambdas of these files.
            conversion.refuse(value);
        }
        if (!value.is_number()) {
            conversion.refuse(request);
        }
        // The range is checked before the subtraction, which keeps the result within 0 to 18 as
        // well.
        if (!integerPartWithin(value, 0, kBrightestLevel)) {
            conversion.refuse(value);
        }
        // Level 0 leaves as 18, level 5 as 13 and level 18 as 0.
        out = Json::object({{"brightness", kBrightestLevel - am::json::intValue(value)}});
        return IPC_NETWORK_APATURE_SET;
    });
}

// Every present key of "wide", "tele" and "direct" is judged; the request travels as sent.
int ClNetworkCommandConverter::convertIpcZoomCmd(const Json& request, Json& out)
{
    AM_CONVERSION("zoom");
    return conversion.run([&] {
        const Json& value = conversion.value();
        // "stop" is the one plain word taken; movements need an object, so this case is settled
        // before the object test.
        if (isWord(value, "stop")) {
            out = request;
            return IPC_NETWORK_ZOOM_ACTION;
        }
        if (!value.is_object()) {
            conversion.refuse(value);
        }
        bool moves = false;
        for (const char* direction : {"wide", "tele"}) {
            // The const operator[] of the JSON library must not be used with an absent key, so
            // contains guards the lookup below.
            if (value.contains(direction)) {
                moves = true;
                const Json& speed = value[direction];
                // A bad speed refuses the whole command even when another key is good: {"wide": 3,
                // "tele": 9} fails on 9, since 7 is the highest speed.
                if (!isWord(speed, "auto") && !integerPartWithin(speed, 0, kFastestZoom)) {
                    conversion.refuse(value);
                }
            }
        }
        if (value.contains("direct")) {
            moves = true;
            if (!integerPartWithin(value["direct"], 0, kLastZoomPosition)) {
                conversion.refuse(value);
            }
        }
        // An object with none of the three keys, the empty one included, would otherwise leave as
        // a movement that names no direction.
        if (!moves) {
            conversion.refuse(value);
        }
        out = request;
        return IPC_NETWORK_ZOOM_ACTION;
    });
}

// Every present key of "far", "near", "direct" and "autofocus mode" is judged; the first present one
// in that order chooses the body.
int ClNetworkCommandConverter::convertIpcFocusCmd(const Json& request, Json& out)
{
    AM_CONVERSION("focus");
    return conversion.run([&] {
        const Json& value = conversion.value();
        if (isWord(value, "stop") || isWord(value, "action")) {
            out = request;
            return IPC_NETWORK_FOCUS_ACTION;
        }
        if (!value.is_object()) {
            conversion.refuse(value);
        }
        bool chosen = false;
        Json body;
        // Keeps the first candidate and ignores later ones, so the order of the calls below is the
        // order of precedence. Judging goes on after a choice, and a later bad key still refuses
        // the command.
        const auto choose = [&](Json candidate) {
            if (!chosen) {
                body = std::move(candidate);
                chosen = true;
            }
        };
        for (const char* direction : {"far", "near"}) {
            if (!value.contains(direction)) {
                continue;
            }
            const Json& speed = value[direction];
            if (isWord(speed, "auto")) {
                // The word is replaced by its code in a newly built body, which holds this
                // direction alone. {"near": "auto", "autofocus mode": "one shot"} ends as
                // {"focus": {"near": 15}}.
                choose(Json::object({{"focus", Json::object({{direction, kAutomaticFocusSpeed}})}}));
            } else if (integerPartWithin(speed, 0, kFastestFocus)) {
                // A numeric speed needs no translation, so the request itself becomes the body,
                // with the other keys it carries.
                choose(request);
            } else {
                conversion.refuse(value);
            }
        }
        if (value.contains("direct")) {
            if (!integerPartWithin(value["direct"], 0, kLastFocusPosition)) {
                conversion.refuse(value);
            }
            choose(request);
        }
        if (value.contains("autofocus mode")) {
            const Json& mode = value["autofocus mode"];
            bool known = false;
            for (const auto& autofocus : kAutofocusModes) {
                if (isWord(mode, autofocus.word)) {
                    // If a direction or a position was chosen earlier, this call changes nothing,
                    // but the word still has to be known.
                    choose(Json::object({{"focus", Json::object({{"autofocus mode", autofocus.code}})}}));
                    known = true;
                }
            }
            if (!known) {
                conversion.refuse(value);
            }
        }
        // Covers an object without any of the four keys; body is still null here and must not
        // leave.
        if (!chosen) {
            conversion.refuse(value);
        }
        out = std::move(body);
        return IPC_NETWORK_FOCUS_ACTION;
    });
}

// Passes eBody::request, unlike the other word commands of these actions, which leave that
// argument at its default.
int ClNetworkCommandConverter::convertIpcSwitchInputCmd(const Json& request, Json& out)
{
    AM_CONVERSION("switch input");
    return convertWord(conversion, "switch input", kInputWords, IPC_NETWORK_SWITCHINPUT_SET, eBody::request);
}

// The command word is "lock", as in the executor's tables, but the key given to convertWord is
// "auto lock". The two are not interchangeable.
int ClNetworkCommandConverter::convertIpcLockCmd(const Json& request, Json& out)
{
    AM_CONVERSION("lock");
    return convertWord(conversion, "auto lock", kLockWords, IPC_NETWORK_AUTO_LOCK_SET);
}

// "off" is the single word in the table, so "on" is not accepted over this command.
int ClNetworkCommandConverter::convertIpcPoweroffCmd(const Json& request, Json& out)
{
    AM_CONVERSION("power");
    return convertWord(conversion, "power", kPowerWords, IPC_NETWORK_POWER_ACTION);
}
