// The README's command tables against the device: every listed value of every serial and LAN row is
// sent to the whole device (tests/testkit/device, one start for all rows), and the answer and the
// effect, read back through the row's GET or status, are what the row says. A row whose answer is not
// "OK" must name that answer, a row whose set keeps nothing must say "changes nothing".
#include "journey.h"
#include "readme_tables.h"
#include "serial_line.h"
#include "unix_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::DeviceTest;
using am::testkit::waitUntil;
using nlohmann::json;
using readme::Row;

constexpr const char* kSdFolder = "/run/sd/DCIM/100_ZUVO";

// What a value of a row gives, where it is not the plain rule (answered "OK" or "ok", read back as
// written, "DEF"/"default" as the row's number, ON/OFF of a status as 1/0).
struct Expect {
    enum class Effect { kReadBack, kUnchanged, kGiven, kNone, kNewFile, kScreenLog };
    std::string answer;  // "" the plain "OK"/"ok"; else "ERR1".., or the LAN's error code "-3"
    Effect effect = Effect::kReadBack;
    std::string given;  // kGiven: the read-back as the GET gives it (LAN: JSON text); kScreenLog: the screen's line
    bool backToCamera = false;  // the hub enters the live camera again after it
};

Expect unchanged() { return {"", Expect::Effect::kUnchanged, ""}; }
Expect none() { return {"", Expect::Effect::kNone, ""}; }
Expect given(const std::string& text) { return {"", Expect::Effect::kGiven, text}; }
Expect refused(const std::string& answer) { return {answer, Expect::Effect::kUnchanged, ""}; }
Expect backToCamera(Expect e)
{
    e.backToCamera = true;
    return e;
}

// Serial rows, by command ("MNS;FCM") or command and value ("MNS;ASW;HDMI").
const std::map<std::string, Expect>& serialExceptions()
{
    static const std::map<std::string, Expect> table = {
        {"BTN;REC;OFF", backToCamera({})},
        {"BTN;STL", {"", Expect::Effect::kNewFile, ""}},
        {"BTN;FRZ;TGL", given("0")},
        // The factory's rotation angle 180: steps of 180, 90 and 270 refused.
        {"BTN;ROT;TGL", given("180")},
        {"BTN;ROT;90", refused("ERR1")},
        {"BTN;ROT;270", refused("ERR1")},
        {"BTN;ROT;-90", given("0")},
        {"BTN;ZOM", none()},
        {"BTN;SIN;HDMI1", refused("ERR1")},
        {"BTN;SIN;HDMI2", refused("ERR1")},
        {"BTN;SIN;RGB", refused("ERR1")},
        {"BTN;SIN;EXT_INPUT", given("5")},
        {"BTN;SIN;PLAY_SELECTION_SCREEN", given("6")},
        {"BTN;SIN;USB_STILL_PLAYBACK", given("10")},
        {"BTN;SIN;SD_STILL_PLAYBACK", given("10")},
        {"BTN;SIN;SD_VIDEO_PLAYBACK", given("10")},
        {"BTN;SIN;CAM", backToCamera(given("0"))},
        {"BTN;AFS", none()},
        {"MNS;ASW;HDMI", refused("ERR1")},
        // A corner past the grid's 128.
        {"MNS;IMK;10;20;137;147", refused("ERR1")},
        {"MNS;TST", none()},
        {"MNS;FCM", unchanged()},
        {"MNS;SMB", unchanged()},
        {"MNS;LCK", unchanged()},
        {"MNS;WOL", unchanged()},
        {"ADS;AFS", none()},
        {"ADG;MDN", refused("ERR3")},
        {"ADG;UTS", refused("ERR3")},
        {"MNS;FSV", none()},
        {"ADS;ASV", none()},
        {"MNS;SFM", {"", Expect::Effect::kScreenLog, "SD Format Success"}},
        {"MNS;UFM", refused("ERR1")},
    };
    return table;
}

