// The hub and what another process leaves at camera.json's temporary: a FIFO, a folder, a lock it holds, a
// hard link, a folder with a mount in it.
// Neither holds the hub's start, and a set answered success is in camera.json after the stop.
#include "kelvane_fixture.h"
#include "networkMessageIds.h"
#include "planted_file.h"

#include <cctype>

#include <chrono>
#include <csignal>

namespace {

using namespace kelvanetest;
using am::testkit::ePLANTED;
using am::testkit::makeServiceRecord;
using am::testkit::PlantedFile;
using am::testkit::recordText;
using am::testkit::stPlantedCase_t;

constexpr const char* kCamera = "/usr/share/setting/camera.json";
constexpr const char* kTemporary = "/usr/share/setting/.camera.json.new";
constexpr int kContrastSet = 350;

class KelvaneFilesTest : public KelvaneTest, public ::testing::WithParamInterface<stPlantedCase_t> {};

TEST_P(KelvaneFilesTest, NeitherTheStartNorASetIsHeld)
{
    const stPlantedCase_t planted = GetParam();
    installCameraJson();
    PlantedFile thing(planted.kind, sandbox.hostPath(kTemporary), sandbox.hostPath("/tmp/outside"));
    ASSERT_TRUE(thing.planted());
    startPeers();
    const auto begin = std::chrono::steady_clock::now();
    ServiceProcess& hub = startHub();
    ScriptedServicePeer& network = peer("network");
    // The live camera: in the usual time of a start (no wait for a FIFO's reader or for the lock).
    ASSERT_TRUE(waitUntil([&] { return !network.receivedWithId(IPC_SYSTEM_NETWORK_SWITCH_INPUT_NOTIFY).empty(); },
                          20s))
        << hub.log();
    std::printf("%s: live in %lld ms\n", planted.name,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - begin)
                                           .count()));
    // The start removed what no write holds by its name; a held temporary stays its holder's, and a
    // folder stays with what is in it.
    EXPECT_EQ(sandbox.exists(kTemporary), am::testkit::stays(planted.kind));
    EXPECT_TRUE(thing.untouched());

    network.queue(makeServiceRecord(
        kContrastSet, R"({"addr": "192.0.2.20:50000", "contrast": 9, "dest": "system", "id": 2, "src": "network"})"));
    ASSERT_TRUE(waitUntil([&] { return !network.receivedWithId(kContrastSet).empty(); }, 10s)) << hub.log();
    EXPECT_NE(recordText(network.receivedWithId(kContrastSet)[0].record).find(R"("contrast": "success")"),
              std::string::npos);

    // The stop writes what waits, within its time, a held lock or not.
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(hub.child().stop(SIGTERM, 10s)) << hub.log();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
    const json written = json::parse(sandbox.readFile(kCamera), nullptr, false);
    ASSERT_TRUE(written.is_object()) << sandbox.readFile(kCamera);
    EXPECT_EQ(written["camera"]["contrast"], 9) << hub.log();
    const std::string log = hub.log();
    const bool besides = log.find(std::string(".camera.json.new held by another process for")) != std::string::npos;
    EXPECT_EQ(besides, planted.kind == ePLANTED::HELD_LOCK) << log;
    EXPECT_TRUE(thing.untouched());
}

INSTANTIATE_TEST_SUITE_P(AtTheTemporary, KelvaneFilesTest, ::testing::ValuesIn(am::testkit::plantedCases()),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
