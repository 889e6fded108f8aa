// The USB still's copy into the camera's memory: ClZuvoZodo::usbPlayback page by page through the sandbox's
// "/dev/mem", next to a plain read-and-pwrite copy of the same file into the same memory file. The copy runs
// inside the hub's 100 ms tick, so its time per MiB is what the tick overruns per MiB of picture.
#include "sandbox_root.h"
#include "zuvocamlink.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr UINT32 kPictureCopy = CAMLINK_STILL_AREA1_PHYS_ADDR + 4;
constexpr long kFullArea = CAMLINK_STILL_AREA_SIZE - 4;
constexpr double kMiB = 1024.0 * 1024.0;

am::testkit::SandboxRoot* g_root = nullptr;

std::string pictureOf(long size)
{
    const std::string path = "/run/usb/DCIM/100_ZUVO/B" + std::to_string(size) + ".JPG";
    if (!g_root->exists(path)) {
        std::string bytes(static_cast<size_t>(size), '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 131u + i / 4093u);
        }
        g_root->writeFile(path, bytes);
    }
    return path;
}

void perMiB(benchmark::State& state, long size)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
    // Wall time per MiB: the tick waits that long.
    state.counters["per_MiB"] = benchmark::Counter(static_cast<double>(state.iterations()) * size / kMiB,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UsbPlayback(benchmark::State& state)
{
    const long size = state.range(0);
    const std::string path = pictureOf(size);
    ClZuvoZodo* client = ClZuvoZodo::getInstance();
    for (auto _ : state) {
        if (client->usbPlayback(kPictureCopy, path.c_str()) != 0) {
            state.SkipWithError("usbPlayback failed");
            break;
        }
    }
    perMiB(state, size);
}

void BM_ReadAndPwrite(benchmark::State& state)
{
    const long size = state.range(0);
    const std::string path = g_root->hostPath(pictureOf(size));
    std::vector<char> buffer(1u << 20);
    for (auto _ : state) {
        const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = open(g_root->hostPath("/dev/mem").c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
        off_t at = kPictureCopy;
        ssize_t n = 0;
        while (in >= 0 && out >= 0 && (n = read(in, buffer.data(), buffer.size())) > 0) {
            if (pwrite(out, buffer.data(), static_cast<size_t>(n), at) != n) {
                n = -1;
                break;
            }
            at += n;
        }
        close(in);
        close(out);
        if (n < 0 || at != static_cast<off_t>(kPictureCopy) + size) {
            state.SkipWithError("the plain copy failed");
            break;
        }
    }
    perMiB(state, size);
}

BENCHMARK(BM_UsbPlayback)->Arg(1L << 20)->Arg(4L << 20)->Arg(kFullArea)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndPwrite)->Arg(1L << 20)->Arg(4L << 20)->Arg(kFullArea)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Quiet client: a line per copy would measure the log.
    setenv("AM_CAMERA_LOG_LEVEL", "error", 1);
    auto root = std::make_unique<am::testkit::SandboxRoot>();
    g_root = root.get();
    if (!root->makePhysicalMemory(0x100000000ULL)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
