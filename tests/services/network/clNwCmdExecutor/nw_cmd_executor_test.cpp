// The executor's get and status answers from a settings block laid out by its byte offsets, the profile and the clock.
#include "clNwCmdExecutor.h"

#include "am_json.h"
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using am::testkit::LogCapture;
using Strings = std::vector<std::string>;

// Before anything logs: the logger reads its target at its first line.
const bool g_logReady = (LogCapture::instance(), true);

// The words of both tables, as the LAN says them.
const Strings kGetWords = {
    "resolution", "aspect ratio", "flicker mode", "nd filter", "usb mode", "audio switching", "audio volume",
    "sound volume", "recording quality", "compression method", "recording mode", "timelapse time", "auto power off",
    "datetime", "rotation angle", "freeze at lcd image", "network setting", "network actual", "hostname",
    "auto power on", "focus", "digital zoom", "white balance", "image mode", "image mask state", "image mask",
    "contour correction", "contrast", "version", "setting menu button", "lock", "wol setting",
};
// "lock" is in both tables: "get" reads the setting at offset 296 as on or off, "status" reads the
// state at 300 as a number.
const Strings kStatusWords = {"mount",  "record", "rotation", "brightness", "light switch", "freeze",
                              "antireflection", "zoom", "lens", "lock", "switch input"};
// A subset of kGetWords, listed apart so that a test without a sandbox can leave these words out.
const Strings kNetworkWords = {"network setting", "network actual", "hostname"};

// The block as the hub lays it down: 476 bytes, little-endian words at their offsets.
class Block {
public:
    // Starts from all zeros, so a test names only the words it cares about.
    Block() { std::memset(m_bytes, 0, sizeof m_bytes); }
    // Writes the lowest byte first whatever the host's byte order: 270 is 0x10E, so offset 8
    // receives 0E 01 00 00. The offset must leave room for four bytes within the 476. Returning
    // the block lets calls be chained.
    Block& word(size_t offset, int32_t value)
    {
        // Shifted as unsigned so that negative values have defined bits; -1 becomes four bytes of
        // FF.
        const uint32_t bits = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) {
            m_bytes[offset + i] = static_cast<unsigned char>(bits >> (8 * i));
        }
        return *this;
    }
    // Copies exactly size bytes and adds no terminator. "4.19.0" with size 7 includes its own,
    // while a size without it leaves the field unterminated.
    Block& text(size_t offset, const char* bytes, size_t size)
    {
        std::memcpy(m_bytes + offset, bytes, size);
        return *this;
    }
    // A byte copy into the struct, which ties the struct's layout to the offsets used in the
    // tests. A member that is moved or resized shows up as a wrong answer. The struct must not be
    // larger than the byte array, since its own size sets the length of the copy.
    stAllSettingValue_t settings() const
    {
        stAllSettingValue_t block;
        std::memcpy(&block, m_bytes, sizeof block);
        return block;
    }

private:
    unsigned char m_bytes[476];
};

// The tests use three pairs: -2 "invalid parameter" for a wrong value, -3 "mechanical abnormality"
// for settings not ready or a stored value that has no meaning, and -4 "not found" for a word the
// table lacks. The keys are in the alphabetical order of the serialiser.
std::string errorAnswer(const std::string& word, int code, const char* text)
{
    return "{\"" + word + "\": {\"error\": " + std::to_string(code) + ", \"result\": \"" + text +
           "\", \"status\": \"ng\"}}";
}

