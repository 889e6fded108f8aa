// Framebuffer seam: the driver's requests on the device, their fixed answers for the sandbox's frame file.
#include "ClFramebuffer.h"

#include "am_log.h"
#include "am_path.h"

#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives callers one interface for a real display device and for a plain file that stands in for
// it. ClFramebuffer::open looks at the opened descriptor and picks the class: the device class
// passes each request to ioctl, the file class answers from constants. The object owns the
// descriptor from then on and closes it when destroyed.
class ClDeviceFramebuffer : public ClFramebuffer {
public:
    explicit ClDeviceFramebuffer(int fd) : ClFramebuffer(fd) {}
    int fixedInfo(fb_fix_screeninfo& info) override { return ioctl(m_iFd, FBIOGET_FSCREENINFO, &info); }
    int variableInfo(fb_var_screeninfo& info) override { return ioctl(m_iFd, FBIOGET_VSCREENINFO, &info); }
    int trigger(unsigned long argument) override { return ioctl(m_iFd, FBIOSET_TRIGER, argument); }
};

// One 800 x 480 frame of 32 bits, lines of 3200 bytes; tests and a viewer map the same file.
class ClFileFramebuffer : public ClFramebuffer {
public:
    explicit ClFileFramebuffer(int fd) : ClFramebuffer(fd) {}
    int fixedInfo(fb_fix_screeninfo& info) override
    {
        // Fields not set below read as 0, and the id keeps its end mark because strncpy stops one
        // byte short.
        std::memset(&info, 0, sizeof info);
        std::strncpy(info.id, "file fb", sizeof info.id - 1);
        info.smem_len = static_cast<__u32>(kFileBytes);
        info.line_length = kFileWidth * 4;
        return 0;
    }
    int variableInfo(fb_var_screeninfo& info) override
    {
        std::memset(&info, 0, sizeof info);
        // Virtual and visible size are equal, so there is no second page to pan to.
        info.xres = info.xres_virtual = kFileWidth;
        info.yres = info.yres_virtual = kFileHeight;
        info.bits_per_pixel = 32;
        return 0;
    }
    int trigger(unsigned long argument) override
    {
        LOG_DEBUG("FBIOSET_TRIGER %lu", argument);
        return 0;
    }
};

}  // namespace

ClFramebuffer::~ClFramebuffer()
{
    if (m_iFd >= 0) {
        close(m_iFd);
    }
}

std::unique_ptr<ClFramebuffer> ClFramebuffer::open(const std::string& devicePath)
{
    // The leading :: is needed, as the member open hides the system call's name.
    const int fd = ::open(am::devicePath(devicePath).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        LOG_ERROR("FB device open error");
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) {
        return std::make_unique<ClDeviceFramebuffer>(fd);
    }
    // The size must match exactly, 800 * 480 * 4 = 1536000 bytes; a shorter file would fault when
    // a whole frame is mapped and touched.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == kFileBytes) {
        return std::make_unique<ClFileFramebuffer>(fd);
    }
    LOG_ERROR("%s is neither a framebuffer device nor a file of %ld bytes", devicePath.c_str(), kFileBytes);
    // No object owns the descriptor yet, so it has to be closed here.
    close(fd);
    return nullptr;
}
