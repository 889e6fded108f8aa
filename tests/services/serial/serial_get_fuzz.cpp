// Fuzz target: any GET key and parameters over any settings block and profile text; a failure always answers ERR3.
#include "ClConfFileReader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Six characters per key: the first three become the group and the rest the item, so MNGRES is
// sent as MNG and RES.
const char* const KEYS[] = {
    "MNGRES", "MNGOIA", "MNGFLK", "MNGNDF", "MNGUSB", "MNGASW", "MNGAVL", "MNGOVL", "MNGMQL", "MNGVCM", "MNGRMD",
    "MNGLTM", "MNGBLT", "MNGPOT", "MNGLAG", "MNGTST", "MNGIRA", "MNGFCM", "MNGAFM", "MNGEZM", "MNGWBL", "MNGIMD",
    "MNGIMS", "MNGIMK", "MNGCOC", "MNGCTR", "MNGAPO", "MNGMAC", "MNGVER", "MNGSMB", "MNGLCK", "MNGWOL", "STGMNT",
    "STGREC", "STGROT", "STGAPT", "STGLSW", "STGAFS", "STGFRZ", "STGATF", "STGZOM", "STGLEN", "STGLCK", "STGSIN",
    "ADGUID", "ADGDST", "ADGSER", "ADGMAC", "ADGCRD", "ADGMDN", "ADGUTS", "ADGBFA"};

// A scratch device root with the profile's folder; the kernel log command is absent there.
// Kept in a plain array: the exit handler runs after static objects are gone.
char g_root[] = "/tmp/serial-get-fuzz-XXXXXX";

// Files go first and then the folders from the deepest up, because rmdir takes away empty folders
// only. The final "" stands for the scratch root itself. A file that was not created just makes
// its remove call fail, which is ignored.
void removeRoot()
{
    const std::string r = g_root;
    std::remove((r + "/usr/share/setting/profile.json").c_str());
    std::remove((r + "/tmp/usbtransferspeedlog.txt").c_str());
    for (const char* sub : {"/usr/share/setting", "/usr/share", "/usr", "/tmp", ""}) {
        rmdir((r + sub).c_str());
    }
}

const char* root()
{
    // The static initializer runs this setup once per process; later calls just return the path.
    static const bool made = [] {
        setenv("AM_CAMERA_LOG_TARGET", "null", 1);
        // mkdtemp replaces the X characters in place, so the paths below must be built after it.
        if (mkdtemp(g_root) == nullptr) {
            std::abort();
        }
        // Parents come before children because mkdir creates one level at a time.
        for (const char* sub : {"/usr", "/usr/share", "/usr/share/setting", "/tmp"}) {
            mkdir((std::string(g_root) + sub).c_str(), 0755);
        }
        setenv("AM_CAMERA_ROOT", g_root, 1);
        std::atexit(removeRoot);
        return true;
    }();
    (void)made;
    return g_root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ClConfFileReader reader;
    const std::string profilePath = std::string(root()) + "/usr/share/setting/profile.json";
    FuzzedDataProvider input(data, size);

    // Short input is padded with zeros to the full structure size, so the memcpy below never reads
    // past the string.
    std::string block = input.ConsumeBytesAsString(sizeof(stAllSettingValue_t));
    block.resize(sizeof(stAllSettingValue_t), '\0');
    stAllSettingValue_t settings;
    std::memcpy(&settings, block.data(), sizeof settings);
    // The reader outlives a single input, so settings and readiness are set again on each run.
    reader.setSharedSettings(settings);
    reader.setReadySharedMemory(input.ConsumeBool());

    // Free-form keys of up to eight characters reach unknown, short and overlong names that the
    // table cannot give.
    std::string key = input.ConsumeBool() ? KEYS[input.ConsumeIntegralInRange<size_t>(0, std::size(KEYS) - 1)]
                                          : input.ConsumeRandomLengthString(8);
    ClCommand command;
    command.m_baGroup = QByteArray::fromStdString(key.substr(0, std::min<size_t>(3, key.size())));
    // The size test keeps substr(3) from throwing on keys under three characters; "MN" gives group
    // MN and an empty item.
    command.m_baItem = QByteArray::fromStdString(key.size() > 3 ? key.substr(3) : std::string());
    for (QByteArray* p : {&command.m_baParam1, &command.m_baParam2, &command.m_baParam3, &command.m_baParam4}) {
        *p = input.ConsumeBool() ? QByteArray() : QByteArray::fromStdString(input.ConsumeRandomLengthString(12));
    }
    if (input.ConsumeBool()) {
        std::ofstream(profilePath, std::ios::binary | std::ios::trunc) << input.ConsumeRemainingBytesAsString();
    } else {
        // The file would otherwise survive from an earlier input, and the result would depend on
        // run order.
        std::remove(profilePath.c_str());
    }

    reader.exectute(&command);
    command.buildReply();
    const QByteArray& reply = command.m_baReply;
    // The size test must come first, since front() and back() need a non-empty array. The error
    // code has to stay empty even on failure, because buildReply then supplies ERR3 itself.
    if (reply.size() < 2 || reply.front() != '\x02' || reply.back() != '\x03' || !command.m_baErrorCode.isEmpty()) {
        std::abort();
    }
    if (!command.m_bSuccess && !reply.endsWith("ERR3\x03")) {
        std::abort();
    }
    return 0;
}
