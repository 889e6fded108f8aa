// The USB audio-class gadget: its rate and events from the driver, or from the sandbox's fake gadget.
#include "uac_gadget.h"

#include "am_path.h"
#include "sockio.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// Gives one interface to a gadget that is either a driver or a Unix socket. uacGadgetOpen decides
// which and records it in gadget.sandbox; the other two calls then use ioctl or messages
// accordingly. The socket is chosen only when a device root is set and the path is a socket. On a
// socket the rate and the events share one stream, so the rate has to be asked for before events
// are taken.
bool uacGadgetOpen(stUAC_GADGET_t& gadget)
{
    const std::string path = am::devicePath("/dev/uac_gadget");
    struct stat st {};
    if (!am::deviceRoot().empty() && ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        const int fd = sockio::connectUnix(path, SOCK_SEQPACKET);
        if (fd < 0) {
            return false;
        }
        gadget.fd = fd;
        gadget.sandbox = true;
        return true;
    }
    gadget.fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    gadget.sandbox = false;
    return gadget.fd >= 0;
}

bool uacGadgetRate(const stUAC_GADGET_t& gadget, uint32_t& rate)
{
    if (!gadget.sandbox) {
        return ::ioctl(gadget.fd, UACIOC_G_SRATE, &rate) == 0;
    }
    // The fake answers "R" with the rate before it sends any event.
    if (::send(gadget.fd, "R", 1, MSG_NOSIGNAL) != 1) {
        return false;
    }
    return ::recv(gadget.fd, &rate, sizeof rate, 0) == static_cast<ssize_t>(sizeof rate);
}

bool uacGadgetDequeue(const stUAC_GADGET_t& gadget, stUAC_EVENT_t& event)
{
    if (!gadget.sandbox) {
        return ::ioctl(gadget.fd, UACIOC_DQEVENT, &event) == 0;
    }
    // SOCK_SEQPACKET keeps message boundaries, so one recv takes one event. A closed peer becomes
    // ENODEV, because callers report failures through errno.
    const ssize_t n = ::recv(gadget.fd, &event, sizeof event, MSG_DONTWAIT);
    if (n == 0) {
        errno = ENODEV;
        return false;
    }
    if (n != static_cast<ssize_t>(sizeof event)) {
        if (n > 0) {
            errno = EINVAL;
        }
        return false;
    }
    return true;
}