// Rows left to the end, in this order: they start the device over or end it.
const std::vector<std::string> kSerialLast = {"MNSFSV", "ADSASV", "MNSSFM", "MNSUFM", "BTNRBT", "ADSRBT", "BTNPWR"};

const Expect* lookUp(const std::map<std::string, Expect>& table, const std::string& command, const std::string& value)
{
    auto it = table.find(value.empty() ? command : command + ";" + value);
    if (it == table.end()) {
        it = table.find(command);
    }
    return it == table.end() ? nullptr : &it->second;
}

// "@MNS;CTR" as "MNS;CTR".
std::string bare(const std::string& command) { return command.substr(1); }

std::string group(const std::string& command) { return command.substr(1, 3); }
bool isSet(const std::string& command)
{
    const std::string g = group(command);
    return g == "BTN" || g == "MNS" || g == "ADS";
}

// The number a row gives its default ("`DEF` is 5", "\"default\" is 5").
std::string rowDefault(const Row& row, const std::string& word)
{
    const std::regex number(word + "` is ([0-9]+)|" + word + "\" is ([0-9]+)");
    std::smatch found;
    if (!std::regex_search(row.answer, found, number)) {
        return "";
    }
    return found[1].matched ? found[1].str() : found[2].str();
}

class ReadmeRowsOnTheDevice : public DeviceTest {
protected:
    // A serial frame and the reply's payload ("" when none came).
    std::string ask(const std::string& payload, std::chrono::milliseconds timeout = 35s)
    {
        std::string reply = device.serialAsk(payload, timeout);
        const auto stx = reply.rfind('\x02');
        if (stx == std::string::npos || reply.empty() || reply.back() != '\x03') {
            return "";
        }
        return reply.substr(stx + 1, reply.size() - stx - 2);
    }
    // What follows the command in its reply ("OK", "ERR1", a GET's values).
    std::string answerOf(const std::string& command, const std::string& payload)
    {
        const std::string reply = ask(payload);
        const std::string head = command + ";";
        return reply.rfind(head, 0) == 0 ? reply.substr(head.size()) : "<" + reply + ">";
    }

    void serialRow(const Row& row);
    void lanRow(const Row& row);
    std::optional<json> lanAnswer(const std::string& word, const json& value);

    std::vector<Row> serialRows = readme::tableUnder("### Serial commands");
};

// The GET that reads a SET's effect back: the same item, in the SET's row or else in another.
std::string twinOf(const std::vector<Row>& rows, const Row& row, const std::string& command)
{
    const auto inRow = [&](const Row& each) {
        for (const std::string& other : each.keys) {
            if (!isSet(other) && other.substr(5) == command.substr(5)) {
                return other;
            }
        }
        return std::string();
    };
    std::string twin = inRow(row);
    for (auto it = rows.begin(); twin.empty() && it != rows.end(); ++it) {
        twin = inRow(*it);
    }
    return twin;
}

