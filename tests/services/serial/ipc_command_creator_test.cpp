// SET command creator: every SET key with its accepted and refused parameters, and the request bodies it builds.
#include "ClIPCCommandCreator.h"
#include "log_capture.h"
#include "serial_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using am::testkit::LogCapture;
using Json = am::json::Json;
using serialtest::makeCommand;

namespace {

// One command: the id and the item member it sends, or a refusal (value nullptr).
struct SetCase {
    const char* key;
    // These are the parameters in the order they arrive. An empty list means the command came
    // without any, which differs from an empty text: ADSUID accepts "" as a value.
    std::vector<std::string> parameters;
    // A refused row carries 0 here, which is not compared. Ids are not unique to a key: 206 serves
    // BTNMFS, BTNAFS, MNSAFM, ADSMFS and the POS form of ADSAFS, and the value in the body tells
    // them apart.
    int id;
    const char* member;
    // Being JSON text, a string needs its own quotes: R"("start")" is the string start, while "0"
    // is the number 0. This keeps numbers and texts distinct in the comparison, as with "270" for
    // BTNROT against "action" for TGL.
    const char* value;  // JSON text of the item member's value
};

// Rows are told apart by the null pointer and not by text, so an accepted row may hold any JSON,
// even an empty string.
const char* const REFUSED = nullptr;

// Numbers may be decimal or hexadecimal where a key takes them, and leading zeros do not mean
// octal: "50", "050" and "0x32" all select flicker mode 1. BTNAPT sends 18 minus its value, so
// "0x05" gives 13 and "0x13", which is 19, is refused; "DEF" gives 7 directly. Zoom speeds end at
// 7 and focus speeds at 14, and 15 is reached only through "AUTO": "15" itself is refused for
// BTNMFS.
std::vector<SetCase> setCases()
{
    // MNSIMK takes two corners and sends a corner and a size: 10 to 137 gives 127, the largest
    // size accepted, while 138 gives 128 and is refused, as is a second corner before the first.
    // The row with both ends of the 32-bit range has a difference that does not fit in 32 bits.
    // MNSTST joins its two parameters before reading them, so "2024022" and "9120000" make a valid
    // date. ADSAEL and the POS form of ADSAFS ignore extra parameters, where other keys refuse
    // them.
    return {
        {"BTNREC", {"ON"}, 201, "record", R"("start")"},
        {"BTNREC", {"OFF"}, 201, "record", R"("stop")"},
        {"BTNREC", {"On"}, 0, "", REFUSED},
        {"BTNREC", {"ON "}, 0, "", REFUSED},
        {"BTNREC", {"ON", "1"}, 0, "", REFUSED},
        {"BTNREC", {}, 0, "", REFUSED},
        {"BTNSTL", {}, 202, "still capture", "0"},
        {"BTNSTL", {"1"}, 0, "", REFUSED},
        {"BTNFRZ", {"OFF"}, 203, "freeze", "0"},
        {"BTNFRZ", {"ON"}, 203, "freeze", "1"},
        {"BTNFRZ", {"TGL"}, 203, "freeze", R"("action")"},
        {"BTNFRZ", {"1"}, 0, "", REFUSED},
        {"BTNROT", {"TGL"}, 204, "rotation", R"("action")"},
        {"BTNROT", {"270"}, 204, "rotation", "270"},
        {"BTNROT", {"-90"}, 204, "rotation", "-90"},
        {"BTNROT", {"0"}, 204, "rotation", "0"},
        {"BTNROT", {"360"}, 0, "", REFUSED},
        {"BTNROT", {"45"}, 0, "", REFUSED},
        {"BTNROT", {"tgl"}, 0, "", REFUSED},
        {"BTNZOM", {"WIDE", "7"}, 205, "zoom", R"({"wide": 7})"},
        {"BTNZOM", {"TELE", "0"}, 205, "zoom", R"({"tele": 0})"},
        {"BTNZOM", {"WIDE", "8"}, 0, "", REFUSED},
        {"BTNZOM", {"TELE", "-1"}, 0, "", REFUSED},
        {"BTNZOM", {"DIRECT", "32128"}, 205, "zoom", R"({"direct": 32128})"},
        {"BTNZOM", {"DIRECT", "32129"}, 0, "", REFUSED},
        {"BTNZOM", {"DIRECT", "AUTO"}, 0, "", REFUSED},
        {"BTNZOM", {"TELE", "AUTO"}, 205, "zoom", R"({"tele": 15})"},
        {"BTNZOM", {"STOP"}, 205, "zoom", R"("stop")"},
        {"BTNZOM", {"STOP", "1"}, 0, "", REFUSED},
        {"BTNZOM", {"WIDE"}, 0, "", REFUSED},
        {"BTNZOM", {"WIDE", "1", "2"}, 0, "", REFUSED},
        {"BTNZOM", {"WIDE", "FAST"}, 0, "", REFUSED},
        {"BTNZOM", {"IN", "1"}, 0, "", REFUSED},
        {"BTNMFS", {"NEAR", "AUTO"}, 206, "focus", R"({"near": 15})"},
        {"BTNMFS", {"FAR", "14"}, 206, "focus", R"({"far": 14})"},
        {"BTNMFS", {"FAR", "15"}, 0, "", REFUSED},
        {"BTNMFS", {"DIRECT", "19"}, 206, "focus", R"({"direct": 19})"},
        {"BTNMFS", {"DIRECT", "20"}, 0, "", REFUSED},
        {"BTNMFS", {"STOP"}, 206, "focus", R"("stop")"},
        {"BTNMFS", {"WIDE", "1"}, 0, "", REFUSED},
        {"BTNAFS", {}, 206, "focus", R"("action")"},
        {"BTNAFS", {"ON"}, 0, "", REFUSED},
        {"BTNLSW", {"ON"}, 207, "light switch", "1"},
        {"BTNLSW", {"OFF"}, 207, "light switch", "0"},
        {"BTNLSW", {"TGL"}, 0, "", REFUSED},
        {"BTNATF", {"ON"}, 208, "antireflection", "1"},
        {"BTNATF", {"OFF"}, 208, "antireflection", "0"},
        {"BTNATF", {"on"}, 0, "", REFUSED},
        {"BTNAPT", {"0"}, 209, "brightness", "18"},
        {"BTNAPT", {"18"}, 209, "brightness", "0"},
        {"BTNAPT", {"0x05"}, 209, "brightness", "13"},
        {"BTNAPT", {"DEF"}, 209, "brightness", "7"},
        {"BTNAPT", {"19"}, 0, "", REFUSED},
        {"BTNAPT", {"-1"}, 0, "", REFUSED},
        {"BTNAPT", {"0x13"}, 0, "", REFUSED},
        {"BTNPWR", {"ON"}, 210, "power", "1"},
        {"BTNPWR", {"OFF"}, 210, "power", "0"},
        {"BTNPWR", {"1"}, 0, "", REFUSED},
        {"BTNRBT", {}, 247, "reboot", R"("action")"},
        {"BTNRBT", {"NOW"}, 0, "", REFUSED},
        {"BTNSIN", {"CAM"}, 211, "switch input", "0"},
        {"BTNSIN", {"HDMI1"}, 211, "switch input", "1"},
        {"BTNSIN", {"HDMI2"}, 211, "switch input", "2"},
        {"BTNSIN", {"RGB"}, 211, "switch input", "3"},
        {"BTNSIN", {"EXT_INPUT"}, 211, "switch input", "5"},
        {"BTNSIN", {"PLAY_SELECTION_SCREEN"}, 211, "switch input", "6"},
        {"BTNSIN", {"USB_STILL_PLAYBACK"}, 211, "switch input", "7"},
        {"BTNSIN", {"SD_STILL_PLAYBACK"}, 211, "switch input", "8"},
        {"BTNSIN", {"SD_VIDEO_PLAYBACK"}, 211, "switch input", "9"},
        {"BTNSIN", {"4"}, 0, "", REFUSED},
        {"MNSRES", {"AUTO"}, 212, "resolution", R"("auto")"},
        {"MNSRES", {"HD"}, 212, "resolution", R"("hd")"},
        {"MNSRES", {"UHD"}, 212, "resolution", R"("uhd")"},
        {"MNSRES", {"UXGA"}, 212, "resolution", R"("uxga")"},
        {"MNSRES", {"FHD"}, 212, "resolution", R"("fhd")"},
        {"MNSRES", {"XGA"}, 212, "resolution", R"("xga")"},
        {"MNSRES", {"auto"}, 0, "", REFUSED},
        {"MNSOIA", {"NORMAL"}, 213, "aspect ratio", "0"},
        {"MNSOIA", {"FULL"}, 213, "aspect ratio", "1"},
        {"MNSOIA", {"WIDE"}, 0, "", REFUSED},
        {"MNSFLK", {"50"}, 214, "flicker mode", "1"},
        {"MNSFLK", {"0x32"}, 214, "flicker mode", "1"},
        {"MNSFLK", {"050"}, 214, "flicker mode", "1"},
        {"MNSFLK", {"60"}, 214, "flicker mode", "2"},
        {"MNSFLK", {"0x3C"}, 214, "flicker mode", "2"},
        {"MNSFLK", {"OFF"}, 214, "flicker mode", "3"},
        {"MNSFLK", {"55"}, 0, "", REFUSED},
        {"MNSFLK", {"off"}, 0, "", REFUSED},
        {"MNSNDF", {"OFF"}, 246, "nd filter", R"("eject")"},
        {"MNSNDF", {"ON"}, 246, "nd filter", R"("insert")"},
        {"MNSNDF", {"IN"}, 0, "", REFUSED},
        {"MNSUSB", {"UVC"}, 215, "usb mode", "0"},
        {"MNSUSB", {"STORAGE"}, 215, "usb mode", "1"},
        {"MNSUSB", {"MSC"}, 0, "", REFUSED},
        {"MNSASW", {"INTERNAL"}, 216, "audio switching", "0"},
        {"MNSASW", {"EXT"}, 216, "audio switching", "1"},
        {"MNSASW", {"HDMI"}, 216, "audio switching", "2"},
        {"MNSASW", {"OFF"}, 216, "audio switching", "3"},
        {"MNSASW", {"LINE"}, 216, "audio switching", "4"},
        {"MNSASW", {"3"}, 0, "", REFUSED},
        {"MNSAVL", {"DEF"}, 217, "audio volume", "5"},
        {"MNSAVL", {"0"}, 217, "audio volume", "0"},
        {"MNSAVL", {"10"}, 217, "audio volume", "10"},
        {"MNSAVL", {"11"}, 0, "", REFUSED},
        {"MNSOVL", {"DEF"}, 218, "sound volume", "3"},
        {"MNSOVL", {"5"}, 218, "sound volume", "5"},
        {"MNSOVL", {"6"}, 0, "", REFUSED},
        {"MNSMQL", {"SUPERFINE"}, 219, "recording quality", "0"},
        {"MNSMQL", {"FINE"}, 219, "recording quality", "1"},
        {"MNSMQL", {"STANDARD"}, 219, "recording quality", "2"},
        {"MNSMQL", {"ECONOMY"}, 219, "recording quality", "3"},
        {"MNSMQL", {"FASTECONOMY"}, 219, "recording quality", "4"},
        {"MNSMQL", {"FAST ECONOMY"}, 0, "", REFUSED},
        {"MNSVCM", {"HEVC"}, 220, "compression method", "0"},
        {"MNSVCM", {"H264"}, 220, "compression method", "1"},
        {"MNSVCM", {"H.264"}, 0, "", REFUSED},
        {"MNSRMD", {"NORMAL"}, 221, "recording mode", "0"},
        {"MNSRMD", {"LAPSE"}, 221, "recording mode", "1"},
        {"MNSRMD", {"TIMELAPSE"}, 0, "", REFUSED},
        {"MNSLTM", {"1MIN"}, 222, "timelapse time", "0"},
        {"MNSLTM", {"10MIN"}, 222, "timelapse time", "1"},
        {"MNSLTM", {"30MIN"}, 222, "timelapse time", "2"},
        {"MNSLTM", {"1HOUR"}, 222, "timelapse time", "3"},
        {"MNSLTM", {"3HOUR"}, 222, "timelapse time", "4"},
        {"MNSLTM", {"6HOUR"}, 222, "timelapse time", "5"},
        {"MNSLTM", {"2HOUR"}, 0, "", REFUSED},
        {"MNSBLT", {"OFF"}, 223, "backlight off time", "0"},
        {"MNSBLT", {"30SEC"}, 223, "backlight off time", "1"},
        {"MNSBLT", {"1MIN"}, 223, "backlight off time", "2"},
        {"MNSBLT", {"5MIN"}, 223, "backlight off time", "3"},
        {"MNSBLT", {"10MIN"}, 223, "backlight off time", "4"},
        {"MNSBLT", {"30MIN"}, 0, "", REFUSED},
        {"MNSPOT", {"OFF"}, 224, "power saving mode", "0"},
        {"MNSPOT", {"30MIN"}, 224, "power saving mode", "1"},
        {"MNSPOT", {"1HOUR"}, 224, "power saving mode", "2"},
        {"MNSPOT", {"2HOUR"}, 224, "power saving mode", "3"},
        {"MNSPOT", {"3HOUR"}, 224, "power saving mode", "4"},
        {"MNSPOT", {"6HOUR"}, 0, "", REFUSED},
        {"MNSLAG", {"EN"}, 225, "language settings", "0"},
        {"MNSLAG", {"JA"}, 225, "language settings", "1"},
        {"MNSLAG", {"GE"}, 225, "language settings", "2"},
        {"MNSLAG", {"FR"}, 225, "language settings", "3"},
        {"MNSLAG", {"CH"}, 225, "language settings", "4"},
        {"MNSLAG", {"DE"}, 0, "", REFUSED},
        {"MNSFSV", {}, 226, "factory value", R"("action")"},
        {"MNSFSV", {"X"}, 0, "", REFUSED},
        {"MNSSFM", {}, 227, "sd format", R"("action")"},
        {"MNSSFM", {"X"}, 0, "", REFUSED},
        {"MNSUFM", {}, 228, "usb format", R"("action")"},
        {"MNSUFM", {"X"}, 0, "", REFUSED},
        {"MNSTST", {"20210304", "050607"}, 229, "datetime", R"("2021-03-04T05:06:07Z")"},
        {"MNSTST", {"20010101", "000000"}, 229, "datetime", R"("2001-01-01T00:00:00Z")"},
        {"MNSTST", {"20291231", "235959"}, 229, "datetime", R"("2029-12-31T23:59:59Z")"},
        {"MNSTST", {"2024022", "9120000"}, 229, "datetime", R"("2024-02-29T12:00:00Z")"},
        {"MNSTST", {"20210304", "050607", "1"}, 0, "", REFUSED},
        {"MNSTST", {"20210304"}, 0, "", REFUSED},
        {"MNSIRA", {"90"}, 230, "rotation angle", "0"},
        {"MNSIRA", {"180"}, 230, "rotation angle", "1"},
        {"MNSIRA", {"270"}, 0, "", REFUSED},
        {"MNSFCM", {"OFF"}, 231, "image at freeze", "0"},
        {"MNSFCM", {"ON"}, 231, "image at freeze", "1"},
        {"MNSFCM", {"1"}, 0, "", REFUSED},
        {"MNSAFM", {"ONCE"}, 206, "focus", R"({"autofocus mode": 0})"},
        {"MNSAFM", {"ZOOM SYNC"}, 206, "focus", R"({"autofocus mode": 1})"},
        {"MNSAFM", {"ALWAYS"}, 206, "focus", R"({"autofocus mode": 2})"},
        {"MNSAFM", {"ZOOM_SYNC"}, 0, "", REFUSED},
        {"MNSEZM", {"OFF"}, 232, "digital zoom", "0"},
        {"MNSEZM", {"ON"}, 232, "digital zoom", "1"},
        {"MNSEZM", {"0"}, 0, "", REFUSED},
        {"MNSWBL", {"AUTO"}, 233, "white balance", "0"},
        {"MNSWBL", {"ONCE"}, 233, "white balance", "1"},
        {"MNSWBL", {"F-LAMP"}, 233, "white balance", "2"},
        {"MNSWBL", {"OUTDOOR"}, 233, "white balance", "3"},
        {"MNSWBL", {"INDOOR"}, 233, "white balance", "4"},
        {"MNSWBL", {"FLAMP"}, 0, "", REFUSED},
        {"MNSIMD", {"STD"}, 234, "image mode", "0"},
        {"MNSIMD", {"EMPHASIS"}, 234, "image mode", "1"},
        {"MNSIMD", {"COLOR"}, 234, "image mode", "2"},
        {"MNSIMD", {"W/B"}, 234, "image mode", "3"},
        {"MNSIMD", {"DLP"}, 234, "image mode", "4"},
        {"MNSIMD", {"WB"}, 0, "", REFUSED},
        {"MNSIMS", {"OFF"}, 235, "image mask state", "0"},
        {"MNSIMS", {"ON"}, 235, "image mask state", "1"},
        {"MNSIMS", {"ON", "1"}, 0, "", REFUSED},
        {"MNSIMK", {"10", "10", "137", "137"}, 236, "image mask", "[10, 10, 127, 127]"},
        {"MNSIMK", {"-5", "-7", "0", "0"}, 236, "image mask", "[-5, -7, 5, 7]"},
        {"MNSIMK", {"10", "10", "138", "10"}, 0, "", REFUSED},
        {"MNSIMK", {"20", "20", "10", "30"}, 0, "", REFUSED},
        {"MNSIMK", {"10", "10", "20"}, 0, "", REFUSED},
        {"MNSIMK", {"10", "10", "20", "X"}, 0, "", REFUSED},
        {"MNSIMK", {"-2147483648", "0", "2147483647", "0"}, 0, "", REFUSED},
        {"MNSCOC", {"0"}, 237, "contour correction", "0"},
        {"MNSCOC", {"10"}, 237, "contour correction", "10"},
        {"MNSCOC", {"DEF"}, 237, "contour correction", "5"},
        {"MNSCOC", {"11"}, 0, "", REFUSED},
        {"MNSCTR", {"10"}, 238, "contrast", "10"},
        {"MNSCTR", {"DEF"}, 238, "contrast", "5"},
        {"MNSCTR", {"-1"}, 0, "", REFUSED},
        {"MNSAPO", {"OFF"}, 249, "auto power on", "0"},
        {"MNSAPO", {"ON"}, 249, "auto power on", "1"},
        {"MNSAPO", {"YES"}, 0, "", REFUSED},
        {"MNSSMB", {"OFF"}, 258, "setting menu button", R"("off")"},
        {"MNSSMB", {"ON"}, 258, "setting menu button", R"("on")"},
        {"MNSSMB", {"on"}, 0, "", REFUSED},
        {"MNSLCK", {"OFF"}, 259, "auto lock", R"("off")"},
        {"MNSLCK", {"ON"}, 259, "auto lock", R"("on")"},
        {"MNSLCK", {"1"}, 0, "", REFUSED},
        {"MNSWOL", {"OFF"}, 261, "wol setting", R"("off")"},
        {"MNSWOL", {"ON"}, 261, "wol setting", R"("on")"},
        {"MNSWOL", {"ON", "ON"}, 0, "", REFUSED},
        {"ADSASV", {}, 239, "initialize", R"("action")"},
        {"ADSASV", {"X"}, 0, "", REFUSED},
        {"ADSUID", {"0x1234", "0x5678", "0x9abc"}, 240, "deviceid",
         R"({"vid": "0x1234", "massstorage": "0x5678", "pid": "0x9abc"})"},
        {"ADSUID", {"", "", "3"}, 240, "deviceid", R"({"vid": "", "massstorage": "", "pid": "3"})"},
        {"ADSUID", {"1", "2"}, 0, "", REFUSED},
        {"ADSUID", {"1", "2", "3", "4"}, 0, "", REFUSED},
        {"ADSDST", {"US"}, 241, "destination", R"("US")"},
        {"ADSDST", {"JP"}, 241, "destination", R"("JP")"},
        {"ADSDST", {"EU"}, 241, "destination", R"("EU")"},
        {"ADSDST", {"AS"}, 241, "destination", R"("AS")"},
        {"ADSDST", {"CH"}, 0, "", REFUSED},
        {"ADSSER", {"SN 0001;"}, 242, "serial", R"("SN 0001;")"},
        {"ADSSER", {"A", "B"}, 0, "", REFUSED},
        {"ADSMAC", {"zz:not a mac"}, 243, "macaddress", R"("zz:not a mac")"},
        {"ADSMAC", {}, 0, "", REFUSED},
        {"ADSCRD", {"20240131"}, 244, "createday", R"("20240131")"},
        {"ADSCRD", {"1", "2"}, 0, "", REFUSED},
        {"ADSBFA", {"1", "2"}, 245, "back focus", R"({"param1": 1, "param2": 2})"},
        {"ADSBFA", {"1", "3"}, 245, "back focus", R"({"param1": 1, "param2": 3})"},
        {"ADSBFA", {"2", "15"}, 245, "back focus", R"({"param1": 2, "param2": 15})"},
        {"ADSBFA", {"2", "3"}, 0, "", REFUSED},
        {"ADSBFA", {"1"}, 0, "", REFUSED},
        {"ADSBFA", {"1", "2", "3"}, 0, "", REFUSED},
        {"ADSNDF", {"OFF"}, 246, "nd filter", R"("eject")"},
        {"ADSNDF", {"ON"}, 246, "nd filter", R"("insert")"},
        {"ADSNDF", {"OUT"}, 0, "", REFUSED},
        {"ADSAEL", {"ON"}, 248, "ae", R"("lock")"},
        {"ADSAEL", {"OFF"}, 248, "ae", R"("unlock")"},
        {"ADSAEL", {"ON", "extra", "more"}, 248, "ae", R"("lock")"},
        {"ADSAEL", {"LOCK"}, 0, "", REFUSED},
        {"ADSAEL", {}, 0, "", REFUSED},
        {"ADSRBT", {}, 247, "reboot", R"("action")"},
        {"ADSRBT", {"1"}, 0, "", REFUSED},
        {"ADSGIN", {"-2147483648"}, 251, "iso gain", "-2147483648"},
        {"ADSGIN", {"1.5"}, 0, "", REFUSED},
        {"ADSSHT", {"0x7fffffff"}, 252, "shutter", "2147483647"},
        {"ADSSHT", {"HIGH"}, 0, "", REFUSED},
        {"ADSEVC", {"-3"}, 253, "ev compensation", "-3"},
        {"ADSEVC", {"-3", "1"}, 0, "", REFUSED},
        {"ADGBFA", {}, 254, "back focus", R"("get")"},
        {"ADGBFA", {"1"}, 0, "", REFUSED},
        {"ADSAFS", {"POS", "5"}, 206, "focus", R"({"af area adjustment": 5})"},
        {"ADSAFS", {"POS", "5", "x", "y"}, 206, "focus", R"({"af area adjustment": 5})"},
        {"ADSAFS", {"AREA", "3", "0x10", "007"}, 256, "focus for adjustment",
         R"({"af area": 3, "size": "16", "position": "7"})"},
        {"ADSAFS", {"AREA", "-3", "-1", "4294967295"}, 256, "focus for adjustment",
         R"({"af area": -3, "size": "4294967295", "position": "4294967295"})"},
        {"ADSAFS", {"AREA", "3", "0x10"}, 0, "", REFUSED},
        {"ADSAFS", {"AREA", "3", "16", "4294967296"}, 0, "", REFUSED},
        {"ADSAFS", {"POS"}, 0, "", REFUSED},
        {"ADSAFS", {"POS", "X"}, 0, "", REFUSED},
        {"ADSAFS", {"SIZE", "5"}, 0, "", REFUSED},
        {"ADGFCS", {}, 255, "focus", R"("get")"},
        {"ADGFCS", {"1"}, 0, "", REFUSED},
        {"ADSMFS", {"+"}, 206, "focus", R"({"step": "plus"})"},
        {"ADSMFS", {"-"}, 206, "focus", R"({"step": "minus"})"},
        {"ADSMFS", {"++"}, 0, "", REFUSED},
        {"ADSERM", {"0x10"}, 257, "eeprom", "16"},
        {"ADSERM", {"CHECK"}, 0, "", REFUSED},
        {"ADSSAS", {}, 262, "special audio setting", R"("action")"},
        {"ADSSAS", {"1"}, 0, "", REFUSED},
    };
}

// Each test gets a fresh creator, but within a test it carries its request id, message id and body
// from one command to the next. Several checks below depend on that.
class IPCCommandCreatorTest : public ::testing::Test {
protected:
    // Messages left by earlier tests would otherwise satisfy logged, or break a check that
    // something was not logged.
    void SetUp() override { LogCapture::instance().mark(); }
    bool logged(const std::string& message) const { return LogCapture::instance().contains(message); }
    ClIPCCommandCreator creator;
};

TEST_F(IPCCommandCreatorTest, EverySetKeySendsItsWordsAndRefusesOtherForms)
{
    std::set<std::string> keys;
    // The counter is raised before use, so the first row sends 101. It never meets the 99 of the
    // seeding command, which makes a body left over from that command recognisable by its id.
    int requestId = 100;
    for (const auto& c : setCases()) {
        keys.insert(c.key);
        // A body from the key before: a refusal must leave it in place.
        ClCommand before = makeCommand("BTNSTL", {});
        // Every row starts from a known still-capture request with id 99. Without it, a refused
        // row would be compared with whatever the row before had left.
        ASSERT_TRUE(creator.setRequestID(99));
        ASSERT_TRUE(creator.createCommand(&before, "serial"));
        // A copy is needed, since createCommand writes its result into the creator's own member.
        const Json previous = creator.m_jsonCommand;

        ClCommand command = makeCommand(c.key, c.parameters);
        // createCommand gets a pointer and could change the command, so its parameters are kept
        // here for comparison.
        const ClCommand untouched = command;
        ASSERT_TRUE(creator.setRequestID(++requestId));
        const bool accepted = creator.createCommand(&command, "serial");
        // The flag says that the key is known, not that its parameters are good, so it is true for
        // refused rows as well. The return value alone tells the two apart.
        EXPECT_TRUE(creator.m_bCommandFound) << c.key;
        EXPECT_EQ(command.m_baParam1, untouched.m_baParam1);
        // ADSAFS converts its third and fourth parameters for the body, sending "0x10" as "16",
        // but the command must keep the text it arrived with.
        EXPECT_EQ(command.m_baParam3, untouched.m_baParam3);
        EXPECT_EQ(command.m_baParam4, untouched.m_baParam4);
        std::string shown = c.key;
        for (const auto& p : c.parameters) {
            // The brackets make blanks visible in a failure message, as in the row for "ON " with
            // its trailing space.
            shown += " [" + p + "]";
        }
        if (c.value == REFUSED) {
            EXPECT_FALSE(accepted) << shown;
            // 202 is the id of the seeding BTNSTL command. A refusal must leave both id and body
            // alone, so that neither is half replaced.
            EXPECT_EQ(creator.m_iMessageID, 202) << shown;
            EXPECT_EQ(creator.m_jsonCommand, previous) << shown;
            // A refused row has no JSON to parse, so it must not reach the lines below.
            continue;
        }
        // An assertion is used because the id and body checked next would still be those of the
        // seeding command if this one had failed.
        ASSERT_TRUE(accepted) << shown;
        EXPECT_EQ(creator.m_iMessageID, c.id) << shown;
        // Four members are common to all requests, and the row adds the fifth under its own name.
        // Comparing whole objects also catches a member too many.
        Json expected = {{"dest", "system"}, {"src", "serial"}, {"port", "ttyUSI1"}, {"id", requestId}};
        expected[c.member] = Json::parse(c.value);
        // The body is written out and parsed again, so the comparison covers what a receiver would
        // read from the text.
        EXPECT_EQ(am::json::parse(am::json::dump(creator.m_jsonCommand)), expected) << shown;
    }
    // The set counts distinct keys, however many rows each has. A new SET key needs its rows in
    // the table and a higher number here; a key whose rows were all removed is noticed too.
    EXPECT_EQ(keys.size(), 65u);
}

TEST_F(IPCCommandCreatorTest, TheRecordRequestHasTheExactTextOfTheBody)
{
    ClCommand command = makeCommand("BTNREC", {"ON"});
    ASSERT_TRUE(creator.setRequestID(12));
    ASSERT_TRUE(creator.createCommand(&command, "serial"));
    // The constant and the 201 in the table's BTNREC rows must agree, as both are checked against
    // the same command.
    EXPECT_EQ(creator.m_iMessageID, IPC_SERIAL_RECORDING_ACTION);
    // Unlike the table test, this one fixes the text itself: the sorted members, the blank after
    // each colon and comma, and the id as a number without quotes.
    EXPECT_EQ(am::json::dump(creator.m_jsonCommand),
              R"({"dest": "system", "id": 12, "port": "ttyUSI1", "record": "start", "src": "serial"})");
    EXPECT_TRUE(logged("createIPCRecordCmd"));

    // Members sort by name: the item member first or last as its name falls.
    command = makeCommand("MNSOIA", {"FULL"});
    ASSERT_TRUE(creator.createCommand(&command, "serial"));
    // rfind with position 0 can match only at the start, so this checks the prefix: "aspect ratio"
    // sorts before "dest" and leads the body.
    EXPECT_EQ(am::json::dump(creator.m_jsonCommand).rfind(R"({"aspect ratio": 1, "dest")", 0), 0u);
    command = makeCommand("BTNZOM", {"STOP"});
    ASSERT_TRUE(creator.createCommand(&command, "serial"));
    // No new request id was set after the 12 above, and it is still sent: the id stays until
    // setRequestID changes it. "zoom" sorts after "src" and so closes the body.
    EXPECT_EQ(am::json::dump(creator.m_jsonCommand),
              R"({"dest": "system", "id": 12, "port": "ttyUSI1", "src": "serial", "zoom": "stop"})");
}

TEST_F(IPCCommandCreatorTest, UnknownKeysAndOtherSourcesAreRefused)
{
    // One good command fills the id and the body, so the end of the test can show that none of the
    // refusals in between touched them.
    ClCommand good = makeCommand("BTNSTL", {});
    ASSERT_TRUE(creator.createCommand(&good, "serial"));
    const Json previous = creator.m_jsonCommand;
    // Letter case counts in both halves of the key. MNGRES and ADGUTS are real commands, but they
    // are GET keys answered by ClConfFileReader, so the creator does not know them.
    for (const char* key : {"btnREC", "BTNrec", "MNGRES", "ADGUTS", "BTNXYZ"}) {
        ClCommand command = makeCommand(key, {"ON"});
        EXPECT_FALSE(creator.createCommand(&command, "serial")) << key;
        EXPECT_FALSE(creator.m_bCommandFound) << key;
        EXPECT_TRUE(logged(std::string("Unknown serial command : ") + key));
    }
    ClCommand command = makeCommand("BTNREC", {"ON"});
    // The key and parameter are the ones accepted in the record test, so only the source can be
    // the reason for the refusal.
    EXPECT_FALSE(creator.createCommand(&command, "panel"));
    EXPECT_TRUE(logged("Invalid source parameter: panel"));
    // A source the creator knows but the handlers do not serve.
    EXPECT_FALSE(creator.createCommand(&command, "network"));
    // The loop above left this flag false, so true here shows that the key was looked up before
    // the source was turned down.
    EXPECT_TRUE(creator.m_bCommandFound);
    EXPECT_TRUE(logged("Invalid source parameter: network"));
    // A null command is a refusal with its own message and must not be dereferenced.
    EXPECT_FALSE(creator.createCommand(nullptr, "serial"));
    EXPECT_TRUE(logged("Serial command is NULL!"));
    EXPECT_EQ(creator.m_jsonCommand, previous);
    // The capture id is still that of the first command, after five unknown keys, two wrong
    // sources and a null pointer.
    EXPECT_EQ(creator.m_iMessageID, IPC_SERIAL_CAPTURE_ACTION);
}

TEST_F(IPCCommandCreatorTest, DatesOutsideTheYearsOrTheCalendarAreLogged)
{
    // Years run from 2001 to 2029, so the first two rows miss the range by one second or one day
    // at most. Then come 30 February in a common and in a leap year, hour 24, and "056007" with
    // minute 60. The last three have a digit too few, a letter at the end, and a plus sign before
    // fourteen good digits.
    const std::vector<std::vector<std::string>> refused = {
        {"20300101", "000000"}, {"20001231", "235959"}, {"20210230", "120000"}, {"20240230", "000000"},
        {"20210304", "240000"}, {"20210304", "056007"}, {"2021034", "050607"},  {"20210304", "05060x"},
        {"+2021030", "4050607"}};
    for (const auto& parameters : refused) {
        // The mark is set anew for each row, since the message is the same for all and the first
        // one would otherwise answer for the rest.
        LogCapture::instance().mark();
        ClCommand command = makeCommand("MNSTST", parameters);
        EXPECT_FALSE(creator.createCommand(&command, "serial")) << parameters[0] << parameters[1];
        EXPECT_TRUE(logged("Invalid datetime")) << parameters[0] << parameters[1];
    }
    LogCapture::instance().mark();
    // The date itself is valid, and the third parameter is what gets it refused. That refusal
    // comes without the date message, so the parameter count and the calendar are separate
    // grounds.
    ClCommand third = makeCommand("MNSTST", {"20210304", "050607", "1"});
    EXPECT_FALSE(creator.createCommand(&third, "serial"));
    EXPECT_FALSE(logged("Invalid datetime"));
}

TEST(ParameterConverters, SignedAndUnsignedReadingsOfTheTwoForms)
{
    // Text that is not a whole 32-bit signed number stays as it is, as a JSON string. Hence
    // 2147483648 and 0x80000000 come back as text, as does "5 " with its trailing blank, while a
    // blank before a decimal is accepted and one before 0x is not. "010" is ten, not eight.
    const struct {
        const char* text;
        const char* json;
    } signedCases[] = {
        {"31", "31"},    {"0x1F", "31"}, {"0X1f", "31"},          {"+5", "5"},
        {"-5", "-5"},    {" 5", "5"},    {"2147483647", "2147483647"}, {"-2147483648", "-2147483648"},
        {"", R"("")"},   {"5 ", R"("5 ")"}, {"2147483648", R"("2147483648")"}, {"0x80000000", R"("0x80000000")"},
        {"-0x1", R"("-0x1")"}, {"1.0", R"("1.0")"}, {"0x", R"("0x")"}, {"0x-1", R"("0x-1")"}, {"AUTO", R"("AUTO")"},
        {" 0x10", R"(" 0x10")"}, {"010", "10"},
    };
    for (const auto& c : signedCases) {
        EXPECT_EQ(ClIPCCommandCreator::convertParamToJson(c.text), Json::parse(c.json)) << c.text;
    }
    // The length 3 keeps the NUL inside the text; reading only up to it would give the number 5.
    // The literal is split because "\07" in one piece would be a single octal escape.
    EXPECT_EQ(ClIPCCommandCreator::convertParamToJson(QByteArray("5\0" "7", 3)), Json(std::string("5\0" "7", 3)));

    // A minus sign wraps round 2^32: "-1" becomes 4294967295 and "-4294967295" becomes 1, while
    // "-4294967296" is out of range and refused. A sign before 0x is refused here too.
    const struct {
        const char* text;
        const char* result;  // nullptr: refused, text unchanged
    } unsignedCases[] = {
        {"0x10", "16"}, {"007", "7"},         {"-1", "4294967295"}, {"4294967295", "4294967295"},
        {"0xffffffff", "4294967295"}, {"-4294967295", "1"}, {"+3", "3"}, {"4294967296", nullptr},
        {"-4294967296", nullptr}, {"0x100000000", nullptr}, {"", nullptr}, {"1 ", nullptr}, {"-0x1", nullptr},
    };
    for (const auto& c : unsignedCases) {
        // The conversion rewrites its argument in place, so it works on a copy and the table text
        // remains for comparison.
        QByteArray text = c.text;
        EXPECT_EQ(ClIPCCommandCreator::convertParamToDecimal(text), c.result != nullptr) << c.text;
        // Success leaves plain decimal digits, so "007" turns into "7" and "+3" into "3". A
        // refusal must return the text unchanged, so that a caller never sees a half converted
        // value.
        EXPECT_EQ(text, QByteArray(c.result != nullptr ? c.result : c.text)) << c.text;
    }
}

}  // namespace
