// Journey 1, the LAN: a computer on the LAN asks for states and settings, zooms, records a movie,
// captures a still to the SD card, freezes the picture and changes a setting that outlives a restart.
#include "journey.h"

#include "lan_client.h"

#include <thread>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::waitUntil;

TEST_F(DeviceTest, LanJourney)
{
    ASSERT_TRUE(device.start());
    auto& sandbox = device.sandbox();
    auto& rtos = device.rtos();

    // States and settings from the block.
    EXPECT_EQ(device.lanText(R"({"freeze": "status"})"), R"({"freeze": 0})");
    EXPECT_EQ(device.lanText(R"({"record": "status"})"), R"({"record": 0})");
    EXPECT_EQ(device.lanText(R"({"switch input": "status"})"), R"({"switch input": 0})");
    EXPECT_EQ(device.lanText(R"({"contrast": "get"})"), R"({"contrast": 5})");
    EXPECT_EQ(device.lanText(R"({"zoom": "get"})"), R"({"zoom": {"error": -4, "result": "not found", "status": "ng"}})");

    // Zoom towards tele at speed 3, then stop: the two frames reach the camera.
    uint64_t since = rtos.logNext();
    EXPECT_EQ(device.lanText(R"({"zoom": {"tele": 3}})"), lanOk("zoom"));
    EXPECT_EQ(device.lanText(R"({"zoom": "stop"})"), lanOk("zoom"));
    const auto tele = camlinkFrames(rtos, since, kZoom, 0x200);
    ASSERT_EQ(tele.size(), 1u);
    EXPECT_EQ(tele[0].at(0), 3u);
    EXPECT_EQ(camlinkFrames(rtos, since, kZoom, 0x100).size(), 1u);

    // A movie: recorded onto the card while the LAN says so.
    const std::string folder = "/run/sd/DCIM/100_ZUVO";
    auto before = folderFiles(sandbox, folder);
    EXPECT_EQ(device.lanText(R"({"record": "start"})", 20s), lanOk("record"));
    EXPECT_TRUE(waitUntil([&] { return device.lanText(R"({"record": "status"})") == R"({"record": 1})"; }));
    std::set<std::string> movie;
    EXPECT_TRUE(waitUntil([&] { return !(movie = added(before, folderFiles(sandbox, folder))).empty(); }))
        << device.log("kelvane");
    EXPECT_EQ(movie.count("MOV_0005.MP4"), 1u) << ::testing::PrintToString(movie);
    EXPECT_EQ(device.lanText(R"({"record": "stop"})", 20s), lanOk("record"));
    EXPECT_TRUE(waitUntil([&] { return device.lanText(R"({"record": "status"})") == R"({"record": 0})"; }));
    // The recording ends into the live camera (a request while it leaves is not served).
    ASSERT_TRUE(device.waitForLiveCamera(2));

    // A still to the SD card: answered once the picture is saved.
    before = folderFiles(sandbox, folder);
    EXPECT_EQ(device.lanText(R"({"still capture": "action"})", 20s), lanOk("still capture"));
    EXPECT_EQ(added(before, folderFiles(sandbox, folder)), (std::set<std::string>{"IMAG0006.JPG"}));

    // Freeze on and off.
    EXPECT_EQ(device.lanText(R"({"freeze": "on"})"), lanOk("freeze"));
    EXPECT_EQ(device.lanText(R"({"freeze": "status"})"), R"({"freeze": 1})");
    EXPECT_EQ(device.lanText(R"({"freeze": "off"})"), lanOk("freeze"));
    EXPECT_EQ(device.lanText(R"({"freeze": "status"})"), R"({"freeze": 0})");

    // A setting: in camera.json 2 s after the change, and still in force after a restart of the device.
    EXPECT_EQ(device.lanText(R"({"contrast": 8})"), lanOk("contrast"));
    EXPECT_EQ(device.lanText(R"({"contrast": "get"})"), R"({"contrast": 8})");
    EXPECT_TRUE(waitUntil([&] { return device.cameraJson()["camera"].value("contrast", -1) == 8; }, 5s))
        << sandbox.readFile("/usr/share/setting/camera.json");
    device.stop();
    am::testkit::Device::Options again;
    again.region = "";
    ASSERT_TRUE(device.start(again));
    EXPECT_EQ(device.lanText(R"({"contrast": "get"})"), R"({"contrast": 8})");
}

// A command file piped to the device by a client that half-closes after it (`nc -N`): 4,000 status
// requests and a set, far more than one read; every request is answered in order, the set is carried
// out by the hub and answered, then the connection ends.
TEST_F(DeviceTest, LanCommandFileThenAHalfClose)
{
    ASSERT_TRUE(device.start());
    constexpr int kRequests = 4000;
    std::string file;
    for (int i = 0; i < kRequests; ++i) {
        file += "{\"freeze\": \"status\"}\n";
    }
    file += "{\"freeze\": \"on\"}\n";
    am::testkit::LanClient client(3);
    ASSERT_TRUE(client.send(file));
    ASSERT_TRUE(client.shutdownSending());
    const std::vector<std::string> answers = client.receiveValues(kRequests + 1, 60s);
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(kRequests + 1)) << device.log("lanward").substr(0, 4000);
    EXPECT_EQ(std::vector<std::string>(answers.begin(), answers.end() - 1),
              std::vector<std::string>(kRequests, R"({"freeze": 0})"));
    EXPECT_EQ(answers.back(), lanOk("freeze"));
    EXPECT_TRUE(client.closedByPeer());
    EXPECT_EQ(device.lanText(R"({"freeze": "status"})"), R"({"freeze": 1})");
}

}  // namespace
