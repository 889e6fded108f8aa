// hibprep: tells the RTOS a snapshot starts or completes; on start copies the snapshot daemon to /tmp and starts it.
#include "am_command.h"
#include "am_path.h"
#include "snapshot_exchange.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using rawzodo::stSNAPSHOT_SHMEM_MSG_t;

const rawzodo::stEXCHANGE_TEXTS_t kTexts = {
    "main",
    "%s ZODO send device open error!\n",
    "%s ZODO send ch open error! %s\n",
    "%s ZODO recv device open error!",
    "%s ZODO recv ch open error!\n",
    "%s common memory open Error! %s\n",
    "%s shared memory info open Error! %s\n",
    "%s shared memory info read Error! %s\n",
    "%s shmem mmap Error! %s\n",
    "%s mmap Error! %s\n",
    "%s ZODO send Error! %s\n",
    "%s message receive Error! %s\n",
    "%s message ack send Error! %s\n",
};

// What is copied into /tmp before the daemon starts, in this order.
const char* const kCopies[] = {
    "/usr/lib/frzhelper",
    "/usr/bin/frzd",
    "/usr/bin/frzhelper_command",
    "/usr/bin/frzctl",
    "/usr/bin/snapshot",
    "/etc/frzd_emmc_0.conf",
    "/usr/bin/snapshot_wrapper_emmc_0",
    "/etc/frzd_emmc_1.conf",
    "/usr/bin/snapshot_wrapper_emmc_1",
    "/etc/frzd_nf_0.conf",
    "/usr/bin/snapshot_wrapper_nf_0",
    "/etc/frzd_nf_1.conf",
    "/usr/bin/snapshot_wrapper_nf_1",
};

struct stCONFIGURATION_t {
    uint32_t answer;
    const char* path;
};

// The storage and slot answer of the start command and the daemon configuration it selects.
const stCONFIGURATION_t kConfigurations[] = {
    {1, "/tmp/frzd_emmc_0.conf"},
    {3, "/tmp/frzd_emmc_1.conf"},
    {2, "/tmp/frzd_nf_1.conf"},
};
const char* const kDefaultConfiguration = "/tmp/frzd_nf_0.conf";

const char* configurationFor(uint32_t answer)
{
    for (const auto& c : kConfigurations) {
        if (c.answer == answer) {
            return c.path;
        }
    }
    return kDefaultConfiguration;
}

std::string baseName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// The daemon runs as root from a world-writable folder: an entry there that is a link
// or belongs to someone else is removed before the copy lands. false when it stays.
bool clearForeignEntry(const std::string& devicePath)
{
    const std::string path = am::devicePath(devicePath);
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    if (!S_ISLNK(st.st_mode) && st.st_uid == ::geteuid()) {
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        am::runCommand({"/bin/rm", "-rf", devicePath});
    } else {
        ::unlink(path.c_str());
    }
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

int copyIntoTmp()
{
    for (const char* source : kCopies) {
        const std::string target = "/tmp/" + baseName(source);
        if (!clearForeignEntry(target)) {
            std::printf("%s cannot replace %s! %s\n", "main", target.c_str(), std::strerror(errno));
            return -1;
        }
        am::runCommand({"/bin/cp", "-rf", source, "/tmp"});
    }
    return 0;
}

void startDaemon(const char* configuration)
{
    am::runCommand({"/tmp/frzd", "-c", configuration}, {{"LD_LIBRARY_PATH", "/tmp/frzhelper"}});
    am::runCommand({"/tmp/frzhelper_command", "1", configuration});
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string argument = argc == 2 ? argv[1] : "";
    if (argument != "start" && argument != "complete") {
        std::printf("%s argument error!", "main");
        return -1;
    }
    const bool start = argument == "start";
    stSNAPSHOT_SHMEM_MSG_t answer{};
    if (rawzodo::runSnapshotExchange(start ? rawzodo::kCommandStart : rawzodo::kCommandComplete, kTexts,
                                     start ? copyIntoTmp : std::function<int()>(), &answer) != 0) {
        return -1;
    }
    if (answer.failed == 1) {
        std::printf(start ? "%s NF unmount error!\n" : "%s NF mount error!\n", "main");
        return start ? -1 : 0;
    }
    if (start) {
        startDaemon(configurationFor(answer.answer));
    }
    return 0;
}
