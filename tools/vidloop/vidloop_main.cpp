// RTP loop-back sender vidloop: the controller packetises one stream into a ring, and every packet of the ring
// leaves as one UDP datagram.
#include "cmfwk.h"
#include "ethc.h"
#include "framelink.h"

#include <arpa/inet.h>
#include <getopt.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kRingRegion = 7;  // Ethernet transmit: the ring lies where the controller can reach it
// Longest receiver text accepted, from the environment as well as from -i.
constexpr size_t kMaxAddress = 31;

int g_fd = -1;
int g_socket = -1;
sockaddr_in g_destination{};
uint8_t* g_ring = nullptr;
// Next slot to look at. It is kept between calls, so drainRing goes on where the last call
// stopped.
int g_position = 0;
uint32_t g_streamId = 0;
// Written by the signal handler and polled by the main loop, hence atomic.
std::atomic<int> g_stop{0};

void onSignal(int)
{
    g_stop.store(1);
}

// The default receiver: the setting AM_VIDLOOP_DESTINATION, else 192.168.0.10.
std::string defaultDestination()
{
    const char* value = std::getenv("AM_VIDLOOP_DESTINATION");
    // An empty or overlong setting counts as unset and gives the built-in address.
    return value != nullptr && value[0] != '\0' && std::strlen(value) <= kMaxAddress ? value : "192.168.0.10";
}

void printUsage()
{
    const std::string destination = defaultDestination();
    std::puts("Usage:");
    std::puts("  vidxmitloop");
    std::puts("  -a    :Audio streaming enable.(exclusive video streaming)  default Video streaming");
    std::puts("  -v    :stream_id of camera interface. default 0");
    std::puts("  -p    :Port for destination. default 5004");
    std::puts("  -t    :Payload type of RTP. default 96 ");
    std::printf("  -i    :IP address for destination. default %s\n", destination.c_str());
    std::puts("  -h    :help");
    std::puts("");
    std::puts("  vidxmitloop -v 0 -p 5004");
    std::puts("  vidxmitloop -v 1 -a -p 10004");
    std::printf("Put an SDP file like this on the playback computer (%s):\n", destination.c_str());
    std::puts("The device's address is that of eth0.");
    std::puts("---8<-------------------");
    std::puts("v=0");
    std::puts("c=IN IP4 <device address>");
    std::puts("m=video 5004 RTP/AVP 96");
    std::puts("a=rtpmap:96 H264/90000");
    std::puts("a=fmtp:96");
    std::puts("------------------>8----");
}

// Sends slots in ring order until one has length 0. The length is the 32-bit word at byte 20 of a
// slot, the packet starts at byte 32. Every slot passed is cleared, so the walk also ends when the
// whole ring was full.
void drainRing()
{
    for (;;) {
        uint8_t* slot = g_ring + static_cast<size_t>(g_position) * ETHC_RING_SLOT_SIZE;
        uint32_t length;
        std::memcpy(&length, slot + 20, 4);
        if (length == 0) {
            return;
        }
        // A length over the slot is not a packet: it is cleared without a send.
        if (length <= ETHC_RING_SLOT_SIZE - 32) {
            (void)::sendto(g_socket, slot + 32, length, 0, reinterpret_cast<sockaddr*>(&g_destination),
                           sizeof g_destination);
        }
        const uint32_t zero = 0;
        // The zero marks the slot as consumed; without it the next lap would send the same packet
        // again. It is written after sendto, when the payload is no longer needed.
        std::memcpy(slot + 20, &zero, 4);
        // Wraps from slot ETHC_RING_SLOTS - 1 back to slot 0.
        g_position = (g_position + 1) % ETHC_RING_SLOTS;
    }
}

void videoCallback(void* notice)
{
    const stSTREAM_NOTICE_t* n = static_cast<const stSTREAM_NOTICE_t*>(notice);
    // buf[2] carries the stream number of the notice; frames of streams other than the one chosen
    // with -v are dropped here.
    if (n->buf[2] != g_streamId) {
        return;
    }
    (void)Ethc_submit_video(g_fd, n, Ethc_set_video_Lpb_Descriptor, "Invalid address received 0x%08lx\n", drainRing);
}

