// The state table rig: rows read from their files, preset, stepped tick by tick and checked.
#include "state_rows.h"

#include "clEventConnecter.h"
#include "clNetworkConnecter.h"
#include "clScreenConnecter.h"
#include "clSerialConnecter.h"
#include "clStreamConnecter.h"
#include "front_panel.h"
#include "requestWords.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace hubrig {

namespace {

using am::testkit::recordText;

// One settings word as rows name it. The offset is in bytes from the start of stAllSettingValue_t,
// so the same number serves setWord, wordAt and the seek in the mapped file.
struct stFIELD_t {
    const char* name;
    std::size_t offset;
};
// Stringizing the member keeps name and offset from drifting apart, and makes a row's key the
// member name, spelled exactly. A member left out of the table below is unknown to rows:
// settingWordOffset answers -1 and the row fails.
#define F(field) {#field, offsetof(stAllSettingValue_t, field)}
const stFIELD_t kFields[] = {
    F(iRecordState), F(iFreezeState), F(iRotationState), F(iLightingState), F(iAntireflectionState),
    F(iBrightnessState), F(iReserved1), F(iResolutionState), F(iOutputResolution), F(iHdmiMonitorState),
    F(iRgbMonitorState), F(iAspectRatioState), F(iFlickerState), F(iUsbModeState), F(iSoundSwitchState),
    F(iSoundVolumeState), F(iSoundBuiltInVolumeState), F(iSoundLineInVolumeState), F(iTouchVolumeState),
    F(iVideoRecQualityState), F(iVideoCompressionTypeState), F(iVideoModeState), F(iTimelapseState),
    F(iBacklightOffState), F(iLowPowerMode), F(iLanguageState), F(iRotationAngleState), F(iFreezeImageState),
    F(iAfModeState), F(iDigitalzoomModeState), F(iWhitebalanceState), F(iImageModeState), F(iMaskState),
    F(iMaskStateStartX), F(iMaskStateStartY), F(iMaskStateWidth), F(iMaskStateHeight), F(iContourCorrectState),
    F(iContrastState), F(iHdcpSupport), F(iNdFilter), F(iShutterLimit), F(iAutoPowerOn), F(iSaveDestination),
    F(iHighlightState), F(iScrollState), F(iMicroscopeState), F(iKitchenTimerState), F(iComparePictureState),
    F(iComparePictureFile), F(iSwitchInputState), F(iCompareSelect), F(iMoviePlaybackState), F(iSdMountState),
    F(iUsbMountState), F(iUsbCableState), F(iAfState), F(iPlaybackRotation), F(iRepeatMode), F(iPlaybackVolume),
    F(iCameraOutputState), F(iMassStorageState), F(iUvcModeState), F(iScreenOutputState), F(iPlaybackLastTime),
    F(iDestination), F(iUvcFormat), F(iUvcSpeed), F(iUvcResolution), F(iUvcFramerate), F(iUvcUsecase),
    F(iVideoCapSize), F(iUvcStillCapSize), F(iSettingMenuButton), F(iAutoLock), F(iAutoLockState),
    F(iInternalStillState), F(iWolSettingState), F(iStillCapturedState), F(iMenuDisplayState), F(iSelectedPen),
    F(iPen1Color), F(iPen2Color), F(iPen1Thickness), F(iPen2Thickness), F(iEraserSize), F(iTabletAvailability),
    F(iUvcFocusPos), F(iUvcZoomPos), F(iNoiseReduction), F(iZoomPos), F(iZoomState), F(iReserved2),
    F(iPlaybackTime), F(iZoomMaxPos),
};
#undef F

// The services in the order of the mark's message counts.
const char* const kServices[] = {"screen", "serial", "event", "network", "stream"};

// The index found here also selects the entry of serviceLinks() and of m_mark.messages, so the
// three must keep one order. The 5 is repeated in runRow and check; a sixth service means changing
// those loops too.
std::size_t serviceIndex(const std::string& word)
{
    for (std::size_t i = 0; i < 5; ++i) {
        if (word == kServices[i]) {
            return i;
        }
    }
    throw std::runtime_error("no service " + word);
}

// A file that cannot be opened reads as empty text. parseRows then turns that into an error,
// because empty text is no JSON document.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Json parseRows(const std::string& path)
{
    // Rows files may carry // comments.
    Json parsed = Json::parse(readAll(path), nullptr, false, true);
    // The parse runs with exceptions off, so bad text comes back as a discarded value. Throwing
    // here adds the path, which the parser does not know.
    if (parsed.is_discarded()) {
        throw std::runtime_error("rows file " + path + " does not parse");
    }
    return parsed;
}

// Base 0 lets the prefix choose the radix: "0x20100" gives 131328, "256" gives 256, and a leading
// zero means octal, so "010" gives 8. Text that starts with no number gives 0.
uint32_t number(const Json& value)
{
    if (value.is_string()) {
        return static_cast<uint32_t>(std::strtoul(value.get<std::string>().c_str(), nullptr, 0));
    }
    return value.get<uint32_t>();
}

// The reverse of bitOf: what this writes for a pending bit is the spelling a row has to use for
// it, including the "word 1 bit 5" form for a bit without a catalogue entry.
std::string bitName(int word, int position)
{
    const auto* entry = request_words::findRequest(word, 1u << position);
    if (entry != nullptr) {
        return entry->name;
    }
    return "word " + std::to_string(word) + " bit " + std::to_string(position);
}

// A bit by its catalogue name, or "word N bit B" for one the catalogue does not name.
std::pair<int, uint32_t> bitOf(const std::string& name)
{
    if (const auto* entry = request_words::findRequest(name.c_str())) {
        return {entry->word, entry->bit};
    }
    int word = -1;
    int position = -1;
    // The range test comes before the shift below, since shifting a 32-bit value by 32 or more is
    // undefined.
    if (std::sscanf(name.c_str(), "word %d bit %d", &word, &position) == 2 && (word == 0 || word == 1) &&
        position >= 0 && position < 32) {
        const uint32_t bit = 1u << position;
        // Each bit keeps a single spelling. pendingBits reports a catalogued bit by its name, so
        // an expectation written as "word N bit B" for it could not match; the row is refused
        // instead.
        if (request_words::findRequest(word, bit) != nullptr) {
            throw std::runtime_error("the catalogue names " + name + ": use its name");
        }
        return {word, bit};
    }
    throw std::runtime_error("no request bit " + name);
}

// The one text form in which frames are compared: commands in upper-case hex, parameters in
// decimal. Main 131328, sub 256 and parameters 1 0 0 0 give "0x20100/0x100 1 0 0 0". The longest
// result is 65 characters, so 96 bytes hold it. A "params" list shorter than four throws at at().
std::string frameText(const Json& entry)
{
    char text[96];
    const auto params = entry.value("params", std::vector<uint32_t>{0, 0, 0, 0});
    std::snprintf(text, sizeof text, "0x%X/0x%X %u %u %u %u", entry.value("main", 0u), entry.value("sub", 0u),
                  params.at(0), params.at(1), params.at(2), params.at(3));
    return text;
}

// "0x20100/0x100 1 0 0 0" as frameText writes it, whatever the row's spelling of the numbers.
std::string normalFrame(const std::string& text)
{
    std::istringstream in(text);
    std::string commands;
    in >> commands;
    // A frame without a slash has sub command 0.
    const auto slash = commands.find('/');
    Json entry{{"main", number(commands.substr(0, slash))},
               {"sub", number(slash == std::string::npos ? "0" : commands.substr(slash + 1))}};
    std::vector<uint32_t> params;
    for (std::string p; in >> p;) {
        params.push_back(number(p));
    }
    // A row may leave out trailing zeros: "0x20100/0x100 1" becomes parameters 1 0 0 0, as
    // frameText needs four.
    params.resize(4, 0);
    entry["params"] = params;
    return frameText(entry);
}

}  // namespace

