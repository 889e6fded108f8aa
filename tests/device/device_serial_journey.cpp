// Journey 3, RS-232: a controller on the serial line reads and changes settings, records a movie,
// captures a still and is refused what the device cannot do now.
#include "journey.h"

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;

TEST_F(DeviceTest, SerialJourney)
{
    ASSERT_TRUE(device.start());
    auto& sandbox = device.sandbox();
    const std::string folder = "/run/sd/DCIM/100_ZUVO";

    // A GET from the block, a SET answered "OK" and read back.
    EXPECT_EQ(device.serialAsk("@MNG;RES"), SerialLine::frame("@MNG;RES;AUTO"));
    EXPECT_EQ(device.serialAsk("@MNG;CTR"), SerialLine::frame("@MNG;CTR;5"));
    EXPECT_EQ(device.serialAsk("@MNS;CTR;3"), SerialLine::frame("@MNS;CTR;OK"));
    EXPECT_TRUE(waitUntil([&] { return device.serialAsk("@MNG;CTR") == SerialLine::frame("@MNG;CTR;3"); }, 5s));

    // Frozen, the picture keeps its angle: the line refuses a turn "ERR1" as the LAN answers busy.
    // Released, the line turns it (and back).
    const std::size_t rotation = offsetof(stAllSettingValue_t, iRotationState);
    const std::size_t freeze = offsetof(stAllSettingValue_t, iFreezeState);
    const std::optional<int32_t> angle = device.block(rotation);
    EXPECT_EQ(device.serialAsk("@BTN;FRZ;ON"), SerialLine::frame("@BTN;FRZ;OK"));
    ASSERT_TRUE(waitUntil([&] { return device.block(freeze) == 1; }, 5s));
    EXPECT_EQ(device.serialAsk("@BTN;ROT;TGL"), SerialLine::frame("@BTN;ROT;ERR1")) << device.log("kelvane");
    EXPECT_EQ(device.lanText(R"({"rotation": "action"})"),
              R"({"rotation": {"error": -1, "result": "busy", "status": "ng"}})");
    EXPECT_EQ(device.block(rotation), angle);
    EXPECT_EQ(device.serialAsk("@BTN;FRZ;OFF"), SerialLine::frame("@BTN;FRZ;OK"));
    ASSERT_TRUE(waitUntil([&] { return device.block(freeze) == 0; }, 5s));
    for (int turn = 0; turn < 2; ++turn) {
        const std::optional<int32_t> from = device.block(rotation);
        EXPECT_EQ(device.serialAsk("@BTN;ROT;TGL"), SerialLine::frame("@BTN;ROT;OK"));
        EXPECT_TRUE(waitUntil([&] { return device.block(rotation) != from; }, 5s));
    }
    EXPECT_EQ(device.block(rotation), angle);

    // While the LAN records, a still capture is refused "ERR1".
    ASSERT_EQ(device.lanText(R"({"record": "start"})", 20s), lanOk("record"));
    ASSERT_TRUE(waitUntil([&] { return device.lanText(R"({"record": "status"})") == R"({"record": 1})"; }));
    EXPECT_EQ(device.serialAsk("@BTN;STL"), SerialLine::frame("@BTN;STL;ERR1"));
    ASSERT_EQ(device.lanText(R"({"record": "stop"})", 20s), lanOk("record"));
    ASSERT_TRUE(device.waitForLiveCamera(2));

    // A still capture over the line: "OK" once the picture is on the card.
    auto before = folderFiles(sandbox, folder);
    EXPECT_EQ(device.serialAsk("@BTN;STL", 10s), SerialLine::frame("@BTN;STL;OK")) << device.log("portward");
    EXPECT_EQ(added(before, folderFiles(sandbox, folder)).size(), 1u);

    // Record start and stop over the line: a movie on the card.
    before = folderFiles(sandbox, folder);
    EXPECT_EQ(device.serialAsk("@BTN;REC;ON", 10s), SerialLine::frame("@BTN;REC;OK")) << device.log("portward");
    std::set<std::string> movie;
    EXPECT_TRUE(waitUntil([&] { return !(movie = added(before, folderFiles(sandbox, folder))).empty(); }, 10s));
    EXPECT_EQ(device.serialAsk("@BTN;REC;OFF", 10s), SerialLine::frame("@BTN;REC;OK"));
    EXPECT_TRUE(waitUntil([&] { return device.block(offsetof(stAllSettingValue_t, iRecordState)) == 0; }, 10s));
}

}  // namespace
