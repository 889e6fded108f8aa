// GET command reader: every GET key over settings blocks in the sandbox's shared file and over profile files.
#include "AbstService.h"
#include "ClConfFileReader.h"
#include "am_testkit.h"
#include "log_capture.h"
#include "serial_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using am::testkit::LogCapture;

namespace {

// These are the paths the service uses. Calls on s_sandbox take them as they stand, while a raw
// system call such as symlink or lstat needs the result of hostPath.
const char* const SHARED_FILE = "/run/shm/camera.conf";
const char* const PROFILE = "/usr/share/setting/profile.json";
const char* const SPEED_LOG = "/tmp/usbtransferspeedlog.txt";

// A settings block as the hub writes it: words at their offsets, the rest zero.
class Block {
public:
    // Zero is a real code and not a gap: a fresh block answers "AUTO" to MNGRES but is refused for
    // MNGFLK, whose codes start at 1.
    Block() : bytes_(ALL_SETTING_VALUE_SIZE, '\0') {}
    // The value goes in as four raw bytes in the machine's own order. The offset is not checked,
    // so offset + 4 must stay within ALL_SETTING_VALUE_SIZE. Calls chain, and on the same offset
    // the last one wins.
    Block& word(std::size_t offset, int32_t value)
    {
        std::memcpy(&bytes_[offset], &value, sizeof value);
        return *this;
    }
    // No NUL is written after the text. "K1.0" in a sixteen-byte field ends at the constructor's
    // zeros, sixteen characters fill the field to its last byte, and longer text would run on into
    // the next field.
    Block& text(std::size_t offset, const std::string& value)
    {
        std::memcpy(&bytes_[offset], value.data(), value.size());
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// SetUp clears the captured log, the command log and the planted dmesg, but no files. A test that
// depends on the profile or the speed log being there, or being absent, has to arrange that
// itself.
class ConfFileReaderTest : public am::testkit::SuiteSandboxTest {
protected:
    void SetUp() override
    {
        LogCapture::instance().mark();
        s_sandbox->clearCommandLog();
        s_sandbox->clearPlants("dmesg");
    }

    // Writes the block to the shared file and hands the reader what the service reads back from it.
    void load(const Block& block, bool ready = true)
    {
        // The block takes the same way as in the service, through the file and getSharedSetting,
        // so a wrong offset or struct size shows up in the replies. ASSERT_TRUE needs a function
        // returning void, hence no result here.
        ASSERT_TRUE(s_sandbox->writeFile(SHARED_FILE, block.bytes()));
        stAllSettingValue_t settings;
        ASSERT_TRUE(apps_service::getSharedSetting(&settings));
        reader.setSharedSettings(settings);
        reader.setReadySharedMemory(ready);
    }

    // The reply frame between STX and ETX of one GET command.
    std::string ask(const std::string& key, const std::vector<std::string>& parameters = {})
    {
        // A refused GET also leaves m_baErrorCode empty: the failure travels as the value ERR3
        // inside an ordinary frame, so buildReply serves both outcomes.
        ClCommand command = serialtest::makeCommand(key, parameters);
        reader.exectute(&command);
        EXPECT_TRUE(command.m_baErrorCode.isEmpty());
        command.buildReply();
        const std::string frame = command.m_baReply.toStdString();
        EXPECT_EQ(frame.front(), '\x02');
        EXPECT_EQ(frame.back(), '\x03');
        // Only the two framing bytes go: a frame of 15 bytes around "@MNG;RES;AUTO" gives
        // substr(1, 13).
        return frame.substr(1, frame.size() - 2);
    }

    // The six-letter key is split after its third letter, so "MNGRES" with "AUTO" becomes
    // "@MNG;RES;AUTO". A key shorter than three letters would make substr throw.
    static std::string answer(const std::string& key, const std::string& values)
    {
        return "@" + key.substr(0, 3) + ";" + key.substr(3) + ";" + values;
    }
    static std::string failure(const std::string& key) { return answer(key, "ERR3"); }

    bool logged(const std::string& message) const { return LogCapture::instance().contains(message); }

    // GoogleTest builds a new fixture for each test, so the reader starts fresh there. Within a
    // test it keeps the last loaded settings and ready flag until the next load.
    ClConfFileReader reader;
};

// A settings key: its field's offset, its log name and what each stored code answers.
struct CodedKey {
    const char* key;
    std::size_t offset;
    const char* logName;
    // This must hold at least one pair, because the test reuses front() for the parameter and
    // readiness checks. The list of unmapped codes may be empty, as for STGZOM, which sends any
    // number as it is.
    std::vector<std::pair<int32_t, std::string>> answers;
    std::vector<int32_t> unmapped;
};

std::vector<std::pair<int32_t, std::string>> numbers(int32_t low, int32_t high)
{
    std::vector<std::pair<int32_t, std::string>> out;
    for (int32_t n = low; n <= high; ++n) {
        out.emplace_back(n, std::to_string(n));
    }
    return out;
}

std::vector<CodedKey> codedKeys()
{
    std::vector<std::pair<int32_t, std::string>> brightness;
    // The stored scale runs against the sent one: code 0 answers "18", code 18 answers "0". BTNAPT
    // turns the value round in the same way when setting it.
    for (int32_t n = 0; n <= 18; ++n) {
        brightness.emplace_back(n, std::to_string(18 - n));
    }
    const std::vector<std::pair<int32_t, std::string>> onOff = {{0, "OFF"}, {1, "ON"}};
    // Each log name has to match the reader's message letter for letter. These 38 keys read one
    // word each; the other 13 of the 51 join several fields or read the clock, the profile or the
    // kernel log, and have tests of their own.
    return {
        {"MNGRES", 28, "iResolutionState", {{0, "AUTO"}, {1, "HD"}, {2, "UHD"}, {3, "UXGA"}, {4, "FHD"}, {5, "XGA"}}, {9, -1, 6}},
        {"MNGOIA", 44, "iAspectRatioState", {{0, "NORMAL"}, {1, "FULL"}}, {2}},
        {"MNGFLK", 48, "iFlickerState", {{1, "50"}, {2, "60"}, {3, "OFF"}}, {0, 4}},
        {"MNGNDF", 160, "iNdFilter", {{2, "ON"}, {3, "OFF"}}, {0, 1}},
        {"MNGUSB", 52, "iUsbModeState", {{0, "UVC"}, {1, "STORAGE"}}, {2}},
        {"MNGASW", 56, "iSoundSwitchState", {{0, "INTERNAL"}, {1, "EXT"}, {2, "HDMI"}, {3, "OFF"}, {4, "LINE"}}, {5}},
        {"MNGAVL", 60, "iSoundVolumeState", numbers(0, 10), {11, -1}},
        {"MNGOVL", 72, "iTouchVolumeState", numbers(0, 5), {6, 10}},
        {"MNGMQL", 76, "iVideoRecQualityState",
         {{0, "SUPERFINE"}, {1, "FINE"}, {2, "STANDARD"}, {3, "ECONOMY"}, {4, "FASTECONOMY"}}, {5}},
        {"MNGVCM", 80, "iVideoCompressionTypeState", {{0, "HEVC"}, {1, "H264"}}, {2}},
        {"MNGRMD", 84, "iVideoModeState", {{0, "NORMAL"}, {1, "LAPSE"}}, {2}},
        {"MNGLTM", 88, "iTimelapseState",
         {{0, "1MIN"}, {1, "10MIN"}, {2, "30MIN"}, {3, "1HOUR"}, {4, "3HOUR"}, {5, "6HOUR"}}, {6}},
        {"MNGBLT", 92, "iBacklightOffState", {{0, "OFF"}, {1, "30SEC"}, {2, "1MIN"}, {3, "5MIN"}, {4, "10MIN"}}, {5}},
        {"MNGPOT", 96, "iLowPowerMode", {{0, "OFF"}, {1, "30MIN"}, {2, "1HOUR"}, {3, "2HOUR"}, {4, "3HOUR"}}, {5}},
        {"MNGLAG", 100, "iLanguageState", {{0, "EN"}, {1, "JA"}, {2, "GE"}, {3, "FR"}, {4, "CH"}}, {5}},
        {"MNGIRA", 104, "iRotationAngleState", {{0, "90"}, {1, "180"}}, {2}},
        {"MNGFCM", 108, "iFreezeImageState", onOff, {2}},
        {"MNGAFM", 112, "iAfModeState", {{0, "ONCE"}, {1, "ZOOM SYNC"}, {2, "ALWAYS"}}, {3}},
        {"MNGEZM", 116, "iDigitalzoomModeState", onOff, {2}},
        {"MNGWBL", 120, "iWhitebalanceState", {{0, "AUTO"}, {1, "ONCE"}, {2, "F-LAMP"}, {3, "OUTDOOR"}, {4, "INDOOR"}}, {5}},
        {"MNGIMD", 124, "iImageModeState", {{0, "STD"}, {1, "EMPHASIS"}, {2, "COLOR"}, {3, "W/B"}, {4, "DLP"}}, {5}},
        {"MNGIMS", 128, "iMaskState", onOff, {2}},
        {"MNGCOC", 148, "iContourCorrectState", numbers(0, 10), {11}},
        {"MNGCTR", 152, "iContrastState", numbers(0, 10), {11}},
        {"MNGAPO", 168, "iAutoPowerOn", onOff, {2}},
        {"MNGSMB", 292, "iSettingMenuButton", onOff, {2}},
        {"MNGLCK", 296, "iAutoLock", onOff, {2}},
        {"MNGWOL", 308, "iWolSettingState", onOff, {2}},
        {"STGREC", 0, "iRecordState", numbers(0, 1), {2}},
        {"STGROT", 8, "iRotationState", {{0, "0"}, {90, "90"}, {180, "180"}, {270, "270"}}, {45, 360}},
        {"STGAPT", 20, "iBrightnessState", brightness, {19, -1}},
        {"STGLSW", 12, "iLightingState", numbers(0, 1), {2}},
        {"STGAFS", 224, "iAFState", numbers(0, 1), {2}},
        {"STGFRZ", 4, "iFreezeState", numbers(0, 1), {2}},
        {"STGATF", 16, "iAntireflectionState", numbers(0, 1), {2}},
        {"STGLCK", 300, "iAutoLockState", numbers(0, 1), {2}},
        {"STGSIN", 200, "iSwitchInputState", numbers(0, 11), {12, -1}},
        {"STGZOM", 456, "iZoomPos", {{0, "0"}, {32128, "32128"}, {-5, "-5"}, {INT32_MIN, "-2147483648"}}, {}},
    };
}

TEST_F(ConfFileReaderTest, EverySettingsKeyAnswersItsCodesAndRefusesTheOthers)
{
    for (const auto& row : codedKeys()) {
        for (const auto& [code, text] : row.answers) {
            load(Block().word(row.offset, code));
            EXPECT_EQ(ask(row.key), answer(row.key, text)) << row.key << " " << code;
        }
        for (const int32_t code : row.unmapped) {
            load(Block().word(row.offset, code));
            // Marking after load and just before ask ties the messages checked below to this one
            // request; otherwise a line from an earlier code could satisfy them.
            LogCapture::instance().mark();
            EXPECT_EQ(ask(row.key), failure(row.key)) << row.key << " " << code;
            EXPECT_TRUE(logged("Unknown " + std::string(row.logName) + ": " + std::to_string(code))) << row.key;
            EXPECT_TRUE(logged("Read param error!"));
        }
        // A GET request carries no parameter; "MNGFCM" answers and keeps the later ones.
        load(Block().word(row.offset, row.answers.front().first));
        // The answer takes the place of the first parameter only: with code 0 stored, X, Y and Z
        // come back as "OFF;Y;Z". The other keys in the table refuse even a single parameter.
        if (std::string(row.key) == "MNGFCM") {
            EXPECT_EQ(ask(row.key, {"X", "Y", "Z"}), answer(row.key, row.answers.front().second + ";Y;Z"));
        } else {
            LogCapture::instance().mark();
            EXPECT_EQ(ask(row.key, {"X"}), failure(row.key)) << row.key;
            EXPECT_TRUE(logged("Read param error!"));
        }
        // Before the hub has announced the block nothing but the clock and the profile answers.
        load(Block().word(row.offset, row.answers.front().first), false);
        // The block holds a code that was answered a moment ago, so the refusal can come only from
        // the ready flag.
        LogCapture::instance().mark();
        EXPECT_EQ(ask(row.key), failure(row.key)) << row.key;
        EXPECT_TRUE(logged("Settings has not ready!"));
    }
}

TEST_F(ConfFileReaderTest, TheTableHoldsTheFiftyOneKeysAndNoOthers)
{
    const char* keys[] = {"MNGRES", "MNGOIA", "MNGFLK", "MNGNDF", "MNGUSB", "MNGASW", "MNGAVL", "MNGOVL", "MNGMQL",
                          "MNGVCM", "MNGRMD", "MNGLTM", "MNGBLT", "MNGPOT", "MNGLAG", "MNGTST", "MNGIRA", "MNGFCM",
                          "MNGAFM", "MNGEZM", "MNGWBL", "MNGIMD", "MNGIMS", "MNGIMK", "MNGCOC", "MNGCTR", "MNGAPO",
                          "MNGMAC", "MNGVER", "MNGSMB", "MNGLCK", "MNGWOL", "STGMNT", "STGREC", "STGROT", "STGAPT",
                          "STGLSW", "STGAFS", "STGFRZ", "STGATF", "STGZOM", "STGLEN", "STGLCK", "STGSIN", "ADGUID",
                          "ADGDST", "ADGSER", "ADGMAC", "ADGCRD", "ADGMDN", "ADGUTS"};
    // The count guards the list above and not the reader: a new GET key has to be added here by
    // hand and the number raised.
    EXPECT_EQ(std::size(keys), 51u);
    for (const char* key : keys) {
        EXPECT_TRUE(reader.isGetKey(key)) << key;
    }
    // ADGBFA and ADGFCS look like GET keys but are sent as requests by ClIPCCommandCreator. The
    // rest are a SET key, a key in lower case, one letter too few, one too many, and nothing at
    // all.
    for (const char* key : {"ADGBFA", "ADGFCS", "MNSRES", "mngres", "MNGRE", "MNGRESX", ""}) {
        EXPECT_FALSE(reader.isGetKey(key)) << key;
    }
    load(Block());
    EXPECT_EQ(ask("MNGXYZ"), failure("MNGXYZ"));
    EXPECT_TRUE(logged("Unknown command : MNGXYZ"));
}

TEST_F(ConfFileReaderTest, TheFramesOfTheCommandSetAreSentByteForByte)
{
    load(Block().word(28, 0));
    EXPECT_EQ(ask("MNGRES"), "@MNG;RES;AUTO");
    load(Block().word(28, 9));
    EXPECT_EQ(ask("MNGRES"), "@MNG;RES;ERR3");
    // The block stores a corner and a size, the reply gives two corners: 32 + 64 = 96 on both
    // axes. MNSIMK does the reverse when setting the mask.
    load(Block().word(132, 32).word(136, 32).word(140, 64).word(144, 64));
    EXPECT_EQ(ask("MNGIMK"), "@MNG;IMK;32;32;96;96");
    load(Block().word(132, -3).word(136, 0).word(140, 0).word(144, 5));
    EXPECT_EQ(ask("MNGIMK"), "@MNG;IMK;-3;0;-3;5");  // a value of 0 is the text "0", never dropped
    // The card at 212 counts 1 and the USB medium at 216 counts 2, so both together give 3.
    load(Block().word(212, 1).word(216, 1));
    EXPECT_EQ(ask("STGMNT"), "@STG;MNT;3");
    load(Block().word(20, 0));
    EXPECT_EQ(ask("STGAPT"), "@STG;APT;18");
    // Magnification 24.0: 12 * 256 / (256 - (p - 16384) / 64) with p = 24576.
    load(Block().word(224, 0).word(460, 1).word(456, 24576));
    // The magnification is sent in hundredths without a decimal point, so 24.0 becomes 2400.
    EXPECT_EQ(ask("STGLEN"), "@STG;LEN;0;1;2400");
    load(Block().word(224, 1).word(460, 0).word(456, 0));
    EXPECT_EQ(ask("STGLEN"), "@STG;LEN;1;0;100");
    // At p = 32768 the divisor of the formula reaches zero, so 40000 lies beyond its range and the
    // reply is 288.00. The focus word 7 passes through unchecked here, although STGAFS, which
    // reads the same offset, refuses 2.
    load(Block().word(224, 7).word(460, 0).word(456, 40000));
    EXPECT_EQ(ask("STGLEN"), "@STG;LEN;7;0;28800");
}

TEST_F(ConfFileReaderTest, MountStateAddsTheMediaAndRefusesOtherWords)
{
    const struct {
        int32_t sd, usb;
        const char* reply;
        const char* log;
    } cases[] = {{0, 0, "@STG;MNT;0", nullptr},
                 {1, 0, "@STG;MNT;1", nullptr},
                 {0, 1, "@STG;MNT;2", nullptr},
                 {2, 0, "@STG;MNT;ERR3", "Unknown iSdMountParam: 2"},
                 {0, -1, "@STG;MNT;ERR3", "Unknown iUsbMountParam: -1"}};
    for (const auto& c : cases) {
        load(Block().word(212, c.sd).word(216, c.usb));
        LogCapture::instance().mark();
        EXPECT_EQ(ask("STGMNT"), c.reply);
        // A null log marks the rows that succeed, for which no message is expected.
        if (c.log != nullptr) {
            EXPECT_TRUE(logged(c.log));
        }
    }
}

TEST_F(ConfFileReaderTest, VersionsAreTakenUpToTheirNulOrTheirSixteenBytes)
{
    // The fields lie sixteen bytes apart. The fourth value joins the texts at 408 and 440 with a
    // slash, and the one at 424 does not appear in the reply.
    load(Block().text(360, "K1.0").text(376, "L2.0").text(392, "M3.0").text(408, "P4.0").text(440, "H5.0"));
    EXPECT_EQ(ask("MNGVER"), "@MNG;VER;K1.0;L2.0;M3.0;P4.0/H5.0");
    EXPECT_TRUE(logged("cVerHdBaseT: H5.0"));
    // Fields filled to the last byte: the text stops at the field's end, not in the next field.
    load(Block()
             .text(360, "KKKKKKKKKKKKKKKK")
             .text(376, "LLLLLLLLLLLLLLLL")
             .text(392, "MMMMMMMMMMMMMMMM")
             .text(408, "PPPPPPPPPPPPPPPP")
             .text(424, "FFFFFFFFFFFFFFFF")
             .text(440, "HHHHHHHHHHHHHHHH")
             .word(456, 1234));
    // The word at 456 directly follows the last field and is not zero, so reading past byte
    // sixteen would add characters after the H's. The F's at 424 do the same job for the P's.
    EXPECT_EQ(ask("MNGVER"), "@MNG;VER;" + std::string(16, 'K') + ";" + std::string(16, 'L') + ";" +
                                 std::string(16, 'M') + ";" + std::string(16, 'P') + "/" + std::string(16, 'H'));
    // Empty lens and main versions drop out and the later values move forward.
    load(Block().text(360, "K1").text(408, "P4"));
    EXPECT_EQ(ask("MNGVER"), "@MNG;VER;K1;P4/");
    load(Block());
    // An empty first value is sent as "OK". The last value is never empty, since its slash is
    // there even when both of its parts are missing.
    EXPECT_EQ(ask("MNGVER"), "@MNG;VER;OK;/");
}

TEST_F(ConfFileReaderTest, TheClockAnswersWithoutTheBlockAndRefusesAParameter)
{
    load(Block(), false);
    const std::time_t before = std::time(nullptr);
    const std::string reply = ask("MNGTST");
    const std::time_t after = std::time(nullptr);
    // The length is checked first because substr(9) relies on it: nine characters for "@MNG;TST;",
    // then eight digits, a semicolon and six digits.
    ASSERT_EQ(reply.size(), std::string("@MNG;TST;yyyyMMdd;hhmmss").size()) << reply;
    std::tm parsed{};
    ASSERT_NE(strptime(reply.substr(9).c_str(), "%Y%m%d;%H%M%S", &parsed), nullptr) << reply;
    // With -1 mktime works out for itself whether summer time applies; the 0 from the initialiser
    // would shift the result by an hour in summer in some zones.
    parsed.tm_isdst = -1;
    const std::time_t told = std::mktime(&parsed);
    EXPECT_GE(told, before - 1);
    EXPECT_LE(told, after);
    EXPECT_EQ(ask("MNGTST", {"1"}), failure("MNGTST"));
}

// The four questions the parser asks before it serves a frame.
TEST_F(ConfFileReaderTest, StateQuestionsReadTheirWords)
{
    load(Block());
    EXPECT_FALSE(reader.isCameraOutput());
    EXPECT_TRUE(reader.isCameraInput());
    EXPECT_FALSE(reader.isMassStorage());
    EXPECT_FALSE(reader.isRecording());
    // Input is the one question answered by a zero: word 200 at 0 means the camera, and 3 turns it
    // to false. The other three need a 1 in words 240, 244 and 0.
    load(Block().word(240, 1).word(200, 3).word(244, 1).word(0, 1));
    EXPECT_TRUE(reader.isCameraOutput());
    EXPECT_FALSE(reader.isCameraInput());
    EXPECT_TRUE(reader.isMassStorage());
    EXPECT_TRUE(reader.isRecording());
    // A 2 separates a test for exactly 1 from a test for not zero: both questions must answer
    // false.
    load(Block().word(0, 2).word(240, 2));
    EXPECT_FALSE(reader.isRecording());
    EXPECT_FALSE(reader.isCameraOutput());
}

// In a raw string the escape reaches the JSON parser untouched, which turns it into the two UTF-8
// bytes c3 a9 expected for ADGMDN.
const char* const FULL_PROFILE = R"({"mac address": "00:11:22:33:44:55", "serial number": "SN 0001",
 "destination": "JP", "create day": "20240131", "model name": "Camera \u00e9",
 "vid": "0x1234", "massstorage": "0x5678", "pid": "0x9abc", "language": "ja"})";

TEST_F(ConfFileReaderTest, ProfileKeysSendTheProfileStringsAsStored)
{
    load(Block(), false);  // the profile keys do not wait for the block
    ASSERT_TRUE(s_sandbox->writeFile(PROFILE, FULL_PROFILE));
    EXPECT_EQ(ask("MNGMAC"), "@MNG;MAC;00:11:22:33:44:55");
    EXPECT_EQ(ask("ADGMAC"), "@ADG;MAC;00:11:22:33:44:55");
    EXPECT_EQ(ask("ADGSER"), "@ADG;SER;SN 0001");
    EXPECT_EQ(ask("ADGDST"), "@ADG;DST;JP");
    EXPECT_EQ(ask("ADGCRD"), "@ADG;CRD;20240131");
    EXPECT_EQ(ask("ADGMDN"), "@ADG;MDN;Camera \xc3\xa9");
    EXPECT_EQ(ask("ADGUID"), "@ADG;UID;0x1234;0x5678;0x9abc");
    EXPECT_TRUE(logged("PROFILE_DEVICE_MASSSTORAGEID: 0x5678"));
    EXPECT_EQ(ask("ADGSER", {"X"}), failure("ADGSER"));
    // Lines are joined without their ends.
    ASSERT_TRUE(s_sandbox->writeFile(PROFILE, "{\"serial\n number\": \"A\",\n\"model name\": \"B\"}\n"));
    // The line break sits inside the member name, so "serial number" is found only if the lines
    // are joined before parsing.
    EXPECT_EQ(ask("ADGSER"), "@ADG;SER;A");
}

TEST_F(ConfFileReaderTest, ADamagedProfileFailsOnlyTheProfileKeysUntilItIsRepaired)
{
    load(Block().word(28, 1));
    // A member that is present but not a string, such as the number 1234, counts as not found. The
    // missing "massstorage" shows that one absent member fails the whole reply instead of
    // shortening it.
    const struct {
        const char* text;  // nullptr: no file
        const char* log;
    } cases[] = {
        {nullptr, "fstm_Profile.fail()"},
        {R"(["vid", "pid"])", "Unknown json profile"},
        {R"("text")", "Unknown json profile"},
        {"{\"vid\": \"1\", // made here\n \"massstorage\": \"2\", \"pid\": \"3\"}", "Couldn't read profile"},
        {R"({"vid": 1234, "massstorage": "2", "pid": "3"})", "key not found: vid"},
        {R"({"vid": "1", "pid": "3"})", "key not found: massstorage"},
    };
    for (const auto& c : cases) {
        if (c.text == nullptr) {
            s_sandbox->remove(PROFILE);
        } else {
            ASSERT_TRUE(s_sandbox->writeFile(PROFILE, c.text));
        }
        LogCapture::instance().mark();
        EXPECT_EQ(ask("ADGUID"), failure("ADGUID")) << c.log;
        EXPECT_TRUE(logged(c.log)) << c.log;
        // The settings keys must not depend on the profile: code 1 at offset 28 still answers "HD"
        // while the profile is broken.
        EXPECT_EQ(ask("MNGRES"), "@MNG;RES;HD");
        // No reload follows the repair, so the next request succeeds only because the profile is
        // read again for each request.
        ASSERT_TRUE(s_sandbox->writeFile(PROFILE, FULL_PROFILE));
        EXPECT_EQ(ask("ADGUID"), "@ADG;UID;0x1234;0x5678;0x9abc") << "repaired after " << c.log;
    }
    // An empty member leaves its value out: "OK" alone, or vid and pid only.
    ASSERT_TRUE(s_sandbox->writeFile(PROFILE, R"({"serial number": "", "vid": "1", "massstorage": "", "pid": "3"})"));
    EXPECT_EQ(ask("ADGSER"), "@ADG;SER;OK");
    EXPECT_EQ(ask("ADGUID"), "@ADG;UID;1;3");
}

class UsbSpeedTest : public ConfFileReaderTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to come first, as it clears the planted dmesg and the command log.
        // Word 220 then reports a connected cable, without which ADGUTS answers before running
        // dmesg.
        ConfFileReaderTest::SetUp();
        s_sandbox->remove(SPEED_LOG);
        load(Block().word(220, 1));
    }
    bool ranDmesg() const
    {
        for (const auto& line : s_sandbox->commandLog()) {
            if (line.rfind("dmesg", 0) == 0) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(UsbSpeedTest, TheLastSpeedLineOfTheKernelLogDecides)
{
    // A later line such as "eth0: link up" does not hide the last speed line, but a later
    // full-speed line would be taken and refused. The rows without a speed line follow ones that
    // had one, so an old speed log must not answer for them.
    const struct {
        const char* kernelLog;
        const char* reply;
        const char* log;
    } cases[] = {
        {"[1.0] usb 2-1: new SuperSpeed Gen 1 USB device\n[1.1] usb 2-1: new super-speed USB device number 2\n",
         "@ADG;UTS;USB3.0", nullptr},
        {"[1.0] usb 2-1: new super-speed USB device number 2\n[2.0] usb 1-1: new high-speed USB device number 3\n",
         "@ADG;UTS;USB2.0", nullptr},
        {"[1.0] usb 1-1: new high-speed USB device\n[2.0] usb 2-1: new super-speed USB device", "@ADG;UTS;USB3.0",
         nullptr},
        {"[1.0] usb 1-1: new full-speed USB device number 4\n", "@ADG;UTS;ERR3",
         "qstrMsg:[1.0] usb 1-1: new full-speed USB device number 4"},
        {"[1.0] usb 1-1: new high-speed USB device\n[3.0] eth0: link up\n", "@ADG;UTS;USB2.0", nullptr},
        {"[1.0] no word of it here\n", "@ADG;UTS;ERR3", "failed create file"},
        {"", "@ADG;UTS;ERR3", "failed create file"},
    };
    for (const auto& c : cases) {
        s_sandbox->plantOutput("dmesg", c.kernelLog);
        LogCapture::instance().mark();
        EXPECT_EQ(ask("ADGUTS"), c.reply) << c.kernelLog;
        if (c.log != nullptr) {
            EXPECT_TRUE(logged(c.log)) << c.log;
        }
    }
    // The speed lines stay in the file for whoever looks.
    s_sandbox->plantOutput("dmesg", "a\nb high-speed\nc\nd super-speed\n");
    EXPECT_EQ(ask("ADGUTS"), "@ADG;UTS;USB3.0");
    EXPECT_EQ(s_sandbox->readFile(SPEED_LOG), "b high-speed\nd super-speed\n");
    EXPECT_TRUE(logged("create /tmp/usbtransferspeedlog.txt"));
    // A failing dmesg is the same failure.
    s_sandbox->plantFailure("dmesg", 1);
    // The file still holds "d super-speed" from the request before, so the refusal shows that a
    // failed run does not fall back on it.
    EXPECT_EQ(ask("ADGUTS"), "@ADG;UTS;ERR3");
}

TEST_F(UsbSpeedTest, WithoutACableNoKernelLogIsRead)
{
    load(Block().word(220, 0));
    s_sandbox->plantOutput("dmesg", "usb 2-1: new super-speed USB device\n");
    EXPECT_EQ(ask("ADGUTS"), "@ADG;UTS;ERR3");
    EXPECT_TRUE(logged("disconnected usb device"));
    EXPECT_FALSE(ranDmesg());
    load(Block().word(220, 1));
    // The cable is back, yet the parameter is refused before any command runs. The plain request
    // after it proves that ranDmesg can see a run at all.
    EXPECT_EQ(ask("ADGUTS", {"X"}), "@ADG;UTS;ERR3");
    EXPECT_FALSE(ranDmesg());
    EXPECT_EQ(ask("ADGUTS"), "@ADG;UTS;USB3.0");
    EXPECT_TRUE(ranDmesg());
}

TEST_F(UsbSpeedTest, ALinkPlantedAtTheFileNameIsReplacedNotFollowed)
{
    ASSERT_TRUE(s_sandbox->writeFile("/usr/share/setting/precious", "keep me\n"));
    // symlink fails if the name exists, so this relies on SetUp having removed the speed log.
    ASSERT_EQ(::symlink(s_sandbox->hostPath("/usr/share/setting/precious").c_str(),
                        s_sandbox->hostPath(SPEED_LOG).c_str()),
              0);
    s_sandbox->plantOutput("dmesg", "usb 1-1: new high-speed USB device\n");
    EXPECT_EQ(ask("ADGUTS"), "@ADG;UTS;USB2.0");
    EXPECT_EQ(s_sandbox->readFile("/usr/share/setting/precious"), "keep me\n");
    struct stat info {};
    // lstat looks at the name itself. stat would follow a surviving link and report the regular
    // file behind it.
    ASSERT_EQ(::lstat(s_sandbox->hostPath(SPEED_LOG).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(s_sandbox->readFile(SPEED_LOG), "usb 1-1: new high-speed USB device\n");
}

}  // namespace