// Callers must test for -1 before casting to size_t, where it would turn into a huge offset.
long settingWordOffset(const std::string& name)
{
    for (const auto& field : kFields) {
        if (name == field.name) {
            return static_cast<long>(field.offset);
        }
    }
    return -1;
}

// Reads the row files of the folder in name order, then the rows of each in file order.
// answers.json must exist, even if no row refers to it: parseRows throws without it, which is also
// how a folder that cannot be opened shows up.
std::vector<stSTATE_ROW_t> loadStateRows(const std::string& folder)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // The length test keeps size() - 5 from wrapping on short names and leaves out a file
            // called just ".json". answers.json holds the named messages and has no rows.
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0 && name != "answers.json") {
                files.push_back(name);
            }
        }
        closedir(dir);
    }
    // readdir gives no fixed order. Sorting keeps the order of the rows, and with it any index
    // used in their test names, the same from run to run.
    std::sort(files.begin(), files.end());
    const Json answers = parseRows(folder + "/answers.json");
    std::vector<stSTATE_ROW_t> rows;
    for (const auto& file : files) {
        const Json parsed = parseRows(folder + "/" + file);
        for (const auto& row : parsed.at("rows")) {
            rows.push_back({file.substr(0, file.size() - 5), row.value("name", ""), row, answers});
        }
    }
    return rows;
}

