// Fake V4L2 capture device for tests: serves one capture tool on a Unix socket and hands out numbered frames.
// Usage: fake_camera SOCKET_PATH [--no-capture] [--no-streaming] [--buffers N] [--size BYTES]
//        [--short-at K] [--format-error] [--width W]
// Prints "ready" once listening and one line per request ("VIDIOC_S_FMT" ...).
#include "capture_wire.h"
#include "sockio.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Stands in for a V4L2 capture device over a Unix socket, so a capture tool can be tested without
// a camera or driver. The options are parsed once into this struct and steer each connection. A
// request arrives as a fixed header plus the ioctl's argument bytes; the argument is edited in
// place and sent back behind a reply header, followed by the frame bytes when a buffer is
// dequeued. Clients are served one after another, and the buffer queue and frame counter start
// afresh for each.
struct stOPTIONS_t {
    bool capture = true;
    bool streaming = true;
    uint32_t buffers = 2;
    uint32_t frameBytes = 640 * 480 * 2;
    int shortAt = -1;  // this frame is one byte short
    bool formatError = false;
    uint32_t width = 640;
};

// The request codes carry the argument's struct size, so a client built with a different struct
// layout shows up as "unknown".
const char* nameOf(uint32_t request)
{
    switch (request) {
    case VIDIOC_QUERYCAP:
        return "VIDIOC_QUERYCAP";
    case VIDIOC_S_FMT:
        return "VIDIOC_S_FMT";
    case VIDIOC_REQBUFS:
        return "VIDIOC_REQBUFS";
    case VIDIOC_QUERYBUF:
        return "VIDIOC_QUERYBUF";
    case VIDIOC_QBUF:
        return "VIDIOC_QBUF";
    case VIDIOC_DQBUF:
        return "VIDIOC_DQBUF";
    case VIDIOC_STREAMON:
        return "VIDIOC_STREAMON";
    case VIDIOC_STREAMOFF:
        return "VIDIOC_STREAMOFF";
    default:
        return "unknown";
    }
}

void serve(int client, const stOPTIONS_t& o)
{
    std::deque<uint32_t> queued;
    uint32_t sequence = 0;
    // Fixed at 614400 whatever --size says; that option changes only the bytes reported and sent
    // per frame.
    const uint32_t bufferLength = 640 * 480 * 2;
    for (;;) {
        videocap::stCAPTURE_REQUEST_t r{};
        // The size is checked before the allocation below; a larger argument ends the connection
        // without a reply.
        if (!sockio::readAll(client, &r, sizeof r) || r.size > 4096) {
            return;
        }
        std::vector<uint8_t> arg(r.size);
        if (!sockio::readAll(client, arg.data(), arg.size())) {
            return;
        }
        std::printf("%s\n", nameOf(r.request));
        // Flushed before the reply goes out, so a client holding its answer finds the request
        // already logged, even through a pipe.
        std::fflush(stdout);
        int32_t error = 0;
        std::string frame;
        switch (r.request) {
        case VIDIOC_QUERYCAP: {
            auto* cap = reinterpret_cast<v4l2_capability*>(arg.data());
            std::snprintf(reinterpret_cast<char*>(cap->card), sizeof cap->card, "fake camera");
            std::snprintf(reinterpret_cast<char*>(cap->bus_info), sizeof cap->bus_info, "sandbox:video0");
            cap->capabilities = (o.capture ? V4L2_CAP_VIDEO_CAPTURE : 0) | (o.streaming ? V4L2_CAP_STREAMING : 0);
            break;
        }
        case VIDIOC_S_FMT: {
            auto* fmt = reinterpret_cast<v4l2_format*>(arg.data());
            // The width asked for is always overwritten, as a driver may adjust a format; --width
            // thus makes the answer differ from the request.
            fmt->fmt.pix.width = o.width;
            if (o.formatError) {
                fmt->fmt.pix.pixelformat = V4L2_PIX_FMT_MJPEG;
            }
            break;
        }
        case VIDIOC_REQBUFS:
            // The count asked for is ignored, so --buffers can grant fewer or more.
            reinterpret_cast<v4l2_requestbuffers*>(arg.data())->count = o.buffers;
            break;
        case VIDIOC_QUERYBUF: {
            auto* buf = reinterpret_cast<v4l2_buffer*>(arg.data());
            buf->length = bufferLength;
            // Buffers lie end to end: index 1 starts at 614400.
            buf->m.offset = buf->index * bufferLength;
            break;
        }
        case VIDIOC_QBUF:
            queued.push_back(reinterpret_cast<v4l2_buffer*>(arg.data())->index);
            break;
        case VIDIOC_DQBUF: {
            // With no buffer queued the reply carries EAGAIN and no frame, and the sequence does
            // not advance.
            if (queued.empty()) {
                error = EAGAIN;
                break;
            }
            auto* buf = reinterpret_cast<v4l2_buffer*>(arg.data());
            buf->index = queued.front();
            queued.pop_front();
            // Frames count from 0: --short-at 2 makes the third one 614399 bytes at the default
            // size.
            buf->bytesused = static_cast<int>(sequence) == o.shortAt ? o.frameBytes - 1 : o.frameBytes;
            buf->sequence = sequence;
            // Every byte of frame k is k, so the file shows the order.
            frame.assign(buf->bytesused, static_cast<char>(sequence));
            ++sequence;
            break;
        }
        // STREAMON, STREAMOFF and unknown requests succeed with their argument unchanged.
        default:
            break;
        }
        // The header goes first because it tells the client how many argument and frame bytes
        // follow.
        const videocap::stCAPTURE_REPLY_t reply{error, r.size, static_cast<uint32_t>(frame.size())};
        if (!sockio::sendAll(client, &reply, sizeof reply) || !sockio::sendAll(client, arg.data(), arg.size()) ||
            !sockio::sendAll(client, frame.data(), frame.size())) {
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fake_camera SOCKET_PATH [options]\n");
        return 2;
    }
    stOPTIONS_t o;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // A value option at the end of the line reads as 0.
        const char* next = i + 1 < argc ? argv[i + 1] : "0";
        if (a == "--no-capture") {
            o.capture = false;
        } else if (a == "--no-streaming") {
            o.streaming = false;
        } else if (a == "--format-error") {
            o.formatError = true;
        } else if (a == "--buffers") {
            o.buffers = static_cast<uint32_t>(std::atoi(next));
            ++i;
        } else if (a == "--size") {
            o.frameBytes = static_cast<uint32_t>(std::atoi(next));
            ++i;
        } else if (a == "--short-at") {
            o.shortAt = std::atoi(next);
            ++i;
        } else if (a == "--width") {
            o.width = static_cast<uint32_t>(std::atoi(next));
            ++i;
        }
    }
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", argv[1]);
    ::unlink(argv[1]);
    // The unlink above clears a leftover socket file, on which bind would fail with EADDRINUSE.
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(server, 4) != 0) {
        std::perror("fake_camera");
        return 1;
    }
    // Printed only after listen, so a test that waits for it can connect at once.
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        const int client = ::accept(server, nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        // Blocks until this client leaves; others wait in the listen backlog.
        serve(client, o);
        ::close(client);
        std::printf("closed\n");
        std::fflush(stdout);
    }
}
