// Camera-link catalogue: the frame each command method puts on the link, read back from the simulated RTOS.
#include "camlink_rtos_fixture.h"

#include <functional>

namespace {

using camlinktest::CamlinkRtosTest;

using Call = std::function<int(ClZuvoZodo&, unsigned int*)>;

// One row of the frame table: a method call with fixed arguments and the command words and
// parameters that must arrive for it. The row doesn't give the frame's code and version words,
// because those are the same for all rows and the test body checks them.
struct FrameCase {
    // Becomes the test's name through caseName, so it must stay unique in the table. Rows that
    // call one method with different arguments therefore carry the argument too, as in "setFocus
    // 2" and "setFocus 1".
    const char* what;
    // Binds the arguments in the table itself, so methods of different signatures share one type.
    // The pointer is the four-word results buffer each method takes last.
    Call call;
    // For a query this is the setting's main command with bit 31 set: getZuvoTilt asks with
    // 0x800E0600 where setZuvoTilt sends 0xE0600.
    UINT32 main;
    // Means something only together with the main command, since 0x100 recurs under many of them.
    // Even the pair need not name one method: getZuvoFocusAfArea and getZuvoFocusAfState send the
    // same frame.
    UINT32 sub;
    // Unsigned words as they travel, so a negative argument is listed as its two's complement: the
    // -1 given to setMaskSize is expected as 0xFFFFFFFF.
    UINT32 params[4];
};

// Expected frames written from the command tables, a few per packing rule and each exception.
const FrameCase kFrames[] = {
    // Arguments in order, unused words 0.
    {"setBootFinish", [](ClZuvoZodo& z, unsigned int* r) { return z.setBootFinish(r); }, 0x100, 0x100, {0, 0, 0, 0}},
    {"setEvCompensation", [](ClZuvoZodo& z, unsigned int* r) { return z.setEvCompensation(7, r); }, 0x10100, 0x100,
     {7, 0, 0, 0}},
    {"setCcMatrix", [](ClZuvoZodo& z, unsigned int* r) { return z.setCcMatrix(1, 2, 3, 4, r); }, 0x10100, 0x400,
     {1, 2, 3, 4}},
    {"setMaskSize", [](ClZuvoZodo& z, unsigned int* r) { return z.setMaskSize(-1, 20, 30, 40, r); }, 0x10E00, 0x300,
     {0xFFFFFFFFu, 20, 30, 40}},
    {"setFaceDetectionConfigurationFaceCount",
     [](ClZuvoZodo& z, unsigned int* r) { return z.setFaceDetectionConfigurationFaceCount(3, r); }, 0x10A00, 0x100,
     {3, 0, 0, 0}},
    {"setChangeMode", [](ClZuvoZodo& z, unsigned int* r) { return z.setChangeMode(15, r); }, 0x20100, 0x100,
     {15, 0, 0, 0}},
    {"setCalender", [](ClZuvoZodo& z, unsigned int* r) { return z.setCalender(0x07E80C10, 0x0A1E2D02, r); }, 0x40300,
     0x100, {0x07E80C10, 0x0A1E2D02, 0, 0}},
    {"setZuvoZoomStop", [](ClZuvoZodo& z, unsigned int* r) { return z.setZuvoZoomStop(r); }, 0xE0100, 0x100,
     {0, 0, 0, 0}},
    {"setZuvoTilt", [](ClZuvoZodo& z, unsigned int* r) { return z.setZuvoTilt(1, 2, 3, 4, r); }, 0xE0600, 0x300,
     {1, 2, 3, 4}},
    {"setZuvoFocusAfArea", [](ClZuvoZodo& z, unsigned int* r) { return z.setZuvoFocusAfArea(5, r); }, 0xE0200, 0x500,
     {5, 0, 0, 0}},
    {"setZuvoNoiseReduction", [](ClZuvoZodo& z, unsigned int* r) { return z.setZuvoNoiseReduction(2, r); }, 0xF0100,
     0x100, {2, 0, 0, 0}},

    // Queries: bit 31 set, the setting's sub command, no parameters.
    {"getRotate", [](ClZuvoZodo& z, unsigned int* r) { return z.getRotate(r); }, 0x80010E00u, 0x100, {0, 0, 0, 0}},
    {"getDiplaySize", [](ClZuvoZodo& z, unsigned int* r) { return z.getDiplaySize(r); }, 0x80010F00u, 0x100,
     {0, 0, 0, 0}},
    {"getFaceDetectionConfigurationFrameSize",
     [](ClZuvoZodo& z, unsigned int* r) { return z.getFaceDetectionConfigurationFrameSize(r); }, 0x80010A00u, 0x100,
     {0, 0, 0, 0}},
    {"getFWVersionRtos", [](ClZuvoZodo& z, unsigned int* r) { return z.getFWVersionRtos(r); }, 0x80040200u, 0x100,
     {0, 0, 0, 0}},
    {"getFWVersionCm0", [](ClZuvoZodo& z, unsigned int* r) { return z.getFWVersionCm0(r); }, 0x80040200u, 0x200,
     {0, 0, 0, 0}},
    {"getZuvoFocusAfArea", [](ClZuvoZodo& z, unsigned int* r) { return z.getZuvoFocusAfArea(r); }, 0x800E0200u,
     0x800, {0, 0, 0, 0}},
    {"getZuvoFocusAfState", [](ClZuvoZodo& z, unsigned int* r) { return z.getZuvoFocusAfState(r); }, 0x800E0200u,
     0x800, {0, 0, 0, 0}},
    {"getCmosBridgeFpgaVersion", [](ClZuvoZodo& z, unsigned int* r) { return z.getCmosBridgeFpgaVersion(r); },
     0x800E0D00u, 0x100, {0, 0, 0, 0}},
    {"getZuvoHdmiCommandSignalInfo",
     [](ClZuvoZodo& z, unsigned int* r) { return z.getZuvoHdmiCommandSignalInfo(r); }, 0x800E0E00u, 0x200,
     {0, 0, 0, 0}},
    // The one query with parameters, and the one whose sub command is its argument.
    {"getZuvoIOExpander", [](ClZuvoZodo& z, unsigned int* r) { return z.getZuvoIOExpander(1, 6, r); }, 0x800E0C00u,
     0x100, {1, 6, 0, 0}},
    {"getHardwareStatus 0x100", [](ClZuvoZodo& z, unsigned int* r) { return z.getHardwareStatus(0x100, r); },
     0x80040100u, 0x100, {0, 0, 0, 0}},
    {"getHardwareStatus 0x200", [](ClZuvoZodo& z, unsigned int* r) { return z.getHardwareStatus(0x200, r); },
     0x80040100u, 0x200, {0, 0, 0, 0}},

    // A fixed first word, then the arguments.
    {"setVideoConfCompressionRetio",
     [](ClZuvoZodo& z, unsigned int* r) { return z.setVideoConfCompressionRetio(9, r); }, 0x10D00, 0x500,
     {2, 9, 0, 0}},
    {"setStillCapture", [](ClZuvoZodo& z, unsigned int* r) { return z.setStillCapture(2, 77, r); }, 0x50300, 0x400,
     {3, 2, 77, 0}},
    {"setMoviePlay", [](ClZuvoZodo& z, unsigned int* r) { return z.setMoviePlay(1, 2, 3, r); }, 0x50300, 0x500,
     {3, 1, 2, 3}},
    {"setStillPlayback", [](ClZuvoZodo& z, unsigned int* r) { return z.setStillPlayback(2, r); }, 0x50300, 0x600,
     {1, 2, 0, 0}},
    {"setFilePath", [](ClZuvoZodo& z, unsigned int* r) { return z.setFilePath(9, r); }, 0x20100, 0x200,
     {0x4FE90050u, 9, 0, 0}},
    {"setZuvoEepromWrite", [](ClZuvoZodo& z, unsigned int* r) { return z.setZuvoEepromWrite(7, r); }, 0xE0F00, 0x100,
     {0x60, 7, 0, 0}},
    // The one-push trigger is the AF-area command with area 5: the same frame as setZuvoFocusAfArea(5).
    {"setZuvoFocusOnePushTrigger", [](ClZuvoZodo& z, unsigned int* r) { return z.setZuvoFocusOnePushTrigger(r); },
     0xE0200, 0x500, {5, 0, 0, 0}},
    {"setReadyComparePicture", [](ClZuvoZodo& z, unsigned int* r) { return z.setReadyComparePicture(0xC9000000u, 2, r); },
     0x50100, 0x100, {0xC9000000u, 2, 0, 0}},

    // White balance: the two values only with mode 11.
    {"setWhiteBalance 11", [](ClZuvoZodo& z, unsigned int* r) { return z.setWhiteBalance(11, 20, 30, r); }, 0x10100,
     0x200, {11, 20, 30, 0}},
    {"setWhiteBalance 0", [](ClZuvoZodo& z, unsigned int* r) { return z.setWhiteBalance(0, 20, 30, r); }, 0x10100,
     0x200, {0, 0, 0, 0}},
    {"setWhiteBalance 12", [](ClZuvoZodo& z, unsigned int* r) { return z.setWhiteBalance(12, 5, 6, r); }, 0x10100,
     0x200, {12, 0, 0, 0}},
    // Focus: the position only with mode 2.
    {"setFocus 2", [](ClZuvoZodo& z, unsigned int* r) { return z.setFocus(2, 9, r); }, 0x10100, 0x1000, {2, 9, 0, 0}},
    {"setFocus 1", [](ClZuvoZodo& z, unsigned int* r) { return z.setFocus(1, 9, r); }, 0x10100, 0x1000, {1, 0, 0, 0}},
    // Playback operation: the position only with 7, the speed only with 5 and 6, else 3.
    {"setPlaybackOperation 7", [](ClZuvoZodo& z, unsigned int* r) { return z.setPlaybackOperation(7, 42, 9, r); },
     0x30200, 0x100, {7, 42, 3, 0}},
    {"setPlaybackOperation 5", [](ClZuvoZodo& z, unsigned int* r) { return z.setPlaybackOperation(5, 42, 1, r); },
     0x30200, 0x100, {5, 0, 1, 0}},
    {"setPlaybackOperation 6", [](ClZuvoZodo& z, unsigned int* r) { return z.setPlaybackOperation(6, 42, 0, r); },
     0x30200, 0x100, {6, 0, 0, 0}},
    {"setPlaybackOperation 2", [](ClZuvoZodo& z, unsigned int* r) { return z.setPlaybackOperation(2, 42, 9, r); },
     0x30200, 0x100, {2, 0, 3, 0}},
    // Playback file path: the path buffer, the number, 1 only for exactly "jpeg".
    {"setPlaybackFilePath jpeg", [](ClZuvoZodo& z, unsigned int* r) { return z.setPlaybackFilePath(12, "jpeg", r); },
     0x30200, 0x200, {0x4FE90050u, 12, 1, 0}},
    {"setPlaybackFilePath jpg", [](ClZuvoZodo& z, unsigned int* r) { return z.setPlaybackFilePath(12, "jpg", r); },
     0x30200, 0x200, {0x4FE90050u, 12, 0, 0}},
    {"setPlaybackFilePath JPEG", [](ClZuvoZodo& z, unsigned int* r) { return z.setPlaybackFilePath(12, "JPEG", r); },
     0x30200, 0x200, {0x4FE90050u, 12, 0, 0}},
    {"setPlaybackFilePath mp4", [](ClZuvoZodo& z, unsigned int* r) { return z.setPlaybackFilePath(3, "mp4", r); },
     0x30200, 0x200, {0x4FE90050u, 3, 0, 0}},
};

// Adds the table row to the link fixture, which supplies the client, the frames received by the
// simulated RTOS and the log.
class CamlinkFrameTest : public CamlinkRtosTest, public ::testing::WithParamInterface<FrameCase> {};

// Runs one row: calls the method, then compares the single frame the simulated RTOS received, word
// by word. A method that sent a second frame, or none, fails on the count before any word is
// looked at.
TEST_P(CamlinkFrameTest, TheMethodSendsItsFrame)
{
    const FrameCase& c = GetParam();
    // The buffer starts with ones, not zeros, so a method that let old buffer contents slip into
    // unused parameter words would show a 1 where the table expects 0.
    unsigned int r[4] = {1, 1, 1, 1};
    EXPECT_EQ(c.call(*client, r), 0);
    const auto frames = received();
    // An ASSERT, since the lines below index frames[0] and must not run on an empty list.
    ASSERT_EQ(frames.size(), 1u);
    // The marker word of a command frame. Answers carry a different one, 0x6666BBBB, which is how
    // the log lines of rejected answers show it.
    EXPECT_EQ(frames[0].code, 0x5555AAAAu);
    EXPECT_EQ(frames[0].version, 1u);
    // A mismatch prints the received word in hex as well, the form in which the table and the
    // client's log write commands.
    EXPECT_EQ(frames[0].main, c.main) << std::hex << frames[0].main;
    EXPECT_EQ(frames[0].sub, c.sub) << std::hex << frames[0].sub;
    for (int i = 0; i < 4; ++i) {
        // Counted from 1 in the failure text, to match the client's own log lines, which speak of
        // param1 to param4.
        EXPECT_EQ(frames[0].params[i], c.params[i]) << "parameter " << i + 1;
    }
}

// Turns a row's text into a name GoogleTest accepts, which allows only letters, digits and
// underscores: "getHardwareStatus 0x100" becomes "getHardwareStatus_0x100". Two texts that differ
// only in such replaced characters would collide, and duplicate names are refused at start-up.
std::string caseName(const ::testing::TestParamInfo<FrameCase>& info)
{
    std::string name;
    for (const char* p = info.param.what; *p != '\0'; ++p) {
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char can hold.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

// Each row becomes a test of its own, so a single method can be picked by a filter on its name,
// and one wrong frame doesn't hide the others.
INSTANTIATE_TEST_SUITE_P(Catalogue, CamlinkFrameTest, ::testing::ValuesIn(kFrames), caseName);

// Methods that send nothing: the unused USB mode, and the parts this model does not have.
struct SilentCase {
    // Used as the test's name without any replacing, so it must be a plain identifier.
    const char* what;
    Call call;
    // Whether the call leaves a line with "unused" in the log. The test compares for equality, so
    // false demands that the line is absent.
    bool logsUnused;
};

// These calls return 0 like an accepted setting, so the status alone doesn't tell a caller that
// nothing went out. Only the USB mode says so in the log.
const SilentCase kSilent[] = {
    {"setVideoUsbMode", [](ClZuvoZodo& z, unsigned int* r) { return z.setVideoUsbMode(1, r); }, true},
    {"setZuvoRgbInputSwitching", [](ClZuvoZodo& z, unsigned int* r) { return z.setZuvoRgbInputSwitching(1, r); },
     false},
    {"setZuvoIOExpander", [](ClZuvoZodo& z, unsigned int* r) { return z.setZuvoIOExpander(1, 6, 0, r); }, false},
};

// Shares the link fixture, so that "nothing sent" is judged by what the simulated RTOS received
// and not by the client's own account.
class CamlinkSilentTest : public CamlinkRtosTest, public ::testing::WithParamInterface<SilentCase> {};

// Checks the three marks of a silent method: status 0, no frame at the RTOS, and a results buffer
// left alone.
TEST_P(CamlinkSilentTest, NothingIsSentAndTheResultsStayAsTheyWere)
{
    // Sevens make both a zeroed buffer and a filled one visible. A command that does reach the
    // link writes the buffer: it holds zeros after an accepted setting or a time-out.
    unsigned int r[4] = {7, 7, 7, 7};
    EXPECT_EQ(GetParam().call(*client, r), 0);
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(r[0], 7u);
    EXPECT_EQ(r[3], 7u);
    EXPECT_EQ(logged("unused"), GetParam().logsUnused);
}

// The prefix can be the same as for the frame table, because the full test name also contains the
// fixture class.
INSTANTIATE_TEST_SUITE_P(Catalogue, CamlinkSilentTest, ::testing::ValuesIn(kSilent),
                         [](const ::testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.what); });

// The name a failing method logs: its own, but for two.
struct LoggedNameCase {
    Call call;
    // The exact text of the last log line, and also the test's name, so it has to be unique in
    // this table and free of spaces.
    const char* logged;
};

// Two ordinary rows stand beside the two exceptions. getIsoGain logs the shorter "getIso", and the
// HDMI signal query logs "Comnand" with an n. These are the strings the client writes, so
// correcting the spelling here would break the match.
const LoggedNameCase kLoggedNames[] = {
    {[](ClZuvoZodo& z, unsigned int* r) { return z.setRotate(0, r); }, "setRotate"},
    {[](ClZuvoZodo& z, unsigned int* r) { return z.getIsoGain(r); }, "getIso"},
    {[](ClZuvoZodo& z, unsigned int* r) { return z.getZuvoHdmiCommandSignalInfo(r); }, "getZuvoHdmiComnandSignalInfo"},
    {[](ClZuvoZodo& z, unsigned int* r) { return z.setZuvoRequestSysteReset(r); }, "setZuvoRequestSysteReset"},
};

// Needs the link fixture for its fault switch and its view of the log.
class CamlinkLoggedNameTest : public CamlinkRtosTest, public ::testing::WithParamInterface<LoggedNameCase> {};

// Any failure would do to bring out the name. The failing probe is the simplest, as it ends the
// command with -3 before a frame is sent and needs no rule for each main and sub command.
TEST_P(CamlinkLoggedNameTest, AFailureEndsWithTheMethodsShortName)
{
    fault("probe", true);
    unsigned int r[4] = {};
    EXPECT_EQ(GetParam().call(*client, r), -3);
    const auto m = messages();
    // back() on an empty list is undefined, so the test stops here if nothing was logged.
    ASSERT_FALSE(m.empty());
    // Compares the whole last line: the link's error lines and the command's words come earlier,
    // and the name closes the group.
    EXPECT_EQ(m.back(), GetParam().logged);
}

// Named after the logged text, because these rows have no separate name field.
INSTANTIATE_TEST_SUITE_P(Catalogue, CamlinkLoggedNameTest, ::testing::ValuesIn(kLoggedNames),
                         [](const ::testing::TestParamInfo<LoggedNameCase>& info) {
                             return std::string(info.param.logged);
                         });

}  // namespace