// GoogleTest accepts only letters, digits and underscores in a parameterised test's name. Row 3
// "menu open" of file "idle" becomes "idle_3_menu_open"; the index keeps rows with equal names
// apart. The file name goes in unchanged, so it must already consist of such characters.
std::string rowTestName(const stSTATE_ROW_t& row, std::size_t index)
{
    std::string name = row.file + "_" + std::to_string(index) + "_";
    for (char c : row.name) {
        // isalnum is undefined for negative values, which a plain char of a UTF-8 name can have;
        // hence the cast.
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// --- The runner ---

void StateRowTest::SetUp()
{
    HubRigTest::SetUp();
    AbstState::setWait(&m_waits);
    // The hook holds a pointer to this fixture and is set on AbstState itself, so it outlives the
    // test unless TearDown removes it.
    AbstState::setCreateHook([this](int id) { m_createdIds.push_back(id); });
}

void StateRowTest::TearDown()
{
    // Files moved aside by the preset go back before the base class tears down, so that later
    // tests find them. EXPECT rather than ASSERT lets the remaining files and the hooks be dealt
    // with even if one rename fails.
    for (const auto& host : m_withdrawn) {
        EXPECT_EQ(std::rename((host + ".withdrawn").c_str(), host.c_str()), 0) << host;
    }
    m_withdrawn.clear();
    AbstState::setCreateHook(nullptr);
    AbstState::setWait(nullptr);
    HubRigTest::TearDown();
}

// Runs one row: preset, marks, start state, the "entry" check, then the ticks with a check after
// each, and a last "after" check. The marks are what makes a check see only the output since the
// previous one.
void StateRowTest::runRow(const stSTATE_ROW_t& row)
{
    SCOPED_TRACE(row.file + ": " + row.name);
    preset(row.row.value("preset", Json::object()));
    m_mark.camlink = sim().logNext();
    // Marks are taken after the preset, so that what the services received while it ran is not
    // counted as the state's output. The counts index the same lists that messagesTo() returns.
    for (std::size_t i = 0; i < 5; ++i) {
        m_mark.messages[i] = service(kServices[i]).receivedMessages().size();
    }
    m_mark.gpioLines = gpioWrites().size();
    m_mark.waits = m_waits.m_waits.size();
    m_mark.miniEvents = miniEvents().size();
    // The command log and the log capture are reset here and not again during the row. So
    // "commands", "logs" and "logged by" look at everything since this point, unlike messages,
    // frames and waits, which are compared per check.
    root().clearCommandLog();
    LogCapture::instance().mark();

    // createState is called on a state object; this one serves only for that call and is never
    // made current.
    ClTestState maker(STATE_NONE);
    AbstState* state = maker.createState(row.row.at("state").get<int>());
    ASSERT_NE(state, nullptr) << "the factory has no state " << row.row.at("state");
    // Drops the id recorded for the start state itself, so that "id" in the entry check tells only
    // of states created after it.
    m_createdIds.clear();
    machine().replaceCurrentState(state);
    check(row.row.value("entry", Json::object()), "entry", row);

    int tickNumber = 0;
    for (const auto& step : row.row.value("ticks", Json::array())) {
        // "times" repeats the whole step, inputs included, and checks "expect" after each
        // repetition against that tick's output alone. The running number goes into the trace: a
        // step with times 3 that follows one tick is reported as ticks 2, 3 and 4.
        const int times = step.value("times", 1);
        for (int i = 0; i < times; ++i) {
            ++tickNumber;
            tick(step);
            check(step.value("expect", Json::object()), "tick " + std::to_string(tickNumber), row);
            // A failed ASSERT leaves only the function it stands in. Without this test the row
            // would go on ticking from a state already known to be wrong.
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
    // The marks have moved past the last tick by now, so messages or frames listed under "after"
    // are those that came since. It suits what is read as it stands: words, files, flags,
    // documents.
    check(row.row.value("after", Json::object()), "after", row);
}

// Sets the machine's fields either from the row or to a default. The machine is shared by the
// tests of the process, so a field left out here would carry the previous row's value into the
// next.
void StateRowTest::preset(const Json& preset)
{
    // A limit timer an earlier row left running is stopped (the stop acts only for normal
    // recording in the EU), then every row starts from the factory settings on a cleared block.
    std::memset(machine().m_pSettingBlock, 0, sizeof(stAllSettingValue_t));
    // Gives the zeroed block the destination for which the stop below acts. The second memset
    // removes it again, and also ensures that a word the factory load does not write is 0.
    machine().m_pSettingBlock->iDestination = 2;
    machine().stopRecordingLimitTimer();
    std::memset(machine().m_pSettingBlock, 0, sizeof(stAllSettingValue_t));
    ASSERT_TRUE(load(hubtest::shippedFile("/usr/share/factorysettings/factorysetting_ja.json")));
    // The row's words come after the factory load, which would otherwise overwrite them.
    const Json words = preset.value("words", Json::object());
    for (const auto& [name, value] : words.items()) {
        const long offset = settingWordOffset(name);
        ASSERT_GE(offset, 0) << "no settings word " << name;
        setWord(static_cast<std::size_t>(offset), value.get<int32_t>());
    }
    setTargetResolution(preset.value("target resolution", 0));
    machine().m_bResolutionUnchanged = preset.value("same resolution", false);
    machine().m_bUvcResolutionChange = preset.value("uvc resolution changed", false);
    // The same field that setTargetResolution wrote above: with both keys in a row this one wins,
    // with neither the field is 0.
    if (preset.contains("requested resolution")) {
        machine().m_iResolutionRequest = preset["requested resolution"].get<int32_t>();
    }
    const Json snapshot = preset.value("uvc snapshot", Json::array({0, 0, 0, 0}));
    for (std::size_t i = 0; i < 4; ++i) {
        machine().m_uiUvcSnapshot[i] = snapshot.at(i).get<int32_t>();
    }
    machine().m_iStateMode = preset.value("return state", 0);
    machine().m_bSavePending = false;
    if (preset.contains("camera document")) {
        // Only the camera document is exchanged; the current profile document is handed back as it
        // is.
        machine().replaceDocuments(preset["camera document"], machine().profileDocument());
    }
    // Unlike the other flags this one defaults to true, so a row about a camera not yet entered
    // must say so.
    machine().m_bCameraEntered = preset.value("camera entered", true);
    // A requester told its request was taken waits for the verdict of that word.
    machine().m_uiOwedVerdicts = 0;
    for (const auto& verdict : preset.value("owed verdicts", Json::array())) {
        ClStateMachine::verdictOwed(verdict.get<std::string>().c_str());
    }
    for (const auto& path : preset.value("withdrawn", Json::array())) {
        const std::string host = root().hostPath(path.get<std::string>());
        ASSERT_EQ(std::rename(host.c_str(), (host + ".withdrawn").c_str()), 0) << path;
        // Recorded only after the rename succeeded, so that TearDown renames back just what was
        // really moved.
        m_withdrawn.push_back(host);
    }
    // Trees go before files are written, so that one row can empty a folder and fill it again with
    // its own files.
    for (const auto& tree : preset.value("remove trees", Json::array())) {
        am::testkit::removeTree(root().hostPath(tree.get<std::string>()));
    }
    const Json files = preset.value("files", Json::object());
    writeFiles(files);
    // The last pick on the screen as the play parameters hold it, with no request raised.
    if (preset.contains("play param")) {
        const Json& pick = preset["play param"];
        // The three fields describe one pick. Written under one lock, they cannot be read half old
        // and half new by a thread that takes the same mutex.
        std::lock_guard<std::mutex> lock(machine().m_mtxRequestFields);
        machine().m_strPlaybackFilePath = pick.value("path", "");
        machine().m_iPlaybackFileNumber = pick.value("number", 0);
        machine().m_strPlaybackType = pick.value("type", "");
    }
    // Without the key the mount table stays as it is; an empty list writes an empty table.
    if (preset.contains("mounts")) {
        std::string table;
        for (const auto& line : preset["mounts"]) {
            table += line.get<std::string>() + "\n";
        }
        ASSERT_TRUE(root().writeFile("/proc/mounts", table));
    }
    for (const auto& request : preset.value("rtossim", Json::array())) {
        sim().call(request);
    }
    // The bits are raised after the settings, files, mounts and simulator calls they may refer to
    // are in place.
    setBits(preset.value("request", Json::array()), 1);
    if (preset.value("limit timer", false)) {
        machine().startRecordingLimitTimer();
    } else {
        machine().stopRecordingLimitTimer();
    }
}

// Turns a service index known only at run time into the connecter type that deliver and messagesTo
// need as a template argument. The table is static, so the returned pointer stays valid.
const StateRowTest::stSERVICE_LINK_t* StateRowTest::serviceLinks()
{
    // In the order of kServices.
    static const stSERVICE_LINK_t links[] = {
        {deliver<clScreenConnecter>, messagesTo<clScreenConnecter>},
        {deliver<clSerialConnecter>, messagesTo<clSerialConnecter>},
        {deliver<clEventConnecter>, messagesTo<clEventConnecter>},
        {deliver<clNetworkConnecter>, messagesTo<clNetworkConnecter>},
        {deliver<clStreamConnecter>, messagesTo<clStreamConnecter>},
    };
    return links;
}

// A null content removes the file, a string writes it. Any other JSON type throws.
void StateRowTest::writeFiles(const Json& files)
{
    for (const auto& [path, content] : files.items()) {
        if (content.is_null()) {
            root().remove(path);
        } else {
            ASSERT_TRUE(root().writeFile(path, content.get<std::string>()));
        }
    }
}

// setRequest takes the bit before the word, the opposite of the pair bitOf returns.
void StateRowTest::setBits(const Json& names, int value)
{
    for (const auto& name : names) {
        const auto [word, bit] = bitOf(name.get<std::string>());
        ClStateMachine::setRequest(bit, word, value);
    }
}

// Puts a step's inputs in place, then runs exactly one state tick, so the state meets them
// together. The order counts: a bit named in both "set" and "clear" ends up clear, and the
// handlers of the records run with the step's files, words and bits already there.
void StateRowTest::tick(const Json& step)
{
    const Json files = step.value("files", Json::object());
    writeFiles(files);
    for (const auto& verdict : step.value("owed verdicts", Json::array())) {
        ClStateMachine::verdictOwed(verdict.get<std::string>().c_str());
    }
    // As another process writes the block: through the mapped file.
    const Json words = step.value("words", Json::object());
    for (const auto& [name, value] : words.items()) {
        const long offset = settingWordOffset(name);
        ASSERT_GE(offset, 0) << "no settings word " << name;
        // Opening with in and out together keeps the file's content. With out alone it would be
        // cut to length 0 under the mapping the hub reads through.
        std::fstream block(root().hostPath("/run/shm/camera.conf"), std::ios::in | std::ios::out | std::ios::binary);
        const int32_t word = value.get<int32_t>();
        block.seekp(offset);
        // The stream buffers the four bytes, so they must be flushed before runStateTick can see
        // them in the block. A failed open or seek also ends here, as the stream then tests false.
        ASSERT_TRUE(block.write(reinterpret_cast<const char*>(&word), sizeof(word)).flush()) << name;
    }
    setBits(step.value("set", Json::array()), 1);
    setBits(step.value("clear", Json::array()), 0);
    const Json records = step.value("records", Json::object());
    for (const auto& [word, serviceRecords] : records.items()) {
        for (const auto& record : serviceRecords) {
            const int id = record.at("id").get<int>();
            // "text" is sent exactly as written, which allows a record that is not valid JSON;
            // "body" is written out from the row's JSON.
            const std::string text = record.contains("text") ? record["text"].get<std::string>()
                                                             : am::json::dump(record.at("body"));
            // One full exchange per record, so its handler has finished before the next record is
            // queued. The handler's result is not looked at; the row checks its effects.
            serviceLinks()[serviceIndex(word)].deliver(id, text);
        }
    }
    machine().runStateTick();
}

// Lists word 0 before word 1 and low bits before high ones. "pending" is compared as an array, so
// a row must name its bits in this order.
std::vector<std::string> StateRowTest::pendingBits()
{
    std::vector<std::string> names;
    for (int word = 0; word < 2; ++word) {
        const uint32_t bits = requestWord(word);
        for (int position = 0; position < 32; ++position) {
            if ((bits & (1u << position)) != 0) {
                names.push_back(bitName(word, position));
            }
        }
    }
    return names;
}

// Takes what the hub has queued for the service, then returns the records past the mark and moves
// the mark to the end. A second call therefore does not report a message again.
Json StateRowTest::observedMessages(std::size_t index, const std::string& where)
{
    const std::vector<stIPCHEADER_t> all = serviceLinks()[index].messages();
    Json out = Json::array();
    for (std::size_t i = m_mark.messages[index]; i < all.size(); ++i) {
        const stIPCHEADER_t& record = all[i];
        const std::string text = recordText(record);
        // A service link that comes back (a loaded machine can drop one) gets the hub's start message
        // again from its connecter: the link's, not the state's.
        if (record.id == IPC_SYSTEM_SHARED_MEMORY && text.find(R"("shared memory": "already")") != std::string::npos) {
            // The record is left out of the comparison only; the mark below still counts it.
            continue;
        }
        // Every message of the hub: the text, its NUL, zeros to the field's end, result 0.
        const bool zeroTail = std::all_of(record.data + text.size(), record.data + sizeof record.data,
                                          [](char c) { return c == 0; });
        EXPECT_TRUE(zeroTail) << where << ": bytes after the text to " << kServices[index];
        EXPECT_EQ(record.result, 0) << where << ": result field to " << kServices[index];
        // The length leaves out the closing NUL: the text "{}" is sent with length 2.
        EXPECT_EQ(record.length, static_cast<int32_t>(text.size())) << where << ": length to " << kServices[index];
        out.push_back({{"id", record.id}, {"text", text}, {"length", record.length}});
    }
    m_mark.messages[index] = all.size();
    return out;
}

// Collects every kind of output first, whether the row asks for it or not, because the collecting
// moves the marks. Otherwise output of one tick that the row ignores would turn up in the check of
// the next. Only the keys present in "expect" are then compared.
void StateRowTest::check(const Json& expect, const std::string& where, const stSTATE_ROW_t& row)
{
    SCOPED_TRACE(where);
    Json observed;
    // 0 means that no state was created since the last check; if several were, the last one
    // counts.
    observed["id"] = m_createdIds.empty() ? 0 : m_createdIds.back();
    m_createdIds.clear();
    observed["current"] = machine().currentStateIdOfTick();
    observed["pending"] = pendingBits();
    for (std::size_t i = 0; i < 5; ++i) {
        observed[kServices[i]] = observedMessages(i, where);
    }
    observed["camlink"] = Json::array();
    // The log's indexes count every channel: the mark moves past the last entry seen, or stays.
    for (const auto& entry : sim().log(m_mark.camlink)) {
        // Only channel 1 is compared. After entries 10 on channel 1 and 11 on another channel the
        // mark is 12, so neither is read again.
        if (entry.value("channel", -1) == 1) {
            observed["camlink"].push_back(frameText(entry));
        }
        m_mark.camlink = entry.value("index", m_mark.camlink) + 1;
    }
    const auto writes = gpioWrites();
    // The min keeps the start of the range inside the list if it is shorter than the mark.
    observed["gpio"] = std::vector<std::string>(writes.begin() + static_cast<long>(std::min(m_mark.gpioLines, writes.size())), writes.end());
    m_mark.gpioLines = writes.size();
    observed["waits"] = std::vector<long>(m_waits.m_waits.begin() + static_cast<long>(m_mark.waits), m_waits.m_waits.end());
    m_mark.waits = m_waits.m_waits.size();
    const auto events = miniEvents();
    observed["mini events"] = Json::array();
    for (std::size_t i = m_mark.miniEvents; i < events.size(); ++i) {
        // Each event becomes a two-element array, so a row writes it as [id, param].
        observed["mini events"].push_back({events[i].first, events[i].second});
    }
    m_mark.miniEvents = events.size();

    for (const auto& [key, wanted] : expect.items()) {
        if (key == "network" || key == "serial" || key == "screen" || key == "event" || key == "stream") {
            Json resolved = Json::array();
            for (const auto& message : wanted) {
                // A string stands for a message of that name under this service in answers.json,
                // so that long texts are written once. An unknown name ends the check.
                if (message.is_string()) {
                    const Json& named = row.answers.value(key, Json::object());
                    ASSERT_TRUE(named.contains(message.get<std::string>()))
                        << "answers.json has no " << key << " message " << message;
                    resolved.push_back(named[message.get<std::string>()]);
                } else {
                    resolved.push_back(message);
                }
            }
            for (auto& message : resolved) {
                if (!message.contains("length")) {
                    // Rows need not count characters: the length follows from the text, as it does
                    // for a message the hub sends.
                    message["length"] = message.at("text").get<std::string>().size();
                }
            }
            // Whole arrays are compared, so order and number count as well. An empty list demands
            // that nothing was sent.
            EXPECT_EQ(observed[key], resolved) << key;
        } else if (key == "camlink") {
            Json normal = Json::array();
            for (const auto& frame : wanted) {
                normal.push_back(normalFrame(frame.get<std::string>()));
            }
            EXPECT_EQ(observed[key], normal) << key;
        } else if (key == "camlink tail" || key == "camlink head") {
            Json normal = Json::array();
            for (const auto& frame : wanted) {
                normal.push_back(normalFrame(frame.get<std::string>()));
            }
            const Json& frames = observed["camlink"];
            // With 7 frames seen and 2 wanted, the tail starts at index 5 and the head at 0. If
            // fewer frames were seen than wanted, the slice is shorter than the list and the
            // comparison fails. An empty list matches whatever was seen.
            const std::size_t count = std::min(frames.size(), normal.size());
            const std::size_t from = key == "camlink head" ? 0 : frames.size() - count;
            const auto first = frames.begin() + static_cast<long>(from);
            EXPECT_EQ(Json(std::vector<Json>(first, first + static_cast<long>(count))), normal) << key;
        } else if (key == "id" || key == "current" || key == "pending" || key == "gpio" || key == "waits" ||
                   key == "mini events") {
            EXPECT_EQ(observed[key], wanted) << key;
        } else if (key == "words") {
            for (const auto& [name, value] : wanted.items()) {
                const long offset = settingWordOffset(name);
                ASSERT_GE(offset, 0) << "no settings word " << name;
                EXPECT_EQ(wordAt(static_cast<std::size_t>(offset)), value.get<int32_t>()) << name;
            }
        } else if (key == "files") {
            for (const auto& [path, state] : wanted.items()) {
                struct stat st;
                const bool present = stat(root().hostPath(path).c_str(), &st) == 0;
                // The JSON type chooses the check: null wants the path absent, a boolean tells
                // whether it exists, a number is its size in bytes, a string its whole content.
                if (state.is_null()) {
                    EXPECT_FALSE(present) << path << " is there";
                } else if (state.is_boolean()) {
                    EXPECT_EQ(present, state.get<bool>()) << path;
                } else if (state.is_number()) {
                    // ASSERT, because stat leaves st unfilled when the path is missing, and the
                    // size below would be meaningless.
                    ASSERT_TRUE(present) << path << " is missing";
                    EXPECT_EQ(static_cast<long>(st.st_size), state.get<long>()) << path;
                } else {
                    EXPECT_EQ(root().readFile(path), state.get<std::string>()) << path;
                }
            }
        } else if (key == "commands") {
            EXPECT_EQ(Json(standInCalls()), wanted) << key;
        } else if (key == "logs") {
            for (const auto& text : wanted) {
                EXPECT_TRUE(LogCapture::instance().contains(text.get<std::string>())) << "not logged: " << text;
            }
        } else if (key == "logged by") {
            // {message: "Class::method() file"}: a line of the message whose head names that writer.
            const std::string text = LogCapture::instance().text();
            for (const auto& [message, writer] : wanted.items()) {
                std::vector<std::string> writers;
                std::istringstream lines(text);
                for (std::string line; std::getline(lines, line);) {
                    const std::size_t at = line.find("]: ");
                    // The rest of the line after the first "]: " must equal the message
                    // completely; "logs" above is content with a line that contains it.
                    if (at == std::string::npos || line.compare(at + 3, std::string::npos, message) != 0) {
                        continue;
                    }
                    // "[Class][ LEVEL][file:line: method"
                    const std::string head = line.substr(0, at);
                    // From "[ClFoo][ INFO][foo.cpp:12: bar()" classEnd is 6 and siteStart 13. The
                    // class is then "ClFoo", the site "foo.cpp:12: bar()", and the writer
                    // "ClFoo::bar() foo.cpp". The line number is dropped, so edits to the source
                    // do not break rows.
                    const std::size_t classEnd = head.find("][");
                    const std::size_t siteStart = head.find("][", classEnd + 2);
                    if (classEnd == std::string::npos || siteStart == std::string::npos) {
                        continue;
                    }
                    // A pointer's star stays at the class where the compiler writes "AbstState *Class::...".
                    const std::size_t classStart = head.find_first_not_of("[ *&");
                    const std::string className = head.substr(classStart, classEnd - classStart);
                    const std::string site = head.substr(siteStart + 2);
                    const std::size_t colon = site.find(':');
                    const std::size_t method = site.find(": ");
                    if (colon == std::string::npos || method == std::string::npos) {
                        continue;
                    }
                    writers.push_back(className + "::" + site.substr(method + 2) + " " + site.substr(0, colon));
                }
                // The message may have been logged from several places; one line by the named
                // writer is enough. The failure text lists the writers that were found.
                EXPECT_NE(std::find(writers.begin(), writers.end(), writer.get<std::string>()), writers.end())
                    << message << " written by " << Json(writers).dump() << ", not " << writer;
            }
        } else if (key == "camera settings") {
            const Json document = machine().cameraDocument();
            for (const auto& [name, value] : wanted.items()) {
                // The document is const, so operator[] may be used only on keys that exist; hence
                // the contains tests first. A setting that is absent compares as null, so a row
                // can demand its absence by writing null.
                const Json* found = document.contains("camera") && document["camera"].is_object() &&
                                            document["camera"].contains(name)
                                        ? &document["camera"][name]
                                        : nullptr;
                EXPECT_EQ(found == nullptr ? Json() : *found, value) << "camera / " << name;
            }
        } else if (key == "save pending") {
            EXPECT_EQ(machine().m_bSavePending.load(), wanted.get<bool>()) << key;
        } else if (key == "flags") {
            const Json flags{{"same resolution", machine().m_bResolutionUnchanged.load()},
                             {"uvc resolution changed", machine().m_bUvcResolutionChange.load()},
                             {"requested resolution", machine().m_iResolutionRequest.load()}};
            for (const auto& [name, value] : wanted.items()) {
                // A flag name not in the list above reads as null and so fails against a real
                // value.
                EXPECT_EQ(flags.value(name, Json()), value) << name;
            }
        } else if (key == "uvc snapshot") {
            const int32_t* snapshot = machine().m_uiUvcSnapshot;
            EXPECT_EQ(Json::array({snapshot[0], snapshot[1], snapshot[2], snapshot[3]}), wanted) << key;
        } else if (key == "limit timer") {
            EXPECT_EQ(machine().isRecordingLimitTimerRunning(), wanted.get<bool>()) << key;
        } else if (key == "memory") {
            for (const auto& [address, text] : wanted.items()) {
                // JSON keys are strings, so the address goes through number() and may be written
                // in hex.
                EXPECT_EQ(sim().readText(number(address)), text.get<std::string>()) << address;
            }
        } else {
            // A misspelt key must fail, or its expectation would go unchecked while the row
            // passed.
            ADD_FAILURE() << "the row expects an unknown key " << key;
        }
    }
}

}  // namespace hubrig