// GoogleTest builds a new fixture for each test, so the executor starts without a block and not
// announced as ready. Tests either call ready() or examine that first state.
class Executor : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::instance().mark(); }

    // The flag selects the table: true asks getStatus, false getSettings. The result is text, so
    // the type of a value is compared too: 1 and "1" differ.
    std::string ask(const std::string& request, bool status)
    {
        const am::json::Json value = am::json::parse(request);
        return am::json::dump(status ? executor.getStatus(value) : executor.getSettings(value));
    }
    // The block goes in before the announcement, so the executor is not declared ready while it
    // still lacks its settings.
    void ready(const Block& block)
    {
        executor.setSharedSettings(block.settings());
        executor.setReadySharedMemory(true);
    }
    static bool logged(const std::string& message) { return LogCapture::instance().contains(message); }

    // One request with the block it is asked against. An empty logs list means that the log is not
    // examined, not that nothing may be logged.
    struct stAnswerCase {
        const char* request;
        std::vector<std::pair<size_t, int32_t>> words;  // offset, value; the rest is 0
        std::string answer;
        Strings logs;  // consecutive, among the lines the answer logs
    };
    // Runs the cases one after another on the same executor; the trace names the request of a case
    // that fails.
    void check(const std::vector<stAnswerCase>& cases, bool status)
    {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.request);
            // A new block for each case, so words set by the previous one are back at 0.
            Block block;
            for (const auto& [offset, value] : c.words) {
                block.word(offset, value);
            }
            ready(block);
            // Marked after the block is in place, so only messages from the answer itself are
            // searched.
            LogCapture::instance().mark();
            EXPECT_EQ(ask(c.request, status), c.answer);
            if (!c.logs.empty()) {
                // Takes as many messages as are listed, starting from the first one listed. The
                // comparison therefore also fixes their order and fails if another message comes
                // between them.
                EXPECT_EQ(am::testkit::messagesFrom(LogCapture::instance().messages(), c.logs.front(), c.logs.size()),
                          c.logs)
                    << LogCapture::instance().text();
            }
        }
    }

    ClNetworkCommandExecutor executor;
};

// Most states pass through as stored, while brightness, mount and lens are computed, and their
// cases cover the edges of that computation.
TEST_F(Executor, StatusAnswersReadTheBlock)
{
    // Brightness is counted backwards from 18: 3 gives 15 and 18 gives 0. INT32_MIN gives
    // 2147483666, so the subtraction must be wider than 32 bits. Mount adds 1 for the card at 212
    // and 2 for USB at 216, hence 3 for both; with 7 and 5 the card is the one reported as
    // unknown. In lens, a zoom state of 1 or 2 is answered as 1, and position 0 is a magnification
    // of 1.00, given as 100.
    const std::vector<stAnswerCase> cases = {
        {R"({"freeze": "status"})", {{4, 1}}, R"({"freeze": 1})", {"iFreezeState: 1"}},
        {R"({"record": "status"})", {{0, 1}}, R"({"record": 1})", {"iRecordState: 1"}},
        {R"({"rotation": "status"})", {{8, 270}}, R"({"rotation": 270})", {"iRotationState: 270"}},
        {R"({"light switch": "status"})", {{12, 1}}, R"({"light switch": 1})", {"iLightingState: 1"}},
        {R"({"antireflection": "status"})", {{16, 1}}, R"({"antireflection": 1})", {"iAntireflectionState: 1"}},
        {R"({"brightness": "status"})", {{20, 3}}, R"({"brightness": 15})", {"iBrightnessState: 3"}},
        {R"({"brightness": "status"})", {{20, 0}}, R"({"brightness": 18})", {}},
        {R"({"brightness": "status"})", {{20, 18}}, R"({"brightness": 0})", {}},
        {R"({"brightness": "status"})", {{20, INT32_MIN}}, R"({"brightness": 2147483666})", {}},
        {R"({"switch input": "status"})", {{200, 8}}, R"({"switch input": 8})", {"iSwitchInputState: 8"}},
        {R"({"lock": "status"})", {{296, 0}, {300, 1}}, R"({"lock": 1})", {"iAutoLockState: 1"}},
        {R"({"zoom": "status"})", {{456, 8000}}, R"({"zoom": {"position": 8000}})", {"iZoomPos: 8000"}},
        {R"({"lens": "status"})", {{456, 0}, {460, 2}, {224, 1}},
         R"({"lens": {"focus": 1, "magnification": 100, "zoom": 1}})",
         {"iZoomPos: 0", "iZoomState: 2", "iAfState: 1", "dZoommagnificate: 1.00", "iZoommagnificate: 100"}},
        {R"({"lens": "status"})", {{456, 0}, {460, 0}, {224, 0}},
         R"({"lens": {"focus": 0, "magnification": 100, "zoom": 0}})", {}},
        {R"({"lens": "status"})", {{460, 1}}, R"({"lens": {"focus": 0, "magnification": 100, "zoom": 1}})", {}},
        {R"({"mount": "status"})", {{212, 0}, {216, 0}}, R"({"mount": 0})", {"iSdMountState: 0", "iUsbMountState: 0"}},
        {R"({"mount": "status"})", {{212, 1}, {216, 0}}, R"({"mount": 1})", {}},
        {R"({"mount": "status"})", {{212, 0}, {216, 1}}, R"({"mount": 2})", {}},
        {R"({"mount": "status"})", {{212, 1}, {216, 1}}, R"({"mount": 3})", {}},
        {R"({"mount": "status"})", {{212, 1}, {216, 5}}, errorAnswer("mount", -3, "mechanical abnormality"),
         {"iSdMountState: 1", "iUsbMountState: 5", "Unknown iUsbMountParam: 5"}},
        {R"({"mount": "status"})", {{212, 7}, {216, 5}}, errorAnswer("mount", -3, "mechanical abnormality"),
         {"iSdMountState: 7", "iUsbMountState: 5", "Unknown iSdMountParam: 7"}},
        {R"({"freeze": "get"})", {}, errorAnswer("freeze", -2, "invalid parameter"), {"invalid parameter: get"}},
        {R"({"foo": "status"})", {}, errorAnswer("foo", -4, "not found"),
         {R"(Not found network command: {"foo": "status"})"}},
    };
    check(cases, true);
}

