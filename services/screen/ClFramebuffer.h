// Framebuffer seam: the display driver's device or, in the sandbox, a plain file of one 800 x 480 RGBA frame.
#pragma once

#include <linux/fb.h>

#include <memory>
#include <string>

class ClFramebuffer {
public:
    virtual ~ClFramebuffer();
    int fd() const { return m_iFd; }
    // Each returns the request's result (-1 with errno on failure).
    virtual int fixedInfo(fb_fix_screeninfo& info) = 0;
    virtual int variableInfo(fb_var_screeninfo& info) = 0;
    // The driver's FBIOSET_TRIGER (0x5003): 0 clear, 1 set.
    virtual int trigger(unsigned long argument) = 0;

    // Chosen by what the path names: a character device, or a regular file of exactly one frame;
    // null (logged) for a failed open or any other file.
    static std::unique_ptr<ClFramebuffer> open(const std::string& devicePath);

    static constexpr unsigned long FBIOSET_TRIGER = 0x5003;
    static constexpr int kFileWidth = 800;
    static constexpr int kFileHeight = 480;
    static constexpr long kFileBytes = kFileWidth * kFileHeight * 4;

protected:
    explicit ClFramebuffer(int fd) : m_iFd(fd) {}
    int m_iFd;
};
