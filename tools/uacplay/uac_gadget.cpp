#include "uac_gadget.h"

#include "am_path.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

bool uacGadgetOpen(stUAC_GADGET_t& gadget)
{
    const std::string path = am::devicePath("/dev/uac_gadget");
    struct stat st {};
    if (!am::deviceRoot().empty() && ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            return false;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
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
