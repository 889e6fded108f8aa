// UVC gadget of feedward through the real process: the host's probe and commit, camera controls and the reports they cause.
#include "stream_world.h"

#include <thread>

namespace stream_test {
namespace {

// Plays the USB host against the gadget and checks both ends of a request: what the host reads
// back or sees stalled, and what the hub is told. SetUp starts the gadget, but each test connects
// the host itself, because the speed given to connect decides the format table and packet size.
// Streaming requests go through probeAfterSet or startStream, camera controls through getControl
// and setControl. Reports are taken from the hub in order of arrival, so a test has to consume
// each one before it can expect the next or expect silence.
constexpr int kStall = -51;
// 0x88, one past the last of these, serves the tests as the unknown request.
constexpr uint8_t GET_CUR = 0x81, GET_MIN = 0x82, GET_MAX = 0x83, GET_RES = 0x84, GET_LEN = 0x85, GET_INFO = 0x86,
                  GET_DEF = 0x87;

class UvcRequestTest : public StreamWorld {
protected:
    void SetUp() override
    {
        StreamWorld::SetUp();
        startGadget();
    }

    // Returns what the gadget made of the wish, not the wish itself: the set is followed by a
    // GET_CUR of the probe. EXPECT is used because ASSERT cannot stand in a function that returns
    // a value.
    stSTREAMING_t probeAfterSet(uint8_t format, uint8_t frame, uint32_t interval)
    {
        EXPECT_FALSE(host->set(kProbe, kStreamingInterface, streamingControl(format, frame, interval)).dataStalled);
        return asStreamingControl(host->get(GET_CUR, kProbe, kStreamingInterface, 34).bytes);
    }

    // Two bytes are asked for whatever the request, so the length in the response is the gadget's
    // own choice: 1 for GET_INFO, 2 for the values, negative for a stall.
    UvcHost::stRESPONSE_t getControl(uint8_t bRequest, uint8_t entityId, uint8_t selector)
    {
        return host->get(bRequest, control(selector), entity(entityId), 2);
    }