void ReadmeRowsOnTheDevice::serialRow(const Row& row)
{
    for (const std::string& command : row.keys) {
        if (!isSet(command)) {
            bool read = false;  // as a SET's twin
            for (const std::string& other : row.keys) {
                read = read || (isSet(other) && other.substr(5) == command.substr(5));
            }
            if (!read) {
                // A GET of its own: answered with values, or with the error the row names.
                const Expect* e = lookUp(serialExceptions(), bare(command), "");
                const std::string got = answerOf(command, command);
                if (e && !e->answer.empty()) {
                    EXPECT_EQ(got, e->answer) << "README line " << row.line << ": " << command;
                    EXPECT_NE(row.answer.find("\"" + e->answer + "\""), std::string::npos)
                        << "README line " << row.line << " does not name " << e->answer;
                } else {
                    EXPECT_TRUE(!got.empty() && got.rfind("ERR", 0) != 0 && got[0] != '<')
                        << "README line " << row.line << ": " << command << " answered " << got;
                }
            }
            continue;
        }
        const std::string twin = twinOf(serialRows, row, command);
        const std::vector<std::string> values = row.values.empty() ? std::vector<std::string>{""} : row.values;
        for (const std::string& listed : values) {
            for (const auto& [value, taken] : readme::samples(listed)) {
                const std::string payload = value.empty() ? command : command + ";" + value;
                const std::string where = "README line " + std::to_string(row.line) + ": " + payload;
                if (!taken) {
                    EXPECT_EQ(answerOf(command, payload), "ERR2") << where;
                    continue;
                }
                const Expect* e = lookUp(serialExceptions(), bare(command), value);
                const Expect plain;
                const Expect& expect = e ? *e : plain;
                const std::string before = twin.empty() ? "" : answerOf(twin, twin);
                const auto files = journey::folderFiles(device.sandbox(), kSdFolder);
                const int entries = expect.backToCamera ? device.liveCameraEntries() : 0;
                const int screenLines =
                    expect.effect == Expect::Effect::kScreenLog ? device.countInLog("panelward", expect.given) : 0;
                const std::string got = answerOf(command, payload);
                EXPECT_EQ(got, expect.answer.empty() ? "OK" : expect.answer) << where;
                if (expect.backToCamera) {
                    EXPECT_TRUE(device.waitForLiveCamera(entries + 1, 20s)) << where;
                }
                if (!expect.answer.empty()) {
                    EXPECT_NE(row.answer.find("\"" + expect.answer + "\""), std::string::npos)
                        << where << ": the row does not name " << expect.answer;
                }
                switch (expect.effect) {
                case Expect::Effect::kNone:
                    break;
                case Expect::Effect::kNewFile:
                    EXPECT_EQ(journey::folderFiles(device.sandbox(), kSdFolder).size(), files.size() + 1) << where;
                    break;
                case Expect::Effect::kScreenLog:
                    EXPECT_TRUE(waitUntil([&] { return device.countInLog("panelward", expect.given) > screenLines; }, 30s))
                        << where << ": the screen did not log " << expect.given;
                    break;
                case Expect::Effect::kUnchanged:
                    if (!twin.empty()) {
                        EXPECT_EQ(answerOf(twin, twin), before) << where << ": " << twin;
                    }
                    if (expect.answer.empty()) {
                        EXPECT_NE(row.answer.find("changes nothing"), std::string::npos)
                            << where << ": the row does not say it changes nothing";
                    }
                    break;
                case Expect::Effect::kGiven:
                case Expect::Effect::kReadBack: {
                    if (twin.empty()) {
                        break;
                    }
                    std::string want = expect.effect == Expect::Effect::kGiven ? expect.given : value;
                    if (expect.effect == Expect::Effect::kReadBack) {
                        if (value == "DEF") {
                            want = rowDefault(row, "DEF");
                            ASSERT_FALSE(want.empty()) << where << ": the row gives no default";
                        } else if (group(twin) == "STG" && (value == "ON" || value == "OFF")) {
                            want = value == "ON" ? "1" : "0";
                        }
                    }
                    std::string last;
                    EXPECT_TRUE(waitUntil([&] { return (last = answerOf(twin, twin)) == want; }, 10s))
                        << where << ": " << twin << " reads " << last << ", not " << want;
                    break;
                }
                }
            }
        }
    }
}

