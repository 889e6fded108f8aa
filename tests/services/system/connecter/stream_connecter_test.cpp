// The stream connecter's table: each message of the stream service as the answer to the hub's poll,
// through the real connecter, with the request words, the UVC words of the block and rtossim.
#include "connecter_rows.h"

#include "clStreamConnecter.h"
#include "requestWords.h"

namespace {

using namespace connecter_rows;
using namespace request_words;


// First words of the expected camera frames. The second word picks the command in the group: under
// kEv the rows expect 0x100 for brightness, 0x200 for white balance, 0x500 for contour correction,
// 0xA00 for flicker and 0xE00 for contrast.
constexpr uint32_t kEv = 0x10100, kZoom = 0xE0100, kFocus = 0xE0200;

// The seven UVC words at offsets 264 to 288, in order: set before the row, or expected after it.
enum class eWHEN { Before, After };
// Values are matched to the words by position, and a shorter list leaves the later words alone:
// {0, 1, 0, 1} sets format, speed, resolution and frame rate but none of the three capture words.
// A list must not hold more than seven values, since the loop indexes the offsets without a check.
// The row is changed in place and returned, so one call can both add the expectations and feed
// push_back.
stROW_t& uvcWords(stROW_t& row, eWHEN when, std::vector<int32_t> values)
{
    const std::size_t offsets[] = {W(iUvcFormat),   W(iUvcSpeed),     W(iUvcResolution),  W(iUvcFramerate),
                                   W(iUvcUsecase),  W(iVideoCapSize), W(iUvcStillCapSize)};
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (when == eWHEN::Before) {
            row.word(offsets[i], values[i]);
        } else {
            row.then(offsets[i], values[i]);
        }
    }
    return row;
}

// Shared by the three fhd rows, which differ in the aspect word set beforehand. Differences
// between their expected capture words therefore come from the aspect alone.
const char* const kFhdOn =
    R"({"dest": "system", "src": "stream", "uvc": {"status": "streamon", "streamon": {"format": "mjpeg", "framerate": 30, "resolution": "fhd", "speed": "super"}}})";