    // True when the gadget took the value, false when it stalled the data stage.
    bool setControl(uint8_t entityId, uint8_t selector, int value)
    {
        return !host->set(control(selector), entity(entityId), value16(value)).dataStalled;
    }
};

TEST_F(UvcRequestTest, probeAndCommitFollowTheFormatTablesOfTheSpeed)
{
    host->connect(3);
    // GET_MAX: the last format and frame; GET_LEN and GET_INFO.
    const stSTREAMING_t max = asStreamingControl(host->get(GET_MAX, kProbe, kStreamingInterface, 34).bytes);
    EXPECT_EQ(max.bFormatIndex, 2);
    EXPECT_EQ(max.bFrameIndex, 7);
    // Intervals count units of 100 ns, so 333333 is 30 frames a second. The size below is 640 *
    // 480 * 2, two bytes a pixel for YUYV.
    EXPECT_EQ(max.dwFrameInterval, 333333u);
    EXPECT_EQ(max.dwMaxVideoFrameSize, 614400u);
    EXPECT_EQ(max.dwMaxPayloadTransferSize, 1024u);
    EXPECT_EQ(max.bmFramingInfo, 3);
    const auto len = host->get(GET_LEN, kProbe, kStreamingInterface);
    EXPECT_EQ(len.length, 2);
    // Low byte first: 0x22 is 34, the length asked for in the other streaming requests. The
    // explicit 2 keeps the zero byte, at which a plain literal would end.
    EXPECT_EQ(len.bytes, std::string("\x22\x00", 2));
    EXPECT_EQ(host->get(GET_INFO, kCommit, kStreamingInterface).bytes, "\x03");
    const stSTREAMING_t def = asStreamingControl(host->get(GET_DEF, kProbe, kStreamingInterface, 34).bytes);
    EXPECT_EQ(def.bFormatIndex, 1);
    EXPECT_EQ(def.bFrameIndex, 1);
    // 2500000 units of 100 ns are 250 ms, or 4 frames a second.
    EXPECT_EQ(def.dwFrameInterval, 2500000u);
    EXPECT_EQ(def.dwMaxVideoFrameSize, 4194304u);
    EXPECT_EQ(host->get(GET_RES, kProbe, kStreamingInterface, 34).bytes, std::string(34, '\0'));

    // The first three fields are what the host asks for, the other four what it must read back.
    struct stCASE_t {
        uint8_t format, frame;
        uint32_t interval;
        uint8_t gotFormat, gotFrame;
        uint32_t gotInterval, gotSize;
    };
    // An interval is answered with the smallest listed one that is not below it, or the last
    // listed when none is large enough. With 166666 and 333333 listed, 100000 gives 166666, while
    // 200000 and 400000 give 333333. Index 0 becomes 1, and one past the end becomes the last. In
    // these rows MJPG keeps one fixed size, YUYV has width * height * 2.
    const stCASE_t cases[] = {
        {0, 0, 0, 1, 1, 2500000, 4194304},        // nothing asked: MJPG UHD, its first interval
        {5, 9, 0, 2, 7, 333333, 614400},          // indices limited: YUYV VGA
        {1, 3, 400000, 1, 3, 333333, 4194304},    // none larger: the last listed
        {1, 3, 200000, 1, 3, 333333, 4194304},
        {1, 3, 100000, 1, 3, 166666, 4194304},
        {2, 2, 0, 2, 2, 2000000, 1920 * 1080 * 2},
    };
    for (const stCASE_t& c : cases) {
        const stSTREAMING_t got = probeAfterSet(c.format, c.frame, c.interval);
        EXPECT_EQ(got.bFormatIndex, c.gotFormat) << int(c.format) << "/" << int(c.frame) << "/" << c.interval;
        EXPECT_EQ(got.bFrameIndex, c.gotFrame) << int(c.format) << "/" << int(c.frame);
        EXPECT_EQ(got.dwFrameInterval, c.gotInterval) << int(c.format) << "/" << int(c.frame) << "/" << c.interval;
        EXPECT_EQ(got.dwMaxVideoFrameSize, c.gotSize);
    }
    // A probe leaves the commit as it was.
    EXPECT_EQ(asStreamingControl(host->get(GET_CUR, kCommit, kStreamingInterface, 34).bytes).dwFrameInterval, 2500000u);

    // Stalled: interface 2, selector 3, an unknown request, a vendor request.
    EXPECT_EQ(host->get(GET_CUR, kProbe, 0x0002).length, kStall);
    EXPECT_EQ(host->get(GET_CUR, 0x0300, kStreamingInterface).length, kStall);
    EXPECT_EQ(host->get(0x88, kProbe, kStreamingInterface).length, kStall);
    EXPECT_EQ(host->call({{"op", "request"}, {"type", 0xC1}, {"request", GET_CUR}, {"value", kProbe}, {"index", 1}})["length"], kStall);

    // SuperSpeed: the other table, burst stays 0 with a source of 0.
    host->connect(5);
    // High speed gave 2500000 for the same request, so this value shows that the new connect
    // changed the table.
    EXPECT_EQ(asStreamingControl(host->get(GET_DEF, kProbe, kStreamingInterface, 34).bytes).dwFrameInterval, 333333u);
    EXPECT_EQ(probeAfterSet(0, 0, 0).dwFrameInterval, 333333u);
    // Full speed: packets of at most 1023 bytes.
    host->connect(2);
    EXPECT_EQ(asStreamingControl(host->get(GET_DEF, kProbe, kStreamingInterface, 34).bytes).dwMaxPayloadTransferSize, 1023u);
}

TEST_F(UvcRequestTest, streamOnReportsTheCommittedFormatAndSpeed)
{
    // Nothing committed yet: "h264" at "vga", 30.
    host->connect(3);
    host->event("streamon");
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 601, streamonBody("h264", 30, "vga", "high")));
    host->event("streamoff");
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 601, statusBody("streamoff")));

    // 166666 units of 100 ns make 60 frames a second, the rate the report has to carry.
    startStream(3, 1, 3, 166666, streamonBody("mjpeg", 60, "hd", "high"));
    host->event("streamoff");
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 601, statusBody("streamoff")));
    startStream(3, 2, 2, 0, streamonBody("yuv2", 30, "fhd", "high"));
    // The stream is still on here. The next message must already be "disconnected", with no
    // "streamoff" ahead of it.
    host->event("disconnect");
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 601, statusBody("disconnected")));
    startStream(5, 1, 6, 0, streamonBody("mjpeg", 30, "xga", "super"));
}

