// Camera-link client: one command frame out to the RTOS, one answer frame back, one command at a time.
#pragma once

#include "zuvocamlink_frame.h"

#include <atomic>
#include <mutex>
#include <sys/types.h>

// One command as a method hands it to the exchange.
typedef struct stZV_CAMLINK_PARAM_s {
    UINT32 main_cmd;  // bit 31 set for a query
    UINT32 sub_cmd;
    UINT32 param[4];
} stZV_CAMLINK_PARAM_t;

// Status of every command method: 0 done; the RTOS's four result words are in the caller's array.
constexpr int CAMLINK_OK = 0;
constexpr int CAMLINK_REFUSED = -1;          // send failed, or a setting answered with result 1 not 0
constexpr int CAMLINK_TIMEOUT = -2;          // no valid answer within the wait
constexpr int CAMLINK_SHARED_MEMORY_FAULT = -3;  // RTOS shared memory not mapped, nothing sent
constexpr int CAMLINK_STOPPED = -4;  // a thread's own wait (stANSWER_WAIT_t) stopped: not sent, or not waited for

class ClZuvoZodo {
public:
    // The process's client; created and opened on first use, never null.
    static ClZuvoZodo* getInstance();
    // Closes the channels and deletes the client; the next getInstance creates a new one.
    static void destroy();

    // Sleeps of 1 ms a command waits for its answer; the device keeps the default.
    static constexpr unsigned int kDefaultAnswerWaitSleeps = 10001;
    static void setAnswerWaitSleeps(unsigned int sleeps);
    // A thread's own way to wait (the device's other threads have none): its commands hold the link, and
    // every command behind them, only heldSleeps of the wait; an answer not come by then is waited for
    // without the link for the rest of the link's own wait, and counts when it comes. Once stop is set
    // the thread's waits end and its commands are not sent; it is read under gate with each send, so
    // nothing goes out once it was set under gate. One such answer is awaited at a time.
    struct stANSWER_WAIT_t {
        unsigned int heldSleeps;
        std::mutex* gate;
        const std::atomic<bool>* stop;
    };
    // nullptr: none. The record outlives the thread's commands.
    static void setThreadAnswerWait(const stANSWER_WAIT_t* wait);
    // The part of the wait the calling thread's commands hold the link: the process's wait, or the
    // thread's held part when shorter.
    static unsigned int answerWaitSleeps();

    int openDevice();
    int closeDevice();

    // One locked exchange: open if needed, send, wait, check, close. uiParam: four words.
    int prepareComTransmission(stZV_CAMLINK_PARAM_t* command, unsigned int* uiParam);
    // The unlocked send-and-wait step; the caller holds the command mutex with the channels open.
    int camLinkSendCmd(eCAMLINK_MAIN_COMMAND mainCommand, eCAMLINK_SUB_COMMAND subCommand,
                       unsigned int* params, unsigned int* uiParam);
    // Receive callback of the answer channel, run on the library's thread; pdata is the address
    // of the received bytes (pointer-wide on this host).
    static void camLinkCmdRcvCallback(UINT8 id, uintptr_t pdata, UINT32 length, UINT32 cont,
                                      UINT32 total_length);

    // The command methods: arguments, then the caller's four result words.
#define CL_CMD0(kind, name, main, sub, rule, lead) int name(unsigned int* uiParam);
#define CL_CMD1(kind, name, main, sub, rule, lead, T1) int name(T1 a1, unsigned int* uiParam);
#define CL_CMD2(kind, name, main, sub, rule, lead, T1, T2) int name(T1 a1, T2 a2, unsigned int* uiParam);
#define CL_CMD3(kind, name, main, sub, rule, lead, T1, T2, T3) \
    int name(T1 a1, T2 a2, T3 a3, unsigned int* uiParam);
#define CL_CMD4(kind, name, main, sub, rule, lead, T1, T2, T3, T4) \
    int name(T1 a1, T2 a2, T3 a3, T4 a4, unsigned int* uiParam);
#define CL_TEXT2(kind, name, main, sub, rule, lead, T1) int name(T1 a1, const char* a2, unsigned int* uiParam);
#include "zuvocamlink_catalogue.def"
#undef CL_CMD0
#undef CL_CMD1
#undef CL_CMD2
#undef CL_CMD3
#undef CL_CMD4
#undef CL_TEXT2

    // Physical memory the RTOS reads, written through "/dev/mem" before the command that names it.
    int writeString(UINT32 uiAddress, const char* text);
    int setUsbStillImageFileSize(UINT32 uiAddress, UINT32 uiFileSize);
    int usbPlayback(UINT32 uiAddress, const char* path);
    u_int32_t* mmio_mmap(u_int32_t uiAddress, int prot, u_int32_t* uiOffset, int fd, int iPageSize);
    int openMemoryDevice();

    ~ClZuvoZodo();
    ClZuvoZodo(const ClZuvoZodo&) = delete;
    ClZuvoZodo& operator=(const ClZuvoZodo&) = delete;

private:
    ClZuvoZodo() = default;

    enum class eCommandId : int;
    int runCatalogued(eCommandId id, const char* function, UINT32 a1, UINT32 a2, UINT32 a3, UINT32 a4,
                      unsigned int* uiParam);
    void closeChannels();
    // The exchange's bounds, with the command mutex held: the end closes the channels unless an answer
    // is awaited without the link.
    void beginExchange();
    void endExchange();
    // The rest of the link's wait for the answer the thread's exchange left awaited, without the link:
    // 0 with the answer's words, CAMLINK_TIMEOUT or CAMLINK_STOPPED; then closes the channels when no
    // exchange runs.
    int awaitLateAnswer(unsigned int* uiParam);

    // Guarded by the command mutex once the instance is published, like the open flag below. The
    // callback reads cmd_rec, which changes only while no callback of that channel can run.
    UINT8 cmd_send = 0xFF;
    UINT8 cmd_rec = 0xFF;
    // Written by the sender before the send, read by the callback.
    std::atomic<UINT32> m_expectedMain{0};
    std::atomic<UINT32> m_expectedSub{0};
    // 0 waiting, 1 valid answer stored, -1 last message rejected. The callback stores the result
    // words first and publishes 1 with release; the sender reads 1 with acquire, then the words.
    std::atomic<int8_t> m_answerState{0};
    std::atomic<UINT32> m_result[4] = {};
    int m_memoryFd = -1;
    // Written inside an exchange, or under m_lateLock while none runs.
    bool m_channelsOpen = false;

    // The answer awaited without the link: 0 none, 1 awaited (the command in m_lateMain and m_lateSub,
    // written before 1 is published), 2 come (its words in m_lateResult, written before 2). The
    // callback turns 1 into 2; the waiting thread sets the rest.
    std::atomic<int> m_lateState{0};
    std::atomic<UINT32> m_lateMain{0};
    std::atomic<UINT32> m_lateSub{0};
    std::atomic<UINT32> m_lateResult[4] = {};
    // Guards m_bInExchange and the closing of the channels by an exchange's end or a late wait's end.
    std::mutex m_lateLock;
    bool m_bInExchange = false;
};
