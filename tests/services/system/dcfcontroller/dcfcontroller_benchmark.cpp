// DCF controller: the next name on a medium with 9,999 files in one folder and on one with 100 folders,
// beside a plain readdir of the same tree.
#include "dcfcontroller.h"
#include "dcfmedia_layout.h"

#include "sandbox_root.h"

#include <benchmark/benchmark.h>

#include <dirent.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<am::testkit::SandboxRoot> g_sandbox;

// One folder of 9,999 files (IMAG0001 to IMAG9998 and one of another camera) on the SD card; 100 folders (100_ZUVO to 199_ZUVO) of
// 50 files each on the USB memory.
bool layOutMedia(std::string* error)
{
    g_sandbox->writeFile("/proc/mounts", "zodofs /run/sd zodofs rw 0 0\n/dev/sda1 /run/usb vfat rw 0 0\n");
    if (!dcfmedia::layOut("/run/sd", {"100_ZUVO=1-9998,DSC_0001.JPG"}, error)) {
        return false;
    }
    std::vector<std::string> folders;
    for (int n = 100; n < 200; ++n) {
        folders.push_back(std::to_string(n) + "_ZUVO=1-50");
    }
    return dcfmedia::layOut("/run/usb", folders, error);
}

// What a task needs from the medium, read plainly: the DCIM folder and the last folder in it.
size_t plainReaddir(const std::string& dcim)
{
    size_t entries = 0;
    std::string last;
    if (DIR* d = ::opendir(dcim.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            ++entries;
            if (e->d_name[0] != '.' && last < e->d_name) {
                last = e->d_name;
            }
        }
        ::closedir(d);
    }
    if (DIR* d = ::opendir((dcim + "/" + last).c_str())) {
        while (::readdir(d) != nullptr) {
            ++entries;
        }
        ::closedir(d);
    }
    return entries;
}

void BM_NextFileTask(benchmark::State& state, dcf::DCF_DEVICES device)
{
    for (auto _ : state) {
        dcf::ClDcfController dcf(device);
        const dcf::stDCIMFILEINFO info = dcf.getNextFileInfo(0, "(MP4|JPG|JPEG)");
        if (info.fileNumber == 0) {
            state.SkipWithError("no next file");
            break;
        }
        benchmark::DoNotOptimize(info.fullPath.data());
    }
}

void BM_NextFileOnly(benchmark::State& state, dcf::DCF_DEVICES device)
{
    dcf::ClDcfController dcf(device);
    for (auto _ : state) {
        benchmark::DoNotOptimize(dcf.getNextFileInfo(0, "(MP4|JPG|JPEG)").fileNumber);
    }
}

void BM_PlainReaddir(benchmark::State& state, const char* medium)
{
    const std::string dcim = g_sandbox->hostPath(std::string(medium) + "/DCIM");
    for (auto _ : state) {
        benchmark::DoNotOptimize(plainReaddir(dcim));
    }
}

BENCHMARK_CAPTURE(BM_NextFileTask, files_9999_one_folder, dcf::DCF_DEVICE_SD)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextFileOnly, files_9999_one_folder, dcf::DCF_DEVICE_SD)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainReaddir, files_9999_one_folder, "/run/sd")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextFileTask, folders_100, dcf::DCF_DEVICE_USB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextFileOnly, folders_100, dcf::DCF_DEVICE_USB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainReaddir, folders_100, "/run/usb")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The controller's debug line per folder would measure the log.
    setenv("AM_CAMERA_LOG_LEVEL", "error", 1);
    g_sandbox = std::make_unique<am::testkit::SandboxRoot>();
    std::string error;
    if (!layOutMedia(&error)) {
        std::fprintf(stderr, "dcfcontroller_benchmark: %s\n", error.c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    g_sandbox.reset();
    benchmark::Shutdown();
    return 0;
}
