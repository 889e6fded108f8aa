// Frame delivery of the UVC gadget loop: RTOS frames from the shared frame memory to an in-process gadget, zero-copy against a copy into gadget-owned memory.
#include "rtossim_testkit.h"
#include "streamChannel.h"
#include "uvc-gadget-ift.h"
#include "uvcGadgetPort.h"

#include "fake_stream_link.h"

#include <benchmark/benchmark.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kFrameBase = 0x46000000u;  // yuv stream region, 32 MiB

// A gadget that takes each queued buffer and hands it back at once. Copying: it owns its buffers
// (memory-mapped V4L2 buffers) and the frame is copied into one, as a gadget without user
// pointers needs.
class ClBenchGadget : public ClUvcGadgetPort {
public:
    // The events are queued here, before the loop thread exists, so push needs no lock. Their
    // order matters: the commit's setup stage, its data stage, then stream on. The eventfd is
    // non-blocking so that addToWait can read it even when it is empty.
    explicit ClBenchGadget(bool copying) : m_copying(copying), m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        if (copying) {
            // Filling the buffers now touches their pages, so the first timed copies do not pay
            // for page faults.
            for (auto& b : m_owned) {
                b.assign(UVC_MJPG_MAX_FRAME_SIZE, 0);
            }
        }
        // Connect at high speed, commit MJPG UHD (image size 4194304), stream on.
        push(UVC_EVENT_CONNECT, [](uvc_event& e) { e.speed = USB_SPEED_HIGH; });
        push(UVC_EVENT_SETUP, [](uvc_event& e) {
            e.req.bRequestType = 0x21;
            e.req.bRequest = UVC_SET_CUR;
            e.req.wValue = UVC_VS_COMMIT_CONTROL << 8;
            e.req.wIndex = 1;
        });
        // The 34 bytes are a streaming control: byte 2 is the format index and byte 3 the frame
        // index, both 1; the rest, the frame interval included, stays zero.
        push(UVC_EVENT_DATA, [](uvc_event& e) {
            e.data.length = 34;
            e.data.data[2] = 1;
            e.data.data[3] = 1;
        });
        push(UVC_EVENT_STREAMON, [](uvc_event&) {});
    }
    ~ClBenchGadget() override { close(m_wake); }

    int queryCapabilities(uint32_t* c) override
    {
        *c = V4L2_CAP_VIDEO_OUTPUT;
        return 0;
    }
    int subscribeEvent(uint32_t) override { return 0; }
    int dequeueEvent(v4l2_event* e) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_events.empty()) {
            return -1;
        }
        *e = m_events.front();
        m_events.pop_front();
        return 0;
    }
    int sendResponse(const uvc_request_data&) override { return 0; }
    // Grants two buffers at most, matching m_owned, which queueBuffer indexes.
    int requestBuffers(uint32_t* count) override
    {
        *count = std::min<uint32_t>(*count, 2);
        return 0;
    }
    // The copy comes before the time stamp, so its cost counts in the latency; in zero-copy mode
    // the frame bytes are not touched. When copying, bytesused must not exceed
    // UVC_MJPG_MAX_FRAME_SIZE, the size of an owned buffer.
    int queueBuffer(uint32_t index, uintptr_t userptr, uint32_t, uint32_t bytesused) override
    {
        if (m_copying) {
            memcpy(m_owned[index].data(), reinterpret_cast<const void*>(userptr), bytesused);
        }
        queued.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done.push_back({index, userptr});
        return 0;
    }
    int dequeueBuffer(uint32_t* index, uintptr_t* userptr, uint32_t* flags) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_done.empty()) {
            return -1;
        }
        *index = m_done.front().first;
        *userptr = m_done.front().second;
        *flags = 0;
        m_done.pop_front();
        return 0;
    }
    int streamOn() override { return 0; }
    int streamOff() override { return 0; }
    // Drains the eventfd, then signals it again only if events or finished buffers are pending, so
    // an idle loop does not spin. Draining may swallow the wake-up from stop, but m_stop was set
    // before that write, so the closed descriptor goes into the set in the same call.
    void addToWait(fd_set* readFds, fd_set*, fd_set*, bool, int* maxFd) override
    {
        uint64_t v;
        if (read(m_wake, &v, sizeof(v)) < 0) {
            v = 0;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_events.empty() || !m_done.empty()) {
            v = 1;
            if (write(m_wake, &v, sizeof(v)) < 0) {
                v = 0;
            }
        }
        // A closed descriptor in the set ends the loop's wait, and with it the run.
        FD_SET(m_stop ? m_closedFd : m_wake, readFds);
        *maxFd = std::max(*maxFd, m_stop ? m_closedFd : m_wake);
    }
    void woke(const fd_set*, const fd_set*, const fd_set*, bool* event, bool* done) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        *event = !m_events.empty();
        *done = !m_done.empty();
    }
    // The descriptor number is stored before the flag that makes addToWait use it, and the write
    // comes last to end a wait already under way.
    void stop(int closedFd)
    {
        m_closedFd = closedFd;
        m_stop = true;
        const uint64_t one = 1;
        if (write(m_wake, &one, sizeof(one)) < 0) {
            m_stop = true;
        }
    }

    std::atomic<int64_t> queued{0};