// LAN rows, by word ("wol setting") or word and value text as the row writes it.
const std::map<std::string, Expect>& lanExceptions()
{
    static const std::map<std::string, Expect> table = {
        {"record;\"stop\"", backToCamera({})},
        {"still capture", {"", Expect::Effect::kNewFile, ""}},
        {"freeze;\"toggle\"", given("0")},
        {"light switch;\"toggle\"", given("1")},
        {"antireflection;\"toggle\"", given("1")},
        // The factory's rotation angle 180: steps of 180, 90 and 270 refused.
        {"rotation;90", refused("-1")},
        {"rotation;270", refused("-1")},
        {"rotation;\"action\"", given("0")},
        {"zoom", none()},
        {"focus", none()},
        {"focus;{\"autofocus mode\": \"one shot\"}", given(R"("one shot")")},
        {"focus;{\"autofocus mode\": \"zoom sync\"}", given(R"("zoom sync")")},
        {"switch input;\"camera\"", given("0")},
        {"switch input;\"hdmi1\"", refused("-1")},
        {"switch input;\"hdmi2\"", refused("-1")},
        {"switch input;\"rgb\"", refused("-1")},
        {"audio switching;\"hdmi\"", refused("-1")},
        // A corner past the grid's 128.
        {"image mask;{\"draw\": \"on\", \"position\": [10, 20, 137, 147]}", refused("-1")},
        {"lock", unchanged()},
        {"datetime", none()},
        {"freeze at lcd image", unchanged()},
        {"setting menu button", unchanged()},
        {"wol setting", unchanged()},
        {"network setting", none()},
        {"hostname;\"\"", given(R"("")")},
    };
    return table;
}

std::optional<json> ReadmeRowsOnTheDevice::lanAnswer(const std::string& word, const json& value)
{
    const auto answer = device.lan(json{{word, value}}.dump(), 35s);
    if (!answer || !answer->is_object() || !answer->contains(word)) {
        return std::nullopt;
    }
    return answer->at(word);
}

void ReadmeRowsOnTheDevice::lanRow(const Row& row)
{
    const std::string word = json::parse(row.keys.at(0)).get<std::string>();
    bool hasGet = false;
    bool hasStatus = false;
    for (const std::string& value : row.values) {
        hasGet = hasGet || value == R"("get")";
        hasStatus = hasStatus || value == R"("status")";
    }
    const std::string reader = hasGet ? "get" : hasStatus ? "status" : "";
    const auto readBack = [&]() -> json {
        if (reader.empty()) {
            return nullptr;
        }
        const auto got = lanAnswer(word, reader);
        return got ? *got : json("no answer");
    };
    if (!reader.empty() && row.values.size() == 1) {
        // A get or status of its own.
        const json got = readBack();
        EXPECT_FALSE(got.is_object() && got.contains("error")) << "README line " << row.line << ": " << got.dump();
        EXPECT_NE(got, json("no answer")) << "README line " << row.line;
        return;
    }
    for (const std::string& listed : row.values) {
        if (listed == R"("get")" || listed == R"("status")") {
            continue;
        }
        for (const auto& [text, taken] : readme::samples(listed)) {
            const json value = json::parse(text);
            const std::string where = "README line " + std::to_string(row.line) + ": {\"" + word + "\": " + text + "}";
            if (!taken) {
                const auto got = lanAnswer(word, value);
                EXPECT_TRUE(got && got->value("error", 0) == -2) << where << (got ? got->dump() : "");
                continue;
            }
            const Expect* e = lookUp(lanExceptions(), word, text);
            const Expect plain;
            const Expect& expect = e ? *e : plain;
            const json before = readBack();
            const auto files = journey::folderFiles(device.sandbox(), kSdFolder);
            const int entries = expect.backToCamera ? device.liveCameraEntries() : 0;
            const auto got = lanAnswer(word, value);
            ASSERT_TRUE(got) << where;
            if (expect.backToCamera) {
                EXPECT_TRUE(device.waitForLiveCamera(entries + 1, 20s)) << where;
            }
            if (expect.answer.empty()) {
                EXPECT_EQ(*got, json({{"status", "ok"}})) << where;
            } else {
                EXPECT_EQ(got->value("error", 0), std::stoi(expect.answer)) << where << ": " << got->dump();
                EXPECT_NE(row.answer.find("(" + expect.answer + ")"), std::string::npos)
                    << where << ": the row does not name (" << expect.answer << ")";
            }
            switch (expect.effect) {
            case Expect::Effect::kNone:
            case Expect::Effect::kScreenLog:
                break;
            case Expect::Effect::kNewFile:
                EXPECT_EQ(journey::folderFiles(device.sandbox(), kSdFolder).size(), files.size() + 1) << where;
                break;
            case Expect::Effect::kUnchanged:
                EXPECT_EQ(readBack(), before) << where;
                if (expect.answer.empty()) {
                    EXPECT_NE(row.answer.find("changes nothing"), std::string::npos)
                        << where << ": the row does not say it changes nothing";
                }
                break;
            case Expect::Effect::kGiven:
            case Expect::Effect::kReadBack: {
                if (reader.empty()) {
                    break;
                }
                json want = expect.effect == Expect::Effect::kGiven ? json::parse(expect.given) : value;
                if (expect.effect == Expect::Effect::kReadBack) {
                    if (value == "default") {
                        const std::string number = rowDefault(row, "default");
                        ASSERT_FALSE(number.empty()) << where << ": the row gives no default";
                        want = std::stoi(number);
                    } else if ((value == "up" || value == "down") && before.is_number()) {
                        want = before.get<int>() + (value == "up" ? 1 : -1);
                    } else if (reader == "status" && (value == "on" || value == "start")) {
                        want = 1;
                    } else if (reader == "status" && (value == "off" || value == "stop")) {
                        want = 0;
                    }
                }
                json last;
                EXPECT_TRUE(waitUntil([&] { return (last = readBack()) == want; }, 10s))
                    << where << ": " << reader << " reads " << last.dump() << ", not " << want.dump();
                break;
            }
            }
        }
    }
}

