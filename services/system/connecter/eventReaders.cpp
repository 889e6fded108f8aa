// Readers of the event service's messages: body to the handler's arguments, the monitor-resolution and
// result-bit tables, and the screen's format notice (message 6).
#include "eventReaders.h"

#include "requestWords.h"

#include <cstring>

namespace event_reader {

using connecter_reader::isWord;
using connecter_reader::numberMember;
using connecter_reader::objectMember;
using connecter_reader::stringMember;

namespace {

// One resolution text of the event service with what each monitor makes of it.
struct stRESOLUTION_ROW_t {
    // Compared whole and case-sensitively, so a text that differs in one character falls to the
    // null row.
    const char* text;  // null: any other text
    // Used for aspect 0; hdmiFull is used for aspect 1.
    stMONITOR_RESOLUTION_t hdmiNormal;
    stMONITOR_RESOLUTION_t hdmiFull;
    stMONITOR_RESOLUTION_t rgb;
};

constexpr eLOG_LEVEL D = eLOG_LEVEL::Debug;
// Searched from the top, and the null row matches every text, so it must stay last: a row placed
// after it would not be reached. Code -1 means that nothing is written, yet its line is still
// there to log, as for "4k30fps" on RGB.
const stRESOLUTION_ROW_t kResolutions[] = {
    {"4k30fps", {2, "auto 4k 16:9", D}, {2, "auto 4k 4:3", D}, {-1, "auto 4k", eLOG_LEVEL::Error}},
    {"2k60fps", {4, "auto 2k 16:9", D}, {4, "auto 2k 4:3", D}, {4, "auto 2k", D}},
    {"720p60fps", {1, "auto 1k 16:9", D}, {1, "auto 1k 4:3", D}, {1, "auto 1k", D}},
    {"480p60fps", {8, "auto 480p 16:9", D}, {8, "auto 480P 4:3", D}, {8, "auto 480P", D}},
    {"1024x768p60fps", {5, "auto XGA 4:3", D}, {5, "auto XGA 4:3", D}, {5, "auto XGA", D}},
    // VGA only on a full-aspect picture; at normal aspect it is taken as 2k.
    {"640x480p59.94fps", {4, "auto 2k 16:9", D}, {7, "auto VGA 4:3", D}, {7, "auto VGA", D}},
    {nullptr, {4, "auto 2k 16:9", D}, {4, "auto 2k 4:3", D}, {4, "auto 2k", eLOG_LEVEL::Warn}},
};

// Finds a row for every text, so callers need no check for a missing one. The reference points
// into the static table and stays valid.
const stRESOLUTION_ROW_t& resolutionRow(const std::string& text)
{
    for (const auto& row : kResolutions) {
        // The null test has to come first: comparing a std::string with a null pointer is
        // undefined.
        if (row.text == nullptr || text == row.text) {
            return row;
        }
    }
    return kResolutions[sizeof(kResolutions) / sizeof(kResolutions[0]) - 1];
}

using namespace request_words;
// Looked up by job and outcome. The bit belongs to the request word numbered in the fourth column;
// Format and PlaybackTime carry word -1, so that column must be tested before it is used as an
// index. The last row doubles as the fallback of resultBit.
const stRESULT_BIT_t kResultBits[] = {
    {eJOB::Still, true, REQ_STILL_SUCCESS, 0, "STILL Success", nullptr},
    {eJOB::Still, false, REQ_STILL_FAILURE, 0, "STILL Failure", nullptr},
    {eJOB::Video, true, REQ_VIDEO_SUCCESS, 1, "VIDEO Success", nullptr},
    // Any failure but the limits below, also one reported without a result.
    {eJOB::Video, false, REQ_VIDEO_FAILURE, 1, "VIDEO Failure", "VIDEO\u3000Failure Result : "},
    {eJOB::PlaybackStill, true, REQ_PLAYBACK_STILL_SUCCESS, 0, "Playback Still Success", nullptr},
    {eJOB::PlaybackStill, false, REQ_PLAYBACK_STILL_FAILURE, 0, "Playback Still Failure",
     "Playback Still\u3000Failure Result : "},
    {eJOB::PlaybackVideo, true, REQ_PLAYBACK_VIDEO_SUCCESS, 0, "Playback Video Success", nullptr},
    {eJOB::PlaybackVideo, false, REQ_PLAYBACK_VIDEO_FAILURE, 0, "Playback Video Failure",
     "Playback Video\u3000Failure Result : "},
    {eJOB::PlaybackError, false, REQ_PLAYBACK_ERROR, 1, "Playback Error", nullptr},
    {eJOB::Format, true, 0, -1, "Format Success", nullptr},
    {eJOB::Format, false, 0, -1, "Format Failure", "Format\u3000Failure Result : "},
    {eJOB::PlaybackTime, true, 0, -1, "", nullptr},
};

struct stVIDEO_LIMIT_t {
    const char* result;
    uint32_t bit;  // word 0
};
// Texts a failed recording may give as its result, matched exactly by videoLimitBit.
const stVIDEO_LIMIT_t kVideoLimits[] = {
    {"4gb limit", REQ_VIDEO_4GB_LIMIT},
    {"2hour limit", REQ_VIDEO_2HOUR_LIMIT},
    {"media full", REQ_VIDEO_MEDIA_FULL},
};

// The "status" word and the "result" text of a job's report object.
stPROCESS_RESULT_t jobReport(eJOB job, const Json& report)
{
    // Both texts start out absent, so a report with no "status" string stays distinguishable from
    // one whose status is an empty string.
    stPROCESS_RESULT_t read{job, std::nullopt, std::nullopt, 0};
    if (const std::string* status = stringMember(report, "status")) {
        read.status = *status;
    }
    if (const std::string* result = stringMember(report, "result")) {
        read.result = *result;
    }
    return read;
}

}  // namespace

stREADING_t<stHDMI_EVENT_t> readExternalHdmiEvent(const Json& body)
{
    // There is no irregular outcome here: a body without that word is accepted with detect false.
    return stREADING_t<stHDMI_EVENT_t>::accept({isWord(body, "hdmi", "detect")});
}

stREADING_t<stRTOS_NOTICE_t> readRtosEventNotice(const Json& body)
{
    using Reading = stREADING_t<stRTOS_NOTICE_t>;
    // Focus before zoom: a notice with both is a focus notice.
    if (const Json* focus = objectMember(body, "focus")) {
        if (isWord(*focus, "status", "begin")) {
            return Reading::accept({2});
        }
        if (isWord(*focus, "status", "end")) {
            return Reading::accept({1});
        }
        // A focus object with any other status is understood but offers no event, and a zoom
        // object beside it is not looked at.
        return Reading::accept({0});
    }
    if (const Json* zoom = objectMember(body, "zoom")) {
        // Only the start of a zoom gives an event, 32; any other status is accepted with 0.
        return Reading::accept({isWord(*zoom, "status", "start") ? 32 : 0});
    }
    return Reading::irregular(body);
}

stREADING_t<stSTATUS_CHANGE_t> readStatusChanged(const Json& body)
{
    using Reading = stREADING_t<stSTATUS_CHANGE_t>;
    // Builds an accepted reading; the text stays empty for kinds that carry none.
    const auto change = [](eSTATUS_CHANGE kind, std::string text = std::string()) {
        return Reading::accept({kind, std::move(text)});
    };
    // The first object found decides: once "hdmi" is an object, each path below returns, so "rgb"
    // or "sd card" in the same body is not read.
    if (const Json* hdmi = objectMember(body, "hdmi")) {
        // A cable string takes precedence over "connection", even when its word is unknown and
        // gives None.
        if (const std::string* cable = stringMember(*hdmi, "cable")) {
            return change(*cable == "inserted"  ? eSTATUS_CHANGE::HdmiCableInserted
                          : *cable == "removed" ? eSTATUS_CHANGE::HdmiCableRemoved
                                                : eSTATUS_CHANGE::None);
        }
        // "connection" comes in two shapes, an object with the details or the plain string "not
        // supported"; a null pointer here leads to the test for the string.
        const Json* connection = objectMember(*hdmi, "connection");
        if (connection == nullptr) {
            return change(isWord(*hdmi, "connection", "not supported") ? eSTATUS_CHANGE::HdmiNotSupported
                                                                        : eSTATUS_CHANGE::None);
        }
        // "connect" also has two shapes: an object carrying the resolution of a connected monitor,
        // or a string telling why there is none. An object without a resolution string gives None.
        if (const Json* connect = objectMember(*connection, "connect")) {
            const std::string* resolution = stringMember(*connect, "resolution");
            return resolution != nullptr ? change(eSTATUS_CHANGE::HdmiConnect, *resolution)
                                         : change(eSTATUS_CHANGE::None);
        }
        // The event service reports a monitor it cannot serve as {"connect": "not supported"}.
        if (const std::string* result = stringMember(*connection, "connect")) {
            return change(*result == "ng"              ? eSTATUS_CHANGE::HdmiConnectNg
                          : *result == "not supported" ? eSTATUS_CHANGE::HdmiNotSupported
                                                       : eSTATUS_CHANGE::None);
        }
        if (const std::string* result = stringMember(*connection, "disconnect")) {
            // The word is handed on unchecked, whatever it says.
            return change(eSTATUS_CHANGE::HdmiDisconnect, *result);
        }
        return change(eSTATUS_CHANGE::None);
    }
    if (const Json* rgb = objectMember(body, "rgb")) {
        if (const std::string* cable = stringMember(*rgb, "cable")) {
            return change(*cable == "inserted"  ? eSTATUS_CHANGE::RgbCableInserted
                          : *cable == "removed" ? eSTATUS_CHANGE::RgbCableRemoved
                                                : eSTATUS_CHANGE::None);
        }
        if (const Json* connection = objectMember(*rgb, "connection")) {
            // The string form is tested first; after it only an object with a resolution counts,
            // and any other "connect" gives None. Unlike HDMI, there is no "ng" and no
            // "disconnect" here.
            if (isWord(*connection, "connect", "not supported")) {
                return change(eSTATUS_CHANGE::RgbNotSupported);
            }
            const Json* connect = objectMember(*connection, "connect");
            const std::string* resolution = connect != nullptr ? stringMember(*connect, "resolution") : nullptr;
            return resolution != nullptr ? change(eSTATUS_CHANGE::RgbConnect, *resolution)
                                         : change(eSTATUS_CHANGE::None);
        }
        return change(isWord(*rgb, "connection", "not supported") ? eSTATUS_CHANGE::RgbNotSupported
                                                                   : eSTATUS_CHANGE::None);
    }
    if (const Json* card = objectMember(body, "sd card")) {
        return change(isWord(*card, "status", "inserted")  ? eSTATUS_CHANGE::SdInserted
                      : isWord(*card, "status", "removed") ? eSTATUS_CHANGE::SdRemoved
                                                           : eSTATUS_CHANGE::None);
    }
    return Reading::irregular(body);
}

stMONITOR_RESOLUTION_t hdmiResolution(const std::string& text, int aspect)
{
    // The same text can give different codes by aspect: "640x480p59.94fps" gives 4 at aspect 0 and
    // 7 at aspect 1.
    const stRESOLUTION_ROW_t& row = resolutionRow(text);
    if (aspect == 0) {
        return row.hdmiNormal;
    }
    if (aspect == 1) {
        return row.hdmiFull;
    }
    // The log text is null here, so a caller must test it before printing.
    return {-1, nullptr, eLOG_LEVEL::Debug};
}

stMONITOR_RESOLUTION_t rgbResolution(const std::string& text)
{
    return resolutionRow(text).rgb;
}

stREADING_t<stPROCESS_RESULT_t> readProcessFinished(const Json& body)
{
    using Reading = stREADING_t<stPROCESS_RESULT_t>;
    // A still's report is the bare word itself, so it becomes the status and there is no result
    // text.
    if (const std::string* still = stringMember(body, "still")) {
        return Reading::accept({eJOB::Still, *still, std::nullopt, 0});
    }
    if (const Json* video = objectMember(body, "video")) {
        return Reading::accept(jobReport(eJOB::Video, *video));
    }
    // The event service reports a playback error as the word "ng".
    if (isWord(body, "playback", "ng")) {
        return Reading::accept({eJOB::PlaybackError, std::nullopt, std::nullopt, 0});
    }
    if (const Json* playback = objectMember(body, "playback")) {
        // Still before video: a report with both is a still report.
        if (const Json* still = objectMember(*playback, "still")) {
            return Reading::accept(jobReport(eJOB::PlaybackStill, *still));
        }
        if (const Json* video = objectMember(*playback, "video")) {
            return Reading::accept(jobReport(eJOB::PlaybackVideo, *video));
        }
        // A playback object with neither a still nor a video object counts as a playback error,
        // just like the word "ng".
        return Reading::accept({eJOB::PlaybackError, std::nullopt, std::nullopt, 0});
    }
    if (const Json* format = objectMember(body, "format")) {
        return Reading::accept(jobReport(eJOB::Format, *format));
    }
    if (const Json* time = objectMember(body, "playback time")) {
        // A report without a usable number is still accepted, with time 0.
        return Reading::accept({eJOB::PlaybackTime, std::nullopt, std::nullopt,
                                numberMember(*time, "last time").value_or(0)});
    }
    return Reading::irregular(body);
}

const stRESULT_BIT_t& resultBit(eJOB job, bool ok)
{
    for (const auto& row : kResultBits) {
        // PlaybackError and PlaybackTime have one row each, so the outcome is ignored for them.
        // Without this, a PlaybackError asked for with ok true would miss its row and end at the
        // fallback, which is the PlaybackTime row.
        if (row.job == job && (row.ok == ok || job == eJOB::PlaybackError || job == eJOB::PlaybackTime)) {
            return row;
        }
    }
    // Reached only by a job and outcome without a row; the last row sets no bit, as its word is
    // -1.
    return kResultBits[sizeof(kResultBits) / sizeof(kResultBits[0]) - 1];
}

// Returns 0 for a text outside the table, which tells the caller that the general failure bit
// applies.
uint32_t videoLimitBit(const std::string& result)
{
    for (const auto& limit : kVideoLimits) {
        if (result == limit.result) {
            return limit.bit;
        }
    }
    return 0;
}

stIPCHEADER_t formatNotice(bool ok, const std::string& result)
{
    // Builds the complete message around a given result text, so the size measured is the real one
    // with its escapes. With ok true the text is left out, and its length has no effect.
    const auto textOf = [ok](const std::string& cut) {
        const Json status = ok ? Json{{"status", "ok"}} : Json{{"status", "ng"}, {"result", cut}};
        return am::json::dump(Json{{"dest", "screen"}, {"src", "system"}, {"sd format", status}});
    };
    // One byte of the field is kept back for the terminating NUL.
    constexpr size_t kLimit = IPC_DATA_SIZE - 1;
    std::string text = textOf(result);
    if (text.size() > kLimit) {
        // The longest prefix ending on a character boundary whose text fits: escapes make the text
        // grow by more than the prefix, so the length is searched, not computed.
        const auto inside = [&result](size_t at) {
            return at < result.size() && (static_cast<unsigned char>(result[at]) & 0xC0) == 0x80;
        };
        // The search keeps two bounds: a prefix of fits bytes is taken to fit, the empty one to
        // begin with, and one of tooLong bytes is known not to. Each round moves one bound to a
        // boundary strictly between them, so it must end.
        size_t fits = 0;
        size_t tooLong = result.size();
        while (true) {
            // A character boundary strictly between the two; none left ends the search.
            const size_t middle = fits + (tooLong - fits) / 2;
            // Steps back from the middle to the start of its character. For a single three-byte
            // character, with bounds 0 and 3, the middle 1 steps back to 0.
            size_t at = middle;
            while (at > fits && inside(at)) {
                --at;
            }
            // Stepping back hit the lower bound, so the next boundary above the middle is tried
            // instead. In the same example that runs from 1 up to 3, the upper bound, and the
            // search ends with nothing kept.
            if (at == fits) {
                at = middle;
                while (at < tooLong && inside(at)) {
                    ++at;
                }
            }
            if (at == fits || at >= tooLong) {
                break;
            }
            // Halving works because a longer prefix never gives a shorter message. Measuring the
            // built message matters: a quotation mark takes one byte in the result but two once
            // escaped.
            if (textOf(result.substr(0, at)).size() <= kLimit) {
                fits = at;
            } else {
                tooLong = at;
            }
        }
        // Built anew from the final bound, since the text still holds the uncut message.
        text = textOf(result.substr(0, fits));
    }
    stIPCHEADER_t record;
    // Clears the whole record first, so the byte after the copied text is already the NUL and the
    // fields not set below are zero.
    std::memset(&record, 0, sizeof(record));
    record.id = IPC_SYSTEM_SCREEN_STATUS_NOTIFY;
    // Copies without a terminator; the limit above guarantees that the text fits the field.
    std::memcpy(record.data, text.data(), text.size());
    // Counts the text only, without the NUL.
    record.length = static_cast<int32_t>(text.size());
    return record;
}

}  // namespace event_reader
