// The hub with some of its real peers (the device fixture's programs, the others played by the test kit's
// peers): what noticeward reports of a failed playback and of monitors the camera cannot serve, and the
// settings that a restart of the hub must find as the setters left them.
#include "device.h"
#include "stAllSettingValue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::DeviceTest;
using am::testkit::makeServiceRecord;
using am::testkit::ScriptedServicePeer;
using am::testkit::waitUntil;
using nlohmann::json;
using S = stAllSettingValue_t;

constexpr std::size_t kSwitchInput = offsetof(S, iSwitchInputState);
constexpr int kPlaySelection = 6;
constexpr int kSdStillPlayback = 8;
constexpr int kThumbnails = 10;

class PeersTest : public DeviceTest {
protected:
    // The fake services on their endpoints, before the hub starts.
    void peers(const std::vector<std::string>& words)
    {
        const std::map<std::string, std::string> endpoints = {{"serial", "tcp://127.0.0.1:2002"},
                                                              {"screen", "tcp://127.0.0.1:2003"},
                                                              {"network", "tcp://127.0.0.1:2005"},
                                                              {"stream", "tcp://127.0.0.1:2006"}};
        for (const auto& word : words) {
            m_peers[word] = std::make_unique<ScriptedServicePeer>(endpoints.at(word));
        }
    }
    ScriptedServicePeer& peer(const std::string& word) { return *m_peers.at(word); }

    std::map<std::string, std::unique_ptr<ScriptedServicePeer>> m_peers;
};

TEST_F(PeersTest, NoticewardsPlaybackErrorEndsTheStillPlaybackAndItsMonitorReportsAreRead)
{
    peers({"serial", "screen", "network", "stream"});
    am::testkit::Device::Options options;
    options.only = {"rtossim", "noticeward", "kelvane"};
    ASSERT_TRUE(device.start(options));

    // The play selection, then a picture of the card from the screen: the SD still playback.
    peer("network").queue(makeServiceRecord(
        312, json{{"dest", "system"}, {"src", "network"}, {"addr", "192.0.2.10"}, {"id", 1},
                  {"switch input", "play_selection_screen"}}.dump()));
    ASSERT_TRUE(waitUntil([&] { return device.block(kSwitchInput) == kPlaySelection; }, 10s)) << device.log("kelvane");
    peer("screen").queue(makeServiceRecord(
        136, json{{"dest", "system"}, {"src", "screen"},
                  {"play param",
                   {{"media", "sd"}, {"file path", "DCIM\\100_ZUVO\\IMAG0001.JPG"}, {"file number", "1"},
                    {"playback type", "jpeg"}}}}.dump()));
    ASSERT_TRUE(waitUntil([&] { return device.block(kSwitchInput) == kSdStillPlayback; }, 10s))
        << device.log("kelvane");

    // The camera reports the playback failed (process error 0x400): noticeward's "playback": "ng".
    device.rtos().call({{"op", "event"}, {"cmd_set", 0x10300}, {"cmd", 0x400}, {"notify", {1, 0, 0, 0}}});
    EXPECT_TRUE(device.waitForLog("kelvane", "Playback Error")) << device.log("noticeward") << device.log("kelvane");
    EXPECT_TRUE(waitUntil([&] { return device.block(kSwitchInput) == kThumbnails; }, 10s)) << device.log("kelvane");
    EXPECT_EQ(device.countInLog("kelvane", "irregular command"), 0);

    // Monitors the camera cannot serve on the HDMI and the RGB output (status changes 0x300 and 0x500, notify 4).
    device.rtos().call({{"op", "event"}, {"cmd_set", 0x10100}, {"cmd", 0x300}, {"notify", {4, 0, 0, 0}}});
    EXPECT_TRUE(device.waitForLog("kelvane", "HDMI Resolution Not Supported")) << device.log("noticeward");
    device.rtos().call({{"op", "event"}, {"cmd_set", 0x10100}, {"cmd", 0x500}, {"notify", {4, 0, 0, 0}}});
    EXPECT_TRUE(device.waitForLog("kelvane", "RGB Resolution Not Supported")) << device.log("noticeward");
}

