// Uevent source: the kernel's uevent netlink socket on the device, a datagram socket in the sandbox.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>

// Where the listener takes its datagrams from. One source serves one listener.
class AbstUeventSource {
public:
    // receive(): a datagram from anyone but the kernel, dropped unread by the caller.
    static constexpr ssize_t kRefusedSender = -2;

    virtual ~AbstUeventSource() = default;
    // The two set-up steps, each 0 or -1 (errno set); closeSocket undoes them.
    virtual int openSocket() = 0;
    virtual int bindSocket() = 0;
    virtual void closeSocket() = 0;
    virtual bool isOpen() const = 0;
    // One datagram of at most size bytes, without waiting: its length, -1 with errno
    // (EAGAIN: nothing waiting), or kRefusedSender.
    virtual ssize_t receive(char* buffer, size_t size) = 0;
};

// The kernel's uevent broadcasts: netlink, protocol NETLINK_KOBJECT_UEVENT, bound with the
// process id and multicast group 1. Only datagrams whose sender port id is 0 (the kernel) count.
class ClNetlinkUeventSource : public AbstUeventSource {
public:
    ~ClNetlinkUeventSource() override;
    int openSocket() override;
    int bindSocket() override;
    void closeSocket() override;
    bool isOpen() const override { return m_iSocket >= 0; }
    ssize_t receive(char* buffer, size_t size) override;
    int descriptor() const { return m_iSocket; }

private:
    int m_iSocket = -1;
};

// The sandbox's uevents: a datagram socket at "/run/uevent.sock" below the sandbox root, on
// which tests and the simulated device send the kernel's "action@devpath\0KEY=VALUE\0..." texts.
class ClSandboxUeventSource : public AbstUeventSource {
public:
    static constexpr const char* kSocketPath = "/run/uevent.sock";

    ~ClSandboxUeventSource() override;
    int openSocket() override;
    int bindSocket() override;
    void closeSocket() override;
    bool isOpen() const override { return m_iSocket >= 0; }
    ssize_t receive(char* buffer, size_t size) override;

    // The other end: sends one datagram to the socket, as tests and the simulated device do.
    static bool inject(const std::string& datagram);

private:
    int m_iSocket = -1;
    bool m_bBound = false;
};

// The device's source, or the sandbox's when a sandbox root is set.
std::unique_ptr<AbstUeventSource> makeUeventSource();