// The README's whole text.
std::string readmeText()
{
    std::ifstream file(std::string(AM_README));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The remote's key line as the README gives it to type, and the tablet's lines and uevent.
constexpr const char* kRemoteLine = "0000000000000000 00 %7B%22dest%22%3A%22system%22%2C%22freeze%22%3A%22action%22%2C%22src%22%3A%22remote%22%7D zuvo_v9m_rc";
constexpr const char* kTabletPath = "/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0/0003:1D6B:0F01.0001/input/input5";
const char* const kTabletLines[] = {"I: Bus=0003 Vendor=1d6b Product=0f01 Version=0110",
                                    "N: Name=\"ZUVO Co.,Ltd. TQA-2 Pen\"", "S: Sysfs=", "U: Uniq=", "H: Handlers=event2"};

// The README's tabletpen recipe: "$P $(for i in $(seq N); do printf 'WORDS '; done) WORDS".
struct TabletRecipe {
    int rounds = 0;
    std::vector<std::string> round;
    std::vector<std::string> stroke;
};

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

TabletRecipe tabletRecipe(const std::string& text)
{
    static const std::regex line(R"(\$P \$\(for i in \$\(seq ([0-9]+)\); do printf '([^']*)'; done\) ([^\n]*))");
    std::smatch found;
    TabletRecipe recipe;
    if (std::regex_search(text, found, line)) {
        recipe.rounds = std::stoi(found[1]);
        recipe.round = words(found[2]);
        recipe.stroke = words(found[3]);
    }
    return recipe;
}

// Writes tabletpen's words: hover:X:Y, touch:X:Y and +MS pauses.
bool playTablet(const std::vector<std::string>& words)
{
    for (const std::string& word : words) {
        if (word[0] == '+') {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(word.substr(1))));
            continue;
        }
        int x = 0;
        int y = 0;
        char name[16] = {};
        if (std::sscanf(word.c_str(), "%15[a-z]:%d:%d", name, &x, &y) != 3) {
            ADD_FAILURE() << "not a pen report: " << word;
            return false;
        }
        const std::string kind = name;
        if (kind != "hover" && kind != "touch") {
            ADD_FAILURE() << "not a pen report: " << word;
            return false;
        }
        const uint8_t report[8] = {0x10, uint8_t(kind == "hover" ? 0x10 : 0x11), uint8_t(x), uint8_t(x >> 8),
                                   uint8_t(y), uint8_t(y >> 8), 0, 0};
        if (!am::testkit::writeTabletReport(report)) {
            ADD_FAILURE() << "no tablet input";
            return false;
        }
    }
    return true;
}