// Checks the direction of the curve, not its values. Equal neighbours are allowed, so the last
// check, above 100, is what fails for a magnification that stays constant.
TEST_F(Executor, LensMagnificationGrowsWithTheZoomPosition)
{
    Block block;
    ready(block.word(456, 0));
    int previous = 0;
    for (int position : {0, 4000, 8000, 12000, 16000}) {
        // The same block is changed in place and handed over again; the executor answers from the
        // newest one.
        ready(block.word(456, position));
        const am::json::Json answer = executor.getStatus(am::json::parse(R"({"lens": "status"})"));
        const int magnification = am::json::intValue(answer["lens"]["magnification"]);
        EXPECT_GE(magnification, previous) << position;
        previous = magnification;
    }
    EXPECT_GT(previous, 100);
}

TEST_F(Executor, PictureAndOperationAnswers)
{
    // Sixteen characters and no terminator, to fill the lens version field completely. The field
    // ends at 392, where the main version begins, so a read that looked for a terminator would run
    // on into "main-1.2".
    char full[16];
    std::memcpy(full, "ABCDEFGHIJKLMNOP", 16);
    // The mask is stored as start and size but answered as two corners: 32 + 64 gives 96. The
    // extreme cases reach 4294967294 and -4294967296, so the sums need 64 bits. An unknown draw
    // state refuses the whole mask before its coordinates are logged. Contrast and contour
    // correction pass any number through, such as 42 or -1, whereas a named choice outside its
    // list, for example image mode 5 or -1, is error -3.
    const std::vector<stAnswerCase> cases = {
        {R"({"wol setting": "get"})", {{308, 1}}, R"({"wol setting": "on"})", {"iWolSettingState: 1"}},
        {R"({"lock": "get"})", {{296, 1}, {300, 0}}, R"({"lock": "on"})", {"iAutoLock: 1"}},
        {R"({"lock": "get"})", {{296, 3}}, errorAnswer("lock", -3, "mechanical abnormality"), {"Unknown iAutoLock: 3"}},
        {R"({"setting menu button": "get"})", {{292, 0}}, R"({"setting menu button": "off"})", {"iSettingMenuButton: 0"}},
        {R"({"contrast": "get"})", {{152, 7}}, R"({"contrast": 7})", {"iContrastState: 7"}},
        {R"({"contrast": "get"})", {{152, 42}}, R"({"contrast": 42})", {}},
        {R"({"contour correction": "get"})", {{148, -1}}, R"({"contour correction": -1})", {"iContourCorrectState: -1"}},
        {R"({"image mask": "get"})", {{128, 1}, {132, 32}, {136, 32}, {140, 64}, {144, 64}},
         R"({"image mask": {"draw": "on", "position": [32, 32, 96, 96]}})",
         {"iMaskState: 1", "iMaskStateStartX: 32", "iMaskStateStartY: 32", "iMaskStateWidth: 64", "iMaskStateHeight: 64"}},
        {R"({"image mask": "get"})", {{128, 0}, {132, 100}, {136, 0}, {140, 100}, {144, 0}},
         R"({"image mask": {"draw": "off", "position": [100, 0, 200, 0]}})", {}},
        {R"({"image mask": "get"})", {{128, 1}, {132, INT32_MAX}, {136, INT32_MIN}, {140, INT32_MAX}, {144, INT32_MIN}},
         R"({"image mask": {"draw": "on", "position": [2147483647, -2147483648, 4294967294, -4294967296]}})", {}},
        {R"({"image mask": "get"})", {{128, 2}, {132, 32}},
         errorAnswer("image mask", -3, "mechanical abnormality"), {"iMaskState: 2", "Unknown iMaskState: 2"}},
        {R"({"image mask state": "get"})", {{128, 1}}, R"({"image mask state": "on"})", {"iMaskState: 1"}},
        {R"({"image mode": "get"})", {{124, 1}}, R"({"image mode": "emphasis"})", {"iImageModeState: 1"}},
        {R"({"image mode": "get"})", {{124, 3}}, R"({"image mode": "whiteblack"})", {}},
        {R"({"image mode": "get"})", {{124, 5}}, errorAnswer("image mode", -3, "mechanical abnormality"),
         {"Unknown iImageModeState: 5"}},
        {R"({"image mode": "get"})", {{124, -1}}, errorAnswer("image mode", -3, "mechanical abnormality"), {}},
        {R"({"white balance": "get"})", {{120, 2}}, R"({"white balance": "f-lamp"})", {"iWhitebalanceState: 2"}},
        {R"({"white balance": "get"})", {{120, 4}}, R"({"white balance": "indoor"})", {}},
        {R"({"white balance": "get"})", {{120, 5}}, errorAnswer("white balance", -3, "mechanical abnormality"), {}},
        {R"({"white balance": "GET"})", {}, errorAnswer("white balance", -2, "invalid parameter"), {"invalid parameter: GET"}},
        {R"({"white balance": 1})", {}, errorAnswer("white balance", -2, "invalid parameter"), {"invalid parameter: 1"}},
        {R"({"digital zoom": "get"})", {{116, 1}}, R"({"digital zoom": "on"})", {"iDigitalzoomModeState: 1"}},
        {R"({"focus": "get"})", {{112, 0}}, R"({"focus": "one shot"})", {"iAfModeState: 0"}},
        {R"({"focus": "get"})", {{112, 1}}, R"({"focus": "zoom sync"})", {}},
        {R"({"focus": "get"})", {{112, 2}}, errorAnswer("focus", -3, "mechanical abnormality"), {"Unknown iAfModeState: 2"}},
        {R"({"auto power on": "get"})", {{168, 1}}, R"({"auto power on": "on"})", {"iAutoPowerOn: 1"}},
        {R"({"auto power on": "get"})", {{168, 2}}, errorAnswer("auto power on", -3, "mechanical abnormality"), {}},
        {R"({"freeze at lcd image": "get"})", {{108, 1}}, R"({"freeze at lcd image": "on"})", {"iFreezeImageState: 1"}},
    };
    check(cases, false);

    Block block;
    // No text is set for the panel version, so it is answered as an empty string. The texts at 424
    // and 440 are filled to show that they do not appear in the answer.
    block.text(360, "4.19.0", 7).text(376, full, 16).text(392, "main-1.2", 9).text(424, "fpga", 5).text(440, "hdbt", 5);
    ready(block);
    LogCapture::instance().mark();
    EXPECT_EQ(ask(R"({"version": "get"})", false),
              R"({"version": {"kernel": "4.19.0", "lens": "ABCDEFGHIJKLMNOP", "main": "main-1.2", "panel": ""}})");
    // The four versions are logged one after another, in this order.
    EXPECT_EQ(am::testkit::messagesFrom(LogCapture::instance().messages(), "cVerKernel: 4.19.0", 4),
              (Strings{"cVerKernel: 4.19.0", "cVerLens: ABCDEFGHIJKLMNOP", "cVerMain: main-1.2", "cVerPanel: "}));
}