void audioCallback(void* notice)
{
    const stSTREAM_NOTICE_t* n = static_cast<const stSTREAM_NOTICE_t*>(notice);
    // No filter on the stream here: the notice's own number is passed on. The ring is drained by
    // this callback, and only after a successful submit, whereas videoCallback hands drainRing to
    // Ethc_submit_video.
    if (Ethc_submit_aac(g_fd, n, n->buf[2], Ethc_set_audio_Lpb_Descriptor, "Invalid address received 0x%08lx\n")) {
        drainRing();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (std::signal(SIGINT, onSignal) == SIG_ERR) {
        std::puts("SIGINT erro");
    }
    if (std::signal(SIGTERM, onSignal) == SIG_ERR) {
        std::puts("SIGTERM erro");
    }
    bool audio = false;
    unsigned long port = 5004;
    uint32_t payload = 96;
    std::string destination = defaultDestination();
    int opt;
    while ((opt = getopt(argc, argv, "alhp:i:v:t:")) != -1) {
        switch (opt) {
        case 'a':
            audio = true;
            break;
        case 'v':
            g_streamId = static_cast<uint32_t>(std::strtoul(optarg, nullptr, 10));
            break;
        case 'p':
            port = std::strtoul(optarg, nullptr, 10);
            break;
        case 't':
            payload = static_cast<uint32_t>(std::strtoul(optarg, nullptr, 10));
            break;
        case 'i':
            // Ends before a socket or the controller has been opened, so there is nothing to
            // release.
            if (std::strlen(optarg) > kMaxAddress) {
                printUsage();
                return 0;
            }
            destination = optarg;
            break;
        case 'h':
            printUsage();
            return 0;
        default:
            break;
        }
    }
    // strtoul gives 0 for text that is no number, so "-p abc" ends up at 5004 just like "-p 0".
    if (port == 0) {
        port = 5004;
    }
    g_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    g_destination.sin_family = AF_INET;
    g_destination.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, destination.c_str(), &g_destination.sin_addr);
    std::printf("Destination IP %s:%lu\n", destination.c_str(), port);
    std::fflush(stdout);

    // Just one callback is set and the other stays null, which is how -a replaces video instead of
    // adding to it.
    stSTREAM_CALLBACKS_t table{};
    if (audio) {
        table.audio = audioCallback;
    } else {
        table.video = videoCallback;
    }
    g_fd = Ethc_open();
    if (g_fd < 0) {
        std::printf("%03d : %s\n", errno, std::strerror(errno));
    }
    uintptr_t ringPhys = 0;
    size_t ringSize = 0;
    // The tests depend on their order: address and size are filled in by the first call, the
    // region must then hold every slot, and its address must be mapped into this process.
    if (CM_MM_getPhysAddrInfo(kRingRegion, &ringPhys, &ringSize) == 0 &&
        ringSize >= static_cast<size_t>(ETHC_RING_SLOTS) * ETHC_RING_SLOT_SIZE &&
        CM_MM_phys_to_virt(ringPhys) != CM_MM_INVALID_ADDR) {
        g_ring = reinterpret_cast<uint8_t*>(CM_MM_phys_to_virt(ringPhys));
        // Must come before the controller is told of the ring: drainRing takes any nonzero length
        // word for a packet, so leftovers in the memory would be sent.
        std::memset(g_ring, 0, static_cast<size_t>(ETHC_RING_SLOTS) * ETHC_RING_SLOT_SIZE);
        // Stream number in bits 8 to 15, payload type in bits 16 to 23, low byte 0. Stream 1 with
        // payload type 96 gives 0x00600100.
        const uint32_t triple = (g_streamId & 0xFF) << 8 | (payload & 0xFF) << 16;
        Ethc_setup_Lpb_Stream(g_fd, RTP_SSRC_BASE, 0, 0, triple, 0, 0, 0, 0, g_ring, static_cast<uint32_t>(ringPhys));
    } else {
        std::puts("share mem open error.");
    }
    // Notices are asked for only once the ring is there and set up, because the callbacks drain it
    // through g_ring.
    if (g_ring != nullptr) {
        (void)Stream_zodo_ch_init(&table, 0, 1, 6, 7);
    }
    // Pushes out the messages so far before the long wait; stdout to a pipe or file would
    // otherwise hold them back.
    std::fflush(stdout);
    // Nothing is sent from this loop, the callbacks do the work. A stop signal is noticed within
    // about 100 ms.
    while (g_stop.load() == 0) {
        ::usleep(100 * 1000);
    }
    ::close(g_socket);
    (void)Stream_zodo_ch_close();
    // Closed after the stream channel, whose callbacks submit through g_fd.
    Ethc_close(g_fd);
    return 0;
}
