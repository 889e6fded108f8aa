// Fuzz target: any bytes as a device-tree property, read as the address of a shared-memory word.
#include "physmem_tool.h"

#include "fuzz_root.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_root;
int g_mem = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_root = am::testkit::makeFuzzRoot("shared-word-fuzz", {"/dev", "/proc/device-tree/shared_commem"});
    // A sparse file as large as the physical address space, as the sandbox's "/dev/mem" is.
    g_mem = ::open((g_root + "/dev/mem").c_str(), O_RDWR | O_CREAT, 0600);
    if (g_mem < 0 || ::ftruncate(g_mem, 0x100000000LL) != 0) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string property = g_root + physmem::kBufAddrProperty;
    const int fd = ::open(property.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return 0;
    }
    (void)::write(fd, data, size < 16 ? size : 16);
    ::close(fd);
    uint32_t value = 0;
    const physmem::eSHARED_WORD result = physmem::readSharedWord(g_mem, physmem::kBufAddrProperty, &value);
    if (size >= 4 && result == physmem::SHARED_WORD_READ) {
        __builtin_trap();  // four bytes are always enough
    }
    return 0;
}
