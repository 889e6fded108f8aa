// Memory-controller monitor: the register window over physical memory and its bounds.
#include "umc.h"

#include "am_path.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// "/dev/mem" mapped once; each access one volatile 32-bit load or store.
class ClWindowRegisters : public ClUmcRegisters {
public:
    // A failed step leaves neither descriptor nor mapping behind, so after -1 (open) or -2 (mmap)
    // there is nothing for close to undo.
    int open() override
    {
        // O_SYNC matters beyond files here: on /dev/mem it asks for an uncached mapping on
        // platforms that make the difference, so loads and stores reach the registers.
        m_fd = ::open(am::devicePath("/dev/mem").c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
        if (m_fd < 0) {
            std::perror("open device");
            return -1;
        }
        // The file offset in /dev/mem is the physical address itself, and mmap takes it only when
        // it lies on a page boundary.
        void* start = ::mmap(nullptr, UMC_WINDOW_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, UMC_WINDOW_BASE);
        if (start == MAP_FAILED) {
            ::close(m_fd);
            m_fd = -1;
            std::perror("mmap");
            return -2;
        }
        m_start = start;
        m_base = static_cast<volatile uint32_t*>(start);
        return 0;
    }

    // Each half is released only if held and then reset, so a second call does nothing.
    void close() override
    {
        if (m_start != nullptr) {
            ::munmap(m_start, UMC_WINDOW_SIZE);
            m_start = nullptr;
            m_base = nullptr;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    // m_base counts 32-bit words, so the byte offset is divided by 4: offset 0x10 is word 4.
    // Neither access checks range or mapping; umc_read and umc_write do that first.
    uint32_t load(uint32_t offset) override { return m_base[offset / 4]; }
    void store(uint32_t offset, uint32_t value) override { m_base[offset / 4] = value; }

private:
    int m_fd = -1;
    void* m_start = nullptr;
    volatile uint32_t* m_base = nullptr;
};

// The back end, chosen at start; written only before and after the shell runs.
std::unique_ptr<ClUmcRegisters> g_registers;
bool g_mapped = false;

// Builds the /dev/mem back end on first use, unless umc_use_registers has put another one in place
// before.
ClUmcRegisters& registers()
{
    if (!g_registers) {
        g_registers = umc_window_registers();
    }
    return *g_registers;
}

}  // namespace

std::unique_ptr<ClUmcRegisters> umc_window_registers()
{
    return std::make_unique<ClWindowRegisters>();
}

// Takes ownership and destroys the former back end. g_mapped is left as it is, so change the back
// end only while the window is closed; after a null, the next use builds the default one.
void umc_use_registers(std::unique_ptr<ClUmcRegisters> chosen)
{
    g_registers = std::move(chosen);
}

int umc_window_open()
{
    const int result = registers().open();
    g_mapped = result == 0;
    return result;
}

void umc_window_close()
{
    if (g_mapped) {
        registers().close();
        g_mapped = false;
    }
}

uint32_t umc_read(uint32_t address)
{
    // An address below the base wraps to a huge unsigned value (base minus 4 gives 0xFFFFFFFC), so
    // the one comparison below rejects both sides of the window.
    const uint32_t offset = address - UMC_WINDOW_BASE;
    if (offset > UMC_ACCESS_LIMIT) {
        std::fprintf(stderr, "ERROR:0x%x is out of bounds, return 0.\n", address);
        return 0;
    }
    if (!g_mapped) {
        std::fprintf(stderr, "ERROR:0x%x is not mapped, return 0.\n", address);
        return 0;
    }
    // Rounds down to the word that holds the address: offset 0x16 reads the word at 0x14.
    return registers().load(offset & ~3u);
}

// Same checks as umc_read; a refused write is told on stderr only, the caller gets no result.
void umc_write(uint32_t address, uint32_t value)
{
    const uint32_t offset = address - UMC_WINDOW_BASE;
    if (offset > UMC_ACCESS_LIMIT) {
        std::fprintf(stderr, "ERROR:0x%x is out of bounds, ignored.\n", address);
        return;
    }
    if (!g_mapped) {
        std::fprintf(stderr, "ERROR:0x%x is not mapped, ignored.\n", address);
        return;
    }
    registers().store(offset & ~3u, value);
}

bool umc_channel_valid(int channel)
{
    // The cast turns a negative channel into a large number (-1 becomes 4294967295), so only 0 and
    // 1 pass.
    return static_cast<unsigned>(channel) <= 1;
}
