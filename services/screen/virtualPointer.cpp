// Virtual pointer device of the screen service: a uinput device with a left button and two relative axes.
#include "virtualPointer.h"

#include "am_path.h"

#include <linux/uinput.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// One step of the set-up: the kernel's ioctl on the device, a line in the sandbox's file.
class ClUinputSink {
public:
    virtual ~ClUinputSink() = default;
    // Returns false when the step fails. The two strings spell out the request and its value for
    // the record; the kernel needs only the numbers.
    virtual bool control(unsigned long request, const char* name, int value, const char* valueName) = 0;
    virtual bool describe(const uinput_user_dev& device) = 0;
};

// Passes each step to the kernel. The descriptor is borrowed: no destructor closes it, so the
// device outlives this object.
class ClUinputDevice : public ClUinputSink {
public:
    explicit ClUinputDevice(int fd) : m_fd(fd) {}
    bool control(unsigned long request, const char*, int value, const char*) override
    {
        return ioctl(m_fd, request, value) >= 0;
    }
    bool describe(const uinput_user_dev& device) override
    {
        // A partial write counts as a failure, since the kernel takes the structure as a whole.
        return write(m_fd, &device, sizeof(device)) == static_cast<ssize_t>(sizeof(device));
    }

private:
    int m_fd;
};

class ClUinputRecord : public ClUinputSink {
public:
    explicit ClUinputRecord(int fd) : m_fd(fd) {}
    bool control(unsigned long, const char* name, int, const char* valueName) override
    {
        // An empty value name adds no space: "UI_SET_EVBIT" with "EV_KEY" gives "UI_SET_EVBIT
        // EV_KEY", while the last step gives just "UI_DEV_CREATE".
        return line(std::string(name) + (valueName[0] != '\0' ? " " : "") + valueName);
    }
    bool describe(const uinput_user_dev& device) override
    {
        char text[160];
        // Fits without truncation: 46 bytes of fixed text, a name of at most 79 and four 16-bit
        // numbers of up to 5 digits make 145, plus the terminator.
        std::snprintf(text, sizeof(text), "write name=%s bustype=%u vendor=%u product=%u version=%u", device.name,
                      device.id.bustype, device.id.vendor, device.id.product, device.id.version);
        return line(text);
    }

private:
    bool line(const std::string& text)
    {
        const std::string out = text + "\n";
        return write(m_fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    }
    int m_fd;
};

// perror reads errno, so call this straight after the failing call, with nothing between that
// could change errno.
[[noreturn]] void fail(const char* what)
{
    std::perror(what);
    std::exit(1);
}

}  // namespace

int createVirtualMouse()
{
    const std::string path = am::devicePath("/dev/uinput");
    // Without O_CREAT a missing path fails here, so a sandbox must provide its plain file
    // beforehand.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        fail("error: open");
    }
    struct stat status {};
    std::unique_ptr<ClUinputSink> sink;
    // If fstat itself fails, the descriptor is treated as a real device.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        sink = std::make_unique<ClUinputRecord>(fd);
    } else {
        sink = std::make_unique<ClUinputDevice>(fd);
    }
    struct stStep_t {
        unsigned long request;
        const char* name;
        int value;
        const char* valueName;
    };
    // All of these must come before UI_DEV_CREATE, as the kernel refuses capability changes on a
    // created device.
    const stStep_t steps[] = {
        {UI_SET_EVBIT, "UI_SET_EVBIT", EV_KEY, "EV_KEY"},
        {UI_SET_KEYBIT, "UI_SET_KEYBIT", BTN_LEFT, "BTN_LEFT"},
        {UI_SET_EVBIT, "UI_SET_EVBIT", EV_REL, "EV_REL"},
        {UI_SET_RELBIT, "UI_SET_RELBIT", REL_X, "REL_X"},
        {UI_SET_RELBIT, "UI_SET_RELBIT", REL_Y, "REL_Y"},
    };
    for (const stStep_t& step : steps) {
        if (!sink->control(step.request, step.name, step.value, step.valueName)) {
            fail("error: ioctl");
        }
    }
    uinput_user_dev device;
    std::memset(&device, 0, sizeof(device));
    std::snprintf(device.name, UINPUT_MAX_NAME_SIZE, "uinput-sample-usb");
    device.id.bustype = BUS_USB;
    device.id.vendor = 1;
    device.id.product = 1;
    device.id.version = 1;
    // The description has to be written before UI_DEV_CREATE, which fails on a device that has not
    // been set up.
    if (!sink->describe(device)) {
        fail("error: write");
    }
    if (!sink->control(UI_DEV_CREATE, "UI_DEV_CREATE", 0, "")) {
        fail("error: ioctl");
    }
    // Closing this descriptor would remove the device from the system.
    return fd;
}