TEST_F(Executor, RecordingAudioAndOutputAnswers)
{
    // Not every list starts at 0: audio switching and flicker mode refuse 0, and nd filter refuses
    // 1 but takes 2 as "insert". Rotation angle stores an index, 0 for 90 and 1 for 180. The
    // request value must be exactly "get": other case, a space on either side, a number or null is
    // error -2, and the log shows the value as it came. "zoom" belongs only to the status table,
    // and "shutter limit" is no word at all although offset 164 is set.
    const std::vector<stAnswerCase> cases = {
        {R"({"recording mode": "get"})", {{84, 1}}, R"({"recording mode": "time lapse"})", {"iVideoModeState: 1"}},
        {R"({"timelapse time": "get"})", {{88, 5}}, R"({"timelapse time": "6hour"})", {"iTimelapseState: 5"}},
        {R"({"timelapse time": "get"})", {{88, 6}}, errorAnswer("timelapse time", -3, "mechanical abnormality"),
         {"Unknown iTimelapseState: 6"}},
        {R"({"recording quality": "get"})", {{76, 3}}, R"({"recording quality": "economy"})", {"iVideoRecQualityState: 3"}},
        {R"({"recording quality": "get"})", {{76, 4}}, R"({"recording quality": "fast economy"})", {}},
        {R"({"recording quality": "get"})", {{76, 0}}, R"({"recording quality": "super fine"})", {}},
        {R"({"compression method": "get"})", {{80, 1}}, R"({"compression method": "h264"})", {"iVideoCompressionTypeState: 1"}},
        {R"({"audio switching": "get"})", {{56, 1}}, R"({"audio switching": "outside"})", {"iSoundSwitchState: 1"}},
        {R"({"audio switching": "get"})", {{56, 0}}, errorAnswer("audio switching", -3, "mechanical abnormality"),
         {"iSoundSwitchState: 0", "Unknown iSoundSwitchState: 0"}},
        {R"({"audio switching": "get"})", {{56, 4}}, errorAnswer("audio switching", -3, "mechanical abnormality"),
         {"Unknown iSoundSwitchState: 4"}},
        {R"({"audio volume": "get"})", {{60, 11}}, R"({"audio volume": 11})", {"iSoundVolumeState: 11"}},
        {R"({"sound volume": "get"})", {{72, -1}}, R"({"sound volume": -1})", {"iTouchVolumeState: -1"}},
        {R"({"resolution": "get"})", {{28, 6}}, R"({"resolution": "quxga"})", {"iResolutionState: 6"}},
        {R"({"resolution": "get"})", {{28, 7}}, R"({"resolution": "vga"})", {}},
        {R"({"resolution": "get"})", {{28, 2}}, R"({"resolution": "uhd"})", {}},
        {R"({"resolution": "get"})", {{28, 9}}, errorAnswer("resolution", -3, "mechanical abnormality"),
         {"Unknown iResolutionState: 9"}},
        {R"({"resolution": "get"})", {{28, -1}}, errorAnswer("resolution", -3, "mechanical abnormality"), {}},
        {R"({"aspect ratio": "get"})", {{44, 1}}, R"({"aspect ratio": "full"})", {"iAspectRatioState: 1"}},
        {R"({"flicker mode": "get"})", {{48, 2}}, R"({"flicker mode": "60hz"})", {"iFlickerState: 2"}},
        {R"({"flicker mode": "get"})", {{48, 0}}, errorAnswer("flicker mode", -3, "mechanical abnormality"), {}},
        {R"({"usb mode": "get"})", {{52, 1}}, R"({"usb mode": "mass storage"})", {"iUsbModeState: 1"}},
        {R"({"usb mode": "GET"})", {}, errorAnswer("usb mode", -2, "invalid parameter"), {"invalid parameter: GET"}},
        {R"({"usb mode": 1})", {}, errorAnswer("usb mode", -2, "invalid parameter"), {"invalid parameter: 1"}},
        {R"({"usb mode": " get"})", {}, errorAnswer("usb mode", -2, "invalid parameter"), {"invalid parameter:  get"}},
        {R"({"usb mode": "get "})", {}, errorAnswer("usb mode", -2, "invalid parameter"), {}},
        {R"({"usb mode": null})", {}, errorAnswer("usb mode", -2, "invalid parameter"), {"invalid parameter: null"}},
        {R"({"nd filter": "get"})", {{160, 2}}, R"({"nd filter": "insert"})", {"iNdFilter: 2"}},
        {R"({"nd filter": "get"})", {{160, 1}}, errorAnswer("nd filter", -3, "mechanical abnormality"), {"Unknown iNdFilter: 1"}},
        {R"({"auto power off": "get"})", {{96, 3}}, R"({"auto power off": "2hour"})", {"iLowPowerMode: 3"}},
        {R"({"rotation angle": "get"})", {{104, 0}}, R"({"rotation angle": 90})", {"iRotationAngleState: 0"}},
        {R"({"rotation angle": "get"})", {{104, 1}}, R"({"rotation angle": 180})", {}},
        {R"({"rotation angle": "get"})", {{104, 2}}, errorAnswer("rotation angle", -3, "mechanical abnormality"),
         {"iRotationAngleState: 2", "mechanical abnormality: get"}},
        {R"({"zoom": "get"})", {}, errorAnswer("zoom", -4, "not found"), {R"(Not found network command: {"zoom": "get"})"}},
        {R"({"shutter limit": "get"})", {{164, 2}}, errorAnswer("shutter limit", -4, "not found"), {}},
    };
    check(cases, false);
}