TEST_F(UvcRequestTest, controlsAnswerTheTableAndFollowTheDeviceSettings)
{
    host->connect(3);
    struct stCASE_t {
        uint8_t bRequest, entityId, selector;
        int length;
        std::string bytes;
    };
    // Values are 16 bits, low byte first: \xc8\x00 is 200. Strings holding a zero byte need their
    // length spelled out.
    const stCASE_t cases[] = {
        {GET_CUR, 2, 2, 2, std::string("\x09\x00", 2)},  // brightness: no current yet, the default
        {GET_MIN, 2, 5, 2, std::string("\x01\x00", 2)},  // power line
        {GET_MAX, 2, 6 + 1, 2, std::string("\xc8\x00", 2)},  // saturation 200
        {GET_RES, 2, 9, 2, std::string("\x02\x00", 2)},  // gamma
        {GET_LEN, 1, 3, 2, std::string("\x01\x00", 2)},  // AE priority
        {GET_INFO, 1, 11, 1, "\x03"},
        {GET_DEF, 1, 15, 2, std::string("\x02\x00", 2)},  // roll
        {GET_CUR, 1, 15, 2, std::string("\x02\x00", 2)},  // roll: set to its default when the loop started
        {GET_CUR, 1, 3, 2, std::string("\x00\x00", 2)},  // AE priority: no current, default 0
        {GET_CUR, 3, 1, 2, std::string("\x00\x00", 2)},  // one-push focus
        {0x88, 2, 2, kStall, ""},                         // unknown request
        {GET_CUR, 2, 4, kStall, ""},                      // gain: not in the table
        {GET_CUR, 3, 2, kStall, ""},
        {GET_CUR, 4, 1, kStall, ""},
    };
    for (const stCASE_t& c : cases) {
        const auto r = getControl(c.bRequest, c.entityId, c.selector);
        EXPECT_EQ(r.length, c.length) << int(c.bRequest) << " " << int(c.entityId) << "/" << int(c.selector);
        // A stall has a negative length and no bytes to compare.
        if (c.length >= 0) {
            EXPECT_EQ(r.bytes.substr(0, c.bytes.size()), c.bytes) << int(c.bRequest) << " " << int(c.entityId) << "/"
                                                                   << int(c.selector);
        }
    }
    // Gain stalled, then the error-code request answers 6; an unknown request leaves 7; a good one 0.
    EXPECT_EQ(getControl(GET_CUR, 2, 4).length, kStall);
    // Entity 0 is the interface itself, and its selector 2 tells why the last request stalled. In
    // the UVC standard 6 is an invalid control and 7 an invalid request.
    auto error = host->get(GET_CUR, control(2), 0x0000, 1);
    EXPECT_EQ(error.length, 1);
    EXPECT_EQ(error.bytes, "\x06");
    EXPECT_EQ(getControl(0x88, 2, 2).length, kStall);
    EXPECT_EQ(host->get(GET_CUR, control(2), 0x0000, 1).bytes, "\x07");
    getControl(GET_CUR, 2, 2);
    // The good request just before clears the earlier 7.
    EXPECT_EQ(host->get(GET_CUR, control(2), 0x0000, 1).bytes, std::string("\x00", 1));
    EXPECT_EQ(host->get(GET_CUR, control(3), 0x0000, 1).length, kStall);

    // The device's settings reach the table with the 50 ms poll.
    std::string block(4096, '\0');
    // Writes a 32-bit setting at its byte offset in the block. The offsets must follow the layout
    // of the settings structure, and the block is kept so that a later put changes one field only.
    auto put = [&](size_t offset, int32_t v) { memcpy(&block[offset], &v, 4); };
    put(20, 4);    // iBrightnessState
    put(120, 2);   // iWhitebalanceState: fluorescent lamp
    put(148, 7);   // iContourCorrectState
    put(348, 11);  // iUvcFocusPos
    put(352, 21);  // iUvcZoomPos
    ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", block));
    expectNoAnswer(4, R"({"dest": "stream", "src": "system", "shared memory": "already"})");
    // Brightness runs the other way on the host's side: 18 - 4 = 14, which is 0x0e. Only this
    // first check waits for the poll; those below rely on their values arriving in the same copy.
    EXPECT_TRUE(am::testkit::waitUntil([&] { return getControl(GET_CUR, 2, 2).bytes == std::string("\x0e\x00", 2); }));
    EXPECT_EQ(getControl(GET_CUR, 2, 10).bytes, std::string("\x01\x00", 2));
    EXPECT_EQ(getControl(GET_CUR, 2, 11).bytes, std::string("\x00\x00", 2));
    EXPECT_EQ(getControl(GET_CUR, 2, 8).bytes, std::string("\x07\x00", 2));
    // Focus and zoom positions come through unchanged: 11 is 0x0b, 21 is 0x15.
    EXPECT_EQ(getControl(GET_CUR, 1, 6).bytes, std::string("\x0b\x00", 2));
    EXPECT_EQ(getControl(GET_CUR, 1, 11).bytes, std::string("\x15\x00", 2));
    // Auto white balance turns auto on and keeps the temperature index the host last read.
    put(120, 0);
    ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", block));
    // Waits on the auto control, the one that changes. The index checked next must still be the 1
    // read before.
    EXPECT_TRUE(am::testkit::waitUntil([&] { return getControl(GET_CUR, 2, 11).bytes == std::string("\x01\x00", 2); }));
    EXPECT_EQ(getControl(GET_CUR, 2, 10).bytes, std::string("\x01\x00", 2));
}

