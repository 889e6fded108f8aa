// Benchmark: one bandwidth sample of both channels through the mapped window, through pread and pwrite on
// the same file, and on the register model.
#include "umc.h"
#include "umc_regmodel.h"
#include "umc_variant.h"

#include "sandbox_root.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Each register access one system call on "/dev/mem" (opened like the window, or without O_SYNC).
class ClPreadRegisters : public ClUmcRegisters {
public:
    ClPreadRegisters(std::string path, bool sync) : m_path(std::move(path)), m_sync(sync) {}
    int open() override
    {
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC | (m_sync ? O_SYNC : 0));
        return m_fd < 0 ? -1 : 0;
    }
    void close() override { ::close(m_fd); }
    uint32_t load(uint32_t offset) override
    {
        uint32_t value = 0;
        return ::pread(m_fd, &value, 4, UMC_WINDOW_BASE + offset) == 4 ? value : 0;
    }
    void store(uint32_t offset, uint32_t value) override
    {
        if (::pwrite(m_fd, &value, 4, UMC_WINDOW_BASE + offset) != 4) {
            m_failed = true;
        }
    }

private:
    std::string m_path;
    bool m_sync;
    int m_fd = -1;
    bool m_failed = false;
};

// The chip chosen and both channels set for sampling, in olvane mode (a sample prints nothing).
void prepare(std::unique_ptr<ClUmcRegisters> registers)
{
    umc_shell_reset();
    umc_window_close();
    umc_use_registers(std::move(registers));
    umc_window_open();
    const std::string commands = "umc common set version tz100a\numc bandwidth set ch on\n";
    const int fd = memfd_create("umcmon-bench", MFD_CLOEXEC);
    if (write(fd, commands.data(), commands.size()) == static_cast<ssize_t>(commands.size())) {
        lseek(fd, 0, SEEK_SET);
        FILE* prompts = stdout;
        stdout = std::fopen("/dev/null", "w");
        umc_shell_run(fd);
        std::fclose(stdout);
        stdout = prompts;
    }
    close(fd);
}

am::testkit::SandboxRoot& sandbox()
{
    static am::testkit::SandboxRoot root;
    static const bool made = root.makePhysicalMemory(0x4B110000ull);
    (void)made;
    return root;
}

void sampleLoop(benchmark::State& state)
{
    for (auto _ : state) {
        bandwidth_sample();
    }
    state.counters["reads_per_sample"] = 2 + 2 * (30 + 62 + 30 + 32 + 5);
}

void BM_SampleMappedWindow(benchmark::State& state)
{
    sandbox();
    prepare(umc_window_registers());
    sampleLoop(state);
}

void BM_SamplePreadFile(benchmark::State& state)
{
    prepare(std::make_unique<ClPreadRegisters>(sandbox().hostPath("/dev/mem"), true));
    sampleLoop(state);
}

// The same without synchronous writes: what the reads alone cost.
void BM_SamplePreadFileNoSync(benchmark::State& state)
{
    prepare(std::make_unique<ClPreadRegisters>(sandbox().hostPath("/dev/mem"), false));
    sampleLoop(state);
}

void BM_SampleRegisterModel(benchmark::State& state)
{
    prepare(std::make_unique<ClUmcRegisterModel>(stUmcModelConfig{}, ""));
    sampleLoop(state);
}

}  // namespace

BENCHMARK(BM_SampleMappedWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SamplePreadFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SamplePreadFileNoSync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleRegisterModel)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
