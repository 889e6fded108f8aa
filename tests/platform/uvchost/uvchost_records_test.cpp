// The sandbox USB host keeps the newest of its records (a long stream costs bounded memory, record
// numbers stay) and reports the host's stream as uvchostctl state prints it.
#include "sandbox_root.h"
#include "uvchost_proto.h"
#include "uvchost_testkit.h"

#include "am_path.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

using namespace am::testkit;

// A gadget of the test's own: connects to the host's device socket and sends packets.
class FakeGadget {
public:
    FakeGadget()
    {
        m_fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = am::devicePath(uvchost::kGadgetSocket);
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~FakeGadget() { close(m_fd); }
    bool connected() const { return m_connected; }

    // One request and its reply.
    bool exchange(uint32_t kind)
    {
        uvchost::stPACKET_t packet{};
        packet.kind = kind;
        if (send(m_fd, &packet, sizeof(packet), 0) != sizeof(packet)) {
            return false;
        }
        return recv(m_fd, &packet, sizeof(packet), 0) == sizeof(packet) && packet.kind == uvchost::PACKET_REPLY;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

class UvcHostRecords : public SandboxTest {};

TEST_F(UvcHostRecords, OnlyTheNewestRecordsAreKeptUnderTheirOwnNumbers)
{
    UvcHost host;
    host.config({{"max_records", 16}});
    FakeGadget gadget;
    ASSERT_TRUE(gadget.connected());
    ASSERT_TRUE(waitUntil([&] { return host.recordNext() == 1; }));  // "open"
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(gadget.exchange(uvchost::PACKET_STREAMOFF));
    }
    EXPECT_EQ(host.recordNext(), 41u);
    const auto kept = host.records(0);
    ASSERT_EQ(kept.size(), 16u);
    for (const auto& record : kept) {
        EXPECT_EQ(record["op"], "streamoff");
    }
    // A reader that asks from a number still kept gets exactly what came after it.
    EXPECT_EQ(host.records(38).size(), 3u);
    EXPECT_EQ(host.records(41).size(), 0u);
}

TEST_F(UvcHostRecords, TheDefaultBoundHoldsAtTwoThousand)
{
    UvcHost host;
    FakeGadget gadget;
    ASSERT_TRUE(gadget.connected());
    for (int i = 0; i < 2100; ++i) {
        ASSERT_TRUE(gadget.exchange(uvchost::PACKET_STREAMOFF));
    }
    EXPECT_EQ(host.recordNext(), 2101u);
    EXPECT_EQ(host.records(0).size(), 2000u);
}

class UvcHostState : public SandboxTest {
protected:
    // The reply of "uvchostctl state", as the program prints it.
    nlohmann::json state()
    {
        std::string out;
        EXPECT_EQ(runToEnd({AM_UVCHOSTCTL_PATH, "state"}, &out), 0) << out;
        return nlohmann::json::parse(out, nullptr, false);
    }
};

// The host's stream runs from its stream on, before the gadget has a frame to queue (its own
// stream on waits for the first one).
TEST_F(UvcHostState, TheHostsStreamIsStreamingFromItsStreamOnToItsEnd)
{
    UvcHost host;
    const struct {
        const char* name;
        std::vector<std::string> ops;  // "close": the gadget goes
        bool streaming;
    } cases[] = {
        {"attached", {}, false},
        {"stream on", {"streamon"}, true},
        {"stream on twice", {"streamon", "streamon"}, true},
        {"stream off", {"streamon", "streamoff"}, false},
        {"disconnect", {"streamon", "disconnect"}, false},
        {"the gadget gone", {"streamon", "close"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto gadget = std::make_unique<FakeGadget>();
        ASSERT_TRUE(gadget->connected());
        ASSERT_TRUE(waitUntil([&] { return state().value("attached", false); }));
        EXPECT_EQ(state()["streaming"], false);
        for (const auto& op : c.ops) {
            if (op == "close") {
                gadget.reset();
                ASSERT_TRUE(waitUntil([&] { return !state().value("attached", true); }));
            } else {
                host.event(op);
            }
        }
        const nlohmann::json now = state();
        EXPECT_EQ(now["streaming"], c.streaming) << now.dump();
        EXPECT_EQ(now["gadget_streaming"], false) << now.dump();
        // Gone before the next one comes, so its state cannot be read as the next one's.
        gadget.reset();
        ASSERT_TRUE(waitUntil([&] { return !state().value("attached", true); }));
    }
    // Without a gadget there is no stream to turn on.
    EXPECT_EQ(host.request({{"op", "streamon"}})["ok"], false);
    EXPECT_EQ(state()["streaming"], false);
}

// The gadget's own stream on and off show apart from the host's.
TEST_F(UvcHostState, TheGadgetsVideoQueueShowsApart)
{
    UvcHost host;
    FakeGadget gadget;
    ASSERT_TRUE(gadget.connected());
    ASSERT_TRUE(waitUntil([&] { return state().value("attached", false); }));
    ASSERT_TRUE(gadget.exchange(uvchost::PACKET_STREAMON));
    EXPECT_EQ(state()["gadget_streaming"], true);
    EXPECT_EQ(state()["streaming"], false);
    ASSERT_TRUE(gadget.exchange(uvchost::PACKET_STREAMOFF));
    EXPECT_EQ(state()["gadget_streaming"], false);
}

}  // namespace