TEST_F(UvcRequestTest, hostSettingsBecomeReportsAndOutOfRangeValuesAreStalled)
{
    host->connect(3);
    struct stCASE_t {
        uint8_t entityId, selector;
        int value;
        bool accepted;
        int id;            // report expected (0: none)
        std::string body;  // its field
        const char* logLine;
    };
    // Rows mostly pair the last value accepted with the first refused. The report carries the
    // device's value, not the host's: brightness 18 becomes 18 - 18 = 0, focus 17 becomes 17 + 2 =
    // 19, white balance index 0 becomes 4 and auto on becomes 0. Switching auto off is accepted
    // without a report.
    const stCASE_t cases[] = {
        {2, 2, 18, true, 603, R"("brightness": 0)", nullptr},
        {2, 2, 19, false, 0, "", "BRIGHTNESS value NG"},
        {2, 3, 7, true, 605, R"("contrast": 7)", nullptr},
        {2, 3, 11, false, 0, "", "CONTRAST value NG"},
        {2, 5, 2, true, 606, R"("flicker mode": 2)", nullptr},
        {2, 5, 0, false, 0, "", "FLICKER value NG"},
        {2, 5, 3, false, 0, "", "FLICKER value NG"},
        {2, 8, 10, true, 604, R"("contour correction": 10)", nullptr},
        {2, 8, 11, false, 0, "", "CONTOUR_CORRECTION value NG"},
        {2, 10, 0, true, 607, R"("white balance": 4)", nullptr},
        {2, 10, 3, true, 607, R"("white balance": 1)", nullptr},
        {2, 10, 4, false, 0, "", "MANUALWB value NG"},
        {2, 11, 1, true, 607, R"("white balance": 0)", nullptr},
        {2, 11, 0, true, 0, "", nullptr},
        {2, 11, 2, false, 0, "", "AUTOWB value NG"},
        {1, 11, 22, true, 609, R"("zoom": {"zoom direct uvc": 22})", nullptr},
        {1, 11, 23, false, 0, "", "ZOOM value NG"},
        {1, 6, 17, true, 608, R"("focus": {"direct": 19})", nullptr},
        {1, 6, 18, false, 0, "", "MANUAL FOCUS value NG"},
        {1, 8, 2, true, 0, "", nullptr},
        {1, 8, 0, true, 0, "", nullptr},
        {2, 7, 150, true, 0, "", nullptr},  // saturation: accepted, nothing done
    };
    for (const stCASE_t& c : cases) {
        EXPECT_EQ(setControl(c.entityId, c.selector, c.value), c.accepted)
            << int(c.entityId) << "/" << int(c.selector) << " = " << c.value;
        if (c.logLine != nullptr) {
            EXPECT_TRUE(service->waitForLog(c.logLine)) << c.logLine;
        }
        if (c.id != 0) {
            // Taking the report before the next row keeps two rows from meeting in one delay.
            EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), c.id, reportBody(c.body))) << c.body;
        } else {
            // 400 ms is twice the report delay, so a late report would still be caught.
            EXPECT_EQ(hub->nextMessage(400ms), std::nullopt) << int(c.entityId) << "/" << int(c.selector) << " = " << c.value;
        }
    }
    // Roll and AE priority become camera commands: their hook answers success, so the value is taken.
    EXPECT_TRUE(setControl(1, 15, 2));
    EXPECT_TRUE(setControl(1, 15, 3));
    EXPECT_EQ(getControl(GET_CUR, 1, 15).bytes, std::string("\x03\x00", 2));
    // 4 is past the end of roll's range. The stall must come from the range check, since 2 and 3
    // were taken.
    EXPECT_FALSE(setControl(1, 15, 4));
    EXPECT_TRUE(setControl(1, 3, 2));
    EXPECT_EQ(getControl(GET_CUR, 1, 3).bytes, std::string("\x02\x00", 2));
    EXPECT_FALSE(setControl(1, 3, 3));
    // These two controls reach the camera without the hub being told.
    EXPECT_EQ(hub->nextMessage(300ms), std::nullopt);
}

