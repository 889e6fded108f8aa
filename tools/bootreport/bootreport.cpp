// bootreport: asks the RTOS how this boot went, stores bf_addr in /tmp/frz_bf_address and exits with the result.
#include "am_path.h"
#include "snapshot_exchange.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const rawzodo::stEXCHANGE_TEXTS_t kTexts = {
    nullptr,
    "ZODO send device open error! %s\n",
    "ZODO send ch open error! %s\n",
    "ZODO recv device open error! %s\n",
    "ZODO recv ch open error! %s\n",
    "common memory open Error! %s\n",
    "shared memory info open Error! %s\n",
    "shared memory info read Error! %s\n",
    "shmem mmap Error! %s\n",
    "mmap Error! %s\n",
    "ZODO send Error! %s\n",
    "message receive Error! %s\n",
    "message ack send Error! %s\n",
};

constexpr uint32_t kSnapshotBoot = 0x46423557u;  // "W5BF"
constexpr uint32_t kSnapshotFailed = 0x4F525245u;  // "ERRO"
constexpr const char* kBfAddressFile = "/tmp/frz_bf_address";
constexpr size_t kBfAddressBytes = 8;

// Eight bytes: the decimal text (cut to eight characters), its NUL when shorter.
void writeBfAddress(uint32_t bfAddr)
{
    char text[16] = {};
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(bfAddr));
    // A fixed name in a world-writable folder, written as root: never through a link.
    const int fd = ::open(am::devicePath(kBfAddressFile).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          0644);
    if (fd < 0) {
        std::printf("bf_address write file open NG! %s\n", std::strerror(errno));
        return;
    }
    if (::write(fd, text, kBfAddressBytes) != static_cast<ssize_t>(kBfAddressBytes)) {
        std::printf("bf_address write file NG! %s\n", std::strerror(errno));
    } else {
        std::printf("write bf_addr path = %s\n", kBfAddressFile);
    }
    ::close(fd);
}

}  // namespace

int main()
{
    rawzodo::stSNAPSHOT_SHMEM_MSG_t answer{};
    if (rawzodo::runSnapshotExchange(rawzodo::kCommandBootResult, kTexts, {}, &answer) != 0) {
        return -1;
    }
    if (answer.failed == 1) {
        std::printf("Get result error!");
        return -1;
    }
    if (answer.answer == kSnapshotBoot) {
        std::printf("Hibernation boot OK! result = %d, bf_addr = 0x%X\n", 0, answer.bfAddr);
        writeBfAddress(answer.bfAddr);
        return 0;
    }
    if (answer.answer == kSnapshotFailed) {
        const int error = -static_cast<int32_t>(answer.error);
        std::printf("Hibernation boot NG! %s, bf_addr = 0x%X\n", std::strerror(error), answer.bfAddr);
        writeBfAddress(answer.bfAddr);
        // Only 2 to 254 can be told from a snapshot boot (0), a normal boot (1) and a failure (255).
        return error >= 2 && error <= 254 ? error : -1;
    }
    std::printf("Normal boot result = %d\n", 1);
    return 1;
}
