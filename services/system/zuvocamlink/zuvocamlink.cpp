// Camera-link client: channels, the locked exchange, the wait for the answer and the answer check.
#include "zuvocamlink.h"

#include "am_log.h"
#include "am_log_spell.h"
#include "cmfwk.h"

#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

// Serialises every camera-link command of the process, held from the open to the close.
std::mutex s_commandMutex;
// Guards only the creation and destruction of the instance.
std::mutex s_instanceMutex;
std::atomic<ClZuvoZodo*> s_instance{nullptr};
std::atomic<unsigned int> s_answerWaitSleeps{ClZuvoZodo::kDefaultAnswerWaitSleeps};
thread_local const ClZuvoZodo::stANSWER_WAIT_t* t_answerWait = nullptr;

constexpr useconds_t kAnswerPollMicroseconds = 1000;
// camLinkSendCmd's answer left awaited without the link (never a command method's status).
constexpr int kAnswerAwaited = 1;

bool stopped(const ClZuvoZodo::stANSWER_WAIT_t* wait)
{
    return wait != nullptr && wait->stop->load();
}

// The command mutex; a thread with its own wait gives the wait for it up at its stop.
bool lockLink(std::unique_lock<std::mutex>& link)
{
    const ClZuvoZodo::stANSWER_WAIT_t* wait = t_answerWait;
    if (wait == nullptr) {
        link.lock();
        return true;
    }
    while (!link.try_lock()) {
        if (stopped(wait)) {
            return false;
        }
        usleep(kAnswerPollMicroseconds);
    }
    return true;
}

}  // namespace

ClZuvoZodo* ClZuvoZodo::getInstance()
{
    ClZuvoZodo* instance = s_instance.load(std::memory_order_acquire);
    if (instance != nullptr) {
        return instance;
    }
    std::lock_guard<std::mutex> creation(s_instanceMutex);
    instance = s_instance.load(std::memory_order_acquire);
    if (instance == nullptr) {
        instance = new ClZuvoZodo();
        // Published before the open so that an answer callback already finds it; the command
        // mutex keeps other threads' commands out until the open is done.
        std::lock_guard<std::mutex> command(s_commandMutex);
        s_instance.store(instance, std::memory_order_release);
        instance->openDevice();
    }
    return instance;
}

void ClZuvoZodo::destroy()
{
    std::lock_guard<std::mutex> creation(s_instanceMutex);
    ClZuvoZodo* instance = s_instance.load(std::memory_order_acquire);
    if (instance == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> command(s_commandMutex);
        instance->closeChannels();
        s_instance.store(nullptr, std::memory_order_release);
    }
    delete instance;
}

void ClZuvoZodo::setAnswerWaitSleeps(unsigned int sleeps)
{
    s_answerWaitSleeps.store(sleeps, std::memory_order_relaxed);
}

void ClZuvoZodo::setThreadAnswerWait(const stANSWER_WAIT_t* wait)
{
    t_answerWait = wait;
}

unsigned int ClZuvoZodo::answerWaitSleeps()
{
    const unsigned int process = s_answerWaitSleeps.load(std::memory_order_relaxed);
    return t_answerWait != nullptr && t_answerWait->heldSleeps < process ? t_answerWait->heldSleeps : process;
}

ClZuvoZodo::~ClZuvoZodo()
{
    closeChannels();
}

// Send channel first, then the receive channel, each only when it is open; nothing is logged.
void ClZuvoZodo::closeChannels()
{
    if (!m_channelsOpen) {
        return;
    }
    if (cmd_send != 0xFF) {
        CM_ZODO_Close(cmd_send);
        cmd_send = 0xFF;
    }
    if (cmd_rec != 0xFF) {
        CM_ZODO_Close(cmd_rec);
        cmd_rec = 0xFF;
    }
    m_channelsOpen = false;
}

int ClZuvoZodo::openDevice()
{
    if (m_channelsOpen) {
        return 0;
    }
    const char* failure = nullptr;
    if (CM_ZODO_Open(ZODO_CH_CAMLINK_COMMAND, &cmd_send) != 0) {
        failure = "Failed open the ZODO for sender";
    } else if (CM_ZODO_Open(ZODO_CH_CAMLINK_RESPONSE, &cmd_rec) != 0) {
        failure = "Failed open the ZODO for receiver";
    } else if (CM_ZODO_SetReceiverCB(cmd_rec, &ClZuvoZodo::camLinkCmdRcvCallback) != 0) {
        failure = "Failed regist the callback";
    }
    if (failure == nullptr) {
        m_channelsOpen = true;
        return 0;
    }
    LOG_ERROR_SPELL("%s", failure);
    CM_ZODO_Close(cmd_rec);
    CM_ZODO_Close(cmd_send);
    cmd_send = 0xFF;
    cmd_rec = 0xFF;
    m_channelsOpen = false;
    return 1;
}

