// Shared-settings file: creates "/run/shm/camera.conf" when missing and maps the pages that hold stAllSettingValue_t.
#include "sharedSettingBlock.h"

#include "am_log.h"
#include "am_path.h"
#include "am_regular_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kDirectoryMode = 01777;
constexpr mode_t kFileMode = 0644;

bool pathExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::size_t ClSharedSettingBlock::mappingLength()
{
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t p = page > 0 ? static_cast<std::size_t>(page) : 4096;
    return p * (sizeof(stAllSettingValue_t) / p + 1);
}

int ClSharedSettingBlock::createFile()
{
    const std::string file = am::devicePath(kFile);
    // A FIFO, a socket or a link there backs no mapping of ours: it goes, and the file is made in its place.
    am::clearForFile(file);
    if (pathExists(file)) {
        return 0;
    }
    const std::string directory = am::devicePath(kDirectory);
    if (!pathExists(directory)) {
        // The mask would drop the bits every process relies on; set them afterwards.
        if (mkdir(directory.c_str(), kDirectoryMode) == 0) {
            chmod(directory.c_str(), kDirectoryMode);
            LOG_INFO("create directory %s", kDirectory);
        }
    }
    // O_EXCL never follows a link planted in place of the file.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        if (errno == EEXIST) {
            return 0;  // another process made it meanwhile
        }
        LOG_ERROR("Failed creat function : %s", std::strerror(errno));
        return -1;
    }
    LOG_INFO("create file %s", kFile);
    close(fd);
    return 0;
}

ClSharedSettingBlock::~ClSharedSettingBlock()
{
    if (m_pBlock != nullptr) {
        munmap(m_pBlock, m_uiSize);
    }
    if (m_iFd >= 0) {
        close(m_iFd);
    }
}

int ClSharedSettingBlock::map()
{
    if (m_pBlock != nullptr) {
        return 0;
    }
    const int fd = open(am::devicePath(kFile).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        LOG_ERROR("can't open file\n");
        return -1;
    }
    const std::size_t size = mappingLength();
    struct stat st;
    if (fstat(fd, &st) != 0) {
        LOG_ERROR("can't open file\n");
        close(fd);
        return -1;
    }
    const off_t length = static_cast<off_t>(size);
    if (st.st_size < length) {
        // One zero byte at the last offset of the mapping: the file then backs every mapped page.
        if (lseek(fd, length - 1, SEEK_SET) != length - 1) {
            LOG_ERROR("lseek");
            close(fd);
            return -1;
        }
        const char zero = 0;
        if (write(fd, &zero, 1) != 1) {
            LOG_ERROR("write");
            close(fd);
            return -1;
        }
    } else if (st.st_size > length && ftruncate(fd, length) != 0) {
        // Left longer by earlier runs; nobody maps past the length.
        LOG_ERROR("ftruncate");
        close(fd);
        return -1;
    }
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        LOG_ERROR("mmap failed");
        close(fd);
        return -1;
    }
    m_iFd = fd;
    m_uiSize = size;
    m_pBlock = static_cast<stAllSettingValue_t*>(mapped);
    return 0;
}
