// Stream-channel library: frame notices to callbacks and their buffers back, meta notices answered, one camera-link command.
#include "framelink.h"

#include "cmfwk.h"
#include "zuvocamlink_frame.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

extern "C" {
// Stream_zodo_ch_init fills the slots before it registers the receiver, putting dummy_callback
// where the caller left a null.
stSTREAM_CALLBACKS_t func_p = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
fnFRAME_CALLBACK func_p_meta = nullptr;
uint8_t phys_addr_on = 0;
uint8_t phys_addr_meta_on = 0;
uint8_t ts_id = CM_ZODO_INVALID_HANDLE;
uint8_t meta_ts_id = CM_ZODO_INVALID_HANDLE;
uint8_t meta_res_id = CM_ZODO_INVALID_HANDLE;
}

namespace {

// Both stream receivers answer on this channel once the frame callback has returned, so it must
// stay open for as long as a receiver is registered on ts_id.
uint8_t g_releaseId = CM_ZODO_INVALID_HANDLE;
uint8_t g_commandSendId = CM_ZODO_INVALID_HANDLE;
uint8_t g_commandReceiveId = CM_ZODO_INVALID_HANDLE;

// The command in flight: expectations written before the request, the rest by the callback
// before it sets the done flag (release).
std::atomic<uint32_t> g_expectedMain{0};
std::atomic<uint32_t> g_expectedSub{0};
std::atomic<bool> g_done{false};
// Not atomic: the waiting thread reads it only after an acquire load has seen g_done true, which
// makes the callback's earlier write visible.
bool g_rejected = false;
uint32_t g_results[4] = {0, 0, 0, 0};

// The notice a callback works on: the receive buffer itself, or, for a delivery shorter than
// the record, a zero-padded copy, so no word is read or written past the delivered bytes.
template <class T>
T* noticeOf(uintptr_t data, uint32_t length, T& padded)
{
    // For a full delivery the caller works in the receive buffer itself, so a changed word, such
    // as a mapped address, is changed there too.
    if (data != 0 && length >= sizeof(T)) {
        return reinterpret_cast<T*>(data);
    }
    std::memset(&padded, 0, sizeof padded);
    if (data != 0) {
        // With data non-null, the test above can only have failed on the length, so length is
        // below sizeof(T) and the copy fits in padded.
        std::memcpy(&padded, reinterpret_cast<const void*>(data), length);
    }
    return &padded;
}

uint32_t mapped(uint32_t phys)
{
    // A failed mapping is not reported here: the low 32 bits of the result go into the notice as
    // they are. A callback can check the word with frameData, which refuses both
    // CM_MM_INVALID_ADDR and 0xFFFFFFFF.
    return static_cast<uint32_t>(CM_MM_phys_to_virt(phys));
}

void callFrameCallback(fnFRAME_CALLBACK callback, void* notice)
{
    if (callback != nullptr) {
        callback(notice);
    }
}

// The notice callback_simple is delivering on this thread, with the full address of its payload.
thread_local const stSTREAM_NOTICE_t* t_simpleNotice = nullptr;
// Both pointers are set just around the callback, so the payload can be looked up only while that
// callback runs and only on the same thread.
thread_local const uint8_t* t_simplePayload = nullptr;

// For the failure paths of Stream_zodo_ch_init that come after both opens have succeeded.
void closeStreamChannels()
{
    CM_ZODO_Close(g_releaseId);
    CM_ZODO_Close(ts_id);
}

void closeMetaChannels()
{
    CM_ZODO_Close(meta_res_id);
    CM_ZODO_Close(meta_ts_id);
}

void callback_command_response(uint8_t id, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total_length)
{
    stCAMLINK_RESPONSE_t answer{};
    switch (checkCamlinkAnswer(id == g_commandReceiveId, data, length, cont, total_length,
                               g_expectedMain.load(std::memory_order_relaxed),
                               g_expectedSub.load(std::memory_order_relaxed), answer)) {
    case CAMLINK_ANSWER_BAD_DELIVERY:
        std::puts("Receive response error.");
        g_rejected = true;
        break;
    case CAMLINK_ANSWER_MISMATCH:
        std::printf("Response error. code=0x%08X-version=0x%08X-cmd_set=0x%08X-cmd=0x%08X\n", answer.code,
                    answer.version, answer.cmd_set, answer.cmd);
        g_rejected = true;
        break;
    case CAMLINK_ANSWER_VALID:
        std::memcpy(g_results, answer.result, sizeof g_results);
        break;
    }
    // Set for a rejected answer as well, so that the waiting thread stops at its next look and
    // does not run into the timeout. It has to stay the last step, because this store publishes
    // g_rejected and g_results.
    g_done.store(true, std::memory_order_release);
}

// Works with one or both channels open, since an invalid handle is skipped. Resetting the handles
// afterwards keeps a later call from closing a channel twice.
void closeCommandChannels()
{
    if (g_commandSendId != CM_ZODO_INVALID_HANDLE) {
        CM_ZODO_Close(g_commandSendId);
    }
    if (g_commandReceiveId != CM_ZODO_INVALID_HANDLE) {
        CM_ZODO_Close(g_commandReceiveId);
    }
    g_commandSendId = CM_ZODO_INVALID_HANDLE;
    g_commandReceiveId = CM_ZODO_INVALID_HANDLE;
}

// Steps 2 to 6 of a command: probe, request, wait; true for an accepted answer.
bool exchangeCommand(const stCAMLINK_COMMAND_ARG_t& arg)
{
    // Only tests that the mapping works; the translated address is not used. On failure nothing
    // has been sent yet.
    if (CM_MM_phys_to_virt(CAMLINK_PROBE_PHYS_ADDR) == CM_MM_INVALID_ADDR) {
        std::puts("CM_MM_phys_to_virt error");
        std::puts("camlink_send_cmd error.");
        return false;
    }
    // The previous command's state is cleared before the send because the receiver is already
    // registered: the answer may come in before CM_ZODO_Send returns, and a later reset would wipe
    // it out.
    g_rejected = false;
    std::memset(g_results, 0, sizeof g_results);
    g_expectedMain.store(arg.main_cmd, std::memory_order_relaxed);
    g_expectedSub.store(arg.sub_cmd, std::memory_order_relaxed);
    g_done.store(false, std::memory_order_release);
    const stCAMLINK_REQUEST_t request = makeCamlinkRequest(arg.main_cmd, arg.sub_cmd, arg.param);
    if (CM_ZODO_Send(g_commandSendId, &request, sizeof request, 1) != 0) {
        std::puts("camlink_send_cmd error.");
        return false;
    }
    // Looks once a second. With timeout 2 the loop sleeps three times and gives up when slept is
    // 3; with timeout 0 it still allows one second.
    for (uint32_t slept = 1; !g_done.load(std::memory_order_acquire); ++slept) {
        ::sleep(1);
        // Checked again after the sleep, so an answer that came during the last allowed second
        // counts and is not taken for a timeout.
        if (g_done.load(std::memory_order_acquire)) {
            break;
        }
        if (slept > arg.timeout) {
            std::puts("camlink_send_cmd error.");
            return false;
        }
    }
    return !g_rejected;
}

}  // namespace