// A LAN request's answer from lanward.
json lanAnswer(am::testkit::Device& device, const json& request)
{
    const auto answer = device.lan(request.dump(), 15s);
    return answer ? *answer : json();
}

TEST_F(PeersTest, EverySettingASetterWroteReadsTheSameAfterTheHubRestarts)
{
    peers({"serial", "screen", "stream"});
    am::testkit::Device::Options options;
    options.only = {"rtossim", "noticeward", "lanward", "kelvane"};
    ASSERT_TRUE(device.start(options));
    // Sets before the hub's first state are answered busy: a loaded machine may get there late.
    ASSERT_TRUE(device.waitForLiveCamera(1)) << device.log("kelvane");

    // Each setting through a LAN request, away from its factory value.
    const struct {
        json request;
        std::size_t offset;
    } settings[] = {
        {{{"nd filter", "insert"}}, offsetof(S, iNdFilter)},
        {{{"recording quality", "fine"}}, offsetof(S, iVideoRecQualityState)},
        {{{"compression method", "hevc"}}, offsetof(S, iVideoCompressionTypeState)},
        {{{"recording mode", "time lapse"}}, offsetof(S, iVideoModeState)},
        {{{"timelapse time", "10min"}}, offsetof(S, iTimelapseState)},
        {{{"auto power off", "1hour"}}, offsetof(S, iLowPowerMode)},
        {{{"rotation angle", 90}}, offsetof(S, iRotationAngleState)},
        {{{"white balance", "indoor"}}, offsetof(S, iWhitebalanceState)},
        {{{"contour correction", 8}}, offsetof(S, iContourCorrectState)},
        {{{"contrast", 2}}, offsetof(S, iContrastState)},
        {{{"digital zoom", "off"}}, offsetof(S, iDigitalzoomModeState)},
        {{{"auto power on", "on"}}, offsetof(S, iAutoPowerOn)},
        {{{"brightness", 12}}, offsetof(S, iBrightnessState)},
        {{{"sound volume", 1}}, offsetof(S, iTouchVolumeState)},
    };
    std::map<std::size_t, std::optional<int32_t>> before;
    for (const auto& setting : settings) {
        const std::string word = setting.request.begin().key();
        EXPECT_EQ(lanAnswer(device, setting.request), (json{{word, {{"status", "ok"}}}})) << setting.request;
        before[setting.offset] = device.block(setting.offset);
    }
    // Flicker "auto", which only the screen's setting (code 0) asks for.
    peer("screen").queue(makeServiceRecord(103, json{{"dest", "system"}, {"src", "screen"}, {"flicker mode", 0}}.dump()));
    ASSERT_TRUE(waitUntil([&] { return device.cameraJson()["camera"]["flicker mode"] == "auto"; }, 10s))
        << device.log("kelvane");
    before[offsetof(S, iFlickerState)] = device.block(offsetof(S, iFlickerState));
    EXPECT_EQ(before[offsetof(S, iFlickerState)], 0);
    // Every change is in camera.json (the hub saves 2 s after the last one).
    ASSERT_TRUE(waitUntil([&] { return device.cameraJson()["camera"]["contrast"] == 2 &&
                                       device.cameraJson()["camera"]["sound volume"] == 1; }, 10s));

    ASSERT_TRUE(device.restart("kelvane"));
    ASSERT_TRUE(device.waitForLiveCamera(2));
    for (const auto& [offset, word] : before) {
        EXPECT_EQ(device.block(offset), word) << "offset " << offset;
    }
    EXPECT_EQ(device.cameraJson()["camera"]["flicker mode"], "auto");
}

}  // namespace