// Fixes the order of the checks: the word is looked up first, then readiness. Swapping them would
// give "mechanical abnormality" for a word that does not exist.
TEST_F(Executor, EveryWordWaitsForTheAnnouncementButUnknownWordsAreNotFound)
{
    // The network words can stay in this list: they are refused before readiness like the others,
    // so this test needs no sandbox.
    for (const auto& word : kGetWords) {
        EXPECT_EQ(ask("{\"" + word + "\": \"get\"}", false), errorAnswer(word, -3, "mechanical abnormality")) << word;
    }
    for (const auto& word : kStatusWords) {
        EXPECT_EQ(ask("{\"" + word + "\": \"status\"}", true), errorAnswer(word, -3, "mechanical abnormality")) << word;
    }
    EXPECT_TRUE(logged("Settings has not ready!"));
    // Still not announced here. "mount" and "contrast" are real words asked through the wrong
    // table, and each table knows only its own.
    EXPECT_EQ(ask(R"({"foo": "status"})", true), errorAnswer("foo", -4, "not found"));
    EXPECT_EQ(ask(R"({"mount": "get"})", false), errorAnswer("mount", -4, "not found"));
    EXPECT_EQ(ask(R"({"contrast": "status"})", true), errorAnswer("contrast", -4, "not found"));
}

