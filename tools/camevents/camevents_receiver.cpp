// Event slot of camevents: the receive callback of channel 4 keeps the last accepted event for the main loop.
#include "camevents_receiver.h"

#include "cmfwk.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace camevents {

namespace {

constexpr const char* kScriptFolder = "/usr/bin/event/";

// Atomic because the callback may run on another thread than setReceiveHandle(). It starts
// invalid, until the main program sets the opened handle.
std::atomic<uint8_t> g_receiveHandle{CM_ZODO_INVALID_HANDLE};

std::mutex g_slotMutex;  // guards g_slot and g_pending
stCAMLINK_EVENT_t g_slot{};
bool g_pending = false;

void printEventLines(const stCAMLINK_EVENT_t& e)
{
    const auto commandLine = [&] { std::printf("Command=0x%08x Sub-Command=0x%08x\n", e.cmd_set, e.cmd); };
    switch (e.cmd_set) {
    case 0x10100:
        commandLine();
        std::printf("Parameter1=0x%8x\n", e.notify1);
        break;
    case 0x10200:
        commandLine();
        // Sub-command 0x100 prints one parameter, the others of this set two.
        if (e.cmd == 0x100) {
            std::printf("Parameter1=0x%08x\n", e.notify1);
        } else {
            std::printf("Parameter1=0x%08x Parameter2=0x%08x\n", e.notify1, e.notify2);
        }
        break;
    case 0x10300:
        commandLine();
        std::printf("Parameter1=0x%08x\n", e.notify1);
        break;
    case 0x10400:
        commandLine();
        std::printf("Parameter1=0x%08x, Parameter2=0x%08x\t\t\t\tParameter3=0x%08x, Parameter4=0x%08x\n", e.notify1,
                    e.notify2, e.notify3, e.notify4);
        break;
    // Only the printing differs for an unknown set: the callback still stores the event and its
    // script is tried.
    default:
        std::puts("event command error!");
        break;
    }
}

std::string number(uint32_t word)
{
    // Words are passed on as signed decimals: 0xFFFFFFFF becomes "-1".
    return std::to_string(static_cast<int32_t>(word));
}

}  // namespace

void setReceiveHandle(uint8_t handle)
{
    g_receiveHandle.store(handle);
}

void camera_event_rcv_callback(uint8_t handle, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total)
{
    // Loaded once, so the check and the error line show the same handle.
    const uint8_t own = g_receiveHandle.load();
    // Takes only an event delivered in one piece: length must equal both the total and the size of
    // the struct, and cont must not be 1.
    if (handle != own || data == 0 || length != total || length != sizeof(stCAMLINK_EVENT_t) || cont == 1) {
        std::printf("camera_event_rcv_callback error id(%d), length(%u), rcv_id(%d), size(%d)!\n", handle, length, own,
                    static_cast<int>(sizeof(stCAMLINK_EVENT_t)));
        std::fflush(stdout);
        return;
    }
    stCAMLINK_EVENT_t event;
    // Copied, since the delivered address need not be aligned for the struct.
    std::memcpy(&event, reinterpret_cast<const void*>(data), sizeof event);
    if (event.code != CAMLINK_EVENT_MAGIC || event.ver != 1) {
        std::puts("event head error!");
        std::fflush(stdout);
        return;
    }
    // Held while printing as well, so takeEvent() cannot hand out the event before its lines are
    // written.
    std::lock_guard<std::mutex> lock(g_slotMutex);
    g_slot = event;
    printEventLines(event);
    std::fflush(stdout);
    g_pending = true;
}

bool takeEvent(stCAMLINK_EVENT_t& event)
{
    std::lock_guard<std::mutex> lock(g_slotMutex);
    if (!g_pending) {
        return false;
    }
    g_pending = false;
    event = g_slot;
    return true;
}

std::string scriptPath(const stCAMLINK_EVENT_t& e)
{
    char name[32];
    // Set 0x10200 with command 0x100 gives "00010200/00000100.sh". A 32-bit word has at most eight
    // digits, so the 20 characters and the NUL fit.
    std::snprintf(name, sizeof name, "%08X/%08X.sh", e.cmd_set, e.cmd);
    return std::string(kScriptFolder) + name;
}

std::vector<std::string> scriptArgv(const stCAMLINK_EVENT_t& e)
{
    return {scriptPath(e), number(e.notify1), number(e.notify2), number(e.notify3), number(e.notify4)};
}

std::vector<std::string> errorScriptArgv(const stCAMLINK_EVENT_t& e)
{
    // The error script is shared by all events, so unlike scriptArgv() the set and command go
    // along as arguments: 0x10100 becomes "65792".
    return {std::string(kScriptFolder) + "error.sh", number(e.cmd_set), number(e.cmd), number(e.notify1),
            number(e.notify2),  number(e.notify3), number(e.notify4)};
}

}  // namespace camevents