int ClZuvoZodo::closeDevice()
{
    if (!m_channelsOpen) {
        return 0;
    }
    if (cmd_rec != 0xFF) {
        const int result = CM_ZODO_Close(cmd_rec);
        if (result != 0) {
            LOG_ERROR_RUN("CM_ZODO_Close() cmd_rec:%d", result);
        }
        cmd_rec = 0xFF;
    }
    if (cmd_send != 0xFF) {
        const int result = CM_ZODO_Close(cmd_send);
        if (result != 0) {
            LOG_ERROR_RUN("CM_ZODO_Close() cmd_send:%d", result);
        }
        cmd_send = 0xFF;
    }
    m_channelsOpen = false;
    return 0;
}

void ClZuvoZodo::beginExchange()
{
    std::lock_guard<std::mutex> late(m_lateLock);
    m_bInExchange = true;
}

void ClZuvoZodo::endExchange()
{
    std::lock_guard<std::mutex> late(m_lateLock);
    // An answer awaited without the link needs the receive channel open until it comes.
    if (m_channelsOpen && m_lateState.load(std::memory_order_acquire) != 1) {
        closeDevice();
    }
    m_bInExchange = false;
}

int ClZuvoZodo::prepareComTransmission(stZV_CAMLINK_PARAM_t* command, unsigned int* uiParam)
{
    std::unique_lock<std::mutex> link(s_commandMutex, std::defer_lock);
    if (!lockLink(link)) {
        return CAMLINK_STOPPED;
    }
    beginExchange();
    if (!m_channelsOpen) {
        // A failure is logged there; the send below then reports it.
        openDevice();
    }
    unsigned int params[4];
    std::memcpy(params, command->param, sizeof(params));
    int status = camLinkSendCmd(command->main_cmd, command->sub_cmd, params, uiParam);
    if (status == kAnswerAwaited) {
        // The link is free for the other threads' commands while this one's answer may still come.
        endExchange();
        link.unlock();
        status = awaitLateAnswer(uiParam);
    }

    if (status == CAMLINK_STOPPED) {
        // The thread's task is over: nothing of it to report.
    } else if (status != 0) {
        LOG_ERROR_SPELL("ERROR:zodo send proc. error = %d", status);
        LOG_ERROR_SPELL("set main command:0x%x,sub command:0x%x", command->main_cmd, command->sub_cmd);
        LOG_ERROR_SPELL("set param1:0x%x, param2:0x%x, param3:0x%x, param4:0x%x", params[0], params[1],
                        params[2], params[3]);
    } else if ((command->main_cmd & CAMLINK_QUERY_BIT) != 0) {
        // A spell site: the same answer to a question a task repeats (a camera that keeps refusing
        // the standby) is written once; a plain line outside a spell.
        logSpell(nullptr, 3, __PRETTY_FUNCTION__, __FILE__, __LINE__, "get param1:%u,param2:%u,param3:%u,param4:%u",
                 uiParam[0], uiParam[1], uiParam[2], uiParam[3]);
    } else if (uiParam[0] != 0) {
        LOG_ERROR_SPELL("set main command:0x%x,sub command:0x%x", command->main_cmd, command->sub_cmd);
        LOG_ERROR_SPELL("set param1:0x%x, param2:0x%x, param3:0x%x, param4:0x%x", params[0], params[1],
                        params[2], params[3]);
        LOG_ERROR_SPELL("return param1(uiParam[0]):%u", uiParam[0]);
        LOG_ERROR_SPELL("return param2(uiParam[1]):%u", uiParam[1]);
        LOG_ERROR_SPELL("return param3(uiParam[2]):%u", uiParam[2]);
        LOG_ERROR_SPELL("return param4(uiParam[3]):%u", uiParam[3]);
        status = CAMLINK_REFUSED;
    }

    if (link.owns_lock()) {
        endExchange();
    }
    return status;
}