// Catches an entry whose answer is filed under another word, or a word that has no entry.
TEST_F(Executor, EveryWordOfBothTablesAnswersUnderItself)
{
    // Flicker mode, audio switching and nd filter have no meaning for 0, so they get valid values;
    // the other words accept a block of zeros.
    ready(Block().word(48, 1).word(56, 1).word(160, 2));
    for (const auto& [words, status] : {std::pair{kGetWords, false}, std::pair{kStatusWords, true}}) {
        for (const auto& word : words) {
            if (!status && std::find(kNetworkWords.begin(), kNetworkWords.end(), word) != kNetworkWords.end()) {
                continue;  // these run nmcli: the network test has them
            }
            // The nested braces build an object with one member, {word: "get"}, not an array.
            const am::json::Json answer =
                status ? executor.getStatus({{word, "status"}}) : executor.getSettings({{word, "get"}});
            ASSERT_TRUE(answer.is_object()) << word;
            EXPECT_EQ(answer.size(), 1u) << word;
            EXPECT_TRUE(answer.contains(word)) << word;
            // Error answers are objects with a "status" member. Answers such as lens or version
            // are objects as well, so being an object is not enough to tell an error.
            EXPECT_FALSE(answer[word].is_object() && answer[word].contains("status")) << am::json::dump(answer);
        }
    }
}

