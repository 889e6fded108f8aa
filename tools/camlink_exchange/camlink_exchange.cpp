// Camera-link exchange of the command tools: one request on channel 1, its answer on channel 0, waits in whole seconds.
#include "camlink_exchange.h"

#include "cmfwk.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace camlinktool {

namespace {

// Handles of the run; 0xFF while closed. Written by the main flow only.
uint8_t g_sendHandle = CM_ZODO_INVALID_HANDLE;
uint8_t g_receiveHandle = CM_ZODO_INVALID_HANDLE;

// Set by SIGINT/SIGTERM; the main flow closes the handles when it sees it, since the link
// library's calls are not safe inside a signal handler.
volatile std::sig_atomic_t g_closeRequested = 0;

// The request in flight: written before the request is sent, read by the callback.
std::atomic<uint32_t> g_expectedMain{0};
std::atomic<uint32_t> g_expectedSub{0};
std::atomic<uint8_t> g_expectedHandle{CM_ZODO_INVALID_HANDLE};
// Result words 1 and 2 of the answer (1 and unchanged after a rejected one); kept, not read.
uint32_t g_result[2] = {0, 0};
// 0 waiting, 1 answered, -1 rejected; stored by the callback after its lines (release).
std::atomic<int> g_state{0};

void onSignal(int)
{
    g_closeRequested = 1;
}

// Send handle, then receive handle, each only when open.
void closeHandles()
{
    if (g_sendHandle != CM_ZODO_INVALID_HANDLE) {
        CM_ZODO_Close(g_sendHandle);
        g_sendHandle = CM_ZODO_INVALID_HANDLE;
    }
    if (g_receiveHandle != CM_ZODO_INVALID_HANDLE) {
        CM_ZODO_Close(g_receiveHandle);
        g_receiveHandle = CM_ZODO_INVALID_HANDLE;
    }
}

void closeIfSignalled()
{
    if (g_closeRequested != 0) {
        closeHandles();
    }
}

// One second; a signal during it closes the handles and the rest of the second is slept.
void sleepOneSecond()
{
    timespec left{1, 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        closeIfSignalled();
    }
    closeIfSignalled();
}

void reject()
{
    g_result[0] = 1;
    g_state.store(-1, std::memory_order_release);
}

}  // namespace

uint32_t parseNumber(const char* text)
{
    if (std::strlen(text) >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const unsigned long long v = std::strtoull(text, nullptr, 16);
        return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
    }
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) {
        v = INT32_MAX;
    } else if (v < INT32_MIN) {
        v = INT32_MIN;
    }
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

void installSignalHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGINT, &sa, nullptr) != 0) {
        std::puts("SIGINT erro");
    }
    if (sigaction(SIGTERM, &sa, nullptr) != 0) {
        std::puts("SIGTERM erro");
    }
}

void armExchange(uint8_t receiveHandle, uint32_t mainCommand, uint32_t subCommand)
{
    g_result[0] = 0;
    g_result[1] = 0;
    g_expectedMain.store(mainCommand, std::memory_order_relaxed);
    g_expectedSub.store(subCommand, std::memory_order_relaxed);
    g_expectedHandle.store(receiveHandle, std::memory_order_relaxed);
    g_state.store(0, std::memory_order_release);
}

int exchangeState()
{
    return g_state.load(std::memory_order_acquire);
}

void answerCallback(uint8_t handle, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total)
{
    stCAMLINK_RESPONSE_t answer{};
    switch (checkCamlinkAnswer(handle == g_expectedHandle.load(std::memory_order_relaxed), data, length, cont, total,
                               g_expectedMain.load(std::memory_order_relaxed),
                               g_expectedSub.load(std::memory_order_relaxed), answer)) {
    case CAMLINK_ANSWER_BAD_DELIVERY:
        std::puts("Receive response error.");
        std::fflush(stdout);
        reject();
        return;
    case CAMLINK_ANSWER_MISMATCH:
        std::printf("Receive response error. code=0x%08X, version=0x%08X, cmd_set=0x%08X, cmd=0x%08X\n", answer.code,
                    answer.version, answer.cmd_set, answer.cmd);
        std::fflush(stdout);
        reject();
        return;
    case CAMLINK_ANSWER_VALID:
        break;
    }
    g_result[0] = answer.result[0];
    g_result[1] = answer.result[1];
    std::puts("Receive response.");
    for (int i = 0; i < 4; ++i) {
        std::printf("        Return %d = 0x%08X\n", i + 1, answer.result[i]);
    }
    std::fflush(stdout);
    g_state.store(1, std::memory_order_release);
}

int runExchange(const stCOMMAND_t& command, const std::string& label, int waits)
{
    if (CM_ZODO_Open(ZODO_CH_CAMLINK_COMMAND, &g_sendHandle) != 0 ||
        CM_ZODO_Open(ZODO_CH_CAMLINK_RESPONSE, &g_receiveHandle) != 0 ||
        CM_ZODO_SetReceiverCB(g_receiveHandle, answerCallback) != 0) {
        closeHandles();
        std::puts("camlink_zodo_initialize error.");
        return 1;
    }
    int status = 0;
    const auto errorLine = [&](int code) {
        std::printf("%s error.err_code = %d\n", label.c_str(), code);
        status = code;
    };
    closeIfSignalled();
    if (CM_MM_phys_to_virt(CAMLINK_PROBE_PHYS_ADDR) == CM_MM_INVALID_ADDR) {
        std::puts("CM_MM_phys_to_virt error");
        errorLine(kErrorProbe);
    } else {
        armExchange(g_receiveHandle, command.mainCommand, command.subCommand);
        const stCAMLINK_REQUEST_t request = makeCamlinkRequest(command.mainCommand, command.subCommand, command.param);
        if (g_sendHandle == CM_ZODO_INVALID_HANDLE || CM_ZODO_Send(g_sendHandle, &request, sizeof(request), 1) != 0) {
            errorLine(kErrorSend);
        } else {
            int state = exchangeState();
            for (int slept = 0; state == 0 && slept < waits; ++slept) {
                sleepOneSecond();
                state = exchangeState();
            }
            if (state == 1) {
                std::printf("%s succesfully.\n", label.c_str());
            } else {
                errorLine(state == 0 ? kErrorTimeout : kErrorRejected);
            }
        }
    }
    closeHandles();
    std::puts("Camlink command end.");
    std::puts("");
    std::fflush(stdout);
    return status;
}

}  // namespace camlinktool