// Builds the table in two lists and a middle part. The rows that use uvcWords are named variables,
// because it takes a non-const reference and cannot be given a temporary inside an initializer
// list. push_back stores a copy, so each such row must be complete before it is pushed.
std::vector<stROW_t> streamRows()
{
    // The 601 rows fix when a status raises a request. Streamon without its object is only logged,
    // while an empty object is enough for REQ_UVC_START. Streamoff raises REQ_UVC_STOP in the
    // second request word, and disconnected raises its bit in the first. Message 1 is given the
    // broken text "{" to show that its body need not be JSON.
    std::vector<stROW_t> rows = {
        // --- The frame ---
        stROW_t("dest screen is refused", 603, R"({"dest": "screen", "brightness": 3})")
            .gives(-1)
            .log(R"({"dest": "screen", "brightness": 3})"),
        stROW_t("empty data is a parse error", 605, "").gives(-1).logStarting("error message: "),
        stROW_t("602 has no handler", 602, R"({"dest": "system", "focus": "action"})")
            .gives(-2)
            .log("Not found message : 602"),
        stROW_t("test message 1 is only logged", 1, "{").log("Called ON_FROM_STREAM_MESSAGE_TEST"),

        // --- 601 ---
        stROW_t("601 streamoff", 601, R"({"dest": "system", "src": "stream", "uvc": {"status": "streamoff"}})")
            .bits(0, REQ_UVC_STOP)
            .log("uvc stream off notify")
            .noLog("Called ON_IPC_STREAM_UVC_STATUS_NOTIFY"),
        stROW_t("601 disconnected", 601, R"({"dest": "system", "uvc": {"status": "disconnected"}})")
            .bits(REQ_USB_DISCONNECTED),
        stROW_t("601 streamon without its object", 601, R"({"dest": "system", "uvc": {"status": "streamon"}})")
            .log("uvc stream on notify"),
        stROW_t("601 streamon with an empty object", 601,
                R"({"dest": "system", "uvc": {"status": "streamon", "streamon": {}}})")
            .bits(0, REQ_UVC_START),
        stROW_t("601 connected", 601, R"({"dest": "system", "uvc": {"status": "connected"}})"),
        stROW_t("601 setup", 601, R"({"dest": "system", "uvc": {"status": "setup"}})"),
        stROW_t("601 data", 601, R"({"dest": "system", "uvc": {"status": "data"}})"),
        stROW_t("601 another status", 601, R"({"dest": "system", "uvc": {"status": "suspended"}})"),
        stROW_t("601 status a number", 601, R"({"dest": "system", "uvc": {"status": 3}})"),
        stROW_t("601 uvc a string", 601, R"({"dest": "system", "uvc": "streamon"})")
            .gives(-1)
            .log(R"(irregular command : {"dest": "system", "uvc": "streamon"})"),
    };

    // The words become mjpeg 2, super 1, fhd 4 and 30 frames 1. At aspect 1 the fhd resolution
    // then gives use case 4, video size 2 and still size 4. All seven words start at 0, and none
    // is expected to end there, so a word that was not written fails the row.
    stROW_t fhdFull("601 streamon fhd at aspect full", 601, kFhdOn);
    fhdFull.word(W(iAspectRatioState), 1).bits(0, REQ_UVC_START).log("uvc stream on notify").log("uvc format mjpeg")
        .log("uvc USB speed super").log("uvc resolution fhd").log("uvc framerate 30");
    uvcWords(fhdFull, eWHEN::Before, {0, 0, 0, 0, 0, 0, 0});
    rows.push_back(uvcWords(fhdFull, eWHEN::After, {2, 1, 4, 1, 4, 2, 4}));

    // The same request at aspect 0 gives use case 1 and still size 1 instead of 4. The video size
    // stays 2, as it does not follow the aspect for fhd.
    stROW_t fhdNormal("601 streamon fhd at aspect normal", 601, kFhdOn);
    fhdNormal.word(W(iAspectRatioState), 0).bits(0, REQ_UVC_START);
    rows.push_back(uvcWords(fhdNormal, eWHEN::After, {2, 1, 4, 1, 1, 2, 1}));

    // For an aspect that is neither 0 nor 1 the three capture words are expected to be 0. They are
    // set to 9 beforehand, so the zeros must have been written by the request and cannot be left
    // over.
    stROW_t otherAspect("601 streamon at another aspect", 601, kFhdOn);
    otherAspect.word(W(iAspectRatioState), 2).bits(0, REQ_UVC_START);
    uvcWords(otherAspect, eWHEN::Before, {0, 0, 0, 0, 9, 9, 9});
    rows.push_back(uvcWords(otherAspect, eWHEN::After, {2, 1, 4, 1, 0, 0, 0}));

    // Unlisted words do not refuse the request: the start bit is still raised. The format ends at
    // the 3 it had before, speed and resolution end at 0, and rate 15 gives 1 like any rate but
    // 60. The capture words are still worked out, here for resolution 0 at aspect 0, so the 7s
    // give way to 1, 2, 1.
    stROW_t others("601 streamon words outside the lists", 601,
                   R"({"dest": "system", "uvc": {"status": "streamon", "streamon": {"format": "h264", "framerate": 15, "resolution": "8k", "speed": "full"}}})");
    others.word(W(iAspectRatioState), 0).bits(0, REQ_UVC_START).log("uvc format h264").log("uvc format h264")
        .log("uvc speed full").log("uvc resolution 8k").log("uvc framerate 15").log("uvc framerate 15");
    uvcWords(others, eWHEN::Before, {3, 0, 0, 0, 7, 7, 7});
    rows.push_back(uvcWords(others, eWHEN::After, {3, 0, 0, 1, 1, 2, 1}));

    // The first four words are set to values that differ from the expected ones: 0, 1, 0, 1 must
    // become 3, 0, 2, 0. This shows that speed "high" and rate 60 write a real 0. Uhd at aspect 1
    // gives use case 3, video size 0 and still size 3.
    stROW_t uhd("601 streamon yuv2 high uhd 60", 601,
                R"({"dest": "system", "uvc": {"status": "streamon", "streamon": {"format": "yuv2", "framerate": 60, "resolution": "uhd", "speed": "high"}}})");
    uhd.word(W(iAspectRatioState), 1).bits(0, REQ_UVC_START);
    uvcWords(uhd, eWHEN::Before, {0, 1, 0, 1});
    rows.push_back(uvcWords(uhd, eWHEN::After, {3, 0, 2, 0, 3, 0, 3}));

    // A member that is absent leaves its word as it was; only the frame rate goes from 1 to 0.
    // Without a resolution the capture words are not worked out again, so 8, 5, 8 stay, unlike the
    // row above with the unlisted "8k".
    stROW_t rateOnly("601 streamon with the frame rate only", 601,
                     R"({"dest": "system", "uvc": {"status": "streamon", "streamon": {"framerate": 60}}})");
    rateOnly.bits(0, REQ_UVC_START);
    uvcWords(rateOnly, eWHEN::Before, {2, 1, 5, 1, 8, 5, 8});
    rows.push_back(uvcWords(rateOnly, eWHEN::After, {2, 1, 5, 0, 8, 5, 8}));

    // Brightness levels run backwards: "up" takes 9 to 8 and "down" takes 9 to 10, so "up" at 0
    // has nowhere to go and fails. The block follows the camera: when the camera refuses level 5,
    // the stored 9 stays. Out-of-range values differ by control: brightness 19 is refused,
    // contrast 12 becomes 5 and white balance 9 becomes 0. With several members one wins:
    // brightness over contrast in 603, far over near, wide over direct. A direct focus of 7 is
    // sent as 4096 + 2048 * 7 = 18432.
    const std::vector<stROW_t> controls = {
        // --- 603 to 607 ---
        stROW_t("603 brightness up lowers the level", 603, R"({"dest": "system", "src": "stream", "brightness": "up"})")
            .word(W(iBrightnessState), 9)
            .sends({F(kEv, 0x100, 8)})
            .then(W(iBrightnessState), 8)
            .log("Called ON_IPC_STREAM_UVC_BRIGHTNESS_SET"),
        stROW_t("603 brightness up at level 0 fails", 603, R"({"dest": "system", "brightness": "up"})")
            .word(W(iBrightnessState), 0)
            .gives(-1)
            .then(W(iBrightnessState), 0)
            .log("Failed setBrightness"),
        stROW_t("603 brightness down", 603, R"({"dest": "system", "brightness": "down"})")
            .word(W(iBrightnessState), 9)
            .sends({F(kEv, 0x100, 10)})
            .then(W(iBrightnessState), 10),
        stROW_t("603 brightness -1 as a number is down", 603, R"({"dest": "system", "brightness": -1})")
            .word(W(iBrightnessState), 3)
            .sends({F(kEv, 0x100, 4)})
            .then(W(iBrightnessState), 4),
        stROW_t("603 brightness default is 7", 603, R"({"dest": "system", "brightness": "default"})")
            .word(W(iBrightnessState), 12)
            .sends({F(kEv, 0x100, 7)})
            .then(W(iBrightnessState), 7),
        stROW_t("603 brightness 19 fails", 603, R"({"dest": "system", "brightness": 19})")
            .gives(-1)
            .log("Failed setBrightness"),
        stROW_t("603 brightness fraction is cut", 603, R"({"dest": "system", "brightness": 4.7})")
            .sends({F(kEv, 0x100, 4)})
            .then(W(iBrightnessState), 4),
        stROW_t("603 brightness another word", 603, R"({"dest": "system", "brightness": "bright"})")
            .gives(-1)
            .log(R"(irregular command : {"brightness": "bright", "dest": "system"})"),
        stROW_t("603 brightness refused by the camera", 603, R"({"dest": "system", "brightness": 5})")
            .word(W(iBrightnessState), 9)
            .refuse(kEv, 0x100)
            .sends({F(kEv, 0x100, 5)})
            .gives(-1)
            .then(W(iBrightnessState), 9)
            .log("Failed setEvCompensation")
            .log("Failed setBrightness"),
        stROW_t("603 with brightness and contrast changes the brightness", 603,
                R"({"brightness": 6, "contrast": 2, "dest": "system"})")
            .word(W(iContrastState), 5)
            .sends({F(kEv, 0x100, 6)})
            .then(W(iBrightnessState), 6)
            .then(W(iContrastState), 5),
        stROW_t("604 contour correction", 604, R"({"contour correction": 3, "dest": "system"})")
            .sends({F(kEv, 0x500, 7, 3)})
            .then(W(iContourCorrectState), 3)
            .log("Called ON_IPC_STREAM_UVC_CONTOURCORRECT_SET"),
        stROW_t("605 contrast 12 is applied as 5", 605, R"({"contrast": 12, "dest": "system"})")
            .word(W(iContrastState), 2)
            .sends({F(kEv, 0xE00, 5)})
            .then(W(iContrastState), 5)
            .log("value forcibly changed (contrast 5)"),
        stROW_t("605 contrast as a string", 605, R"({"contrast": "5", "dest": "system"})")
            .gives(-1)
            .log(R"(irregular command : {"contrast": "5", "dest": "system"})"),
        stROW_t("606 flicker 50 Hz", 606, R"({"dest": "system", "flicker mode": 1})")
            .sends({F(kEv, 0xA00, 1)})
            .then(W(iFlickerState), 1)
            .log("Called ON_IPC_STREAM_UVC_FLICKERMODE_SET"),
        stROW_t("606 flicker as a word", 606, R"({"dest": "system", "flicker mode": "50hz"})")
            .gives(-1)
            .log(R"(irregular command : {"dest": "system", "flicker mode": "50hz"})"),
        stROW_t("606 flicker refused by the camera", 606, R"({"dest": "system", "flicker mode": 2})")
            .refuse(kEv, 0xA00)
            .sends({F(kEv, 0xA00, 2)})
            .gives(-1)
            .log("failed setFlickerMode()"),
        stROW_t("607 white balance 9 is auto", 607, R"({"dest": "system", "white balance": 9})")
            .word(W(iWhitebalanceState), 3)
            .sends({F(kEv, 0x200, 0)})
            .then(W(iWhitebalanceState), 0)
            .log("Called ON_IPC_STREAM_UVC_WB_SET"),
        stROW_t("607 white balance missing", 607, R"({"dest": "system", "wb": 1})")
            .gives(-1)
            .log(R"(irregular command : {"dest": "system", "wb": 1})"),

        // --- 608 ---
        stROW_t("608 focus direct", 608, R"({"dest": "system", "focus": {"direct": 7}, "src": "stream"})")
            .sends({F(kFocus, 0x400, 4096 + 2048 * 7)})
            .then(W(iUvcFocusPos), 5)
            .log("Called ON_IPC_STREAM_UVC_FOCUS_SET"),
        stROW_t("608 focus far before near", 608, R"({"dest": "system", "focus": {"far": 3, "near": 2}})")
            .sends({F(kFocus, 0x200, 3)}),
        stROW_t("608 focus action", 608, R"({"dest": "system", "focus": "action"})")
            .miniState("STATE-AF", 1)
            .sends({F(kFocus, 0x500, 5)}),
        stROW_t("608 focus action while autofocus runs does nothing", 608, R"({"dest": "system", "focus": "action"})")
            .miniState("STATE-AF", 2),
        stROW_t("608 focus stop", 608, R"({"dest": "system", "focus": "stop"})").sends({F(kFocus, 0x100)}),
        stROW_t("608 focus af area names no area", 608, R"({"dest": "system", "focus": "af area"})")
            .miniState("STATE-AF", 1)
            .gives(-1)
            .log("Failed actFocus"),
        stROW_t("608 focus direct as a string", 608, R"({"dest": "system", "focus": {"direct": "7"}})")
            .gives(-1)
            .log(R"(irregular command : {"dest": "system", "focus": {"direct": "7"}})"),
        stROW_t("608 focus another word", 608, R"({"dest": "system", "focus": "auto"})")
            .gives(-1)
            .log(R"(irregular command : {"dest": "system", "focus": "auto"})"),
        stROW_t("608 focus a number", 608, R"({"dest": "system", "focus": 3})").gives(-1),

        // --- 609 ---
        stROW_t("609 zoom wide auto before direct", 609, R"({"dest": "system", "zoom": {"direct": 100, "wide": "auto"}})")
            .sends({F(kZoom, 0x300, 15)})
            .log("Called ON_IPC_STREAM_UVC_ZOOM_SET")
            .noLog("Invalid parameter"),
        stROW_t("609 zoom tele any word is the automatic speed", 609, R"({"dest": "system", "zoom": {"tele": "fast"}})")
            .sends({F(kZoom, 0x200, 15)}),
        stROW_t("609 zoom tele speed", 609, R"({"dest": "system", "zoom": {"tele": 3}})").sends({F(kZoom, 0x200, 3)}),
        stROW_t("609 zoom direct", 609, R"({"dest": "system", "zoom": {"direct": 100}})").sends({F(kZoom, 0x400, 100)}),
        stROW_t("609 zoom direct uvc 22", 609, R"({"dest": "system", "zoom": {"zoom direct uvc": 22}})")
            .sends({F(kZoom, 0x400, 31744)})
            .then(W(iUvcZoomPos), 22),
        stROW_t("609 zoom direct uvc 23", 609, R"({"dest": "system", "zoom": {"zoom direct uvc": 23}})")
            .word(W(iUvcZoomPos), 4)
            .gives(-1)
            .then(W(iUvcZoomPos), 4)
            .log("Failed actZoom")
            .log("error message: ")
            .log(R"(json : {"dest": "system", "zoom": {"zoom direct uvc": 23}})"),
        stROW_t("609 zoom stop", 609, R"({"dest": "system", "zoom": "stop"})").sends({F(kZoom, 0x100)}),
        stROW_t("609 zoom tele as a word", 609, R"({"dest": "system", "zoom": "tele"})")
            .gives(-1)
            .log(R"(irregular command : {"dest": "system", "zoom": "tele"})")
            .log("error message: ")
            .log(R"(json : {"dest": "system", "zoom": "tele"})"),
        stROW_t("609 zoom object without a known member", 609, R"({"dest": "system", "zoom": {"in": 1}})")
            .gives(-1)
            .log(R"(irregular command : {"dest": "system", "zoom": {"in": 1}})"),
        stROW_t("609 dest network", 609, R"({"dest": "network", "zoom": "stop"})")
            .gives(-1)
            .log(R"({"dest": "network", "zoom": "stop"})"),
    };
    // Appended last, so the control rows run after the 601 rows.
    rows.insert(rows.end(), controls.begin(), controls.end());
    return rows;
}