TEST_F(UvcRequestTest, reportsWaitFor200msAfterTheLastChangeOnePerMessage)
{
    host->connect(3);
    // Zoom and brightness go through different delays: one of each, with the last values.
    ASSERT_TRUE(setControl(1, 11, 3));
    // Follows within the 200 ms, so 5 replaces the 3 and the 3 is never reported.
    ASSERT_TRUE(setControl(1, 11, 5));
    ASSERT_TRUE(setControl(2, 2, 4));
    std::vector<std::pair<int, std::string>> got;
    for (int i = 0; i < 2; ++i) {
        auto m = hub->nextMessage();
        ASSERT_TRUE(m);
        got.push_back({m->id, am::testkit::recordText(*m)});
    }
    // The two delays may end in either order. Sorting the pairs puts the lower id first, 603
    // before 609.
    std::sort(got.begin(), got.end());
    // Brightness 4 is reported as 18 - 4 = 14.
    EXPECT_EQ(got[0], std::make_pair(603, reportBody(R"("brightness": 14)")));
    EXPECT_EQ(got[1], std::make_pair(609, reportBody(R"("zoom": {"zoom direct uvc": 5})")));
    EXPECT_EQ(hub->nextMessage(400ms), std::nullopt);

    // Two messages of one delay: each keeps its own last value.
    ASSERT_TRUE(setControl(2, 2, 3));
    // Falls into the delay that brightness has just started. It must not push the brightness
    // report out, and both arrive, brightness first.
    ASSERT_TRUE(setControl(2, 3, 7));
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 603, reportBody(R"("brightness": 15)")));
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 605, reportBody(R"("contrast": 7)")));
    ASSERT_TRUE(setControl(1, 6, 4));
    ASSERT_TRUE(setControl(1, 11, 9));
    // Focus is shifted by two, 4 + 2 = 6, while zoom is passed on as it is.
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 608, reportBody(R"("focus": {"direct": 6})")));
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 609, reportBody(R"("zoom": {"zoom direct uvc": 9})")));

    // Focus auto three times: one action report.
    for (int i = 0; i < 3; ++i) {
        // Of the values tried on this control only 1 causes a report; 0 and 2 were accepted in
        // silence in the test before.
        ASSERT_TRUE(setControl(1, 8, 1));
    }
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 608, reportBody(R"("focus": "action")")));
    EXPECT_EQ(hub->nextMessage(400ms), std::nullopt);

    // The one-push trigger is not delayed: two sets, two 602 at once.
    ASSERT_TRUE(setControl(3, 1, 1));
    ASSERT_TRUE(setControl(3, 1, 1));
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 602, reportBody(R"("focus": "action")")));
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 602, reportBody(R"("focus": "action")")));
}

}  // namespace
}  // namespace stream_test
