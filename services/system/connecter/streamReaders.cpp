// Readers of the stream service's messages: the USB video status notice with its stream words, and the
// camera controls the USB host changed (image controls, focus, zoom).
#include "streamReaders.h"

#include "hubMessageIds.h"

namespace stream_reader {

using connecter_reader::isWord;
using connecter_reader::numberMember;
using connecter_reader::objectMember;
using connecter_reader::stringMember;

namespace {

// Pairs a message word with its code; codeOf() searches tables of these, and readImageControl()
// walks the brightness one itself.
struct stWORD_CODE_t {
    const char* word;
    int code;
};

// Words match whole and case-sensitively, so "MJPEG" finds no row and ends as -1.
const stWORD_CODE_t kUvcFormats[] = {{"mjpeg", 2}, {"yuv2", 3}};
// 0 is a real code here ("high"), so a caller has to test for a negative result, not for zero.
const stWORD_CODE_t kUvcSpeeds[] = {{"high", 0}, {"super", 1}};

// One USB video resolution: its word, its code and what the camera takes for it.
struct stUVC_RESOLUTION_ROW_t {
    const char* word;
    int32_t code;
    // uvcCapture() picks this column for aspect 0 and usecaseFull for aspect 1.
    int32_t usecaseNormal;
    int32_t usecaseFull;
    int32_t videoCapSize;
};
// Codes have to stay unique: uvcCapture() keeps the last row that matches, while
// uvcResolutionCode() returns the first row whose word matches.
const stUVC_RESOLUTION_ROW_t kUvcResolutions[] = {
    {"hd", 1, 2, 5, 4},   {"uhd", 2, 0, 3, 0},   {"uxga", 3, 7, 7, 3}, {"fhd", 4, 1, 4, 2},
    {"xga", 5, 8, 8, 5},  {"quxga", 6, 6, 6, 1}, {"vga", 7, 9, 9, 6},
};
// Has to equal the code in the "fhd" row; if no row carried it, uvcCapture() would fall back to
// the first row, "hd".
constexpr int32_t kFhd = 4;

// The array is taken by reference so that N comes from the table itself; a row can be added
// without keeping a count.
template <size_t N>
int codeOf(const stWORD_CODE_t (&table)[N], const std::string& word)
{
    for (const auto& row : table) {
        if (word == row.word) {
            return row.code;
        }
    }
    return -1;
}

// The row order matters in one place: imageControl() returns the first row for a control that has
// none.
const stIMAGE_CONTROL_ROW_t kImageControls[] = {
    {IPC_STREAM_UVC_BRIGHTNESS_SET, "ON_IPC_STREAM_UVC_BRIGHTNESS_SET", "brightness", eIMAGE_CONTROL::Brightness,
     "Failed setBrightness"},
    {IPC_STREAM_UVC_CONTOURCORRECT_SET, "ON_IPC_STREAM_UVC_CONTOURCORRECT_SET", "contour correction",
     eIMAGE_CONTROL::ContourCorrect, "Failed setContourCorrect"},
    {IPC_STREAM_UVC_CONTRAST_SET, "ON_IPC_STREAM_UVC_CONTRAST_SET", "contrast", eIMAGE_CONTROL::Contrast,
     "Failed setContrast"},
    {IPC_STREAM_UVC_FLICKERMODE_SET, "ON_IPC_STREAM_UVC_FLICKERMODE_SET", "flicker mode", eIMAGE_CONTROL::FlickerMode,
     "failed setFlickerMode()"},
    {IPC_STREAM_UVC_WB_SET, "ON_IPC_STREAM_UVC_WB_SET", "white balance", eIMAGE_CONTROL::WhiteBalance,
     "Failed setWhiteBalanceMode"},
};

// The brightness words the USB host's steps arrive as ("down" raises the level: the scales run apart).
const stWORD_CODE_t kBrightnessWords[] = {{"down", -1}, {"up", -2}, {"default", 7}};

// One way to read a lens member: its key, whether a string stands for the automatic speed.
struct stLENS_MEMBER_t {
    const char* key;
    // Only the presence of a string counts, its text is not looked at.
    bool automaticWord;
};
// The order is the priority: with both "near" and "far" as numbers, "far" is taken and "near" is
// ignored.
const stLENS_MEMBER_t kFocusMembers[] = {
    {"far", false}, {"near", false}, {"direct", false}, {"autofocus mode", false}, {"af area", false},
};
const char* const kFocusWords[] = {"stop", "action", "af area"};
const stLENS_MEMBER_t kZoomMembers[] = {
    {"tele", true}, {"wide", true}, {"direct", false}, {"zoom direct uvc", false},
};
constexpr int kAutomaticSpeed = 15;

// Walks the members in table order and returns the first usable one, with its key as the action.
// {"wide": 3, "tele": "x"} gives 15 and "tele", because "tele" stands first and its string is
// enough. Empty when no member fits, which the callers turn into an irregular reading.
template <size_t N>
std::optional<stLENS_ACTION_t> lensMember(const stLENS_MEMBER_t (&members)[N], const Json& object)
{
    for (const auto& member : members) {
        if (const auto number = numberMember(object, member.key)) {
            return stLENS_ACTION_t{*number, member.key};
        }
        if (member.automaticWord && stringMember(object, member.key) != nullptr) {
            return stLENS_ACTION_t{kAutomaticSpeed, member.key};
        }
    }
    return std::nullopt;
}

}  // namespace

stREADING_t<stUVC_STATUS_t> readUvcStatus(const Json& body)
{
    using Reading = stREADING_t<stUVC_STATUS_t>;
    const Json* uvc = objectMember(body, "uvc");
    if (uvc == nullptr) {
        return Reading::irregular(body);
    }
    const std::string* status = stringMember(*uvc, "status");
    if (status == nullptr) {
        // A missing status is still an accepted reading, so the caller gets None and not an
        // irregular message.
        return Reading::accept({eUVC_STATUS::None, std::nullopt});
    }
    if (*status == "disconnected") {
        return Reading::accept({eUVC_STATUS::Disconnected, std::nullopt});
    }
    if (*status == "streamoff") {
        return Reading::accept({eUVC_STATUS::StreamOff, std::nullopt});
    }
    if (*status != "streamon") {
        return Reading::accept({eUVC_STATUS::None, std::nullopt});  // connected, setup, data and others
    }
    const Json* stream = objectMember(*uvc, "streamon");
    if (stream == nullptr) {
        // The stream start is reported even without its details; the caller has to check that
        // stream is set before reading it.
        return Reading::accept({eUVC_STATUS::StreamOn, std::nullopt});
    }
    stUVC_STREAM_t read;
    // Copies the text out, so the reading holds no pointer into the message body.
    const auto word = [stream](const char* key) {
        const std::string* text = stringMember(*stream, key);
        return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
    };
    read.format = word("format");
    read.speed = word("speed");
    read.resolution = word("resolution");
    read.framerate = numberMember(*stream, "framerate");
    return Reading::accept({eUVC_STATUS::StreamOn, read});
}

int uvcFormatCode(const std::string& word)
{
    return codeOf(kUvcFormats, word);
}

int uvcSpeedCode(const std::string& word)
{
    return codeOf(kUvcSpeeds, word);
}

int uvcResolutionCode(const std::string& word)
{
    for (const auto& row : kUvcResolutions) {
        if (word == row.word) {
            return row.code;
        }
    }
    return -1;
}

int uvcFramerateCode(int framerate)
{
    // Only exactly 60 gives 0; 59 and 30 both give 1.
    return framerate == 60 ? 0 : 1;
}

stUVC_CAPTURE_t uvcCapture(int32_t resolution, int32_t aspect)
{
    // Checked before the resolution, so a known resolution with an unknown aspect still gives
    // zeros.
    if (aspect != 0 && aspect != 1) {
        return {0, 0, 0};
    }
    // Gives the pointer a valid row from the start, so it can be read below whatever the two
    // searches find.
    const stUVC_RESOLUTION_ROW_t* found = &kUvcResolutions[0];
    for (const auto& row : kUvcResolutions) {
        if (row.code == kFhd) {
            found = &row;  // stands in for a code the table does not have
        }
    }
    // Runs after the fallback is set and overrides it on a match. Resolution 2 at aspect 1 gives
    // {3, 0, 3}; resolution 9 at aspect 0 keeps the fhd row and gives {1, 2, 1}.
    for (const auto& row : kUvcResolutions) {
        if (row.code == resolution) {
            found = &row;
        }
    }
    const int32_t usecase = aspect == 0 ? found->usecaseNormal : found->usecaseFull;
    // The still capture size is the use case number again, not a column of its own.
    return {usecase, found->videoCapSize, usecase};
}

const stIMAGE_CONTROL_ROW_t& imageControl(eIMAGE_CONTROL control)
{
    for (const auto& row : kImageControls) {
        if (row.control == control) {
            return row;
        }
    }
    return kImageControls[0];
}

stREADING_t<int> readImageControl(eIMAGE_CONTROL control, const Json& body)
{
    const stIMAGE_CONTROL_ROW_t& row = imageControl(control);
    // The number is passed on without a range check, for the brightness too, where -1 and -2 are
    // also the codes of words.
    if (const auto number = numberMember(body, row.member)) {
        return stREADING_t<int>::accept(*number);
    }
    if (control == eIMAGE_CONTROL::Brightness) {
        if (const std::string* word = stringMember(body, row.member)) {
            for (const auto& known : kBrightnessWords) {
                if (*word == known.word) {
                    return stREADING_t<int>::accept(known.code);
                }
            }
        }
    }
    return stREADING_t<int>::irregular(body);
}

stREADING_t<stLENS_ACTION_t> readFocus(const Json& body)
{
    using Reading = stREADING_t<stLENS_ACTION_t>;
    if (const Json* focus = objectMember(body, "focus")) {
        if (auto action = lensMember(kFocusMembers, *focus)) {
            return Reading::accept(*action);
        }
        // An object without a usable member ends here; the word form below is tried only when
        // "focus" is no object.
        return Reading::irregular(body);
    }
    if (const std::string* word = stringMember(body, "focus")) {
        for (const char* known : kFocusWords) {
            if (*word == known) {
                // A word carries no number, so the value is -1 and the action tells what is meant.
                // "af area" can come both ways: as a word with -1, or as a member with its number.
                return Reading::accept({-1, known});
            }
        }
    }
    return Reading::irregular(body);
}

stREADING_t<stLENS_ACTION_t> readZoom(const Json& body)
{
    using Reading = stREADING_t<stLENS_ACTION_t>;
    if (const Json* zoom = objectMember(body, "zoom")) {
        if (auto action = lensMember(kZoomMembers, *zoom)) {
            return Reading::accept(*action);
        }
        return Reading::irregular(body);
    }
    // "stop" is the one word taken for the zoom; the other actions need the object form.
    if (isWord(body, "zoom", "stop")) {
        return Reading::accept({-1, "stop"});
    }
    return Reading::irregular(body);
}

}  // namespace stream_reader
