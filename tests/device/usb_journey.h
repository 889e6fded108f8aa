// What the journeys with a computer on the USB port share: the camera streamed to it, a frame of the
// camera at the host.
#pragma once

#include "journey.h"
#include "stream_world.h"

#include <cstddef>
#include <string>

namespace journey {

// The host connects at high speed, commits YUYV VGA and starts the stream on the gadget there.
inline ::testing::AssertionResult hostStartsTheStream(am::testkit::Device& device)
{
    auto& host = device.uvchost();
    if (!host.waitForGadget() || !device.rtos().waitForReceiver(6)) {
        return ::testing::AssertionFailure() << "no gadget\n" << device.log("feedward");
    }
    host.connect(3);
    if (host.set(stream_test::kCommit, stream_test::kStreamingInterface, stream_test::streamingControl(2, 7, 0)).dataStalled) {
        return ::testing::AssertionFailure() << "the commit stalled";
    }
    host.event("streamon");
    return ::testing::AssertionSuccess();
}

// The same from the live camera: the hub streams the camera (9).
inline ::testing::AssertionResult streamTheCamera(am::testkit::Device& device)
{
    const int entries = device.countInLog("kelvane", "]: ClStateUvc\n");
    if (auto started = hostStartsTheStream(device); !started) {
        return started;
    }
    if (!am::testkit::waitUntil([&] { return device.countInLog("kelvane", "]: ClStateUvc\n") > entries; }, 20s)) {
        return ::testing::AssertionFailure() << "not streaming\n" << device.log("kelvane");
    }
    return ::testing::AssertionSuccess();
}

// A frame of the camera (3000 bytes of the byte fill) reaches the streaming host from its own memory.
inline ::testing::AssertionResult frameReachesTheHost(am::testkit::Device& device, char fill,
                                                      std::chrono::milliseconds timeout = am::testkit::DEFAULT_TIMEOUT)
{
    auto& rtos = device.rtos();
    auto& host = device.uvchost();
    const std::string bytes(3000, fill);
    const std::size_t records = host.recordNext();
    rtos.writeMemory(stream_test::kYuvRegion, bytes);
    rtos.sendFrame(6, stream_test::notice(stream_test::kFrameYuv, {1, 2, 3, 4, 5}, 3000, stream_test::kYuvRegion));
    const auto queued = host.waitForRecords("qbuf", 1, records, timeout);
    if (queued.size() != 1 || queued[0]["hex"] != am::testkit::RtosSim::toHex(bytes)) {
        return ::testing::AssertionFailure() << "the frame did not reach the host\n" << device.log("feedward");
    }
    return ::testing::AssertionSuccess();
}

}  // namespace journey