extern "C" {

void dummy_callback(void*) {}

int Stream_zodo_ch_init(stSTREAM_CALLBACKS_t* callbacks, int simple, int phys, int recv_ch, int send_ch)
{
    // The same number twice, such as 0 and 0, selects the default channel pair; the message is
    // printed, but the init goes on.
    if (recv_ch == send_ch) {
        std::printf("ERROR both zodo ch \"%d\", \"%d\"", recv_ch, send_ch);
        recv_ch = ZODO_CH_STREAM_NOTICE;
        send_ch = ZODO_CH_STREAM_RELEASE;
    }
    // Only the value 1 turns this on; any other value, 2 for instance, means that addresses are
    // mapped.
    phys_addr_on = phys == 1 ? 1 : 0;
    if (CM_ZODO_Open(recv_ch, &ts_id) != 0) {
        return -1;
    }
    if (CM_ZODO_Open(send_ch, &g_releaseId) != 0) {
        CM_ZODO_Close(ts_id);
        return -1;
    }
    // Tested after the opens, so both channels have to be closed again on this path.
    if (callbacks == nullptr) {
        std::printf("%s %d error NULL callback \n", "Stream_zodo_ch_init", 291);
        closeStreamChannels();
        return -1;
    }
    struct stSLOT_t {
        // A pointer to member lets one loop read the entry from the caller's table and write the
        // same entry of func_p.
        fnFRAME_CALLBACK stSTREAM_CALLBACKS_t::*entry;
        const char* line;
        int number;
    };
    static const stSLOT_t kSlots[] = {
        {&stSTREAM_CALLBACKS_t::video, "%s %d video callback set dummy\n", 243},
        {&stSTREAM_CALLBACKS_t::audio, "%s %d audio callback set dummy\n", 250},
        {&stSTREAM_CALLBACKS_t::raw, "%s %d raw callback set dummy\n", 257},
        {&stSTREAM_CALLBACKS_t::yuv, "%s %d yuv callback set dummy\n", 264},
        {&stSTREAM_CALLBACKS_t::jpeg, "%s %d jpeg callback set dummy\n", 271},
        {&stSTREAM_CALLBACKS_t::meta, "%s %d meta callback set dummy\n", 278},
    };
    for (const auto& slot : kSlots) {
        fnFRAME_CALLBACK callback = callbacks->*slot.entry;
        if (callback == nullptr) {
            callback = dummy_callback;
            std::printf(slot.line, "Stream_zodo_ch_init", slot.number);
        }
        func_p.*slot.entry = callback;
    }
    // Registered last: a notice may be delivered from here on, and the receiver then needs func_p,
    // phys_addr_on and the release channel ready.
    if (CM_ZODO_SetReceiverCB(ts_id, simple == 1 ? callback_simple : callback_camif) != 0) {
        closeStreamChannels();
        return -1;
    }
    return 0;
}

int Stream_zodo_ch_close(void)
{
    // The receiver is removed first because it sends on g_releaseId. If that fails, both channels
    // stay open and the receiver can still give buffers back.
    if (CM_ZODO_SetReceiverCB(ts_id, nullptr) != 0) {
        return -1;
    }
    CM_ZODO_Close(g_releaseId);
    return CM_ZODO_Close(ts_id);
}

void callback_camif(uint8_t, uintptr_t data, uint32_t length, uint32_t, uint32_t)
{
    stSTREAM_NOTICE_t padded;
    stSTREAM_NOTICE_t* notice = noticeOf(data, length, padded);
    if (phys_addr_on == 0) {
        notice->addr = mapped(notice->addr);
    }
    // A notice with a wrong code is dropped whole: no callback runs and no release is sent for it.
    if (notice->code != ZODO_STREAM_NOTICE_MAGIC) {
        std::printf("[%s] Invalid MagicCode 0x%08lx\n", "callback_camif", static_cast<unsigned long>(notice->code));
        return;
    }
    switch (notice->cmd) {
    case STREAM_FRAME_VIDEO: callFrameCallback(func_p.video, notice); break;
    case STREAM_FRAME_AUDIO: callFrameCallback(func_p.audio, notice); break;
    case STREAM_FRAME_RAW: callFrameCallback(func_p.raw, notice); break;
    case STREAM_FRAME_YUV: callFrameCallback(func_p.yuv, notice); break;
    case STREAM_FRAME_JPEG: callFrameCallback(func_p.jpeg, notice); break;
    case STREAM_FRAME_META: callFrameCallback(func_p.meta, notice); break;
    // An unknown type reaches no callback, but its buffer is still released below with the type
    // echoed.
    default: break;
    }
    int rc;
    // The release is built from the notice after the callback has had it, so a callback must leave
    // cmd, buf and pts as they came. A meta release returns three buf words and the two pts words;
    // the other types return the buf words alone.
    if (notice->cmd == STREAM_FRAME_META) {
        const stSTREAM_META_RELEASE_t release = {ZODO_STREAM_RELEASE_MAGIC,
                                                 ZODO_FRAME_VERSION,
                                                 ZODO_FRAME_CMD_SET,
                                                 STREAM_FRAME_META,
                                                 {notice->buf[0], notice->buf[1], notice->buf[2]},
                                                 0,
                                                 {notice->pts[0], notice->pts[1]}};
        rc = CM_ZODO_Send(g_releaseId, &release, sizeof release, 1);
    } else {
        stSTREAM_RELEASE_t release = {ZODO_STREAM_RELEASE_MAGIC, ZODO_FRAME_VERSION, ZODO_FRAME_CMD_SET, notice->cmd,
                                      {}};
        std::memcpy(release.buf, notice->buf, sizeof release.buf);
        rc = CM_ZODO_Send(g_releaseId, &release, sizeof release, 1);
    }
    if (rc != 0) {
        std::printf("[%s] ZODO send error\n", "callback_camif");
    }
}

const uint8_t* Stream_simple_payload(const void* notice)
{
    // The notice is recognised by its address, not its content, so a copy of it made by the
    // callback gets nullptr.
    return notice != nullptr && notice == t_simpleNotice ? t_simplePayload : nullptr;
}

void callback_simple(uint8_t, uintptr_t data, uint32_t length, uint32_t, uint32_t)
{
    const uintptr_t target = CM_MM_phys_to_virt(STREAM_SIMPLE_PHYS_ADDR);
    const uintptr_t source = CM_MM_phys_to_virt(STREAM_SIMPLE_PHYS_ADDR2);
    stSTREAM_NOTICE_t notice;
    // This mode receives a bare payload, so a notice is made up around it. Only cmd, size and addr
    // are filled in; the remaining words, the code included, stay zero, and a callback must not
    // test them.
    std::memset(&notice, 0, sizeof notice);
    notice.cmd = STREAM_FRAME_VIDEO;
    notice.size = length;
    notice.addr = static_cast<uint32_t>(data);  // the payload itself; the notice's word holds 32 bits
    t_simpleNotice = &notice;
    t_simplePayload = reinterpret_cast<const uint8_t*>(data);
    callFrameCallback(func_p.video, &notice);
    // Cleared before the notice goes out of scope, since a later notice could lie at the same
    // stack address.
    t_simpleNotice = nullptr;
    t_simplePayload = nullptr;
    // One word is copied after the callback is done and before the "OK" goes out. If either
    // address cannot be mapped the copy is skipped, but the answer is still sent.
    if (target != CM_MM_INVALID_ADDR && source != CM_MM_INVALID_ADDR) {
        *reinterpret_cast<volatile uint32_t*>(target) = *reinterpret_cast<volatile const uint32_t*>(source);
    }
    // Two bytes, without the terminating null.
    if (CM_ZODO_Send(g_releaseId, "OK", 2, 1) != 0) {
        std::printf("[%s] ZODO send error\n", "callback_simple");
    }
}

int Meta_zodo_ch_init(fnFRAME_CALLBACK* callbacks, int shared, int phys)
{
    std::puts("meta_init");
    phys_addr_meta_on = phys == 1 ? 1 : 0;
    if (CM_ZODO_Open(ZODO_CH_META_NOTICE, &meta_ts_id) != 0) {
        return -1;
    }
    if (CM_ZODO_Open(ZODO_CH_META_RESPONSE, &meta_res_id) != 0) {
        CM_ZODO_Close(meta_ts_id);
        return -1;
    }
    if (callbacks == nullptr) {
        std::printf("%s %d error NULL callback \n", "Meta_zodo_ch_init", 457);
        closeMetaChannels();
        return -1;
    }
    // Set before the receiver is registered below, because a meta notice may arrive as soon as
    // that call succeeds.
    func_p_meta = callbacks[0] != nullptr ? callbacks[0] : dummy_callback;
    if (CM_ZODO_SetReceiverCB(meta_ts_id, shared == 1 ? callback_meta_shared : callback_meta) != 0) {
        closeMetaChannels();
        return -1;
    }
    return 0;
}

int Meta_zodo_ch_close(void)
{
    // Same order as in Stream_zodo_ch_close: the receiver answers on meta_res_id, so it has to go
    // before that channel does.
    if (CM_ZODO_SetReceiverCB(meta_ts_id, nullptr) != 0) {
        return -1;
    }
    CM_ZODO_Close(meta_res_id);
    return CM_ZODO_Close(meta_ts_id);
}

void callback_meta(uint8_t, uintptr_t data, uint32_t length, uint32_t, uint32_t)
{
    stMETA_NOTICE_t padded;
    stMETA_NOTICE_t* notice = noticeOf(data, length, padded);
    const uint32_t* w = notice->word;
    if (w[META_NOTICE_WORD_CODE] != ZODO_META_NOTICE_MAGIC) {
        std::printf("[%s] Invalid MagicCode 0x%08lx\n", "callback_meta",
                    static_cast<unsigned long>(w[META_NOTICE_WORD_CODE]));
        return;
    }
    // Taken before the callback runs, while words 4 to 7 are read after it: a callback that
    // changes those changes the answer.
    const uint32_t frameType = w[3];
    callFrameCallback(func_p_meta, notice);
    const stMETA_RESPONSE_t answer = {
        {ZODO_META_RESPONSE_MAGIC, ZODO_FRAME_VERSION, ZODO_FRAME_CMD_SET, frameType, w[4], w[5], w[6], w[7]}};
    // The length is the constant for this form of answer, not the size of the record; the shared
    // form sends the same record type with its own constant.
    if (CM_ZODO_Send(meta_res_id, &answer, META_RESPONSE_PLAIN_SIZE, 1) != 0) {
        std::printf("[%s] ZODO send error\n", "callback_meta");
    }
}

void callback_meta_shared(uint8_t, uintptr_t data, uint32_t length, uint32_t, uint32_t)
{
    stMETA_NOTICE_t padded;
    stMETA_NOTICE_t* notice = noticeOf(data, length, padded);
    uint32_t* w = notice->word;
    // Kept before the word is overwritten with the mapped address: the answer has to return the
    // address as it was received, not the one valid in this process.
    const uint32_t physical = w[META_NOTICE_WORD_ADDR];
    if (phys_addr_meta_on == 0) {
        w[META_NOTICE_WORD_ADDR] = mapped(physical);
    }
    if (w[META_NOTICE_WORD_CODE] != ZODO_META_NOTICE_MAGIC) {
        std::printf("[%s] Invalid MagicCode 0x%08lx\n", "callback_meta_shared",
                    static_cast<unsigned long>(w[META_NOTICE_WORD_CODE]));
        return;
    }
    callFrameCallback(func_p_meta, notice);
    const stMETA_RESPONSE_t answer = {
        {ZODO_META_RESPONSE_MAGIC, ZODO_FRAME_VERSION, ZODO_FRAME_CMD_SET, w[3], w[4], physical, 0, 0}};
    if (CM_ZODO_Send(meta_res_id, &answer, META_RESPONSE_SHARED_SIZE, 1) != 0) {
        std::printf("[%s] ZODO send error\n", "callback_meta_shared");
    }
}

// The handles, the expected codes and the done flag exist once per process, so two calls must not
// overlap. The channels are opened and closed anew for each command.
int camlink_command(stCAMLINK_COMMAND_ARG_t arg)
{
    if (CM_ZODO_Open(ZODO_CH_CAMLINK_COMMAND, &g_commandSendId) != 0) {
        g_commandSendId = CM_ZODO_INVALID_HANDLE;
        std::puts("camlink_zodo_open error.");
        return -1;
    }
    if (CM_ZODO_Open(ZODO_CH_CAMLINK_RESPONSE, &g_commandReceiveId) != 0) {
        // Marked invalid so that closeCommandChannels closes the send channel alone.
        g_commandReceiveId = CM_ZODO_INVALID_HANDLE;
        closeCommandChannels();
        std::puts("camlink_zodo_open error.");
        return -1;
    }
    // The receiver has to be in place before exchangeCommand sends the request, or a quick answer
    // could be missed.
    if (CM_ZODO_SetReceiverCB(g_commandReceiveId, callback_command_response) != 0) {
        closeCommandChannels();
        std::puts("camlink_zodo_open error.");
        return -1;
    }
    const bool accepted = exchangeCommand(arg);
    closeCommandChannels();
    return accepted ? 0 : -1;
}

}  // extern "C"
