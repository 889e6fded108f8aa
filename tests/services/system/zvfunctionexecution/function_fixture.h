// Test support of the function library: the hub's sandbox and simulator, links that record what the
// library asks of the hub, and the camera-link frames the simulator received.
#pragma once

#include "ClZuvoFunctionExecution.h"
#include "hub_settings_fixture.h"

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace fetest {

using hubtest::Json;
using hubtest::LogCapture;

// One camera-link command: main, sub and the four parameter words.
struct stFRAME_t {
    uint32_t main;
    uint32_t sub;
    std::vector<uint32_t> params;
    bool operator==(const stFRAME_t& o) const { return main == o.main && sub == o.sub && params == o.params; }
};

inline std::ostream& operator<<(std::ostream& out, const stFRAME_t& f)
{
    out << std::hex << "{0x" << f.main << "/0x" << f.sub;
    for (uint32_t p : f.params) {
        out << " " << std::dec << p;
    }
    return out << "}";
}

inline stFRAME_t F(uint32_t main, uint32_t sub, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0, uint32_t p4 = 0)
{
    return {main, sub, {p1, p2, p3, p4}};
}

// The hub side the library talks to: every event, toggle and screen message recorded.
class RecordingLinks : public AbstFunctionLinks {
public:
    int dispatchMiniEvent(int id, int) override
    {
        std::lock_guard<std::mutex> lock(m);
        events.push_back(id);
        if (id == 1 || id == 2) {
            afState = id;
        }
        return 0;
    }
    int dispatchMiniEventByName(const std::string& name, int) override
    {
        std::lock_guard<std::mutex> lock(m);
        toggles.push_back(name);
        return 0;
    }
    int getMiniStateByName(const std::string& name) override { return name == "STATE-AF" ? afState : 0; }
    int currentStateId() override { return stateId; }
    int sendToScreen(const stIPCHEADER_t& message) override
    {
        std::lock_guard<std::mutex> lock(m);
        screen.push_back({message.id, std::string(message.data, static_cast<size_t>(message.length))});
        return senderResult;
    }
    int sendToService(const std::string& service, int id) override
    {
        std::lock_guard<std::mutex> lock(m);
        services.push_back({service, id});
        return senderResult;
    }

    std::mutex m;
    std::vector<int> events;
    std::vector<std::string> toggles;
    std::vector<std::pair<int, std::string>> screen;
    std::vector<std::pair<std::string, int>> services;
    int afState = 1;
    int stateId = 4;  // the camera state
    int senderResult = 0;
};

class FunctionTest : public hubtest::HubSettingsTest {
protected:
    void SetUp() override
    {
        HubSettingsTest::SetUp();
        ASSERT_TRUE(load(hubtest::shippedFile("/usr/share/factorysettings/factorysetting_ja.json")));
        machine().m_bPowerOffPending = false;
        machine().m_bSettingsReset = false;
        machine().m_bResetAfterSave = false;
        machine().flushCameraSetting();
        machine().m_uiRequest[0] = 0;
        machine().m_uiRequest[1] = 0;
        ASSERT_EQ(ClZuvoFunctionExecution::create_instance(), 0);
        ClZuvoFunctionExecution::setLinks(&links);
        ClZuvoFunctionExecution::setWaitScale(0.01);
        root().remove("/tmp/commands.log");
        m_logStart = sim().logNext();
        LogCapture::instance().mark();
    }

    void TearDown() override
    {
        ClZuvoFunctionExecution::setLinks(nullptr);
        ClZuvoFunctionExecution::setWaitScale(1.0);
        machine().m_bPowerOffPending = false;
        machine().m_bSettingsReset = false;
        machine().m_bResetAfterSave = false;
        machine().flushCameraSetting();
        runLoopFor(std::chrono::milliseconds(0));
        HubSettingsTest::TearDown();
    }

    static ClZuvoFunctionExecution& fe() { return *ClZuvoFunctionExecution::getInstance(); }
    static stAllSettingValue_t& s() { return *machine().m_pSettingBlock; }
    static Json setting(const std::string& key) { return machine().cameraDocument()["camera"].value(key, Json()); }

    std::vector<stFRAME_t> frames()
    {
        std::vector<stFRAME_t> out;
        for (const auto& e : sim().log(m_logStart, 1)) {
            out.push_back({e.value("main", 0u), e.value("sub", 0u), e.value("params", std::vector<uint32_t>{})});
        }
        return out;
    }
    // Frames from here on only.
    void markFrames() { m_logStart = sim().logNext(); }

    // A rule of the simulator for one command.
    void refuse(uint32_t main, uint32_t sub) { sim().addRule({{"main", main}, {"sub", sub}, {"action", "refuse"}}); }
    void answer(uint32_t main, uint32_t sub, std::vector<uint32_t> result)
    {
        sim().addRule({{"main", main}, {"sub", sub}, {"action", "answer"}, {"result", result}});
    }

    RecordingLinks links;
};

// Command words of the camera link.
constexpr uint32_t kEv = 0x10100, kAudio = 0x10200, kStill = 0x10400, kLapse = 0x10800, kPreview = 0x10C00,
                   kVideo = 0x10D00, kPicture = 0x10E00, kMode = 0x20100, kPlayback = 0x30200, kCalendar = 0x40300,
                   kCompare = 0x50100, kZoom = 0xE0100, kFocus = 0xE0200, kNd = 0xE0600, kSystem = 0xE0900,
                   kRtc = 0xE0A00, kSpeaker = 0xE0B00, kHdmi = 0xE0E00, kNoise = 0xF0100;
constexpr uint32_t kQuery = 0x80000000u;

// The weekday the clock frames carry after a date is set: the clock's own (the sandbox's date
// program leaves the clock as it is, so that is today's).
inline uint32_t todaysWeekday()
{
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return static_cast<uint32_t>(local.tm_wday);
}

}  // namespace fetest