class StreamConnecterTable : public ConnecterRowTest, public ::testing::WithParamInterface<stROW_t> {};

// Each row goes through the hub's poll here, so the frame checks and the dispatch by id are
// covered along with the handler.
TEST_P(StreamConnecterTable, Row)
{
    run<clStreamConnecter>(GetParam());
}

// GoogleTest needs parameter names that are unique and made of letters, digits and underscores.
// The row's text passes through rowTestName for this, so two rows must not end up with the same
// name.
INSTANTIATE_TEST_SUITE_P(Stream, StreamConnecterTable, ::testing::ValuesIn(streamRows()),
                         [](const auto& info) { return rowTestName(info.param.name); });

// The zoom handler looks at the length it is given; the dispatcher always gives 1548.
TEST_F(ConnecterRowTest, AShortZoomMessageIsNotedAndStillHandled)
{
    // The record itself is complete; only the length of 100 passed with it is short. The handler
    // is called directly because the poll could not produce that length.
    stIPCHEADER_t message = am::testkit::makeServiceRecord(609, R"({"dest": "system", "zoom": "stop"})");
    EXPECT_EQ(clStreamConnecter::ON_IPC_STREAM_UVC_ZOOM_SET(&message, 100, nullptr, 0), 0);
    EXPECT_TRUE(LogCapture::instance().contains("Invalid parameter"));
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kZoom, 0x100)}));
    // Both calls are expected to log the same words, so the log is marked between them to keep the
    // second check from resting on the first call's line.
    LogCapture::instance().mark();
    // A null message does end the call, with -1, where a short length was only noted.
    EXPECT_EQ(clStreamConnecter::ON_IPC_STREAM_UVC_ZOOM_SET(nullptr, 0, nullptr, 0), -1);
    EXPECT_TRUE(LogCapture::instance().contains("Invalid parameter"));
}

}  // namespace