private:
    template <class F>
    void push(uint32_t type, F fill)
    {
        v4l2_event e{};
        e.type = type;
        fill(*reinterpret_cast<uvc_event*>(&e.u.data));
        m_events.push_back(e);
    }

    bool m_copying;
    int m_wake;
    std::atomic<bool> m_stop{false};
    int m_closedFd = -1;
    std::mutex m_mutex;
    std::deque<v4l2_event> m_events;
    std::deque<std::pair<uint32_t, uintptr_t>> m_done;
    std::vector<uint8_t> m_owned[2];
};

void deliver(benchmark::State& state, bool copying)
{
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    ClBenchGadget gadget(copying);
    std::thread loop([&] { uvc_gadget_run_on(gadget); });
    while (fake_link::receiver.load() == nullptr) {
        std::this_thread::yield();
    }
    // The stream is on once a frame is taken; until then each notice goes back at once.
    std::vector<uint32_t> w(53, 0);
    w[0] = ZODO_STREAM_NOTICE_MAGIC;
    w[1] = 1;
    w[2] = ZODO_FRAME_CMD_SET;
    w[3] = STREAM_FRAME_YUV;
    w[9] = size;
    // Sends one notice and waits for its release, so w can be reused for the next. The release
    // count is read first because the release may come before the receiver returns. Addresses
    // alternate between two frames: i = 3 gives kFrameBase plus one UVC_MJPG_MAX_FRAME_SIZE. The
    // result runs from the notice to the stamp in queueBuffer, not to the release.
    auto send = [&](uint32_t i) {
        w[4] = i;
        w[10] = kFrameBase + (i % 2) * UVC_MJPG_MAX_FRAME_SIZE;
        const int before = fake_link::releases.load(std::memory_order_acquire);
        const auto start = Clock::now();
        fake_link::receiver.load()(0x16, reinterpret_cast<uintptr_t>(w.data()), 212, 0, 212);
        while (fake_link::releases.load(std::memory_order_acquire) == before) {
            std::this_thread::yield();
        }
        return Clock::time_point(Clock::duration(gadget.queued.load(std::memory_order_acquire))) - start;
    };
    const auto warm = Clock::now() + std::chrono::seconds(2);
    // A nonzero stamp shows that the loop has queued a frame. The results of these sends are
    // dropped, which keeps start-up out of the average.
    while (gadget.queued.load() == 0 && Clock::now() < warm) {
        send(0);
    }
    double latencyUs = 0;
    uint32_t i = 1;
    for (auto _ : state) {
        latencyUs += std::chrono::duration<double, std::micro>(send(i++)).count();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    state.counters["notice_to_qbuf_us"] = latencyUs / static_cast<double>(state.iterations());
    int fds[2];
    // Opening and closing a pipe yields a descriptor number that is closed; nothing may reopen it
    // before the loop has waited on it.
    if (pipe(fds) == 0) {
        close(fds[0]);
        close(fds[1]);
        gadget.stop(fds[0]);
    }
    // The loop works on the local gadget, so it must end before gadget is destroyed.
    loop.join();
}

void BM_ZeroCopy(benchmark::State& state) { deliver(state, false); }
void BM_CopyIntoGadgetBuffer(benchmark::State& state) { deliver(state, true); }

// Real time is used because the sending thread's CPU time would leave out the work of the loop
// thread.
BENCHMARK(BM_ZeroCopy)->Arg(614400)->Arg(4147200)->Arg(4194304)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyIntoGadgetBuffer)->Arg(614400)->Arg(4147200)->Arg(4194304)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Must exist before cm_mm_open and outlive the benchmarks, which use its memory.
    am::testkit::stRTOS_WORLD_t world;  // its "/dev/mem" is the shared frame memory
    if (cm_mm_open() != 0) {
        fprintf(stderr, "no frame memory\n");
        return 1;
    }
    // The frames hold data, so a copy reads real pages.
    std::string frame(2 * UVC_MJPG_MAX_FRAME_SIZE, '\x5a');
    // Fills two frames, one for each address that send alternates between.
    memcpy(reinterpret_cast<void*>(CM_MM_phys_to_virt(kFrameBase)), frame.data(), frame.size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
