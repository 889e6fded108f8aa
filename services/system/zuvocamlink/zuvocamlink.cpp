// Camera-link client: channels, the locked exchange, the wait for the answer and the answer check.
#include "zuvocamlink.h"

#include "am_log.h"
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
thread_local unsigned int t_answerWaitSleeps = 0;

constexpr useconds_t kAnswerPollMicroseconds = 1000;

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

void ClZuvoZodo::setThreadAnswerWaitSleeps(unsigned int sleeps)
{
    t_answerWaitSleeps = sleeps;
}

unsigned int ClZuvoZodo::answerWaitSleeps()
{
    const unsigned int process = s_answerWaitSleeps.load(std::memory_order_relaxed);
    return t_answerWaitSleeps != 0 && t_answerWaitSleeps < process ? t_answerWaitSleeps : process;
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
    LOG_ERROR_RUN("%s", failure);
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

int ClZuvoZodo::prepareComTransmission(stZV_CAMLINK_PARAM_t* command, unsigned int* uiParam)
{
    std::lock_guard<std::mutex> lock(s_commandMutex);
    if (!m_channelsOpen) {
        // A failure is logged there; the send below then reports it.
        openDevice();
    }
    unsigned int params[4];
    std::memcpy(params, command->param, sizeof(params));
    int status = camLinkSendCmd(command->main_cmd, command->sub_cmd, params, uiParam);

    if (status != 0) {
        LOG_ERROR_RUN("ERROR:zodo send proc. error = %d", status);
        LOG_ERROR_RUN("set main command:0x%x,sub command:0x%x", command->main_cmd, command->sub_cmd);
        LOG_ERROR_RUN("set param1:0x%x, param2:0x%x, param3:0x%x, param4:0x%x", params[0], params[1],
                      params[2], params[3]);
    } else if ((command->main_cmd & CAMLINK_QUERY_BIT) != 0) {
        LOG_INFO("get param1:%u,param2:%u,param3:%u,param4:%u", uiParam[0], uiParam[1], uiParam[2],
                 uiParam[3]);
    } else if (uiParam[0] != 0) {
        LOG_ERROR_RUN("set main command:0x%x,sub command:0x%x", command->main_cmd, command->sub_cmd);
        LOG_ERROR_RUN("set param1:0x%x, param2:0x%x, param3:0x%x, param4:0x%x", params[0], params[1],
                      params[2], params[3]);
        LOG_ERROR_RUN("return param1(uiParam[0]):%u", uiParam[0]);
        LOG_ERROR_RUN("return param2(uiParam[1]):%u", uiParam[1]);
        LOG_ERROR_RUN("return param3(uiParam[2]):%u", uiParam[2]);
        LOG_ERROR_RUN("return param4(uiParam[3]):%u", uiParam[3]);
        status = CAMLINK_REFUSED;
    }

    if (m_channelsOpen) {
        closeDevice();
    }
    return status;
}

int ClZuvoZodo::camLinkSendCmd(eCAMLINK_MAIN_COMMAND mainCommand, eCAMLINK_SUB_COMMAND subCommand,
                               unsigned int* params, unsigned int* uiParam)
{
    if (CM_MM_phys_to_virt(CAMLINK_PROBE_PHYS_ADDR) == CM_MM_INVALID_ADDR) {
        LOG_DEBUG("CM_MM_phys_to_virt error");
        return CAMLINK_SHARED_MEMORY_FAULT;
    }

    m_expectedMain.store(mainCommand, std::memory_order_relaxed);
    m_expectedSub.store(subCommand, std::memory_order_relaxed);
    m_answerState.store(0, std::memory_order_release);
    for (int i = 0; i < 4; ++i) {
        uiParam[i] = 0;
    }

    const stCAMLINK_REQUEST_t request = makeCamlinkRequest(mainCommand, subCommand, params);

    if (CM_ZODO_Send(cmd_send, &request, sizeof(request), 1) != 0) {
        LOG_ERROR_RUN("CM_ZODO_Send()");
        return CAMLINK_REFUSED;
    }

    // The answer may already be there: the library delivers it before the send returns.
    bool answered = m_answerState.load(std::memory_order_acquire) == 1;
    const unsigned int sleeps = answerWaitSleeps();
    for (unsigned int n = 0; !answered && n < sleeps; ++n) {
        usleep(kAnswerPollMicroseconds);
        answered = m_answerState.load(std::memory_order_acquire) == 1;
    }
    if (!answered) {
        LOG_ERROR_RUN("wait count over");
        return CAMLINK_TIMEOUT;
    }
    for (int i = 0; i < 4; ++i) {
        uiParam[i] = m_result[i].load(std::memory_order_relaxed);
    }
    return CAMLINK_OK;
}

void ClZuvoZodo::camLinkCmdRcvCallback(UINT8 id, uintptr_t pdata, UINT32 length, UINT32 cont,
                                       UINT32 total_length)
{
    ClZuvoZodo* self = getInstance();
    stCAMLINK_RESPONSE_t answer;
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
