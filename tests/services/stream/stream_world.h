// The stream service's world in a test: sandbox, simulated RTOS, USB host, feedward and the hub polling it.
#pragma once

#include "rtossim_testkit.h"
#include "service_process.h"
#include "uvchost_testkit.h"

#include "am_testkit.h"

#include <linux/usb/video.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace stream_test {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::RtosSim;
using am::testkit::SandboxRoot;
using am::testkit::ServiceProcess;
using am::testkit::UvcHost;
using am::testkit::bytesWords;
using am::testkit::wordBytes;
using nlohmann::json;

constexpr const char* kEndpoint = "tcp://127.0.0.1:2006";
constexpr int kPoll = 0x10020;
constexpr uint32_t kYuvRegion = 0x46000000u;
constexpr uint32_t kJpegRegion = 0x48000000u;
constexpr uint32_t kJpegRegionSize = 0x02000000u;
constexpr uint32_t kFrameYuv = 0x400;
constexpr uint32_t kFrameJpeg = 0x500;

// wValue and wIndex of the host's requests: selector << 8, entity << 8 | interface.
constexpr uint16_t kProbe = 0x0100;
constexpr uint16_t kCommit = 0x0200;
constexpr uint16_t kStreamingInterface = 0x0001;

inline uint16_t control(uint8_t selector) { return static_cast<uint16_t>(selector << 8); }
inline uint16_t entity(uint8_t id) { return static_cast<uint16_t>(id << 8); }

// A frame notice: magic, version 1, command group, frame type, buffer words, size, address.
inline std::string notice(uint32_t cmd, std::vector<uint32_t> buffer, uint32_t size, uint32_t addr,
                          uint32_t magic = 0x9999EEEEu)
{
    std::vector<uint32_t> words(53, 0);
    words[0] = magic;
    words[1] = 1;
    words[2] = 0x10100;
    words[3] = cmd;
    for (size_t i = 0; i < buffer.size() && i < 5; ++i) {
        words[4 + i] = buffer[i];
    }
    words[9] = size;
    words[10] = addr;
    return wordBytes(words);
}

inline std::vector<uint32_t> release(uint32_t cmd, std::vector<uint32_t> buffer)
{
    std::vector<uint32_t> words = {0xAAAAFFFFu, 1, 0x10100, cmd};
    words.insert(words.end(), buffer.begin(), buffer.end());
    return words;
}

// The 34-byte streaming control the host sends with a SET_CUR on probe or commit.
inline std::string streamingControl(uint8_t format, uint8_t frame, uint32_t interval)
{
    uvc_streaming_control c{};
    c.bFormatIndex = format;
    c.bFrameIndex = frame;
    c.dwFrameInterval = interval;
    return std::string(reinterpret_cast<const char*>(&c), sizeof(c));
}

// The fields of a streaming control the tests read (the kernel's record is packed).
struct stSTREAMING_t {
    int bFormatIndex, bFrameIndex;
    uint32_t dwFrameInterval, dwMaxVideoFrameSize, dwMaxPayloadTransferSize;
    int bmFramingInfo;
};

inline stSTREAMING_t asStreamingControl(const std::string& bytes)
{
    uvc_streaming_control c{};
    memcpy(&c, bytes.data(), std::min(bytes.size(), sizeof(c)));
    return {c.bFormatIndex, c.bFrameIndex, c.dwFrameInterval, c.dwMaxVideoFrameSize, c.dwMaxPayloadTransferSize,
            c.bmFramingInfo};
}

// Frame bytes that differ from frame to frame by seed.
inline std::string pattern(size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 13 + seed);
    }
    return bytes;
}

inline std::string value16(int v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

inline std::string streamonBody(const std::string& format, int framerate, const std::string& resolution,
                                const std::string& speed)
{
    return R"({"dest": "system", "src": "stream", "uvc": {"status": "streamon", "streamon": {"format": ")" + format +
           R"(", "framerate": )" + std::to_string(framerate) + R"(, "resolution": ")" + resolution +
           R"(", "speed": ")" + speed + R"("}}})";
}

inline std::string statusBody(const std::string& status)
{
    return R"({"dest": "system", "src": "stream", "uvc": {"status": ")" + status + R"("}})";
}

// A report with one field ("key": value) among "dest" and "src", keys in json11's order.
inline std::string reportBody(const std::string& field)
{
    const std::string key = field.substr(1, field.find('"', 1) - 1);
    std::string text = "{";
    if (key < "dest") text += field + ", ";
    text += R"("dest": "system", )";
    if (key > "dest" && key < "src") text += field + ", ";
    text += R"("src": "stream")";
    if (key > "src") text += ", " + field;
    return text + "}";
}

class StreamWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", std::string(4096, '\0')));
        sim = std::make_unique<RtosSim>();
        host = std::make_unique<UvcHost>();
        service = std::make_unique<ServiceProcess>(sandbox, FEEDWARD, "feedward");
        ASSERT_TRUE(service->start()) << service->child().error();
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        ASSERT_TRUE(hub->poll()) << service->log();
    }

    void TearDown() override
    {
        if (HasFailure()) {
            std::cerr << "--- feedward log\n" << service->log() << "--- feedward output\n"
                      << service->child().stdoutText() << "--- uvchost\n" << host->process().stderrText() << "\n";
        }
    }

    void expectNoAnswer(int id, const std::string& body)
    {
        auto answer = hub->request(id, body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND) << id << " " << body;
    }

    // Message 14 and a gadget that waits for the host.
    void startGadget()
    {
        expectNoAnswer(14, "");
        ASSERT_TRUE(host->waitForGadget()) << service->log();
        ASSERT_TRUE(sim->waitForReceiver(6));
    }

    // A host at the speed that commits the format and starts the stream; the 601 it causes.
    void startStream(int speed, uint8_t format, uint8_t frame, uint32_t interval, const std::string& expected)
    {
        host->connect(speed);
        EXPECT_FALSE(host->set(kCommit, kStreamingInterface, streamingControl(format, frame, interval)).dataStalled);
        host->event("streamon");
        EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 601, expected));
    }

    // Releases on channel 7 from since on, as words.
    std::vector<std::vector<uint32_t>> releases(uint64_t since, size_t count)
    {
        std::vector<std::vector<uint32_t>> out;
        for (const json& e : sim->waitForLog(count, since, 7)) {
            out.push_back(bytesWords(RtosSim::fromHex(e["hex"].get<std::string>())));
        }
        return out;
    }

    SandboxRoot sandbox;
    std::unique_ptr<RtosSim> sim;
    std::unique_ptr<UvcHost> host;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
};

}  // namespace stream_test