// The predicates do not wait for the announcement: setReadySharedMemory is not called here, and
// they still follow each new block.
TEST_F(Executor, PredicatesReadTheLatestBlock)
{
    // Before any block is set, the switch input counts as camera, while output and recording are
    // false.
    EXPECT_FALSE(executor.isCameraOutput());
    EXPECT_TRUE(executor.isSwitchInputCamera());
    EXPECT_FALSE(executor.isRecording());
    executor.setSharedSettings(Block().word(240, 1).word(200, 5).word(0, 1).settings());
    EXPECT_TRUE(executor.isCameraOutput());
    EXPECT_FALSE(executor.isSwitchInputCamera());
    EXPECT_TRUE(executor.isRecording());
    // 2 is false for both output and recording, so these two compare with 1 and do not merely test
    // for non-zero.
    executor.setSharedSettings(Block().word(240, 2).word(0, 2).settings());
    EXPECT_FALSE(executor.isCameraOutput());
    EXPECT_FALSE(executor.isRecording());
}

TEST_F(Executor, AnAnswerNeverSeesAHalfCopiedBlock)
{
    // Two blocks that differ in words far apart (224 and 460): a torn copy mixes them.
    const stAllSettingValue_t one = Block().word(224, 1).word(460, 2).settings();
    // The first block reads as focus 1 and zoom 1, since zoom state 2 is answered as 1; this one
    // as focus 2 and zoom 0. A pair of 1 and 0, or 2 and 1, can only come from a mixture.
    const stAllSettingValue_t two = Block().word(224, 2).word(460, 0).settings();
    // A whole block is in place before the thread starts. Otherwise the first answer could come
    // from the initial settings and be taken for a torn one.
    executor.setSharedSettings(one);
    executor.setReadySharedMemory(true);
    std::atomic<bool> stop{false};
    // Replaces the block without pause, alternating between the two, while the main thread asks
    // for answers.
    std::thread announcer([&] {
        for (int i = 0; !stop; ++i) {
            executor.setSharedSettings(i % 2 ? one : two);
        }
    });
    const am::json::Json request = am::json::parse(R"({"lens": "status"})");
    // Repeated because a torn copy depends on timing: a failure proves one, but a pass only makes
    // it unlikely.
    for (int i = 0; i < 3000; ++i) {
        const am::json::Json lens = executor.getStatus(request)["lens"];
        const int focus = am::json::intValue(lens["focus"]);
        const int zoom = am::json::intValue(lens["zoom"]);
        if (!((focus == 1 && zoom == 1) || (focus == 2 && zoom == 0))) {
            // Records the failure and leaves the loop instead of the function. Returning here
            // would destroy a thread that is still joinable, which ends the program through
            // std::terminate.
            ADD_FAILURE() << am::json::dump(lens);
            break;
        }
    }
    // Must come before join, since the announcer loops until it sees the flag.
    stop = true;
    announcer.join();
}

