// grabcheck: captures 30 frames of 640 x 480 from a V4L2 device into memory and times writing them to one file.
#include "capture_device.h"

#include "am_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

using grabcheck::ClCaptureDevice;

// Captures a fixed number of frames into one memory block and then writes that block to the output
// file in a single timed call. main opens the file, then the device, and hands both device and
// store to capture(), which negotiates the format, maps and queues the buffers, streams, and
// appends the frames back to back. The store and its fill count belong to main, so they outlive
// the device, which is closed before the timing starts.
constexpr int kFrames = 30;
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
// A request, not a promise: the driver may grant another number, so the loops below use the count
// it returns.
constexpr uint32_t kBuffersWanted = 2;

void usage()
{
    std::fprintf(stderr, " -f <format>    Select frame format\n\t0 = V4L2_PIX_FMT_YUYV\n\t2 = V4L2_PIX_FMT_H264\n");
    std::fprintf(stderr, " -F <filename>  Select Filename to write frames\n");
    std::fprintf(stderr, " -v <device>    Video Capture device(V4L2)\n");
}

// One mapped driver buffer; its position in the vector equals the V4L2 buffer index.
struct stMAPPED_t {
    void* address;
    size_t length;
};

// Captures into the store; 0, or -1 after the failure's message.
int capture(ClCaptureDevice& device, int form, std::vector<uint8_t>* store, size_t* stored)
{
    v4l2_capability cap{};
    if (!device.request(VIDIOC_QUERYCAP, &cap)) {
        std::printf("V4L2: VIDIOC_QUERYCAP failed: %s (%d).\n", std::strerror(errno), errno);
        return -1;
    }
    if ((cap.capabilities & V4L2_CAP_VIDEO_CAPTURE) == 0) {
        std::printf("V4L2: %s is no video capture device\n", reinterpret_cast<const char*>(cap.card));
        return -1;
    }
    if ((cap.capabilities & V4L2_CAP_STREAMING) == 0) {
        std::printf("V4L2: %s does not support streaming i/o\n", reinterpret_cast<const char*>(cap.card));
        return -1;
    }
    std::printf("V4L2 device is %s on bus %s\n", reinterpret_cast<const char*>(cap.card),
                reinterpret_cast<const char*>(cap.bus_info));

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = kWidth;
    fmt.fmt.pix.height = kHeight;
    // Values other than 0 and 2 are refused here, when the device is already open.
    if (form == 0) {
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    } else if (form == 2) {
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_H264;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
    } else {
        std::printf("option of f is invalid");
        return -1;
    }
    if (!device.request(VIDIOC_S_FMT, &fmt)) {
        std::printf("ioctl(VIDIOC_S_FMT) failed (ret=%d)\n", -1);
        return -1;
    }
    // The driver may replace the requested format and writes its choice back. Either of the two
    // known formats is accepted, and the later size check follows the format returned, not the one
    // asked for.
    if (fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV && fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_H264) {
        std::printf("ioctl(VIDIOC_S_FMT) failed(fmt error)");
        return -1;
    }
    // The size may have been adjusted too, so the store follows the returned values. At 640 x 480
    // it gets 640 x 480 x 60 = 18432000 bytes, which is 30 frames of 614400.
    const uint32_t width = fmt.fmt.pix.width;
    const uint32_t height = fmt.fmt.pix.height;
    if (width == 0 || height == 0) {
        std::printf("ioctl(VIDIOC_S_FMT) failed(size error)");
        return -1;
    }
    // Room for 30 frames of two bytes per pixel.
    store->resize(static_cast<size_t>(width) * height * 60);

    v4l2_requestbuffers req{};
    req.count = kBuffersWanted;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (!device.request(VIDIOC_REQBUFS, &req)) {
        std::printf("ioctl(VIDIOC_REQBUFS) failed");
        return -1;
    }
    std::vector<stMAPPED_t> mapped;
    // Unmaps what has been mapped so far. Each exit from here on has to call it, because the
    // vector holds plain addresses that nothing else releases.
    auto release = [&] {
        for (const auto& m : mapped) {
            device.unmap(m.address, m.length);
        }
    };
    // Asks for the length and offset of each granted buffer and maps it. They are pushed in index
    // order, which lets the dequeued index address the vector directly.
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (!device.request(VIDIOC_QUERYBUF, &buf)) {
            std::printf("ioctl(VIDIOC_QUERYBUF) failed");
            release();
            return -1;
        }
        void* address = device.map(buf);
        if (address == nullptr) {
            std::perror("mmap");
            release();
            return -1;
        }
        mapped.push_back({address, buf.length});
    }
    // All buffers are handed to the driver before streaming starts, so that it has somewhere to
    // put the first frames.
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (!device.request(VIDIOC_QBUF, &buf)) {
            std::printf("ioctl(VIDIOC_QBUF) failed");
            release();
            return -1;
        }
    }
    // The stream requests take a pointer to an int, so the type needs a variable of its own.
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!device.request(VIDIOC_STREAMON, &type)) {
        std::printf("ioctl(VIDIOC_STREAMON) failed");
        release();
        return -1;
    }

    int result = 0;
    for (int round = 0; round < kFrames && result == 0; ++round) {
        // The device is non-blocking: without the wait a dequeue would fail whenever no frame is
        // ready yet.
        if (!device.waitReadable()) {
            std::printf("select failed");
            result = -1;
            break;
        }
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (!device.request(VIDIOC_DQBUF, &buf)) {
            std::printf("ioctl(VIDOC_DQBUF) failed(ret=%d)\n", -1);
            result = -1;
            break;
        }
        // An uncompressed frame has a fixed size, 614400 bytes at 640 x 480, and a shorter one is
        // incomplete. H264 frames vary in size and are exempt.
        if (fmt.fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV && buf.bytesused < width * height * 2) {
            std::printf("ioctl(VIDOC_DQBUF) failed(size failed at YUYV)");
            result = -1;
            break;
        }
        // A frame the driver says is larger than its buffer, or that would not fit the
        // store, is refused rather than read or written past the end.
        if (buf.index >= mapped.size() || buf.bytesused > mapped[buf.index].length ||
            buf.bytesused > store->size() - *stored) {
            std::printf("ioctl(VIDOC_DQBUF) failed(frame too large)");
            result = -1;
            break;
        }
        std::printf("frame=%d : size=%d\n", round, static_cast<int>(buf.bytesused));
        // Copied before the buffer is queued again, since from then on the driver may overwrite
        // it. Frames follow each other without gaps or headers.
        std::memcpy(store->data() + *stored, mapped[buf.index].address, buf.bytesused);
        *stored += buf.bytesused;
        if (!device.request(VIDIOC_QBUF, &buf)) {
            std::printf("ioctl(VIDIOC_QBUF) failed");
            result = -1;
        }
    }
    // Also reached after a failure in the loop. Streaming stops before the buffers are unmapped,
    // and the outcome does not change the result.
    device.request(VIDIOC_STREAMOFF, &type);
    release();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    int form = 0;
    std::string file = "v4l2out.yuyv";
    std::string devicePath = "/dev/video0";
    // getopt's own messages are off; the default case prints one itself.
    opterr = 0;
    int c;
    while ((c = getopt(argc, argv, "f:F:v:")) != -1) {
        switch (c) {
        case 'f':
            // Text that is not a number becomes 0 and so selects YUYV. Negative values end here
            // with the usage text, other unsupported ones later in capture().
            form = std::atoi(optarg);
            if (form < 0) {
                usage();
                return 1;
            }
            break;
        case 'F':
            file = optarg;
            break;
        case 'v':
            devicePath = optarg;
            break;
        default:
            std::fprintf(stderr, "Invalid option '-%c'\n", optopt);
            usage();
            return 1;
        }
    }

    // Opened before the device, so an unusable path shows up before anything is captured. An
    // existing file is emptied even if the capture then fails.
    const int out = ::open(am::devicePath(file).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        std::fprintf(stderr, "Unable to open dump file in cwd\n");
        return -1;
    }
    std::printf("open file %s\n", file.c_str());
    std::vector<uint8_t> store;
    size_t stored = 0;
    {
        // The inner block limits the device's life: it is closed before the write is timed.
        auto device = grabcheck::openCaptureDevice(devicePath);
        if (!device) {
            std::printf("open failed %s\n", devicePath.c_str());
            ::close(out);
            return -1;
        }
        if (capture(*device, form, &store, &stored) != 0) {
            ::close(out);
            return -1;
        }
    }
    timeval before{};
    timeval after{};
    gettimeofday(&before, nullptr);
    // One call for all frames. A short count is reported as an error below and not continued.
    const ssize_t written = ::write(out, store.data(), stored);
    ::close(out);
    gettimeofday(&after, nullptr);
    if (written < 0) {
        std::printf("Write failed");
        return -1;
    }
    if (static_cast<size_t>(written) < stored) {
        std::printf("write file : ERROR=length is short");
        return -1;
    }
    std::printf("write file : ok\n");
    // Only the write is timed, not the capture.
    const double ms = (after.tv_sec - before.tv_sec) * 1000.0 + (after.tv_usec - before.tv_usec) / 1000.0;
    // The microsecond difference may be negative and still adds up: from 1.9 s to 2.1 s gives 1000
    // - 800 = 200 ms. The total is divided by the frame count, so 600 ms prints as 20.000.
    std::printf("convert time: %3.3lf msec/flame\n", ms / kFrames);
    return 0;
}