// The standby cell of an interface's row in the table of what each interface gets in each state.
std::string standbyCell(const std::string& text, const std::string& interface)
{
    const std::string head = "\n| " + interface + " |";
    const auto at = text.find(head, text.find("| interface | the region choice | standby | mass storage |"));
    if (at == std::string::npos) {
        return "";
    }
    std::stringstream row(text.substr(at + head.size(), text.find('\n', at + 1) - at - head.size()));
    std::string cell;
    std::getline(row, cell, '|');  // the region choice
    std::getline(row, cell, '|');
    return cell;
}

TEST_F(ReadmeRowsOnTheDevice, EveryRowsExamplesDoWhatTheRowSays)
{
    const std::string text = readmeText();
    auto& sandbox = device.sandbox();
    // The remote's daemon: whatever listens on its socket when lanward starts.
    ASSERT_TRUE(sandbox.makeDirectory("/run/lirc"));
    const int daemon = am::testkit::listenUnix(sandbox.hostPath("/run/lirc/lircd"), SOCK_STREAM);
    ASSERT_GE(daemon, 0);
    // A state's verdict (a still's, about 5 s) waited for up to 30 s, so a loaded machine still hears it.
    setenv("AM_LANWARD_WAITS_MS", "30000,30000", 1);
    setenv("AM_PORTWARD_WAITS_MS", "30000,30000", 1);
    am::testkit::Device::Options options;
    options.lanLink = true;  // the wired network the network setting changes
    ASSERT_TRUE(device.start(options));

    // The remote's line as the README types it: the picture freezes.
    {
        ASSERT_NE(text.find(kRemoteLine), std::string::npos);
        pollfd entry{daemon, POLLIN, 0};
        ASSERT_EQ(poll(&entry, 1, 20000), 1) << "lanward did not connect to the daemon";
        const int connection = accept4(daemon, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(connection, 0);
        const std::string line = std::string(kRemoteLine) + "\n";
        EXPECT_EQ(send(connection, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
        EXPECT_TRUE(waitUntil([&] { return lanAnswer("freeze", "status") == json(1); }, 10s)) << "the remote's freeze";
        EXPECT_EQ(lanAnswer("freeze", "off"), json({{"status", "ok"}}));
        close(connection);
        close(daemon);
    }

    std::vector<Row> last;
    for (const Row& row : serialRows) {
        bool later = false;
        for (const std::string& command : row.keys) {
            for (const std::string& key : kSerialLast) {
                later = later || readme::serialKey(command) == key;
            }
        }
        if (later) {
            last.push_back(row);
        } else {
            serialRow(row);
        }
    }
    for (const Row& row : readme::tableUnder("### LAN commands")) {
        if (row.keys.at(0) != R"("power")") {
            lanRow(row);
        }
    }
    // The USB-mode rows end on the closing screen, behind which the device starts again; the sandbox
    // starts nothing again (see "What the system does not do here"), so the screen is started again in
    // its place and comes up live.
    {
        const std::string live = journey::sceneLine("QML_SCENE_MENU_SETTING_OSD");
        const int shown = device.countInLog("panelward", live);
        ASSERT_TRUE(device.restart("panelward"));
        ASSERT_TRUE(waitUntil([&] { return device.countInLog("panelward", live) > shown; }, 60s)) << device.log("panelward");
    }
    // The tablet plugged in as the README does it: listed, its uevent, then the recipe's reports: the
    // icon menu, the pen cursor once the overlay has settled, the line, and at the idle the menu erased
    // with the line kept.
    {
        std::string devices;
        for (const char* line : kTabletLines) {
            ASSERT_NE(text.find(line), std::string::npos) << line;
            devices += std::string(line) + (std::string(line) == "S: Sysfs=" ? kTabletPath : "") + "\n";
        }
        ASSERT_NE(text.find(std::string("devpath=") + kTabletPath + "/event2"), std::string::npos);
        const TabletRecipe recipe = tabletRecipe(text);
        ASSERT_GT(recipe.rounds, 0) << "no tabletpen recipe in the README";
        ASSERT_TRUE(sandbox.writeFile("/proc/bus/input/devices", devices));
        device.uevent({{"action", "add"}, {"devpath", std::string(kTabletPath) + "/event2"}});
        EXPECT_TRUE(device.waitForLog("panelward", "strOpenDevice:/dev/input/event2", 10s));
        const auto frame = [&] { return sandbox.readFile("/dev/fb0"); };
        // The pen cursor is drawn above the pen at (100, 100); the menu's cells lie right and below.
        const auto cursorShown = [&] { return journey::anyFramePixel(frame(), 100, 40, 140, 100); };
        const auto menuShown = [&] { return journey::anyFramePixel(frame(), 700, 0, 800, 480); };
        int rounds = 0;
        // The README's rounds; a loaded machine settles later, so more rounds until the cursor shows.
        while (rounds < recipe.rounds || (!cursorShown() && rounds < recipe.rounds * 8)) {
            ASSERT_TRUE(playTablet(recipe.round));
            ++rounds;
        }
        EXPECT_TRUE(menuShown()) << "no icon menu";
        EXPECT_TRUE(cursorShown()) << "no pen cursor after " << rounds << " rounds";
        ASSERT_TRUE(playTablet(recipe.stroke));
        EXPECT_TRUE(waitUntil([&] { return journey::framePixel(frame(), 150, 100) == journey::kFrameRed; }, 10s))
            << "no red line";
        EXPECT_TRUE(waitUntil([&] { return !menuShown(); }, 15s)) << "the menu stays after the idle";
        EXPECT_EQ(journey::framePixel(frame(), 150, 100), journey::kFrameRed) << "the line went with the menu";
    }
    for (const std::string& key : kSerialLast) {
        for (const Row& row : last) {
            if (readme::serialKey(row.keys.at(0)) == key) {
                serialRow(row);
            }
        }
    }
    // The power row left the device in standby (after the factory reset row too): the states' table's
    // standby cells of the line and the LAN.
    const std::string line = standbyCell(text, "serial line");
    ASSERT_NE(line.find("GETs answered"), std::string::npos) << line;
    ASSERT_NE(line.find("every other SET and action \"ERR1\""), std::string::npos) << line;
    const std::string got = answerOf("@MNG;CTR", "@MNG;CTR");
    EXPECT_TRUE(!got.empty() && got.rfind("ERR", 0) != 0 && got[0] != '<') << "a GET in standby: " << got;
    EXPECT_EQ(answerOf("@MNS;CTR", "@MNS;CTR;5"), "ERR1") << "a SET in standby";
    const std::string lan = standbyCell(text, "LAN");
    ASSERT_NE(lan.find("TCP port 5136 closed"), std::string::npos) << lan;
    ASSERT_NE(lan.find("discovery on UDP 15136 answered"), std::string::npos) << lan;
    EXPECT_TRUE(waitUntil([&] { return !device.lanText(R"({"contrast": "get"})", 2s); }, 30s))
        << "port 5136 open in standby\n" << device.log("lanward");
    const json profile = json::parse(sandbox.readFile("/usr/share/setting/profile.json"), nullptr, false);
    const std::string mac = profile.is_object() ? profile.value("mac address", "") : "";
    ASSERT_EQ(mac.size(), 12u) << profile.dump();
    am::testkit::UdpPeer computer(am::testkit::kDeviceLanAddress);
    EXPECT_EQ(journey::discoveryAnswer(computer), R"({"search": ")" + mac + R"("})") << device.log("lanward");
}

}  // namespace
