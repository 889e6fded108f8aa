// The state table rig: a row of data names a state, its preset and its ticks with what each must show,
// and the rig runs it on the hub's real state machine, factory, connecters and library (hub_rig.h).
#pragma once

#include "hub_rig.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace hubrig {

// One row as read from its file.
struct stSTATE_ROW_t {
    std::string file;  // the rows file's stem, e.g. "camera"
    std::string name;
    Json row;
    // Messages by name ("network" -> "switch input ok" -> {id, text, length}), from answers.json.
    Json answers;
};

// Rows print as their file and name in test output.
inline void PrintTo(const stSTATE_ROW_t& row, std::ostream* out)
{
    *out << row.file << ": " << row.name;
}

// Every row of every "*.json" file of the folder except answers.json, in file and row order.
std::vector<stSTATE_ROW_t> loadStateRows(const std::string& folder);
// A test name of letters, digits and '_' for the row.
std::string rowTestName(const stSTATE_ROW_t& row, std::size_t index);

// The byte offset of an int field of the settings block by its name; -1 when there is none.
long settingWordOffset(const std::string& name);

// The states' waits: each recorded, none slept (the main loop's waits are the test's time).
class ClRecordedWaits : public AbstStateWait {
public:
    void waitFor(std::chrono::milliseconds duration) override { m_waits.push_back(static_cast<long>(duration.count())); }
    std::vector<long> m_waits;  // main thread only
};

// Runs rows. The machine's tick is stepped here (ClStateMachine::runStateTick); before each tick
// the row's bits are set and its records are answered to the connecters' polls and handled, after
// it every message the hub queued is taken to the fake services, so each tick's output is whole.
//
// A row: {"name", "state": id, "preset": {...}, "entry": {expect}, "ticks": [{"times": n, "set":
// [bit names], "clear": [bit names], "files": {...}, "owed verdicts" [words], "words" {field: value} (written through the mapped
// "/run/shm/camera.conf"), "records": {service: [{"id", "text"}]},
// "expect": {...}}],
// "after": {expect}}. Preset: "words" {field: value}, "target resolution", "camera entered",
// "request" [bits set before the state is made], "remove trees" [folders], "files" {path: text
// or null to remove},
// "mounts" [lines of "/proc/mounts"], "rtossim" [control requests], "limit timer" (started),
// "withdrawn" [device files moved aside for the row, e.g. "/dev/mem"], "same resolution" and "uvc
// resolution changed" (the request's flags), "requested resolution", "uvc snapshot" [the four stream
// words of the last USB-video preparation, zeros when not given], "return state" (the id to return to), "owed verdicts" [verdict words a requester waits for],
// "camera document" (the camera settings document in place of the factory's), "play param" {"path",
// "number", "type"} (the last pick, no request raised). Expect (each key checked only
// when given): "id" the id named (0: none), "current", "pending" [bits], "network", "serial",
// "screen" [answer names or {id, text, length}], "camlink" ["0xMAIN/0xSUB p1 p2 p3 p4"], "camlink tail" [the last frames], "camlink head" [the first],
// "mini events" [[id, param]], "waits" [ms], "gpio" ["port level"], "words" {field: value},
// "files" {path: null absent | true present | size | text}, "commands" [stand-in lines],
// "logs" [texts logged], "logged by" {text: "Class::method() file.cpp", the writer a line of it names},
// "limit timer" bool, "memory" {"0xADDR": text}, "camera settings" {key: value
// under "camera", null absent}, "save pending" bool, "flags" {"same resolution", "uvc resolution
// changed", "requested resolution"}, "uvc snapshot" [four words]. Bits are named as the
// catalogue names them; a bit it does not name is "word N bit B".
class StateRowTest : public HubRigTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void runRow(const stSTATE_ROW_t& row);

private:
    struct stMARK_t {
        uint64_t camlink = 0;
        std::size_t messages[5] = {};
        std::size_t gpioLines = 0;
        std::size_t waits = 0;
        std::size_t miniEvents = 0;
    };

    // A fake service's two ends in the rig: a record answered to the connecter's poll and
    // handled, and the messages the hub queued for it taken there.
    struct stSERVICE_LINK_t {
        int (*deliver)(int id, const std::string& text);
        std::vector<stIPCHEADER_t> (*messages)();
    };
    static const stSERVICE_LINK_t* serviceLinks();

    void preset(const Json& preset);
    void tick(const Json& step);
    // What the phase since the mark shows, checked against expect; then the mark moves on.
    void check(const Json& expect, const std::string& where, const stSTATE_ROW_t& row);
    void setBits(const Json& names, int value);
    void writeFiles(const Json& files);
    static std::vector<std::string> pendingBits();
    Json observedMessages(std::size_t service, const std::string& where);

    stMARK_t m_mark;
    std::vector<int> m_createdIds;  // ids asked of the factory since the phase began
    ClRecordedWaits m_waits;
    std::vector<std::string> m_withdrawn;  // host paths moved aside for the row, put back after it
};

}  // namespace hubrig