// Sets a fixed zone, asks once, then converts the answer back to UTC and compares it with clock
// readings taken on both sides of the call.
TEST_F(Executor, DatetimeIsTheLocalClock)
{
    const char* old = std::getenv("TZ");
    // Copied into a string because the setenv below may invalidate the pointer from getenv. An
    // unset TZ is told apart by the null pointer, not by the empty string.
    const std::string saved = old ? old : "";
    setenv("TZ", "XYZ-9:30", 1);  // 9 h 30 min east of UTC, no zone database needed
    // Makes the C library take up the new TZ now; functions such as localtime_r need not read the
    // variable again themselves.
    tzset();
    ready(Block());
    const std::time_t before = std::time(nullptr);
    const am::json::Json answer = executor.getSettings(am::json::parse(R"({"datetime": "get"})"));
    const std::time_t after = std::time(nullptr);
    // The zone is restored before the assertions, because a failing ASSERT leaves the function and
    // later tests would otherwise run in this zone.
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();

    const std::string text = am::json::stringValue(am::json::member(answer, "datetime"));
    // Checked before parsing because strptime would also accept shorter numbers; the pattern
    // insists on the leading zeros and on nothing before or after.
    ASSERT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})"))) << text;
    std::tm parsed{};
    ASSERT_NE(strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &parsed), nullptr);
    // timegm reads the fields as UTC, but they are 9 h 30 min ahead of it, so 34200 seconds are
    // taken off: 09:30:00 in the answer becomes 00:00:00.
    const std::time_t asUtc = timegm(&parsed) - (9 * 3600 + 30 * 60);
    // The text has whole seconds, and one second of slack on each side covers a tick around the
    // call.
    EXPECT_GE(asUtc, before - 1);
    EXPECT_LE(asUtc, after + 1);
    EXPECT_TRUE(logged("strDatetime: " + text));
}

// The profile through the sandbox's device root.
class Profile : public am::testkit::SuiteSandboxTest {
protected:
    void SetUp() override { LogCapture::instance().mark(); }
    ClNetworkCommandExecutor executor;
};

TEST_F(Profile, MacAddressFromTheProfileFile)
{
    // The address is not checked for form: any string under the key is returned. Every other case
    // gives an empty string and is told apart by its log line. A number under the key counts as a
    // missing key, and broken JSON yields nothing even though the address can be read in it.
    const struct {
        const char* name;
        const char* content;  // nullptr: no file
        const char* mac;
        const char* log;  // a message logged, or its start when it ends in '*'
    } cases[] = {
        {"several lines", "{\n  \"region\": \"us\",\n  \"mac address\":\n    \"0011AABBCCDD\"\n}\n", "0011AABBCCDD",
         "PROFILE_MACADDRESS: 0011AABBCCDD"},
        {"passed on unchecked", "{\"mac address\": \"not a mac\"}", "not a mac", "PROFILE_MACADDRESS: not a mac"},
        {"no mac address", "{\"region\": \"us\"}", "", "key not found: mac address"},
        {"a number under it", "{\"mac address\": 1122334455}", "", "key not found: mac address"},
        {"broken JSON", "{\"mac address\": \"0011AABBCCDD\"", "", "[json.exception.parse_error*"},
        {"not an object", "[\"0011AABBCCDD\"]", "", "Unknown json profile"},
        {"empty file", "", "", "Unknown json profile"},
        {"missing file", nullptr, "", "fstm_Profile.fail()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case wrote; for the last case, which has no content, this is
        // what makes the file absent.
        s_sandbox->remove("/usr/share/setting/profile.json");
        if (c.content) {
            ASSERT_TRUE(s_sandbox->writeFile("/usr/share/setting/profile.json", c.content));
        }
        LogCapture::instance().mark();
        EXPECT_EQ(executor.getMacAddress(), c.mac);
        const std::string log = c.log;
        bool found = false;
        for (const auto& m : LogCapture::instance().messages()) {
            // With a trailing '*' the rest is compared as a prefix: rfind with start position 0
            // can match only at the beginning. This is needed for the parse error, whose remaining
            // text depends on the parser. Without the '*' the message must be equal. The entry
            // must not be empty, as back() is called on it.
            found = found || (log.back() == '*' ? m.rfind(log.substr(0, log.size() - 1), 0) == 0 : m == log);
        }
        EXPECT_TRUE(found) << LogCapture::instance().text();
    }
    s_sandbox->remove("/usr/share/setting/profile.json");
    LogCapture::instance().mark();
    // Without a file readProfile gives a null value, not an empty object, so callers have to
    // expect a result that is no object.
    EXPECT_TRUE(executor.readProfile().is_null());
    EXPECT_TRUE(LogCapture::instance().contains("fstm_Profile.fail()"));
}

}  // namespace