int ClZuvoZodo::camLinkSendCmd(eCAMLINK_MAIN_COMMAND mainCommand, eCAMLINK_SUB_COMMAND subCommand,
                               unsigned int* params, unsigned int* uiParam)
{
    if (CM_MM_phys_to_virt(CAMLINK_PROBE_PHYS_ADDR) == CM_MM_INVALID_ADDR) {
        LOG_DEBUG_SPELL("CM_MM_phys_to_virt error");
        return CAMLINK_SHARED_MEMORY_FAULT;
    }

    m_expectedMain.store(mainCommand, std::memory_order_relaxed);
    m_expectedSub.store(subCommand, std::memory_order_relaxed);
    m_answerState.store(0, std::memory_order_release);
    for (int i = 0; i < 4; ++i) {
        uiParam[i] = 0;
    }

    const stCAMLINK_REQUEST_t request = makeCamlinkRequest(mainCommand, subCommand, params);

    const stANSWER_WAIT_t* wait = t_answerWait;
    {
        // The thread's stop and the send under one lock: once the stop is set, nothing more goes out.
        std::unique_lock<std::mutex> gate;
        if (wait != nullptr) {
            gate = std::unique_lock<std::mutex>(*wait->gate);
            if (wait->stop->load()) {
                return CAMLINK_STOPPED;
            }
        }
        if (CM_ZODO_Send(cmd_send, &request, sizeof(request), 1) != 0) {
            LOG_ERROR_SPELL("CM_ZODO_Send()");
            return CAMLINK_REFUSED;
        }
    }

    // The answer may already be there: the library delivers it before the send returns.
    bool answered = m_answerState.load(std::memory_order_acquire) == 1;
    const unsigned int sleeps = answerWaitSleeps();
    for (unsigned int n = 0; !answered && n < sleeps; ++n) {
        if (stopped(wait)) {
            return CAMLINK_STOPPED;
        }
        usleep(kAnswerPollMicroseconds);
        answered = m_answerState.load(std::memory_order_acquire) == 1;
    }
    if (!answered && sleeps < s_answerWaitSleeps.load(std::memory_order_relaxed) &&
        m_lateState.load(std::memory_order_acquire) == 0) {
        // The thread waits on without the link: from here its answer is the callback's late answer.
        m_lateMain.store(mainCommand, std::memory_order_relaxed);
        m_lateSub.store(subCommand, std::memory_order_relaxed);
        m_lateState.store(1, std::memory_order_release);
        if (m_answerState.load(std::memory_order_acquire) != 1) {
            return kAnswerAwaited;
        }
        // It came just now, as the answer in flight.
        m_lateState.store(0, std::memory_order_release);
        answered = true;
    }
    if (!answered) {
        LOG_ERROR_SPELL("wait count over");
        return CAMLINK_TIMEOUT;
    }
    for (int i = 0; i < 4; ++i) {
        uiParam[i] = m_result[i].load(std::memory_order_relaxed);
    }
    return CAMLINK_OK;
}

int ClZuvoZodo::awaitLateAnswer(unsigned int* uiParam)
{
    const stANSWER_WAIT_t* wait = t_answerWait;
    const unsigned int process = s_answerWaitSleeps.load(std::memory_order_relaxed);
    const unsigned int held = answerWaitSleeps();
    for (unsigned int n = held; n < process && m_lateState.load(std::memory_order_acquire) != 2 && !stopped(wait);
         ++n) {
        usleep(kAnswerPollMicroseconds);
    }
    std::lock_guard<std::mutex> late(m_lateLock);
    const bool came = m_lateState.exchange(0, std::memory_order_acq_rel) == 2;
    if (!m_bInExchange && m_channelsOpen) {
        closeDevice();
    }
    if (came) {
        for (int i = 0; i < 4; ++i) {
            uiParam[i] = m_lateResult[i].load(std::memory_order_relaxed);
        }
        return CAMLINK_OK;
    }
    if (stopped(wait)) {
        return CAMLINK_STOPPED;
    }
    LOG_ERROR_SPELL("wait count over");
    return CAMLINK_TIMEOUT;
}

void ClZuvoZodo::camLinkCmdRcvCallback(UINT8 id, uintptr_t pdata, UINT32 length, UINT32 cont,
                                       UINT32 total_length)
{
    ClZuvoZodo* self = getInstance();
    stCAMLINK_RESPONSE_t answer;
    // The answer a thread waits for without the link comes first: the RTOS answers in order.
    if (self->m_lateState.load(std::memory_order_acquire) == 1 &&
        checkCamlinkAnswer(id == self->cmd_rec, pdata, length, cont, total_length,
                           self->m_lateMain.load(std::memory_order_relaxed),
                           self->m_lateSub.load(std::memory_order_relaxed), answer) == CAMLINK_ANSWER_VALID) {
        for (int i = 0; i < 4; ++i) {
            self->m_lateResult[i].store(answer.result[i], std::memory_order_relaxed);
        }
        int awaited = 1;
        if (self->m_lateState.compare_exchange_strong(awaited, 2, std::memory_order_acq_rel)) {
            return;
        }
        // Given up meanwhile: an answer like any other.
    }
    switch (checkCamlinkAnswer(id == self->cmd_rec, pdata, length, cont, total_length,
                               self->m_expectedMain.load(std::memory_order_relaxed),
                               self->m_expectedSub.load(std::memory_order_relaxed), answer)) {
    case CAMLINK_ANSWER_BAD_DELIVERY:
        self->m_answerState.store(-1, std::memory_order_release);
        LOG_ERROR_RUN("Receive response error");
        return;
    case CAMLINK_ANSWER_MISMATCH:
        self->m_answerState.store(-1, std::memory_order_release);
        LOG_ERROR_RUN("Receive response error. code=0x%08X, version=0x%08X, cmd_set=0x%08X, cmd=0x%08X",
                  answer.code, answer.version, answer.cmd_set, answer.cmd);
        return;
    case CAMLINK_ANSWER_VALID:
        break;
    }
    for (int i = 0; i < 4; ++i) {
        self->m_result[i].store(answer.result[i], std::memory_order_relaxed);
    }
    self->m_answerState.store(1, std::memory_order_release);
}
