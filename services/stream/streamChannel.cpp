// Stream-channel module of feedward: frame notices on channel 6 dispatched by type, releases on channel 7.
#include "streamChannel.h"

#include "cmfwk.h"
#include "dcfcontroller.h"
#include "frame_data.h"

#include "am_log.h"
#include "am_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Receives frame notices from the link library, hands each to a callback for its frame type and
// returns the buffer with a release record. Stream_zodo_ch_init opens the channels, fills the
// callback table and registers one of two receivers; Stream_zodo_ch_close undoes the registration
// and the opening. In camif mode the callback's result decides who releases the buffer: the
// receiver at once, or the callback's owner later through camlink_release_buffer. Simple mode
// answers with a plain "OK" instead. JPEG frames of one stream number bypass the table and are
// written to the USB memory. Handles, callbacks and the translate flag are process-wide.
const char* const kDcfPattern = "(MP4|JPG|JPEG)";

// Stands in for a callback that was not given. Its 0 makes callback_camif release the buffer at
// once, and it keeps the slots non-null, which callback_simple relies on when it calls the video
// slot unchecked.
int dummyCallback(stSTREAM_NOTICE_t*, void*)
{
    return 0;
}

// One set for the process: the module serves one receiver at a time.
stSTREAM_CALLBACKS_t g_callbacks = {dummyCallback, dummyCallback, dummyCallback, dummyCallback, dummyCallback,
                                    nullptr};
uint8_t g_receiveHandle = CM_ZODO_INVALID_HANDLE;
uint8_t g_sendHandle = CM_ZODO_INVALID_HANDLE;
bool g_noTranslate = false;
std::mutex g_releaseMutex;  // serialises the releases of the receive and gadget threads

int sendRelease(const stSTREAM_NOTICE_t& notice, uint32_t cmd)
{
    const stSTREAM_RELEASE_t release = streamRelease(notice, cmd);
    // The lock covers only the send; the record is built from the caller's notice beforehand.
    std::lock_guard<std::mutex> lock(g_releaseMutex);
    const int result = CM_ZODO_Send(g_sendHandle, &release, sizeof(release), 1);
    if (result != 0) {
        printf("[%s] ZODO send error\n", "camlink_release_buffer");
    }
    return result;
}

void closeBoth()
{
    CM_ZODO_Close(g_receiveHandle);
    CM_ZODO_Close(g_sendHandle);
    g_receiveHandle = CM_ZODO_INVALID_HANDLE;
    g_sendHandle = CM_ZODO_INVALID_HANDLE;
}

}  // namespace

// Fields not set here stay zero. The notice's buf words are copied unchanged, so translating addr
// for the callbacks has no effect on what is sent back.
stSTREAM_RELEASE_t streamRelease(const stSTREAM_NOTICE_t& notice, uint32_t cmd)
{
    stSTREAM_RELEASE_t release{};
    release.code = ZODO_STREAM_RELEASE_MAGIC;
    release.ver = ZODO_FRAME_VERSION;
    release.cmd_set = ZODO_FRAME_CMD_SET;
    release.cmd = cmd;
    memcpy(release.buf, notice.buf, sizeof(release.buf));
    return release;
}

int Stream_zodo_ch_init(const stSTREAM_CALLBACKS_t* callbacks, int mode, int noTranslate, int receiveChannel,
                        int sendChannel)
{
    // Equal channel numbers cannot serve both directions, so the pair falls back to the defaults:
    // 9 and 9 become channels 6 and 7.
    if (receiveChannel == sendChannel) {
        printf("ERROR both zodo ch \"%d\", \"%d\"", sendChannel, sendChannel);
        receiveChannel = ZODO_CH_STREAM_NOTICE;
        sendChannel = ZODO_CH_STREAM_RELEASE;
    }
    g_noTranslate = noTranslate == 1;
    if (CM_ZODO_Open(receiveChannel, &g_receiveHandle) != 0) {
        g_receiveHandle = CM_ZODO_INVALID_HANDLE;
        return -1;
    }
    if (CM_ZODO_Open(sendChannel, &g_sendHandle) != 0) {
        CM_ZODO_Close(g_receiveHandle);
        g_receiveHandle = CM_ZODO_INVALID_HANDLE;
        g_sendHandle = CM_ZODO_INVALID_HANDLE;
        return -1;
    }
    // Checked only after both channels are open, hence the close of both before returning.
    if (callbacks == nullptr) {
        printf("%s %d error NULL callback \n", __func__, __LINE__);
        closeBoth();
        return -1;
    }
    struct stSLOT_t {
        STREAM_FRAME_CALLBACK given;
        STREAM_FRAME_CALLBACK* slot;
        const char* name;
    };
    const stSLOT_t kSlots[] = {
        {callbacks->video, &g_callbacks.video, "video"}, {callbacks->audio, &g_callbacks.audio, "audio"},
        {callbacks->raw, &g_callbacks.raw, "raw"},       {callbacks->yuv, &g_callbacks.yuv, "yuv"},
        {callbacks->jpeg, &g_callbacks.jpeg, "jpeg"},
    };
    // The table is complete before the receiver is registered below, because a notice can arrive
    // as soon as the registration is done.
    for (const stSLOT_t& s : kSlots) {
        *s.slot = s.given;
        if (s.given == nullptr) {
            *s.slot = dummyCallback;
            printf("%s %d %s callback set dummy\n", __func__, __LINE__, s.name);
        }
    }
    g_callbacks.arg = callbacks->arg;
    if (CM_ZODO_SetReceiverCB(g_receiveHandle, mode == 1 ? callback_simple : callback_camif) != 0) {
        closeBoth();
        return -1;
    }
    return 0;
}

int Stream_zodo_ch_close()
{
    // The receiver goes first, while the send handle it uses is still open. If the removal fails,
    // both channels and handles stay as they are, so the call can be repeated.
    if (CM_ZODO_SetReceiverCB(g_receiveHandle, nullptr) != 0) {
        return -1;
    }
    CM_ZODO_Close(g_sendHandle);
    const int result = CM_ZODO_Close(g_receiveHandle);
    g_sendHandle = CM_ZODO_INVALID_HANDLE;
    g_receiveHandle = CM_ZODO_INVALID_HANDLE;
    return result;
}

void callback_camif(uint8_t, uintptr_t data, uint32_t length, uint32_t cont, uint32_t)
{
    // Only whole notices are read: a piece or a short message carries no buffer to give back.
    if (data == 0 || cont != 0 || length < sizeof(stSTREAM_NOTICE_t)) {
        return;
    }
    // The library's bytes are valid only during the call: the callbacks get a copy.
    stSTREAM_NOTICE_t copy;
    memcpy(&copy, reinterpret_cast<const void*>(data), sizeof(copy));
    stSTREAM_NOTICE_t* notice = &copy;
    // With noTranslate set to 1 the callbacks get the address exactly as it came in the notice.
    if (!g_noTranslate) {
        notice->addr = static_cast<uint32_t>(CM_MM_phys_to_virt(notice->addr));
    }
    if (notice->code != ZODO_STREAM_NOTICE_MAGIC) {
        printf("[%s] Invalid MagicCode 0x%08lx\n", __func__, static_cast<unsigned long>(notice->code));
        return;
    }
    STREAM_FRAME_CALLBACK callback = nullptr;
    switch (notice->cmd) {
    case STREAM_FRAME_VIDEO: callback = g_callbacks.video; break;
    case STREAM_FRAME_AUDIO: callback = g_callbacks.audio; break;
    case STREAM_FRAME_RAW: callback = g_callbacks.raw; break;
    case STREAM_FRAME_YUV: callback = g_callbacks.yuv; break;
    case STREAM_FRAME_JPEG:
        callback = g_callbacks.jpeg;
        // buf[2] is word 6, the stream number. The captureless lambda converts to a plain function
        // pointer and drops the argument; filesave_proc returns 0 or -1, so the buffer is released
        // below whether or not the picture was stored.
        if (notice->buf[2] == STREAM_JPEG_FILE_STREAM) {
            callback = [](stSTREAM_NOTICE_t* n, void*) { return filesave_proc(n); };
        }
        break;
    // An unknown frame type finds no callback but still reaches the release, so its buffer is not
    // lost to the sender.
    default: break;
    }
    if (callback != nullptr && callback(notice, g_callbacks.arg) > 0) {
        return;
    }
    sendRelease(*notice, notice->cmd);
}

// Here the message itself is the frame: the callback gets its pointer and length in a made-up
// video notice. The callback's result is ignored and "OK" follows at once, so it must finish with
// the data before it returns.
void callback_simple(uint8_t, uintptr_t data, uint32_t length, uint32_t, uint32_t)
{
    const uintptr_t shared = CM_MM_phys_to_virt(STREAM_SIMPLE_PHYS_ADDR);
    const uintptr_t shared2 = CM_MM_phys_to_virt(STREAM_SIMPLE_PHYS_ADDR2);
    stSTREAM_NOTICE_t notice{};
    notice.cmd = STREAM_FRAME_VIDEO;
    notice.size = length;
    notice.addr = static_cast<uint32_t>(data);
    g_callbacks.video(&notice, g_callbacks.arg);
    // The word is copied after the callback has run and only if both addresses could be mapped.
    if (shared != CM_MM_INVALID_ADDR && shared2 != CM_MM_INVALID_ADDR) {
        *reinterpret_cast<volatile uint32_t*>(shared) = *reinterpret_cast<volatile uint32_t*>(shared2);
    }
    std::lock_guard<std::mutex> lock(g_releaseMutex);
    if (CM_ZODO_Send(g_sendHandle, "OK", 2, 1) != 0) {
        printf("[%s] ZODO send error\n", __func__);
    }
}

int camlink_release_buffer(const stSTREAM_NOTICE_t* notice)
{
    return sendRelease(*notice, notice->cmd);
}

int filesave_proc(stSTREAM_NOTICE_t* notice)
{
    // The stated length is the RTOS's word: only bytes of the frame's own region are saved.
    const char* data = reinterpret_cast<const char*>(framelink::frameData(notice->addr, notice->size, false));
    if (data == nullptr) {
        LOG_ERROR("JPEG frame of %u bytes at 0x%08x beyond its memory region, not saved", notice->size, notice->addr);
        return -1;
    }
    std::string path;
    {
        // The controller lives only in this block, so it is gone before the file is opened.
        dcf::ClDcfController controller(dcf::DCF_DEVICE_USB);
        controller.getDcfFileList(std::string("100_ZUVO"), kDcfPattern);
        path = controller.getNextFileInfo(0, kDcfPattern).fullPath;
    }
    const int fd = open(am::devicePath(path).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        printf("%s: failed to open %s \n", __func__, path.c_str());
        return -1;
    }
    // A short write goes on from where it stopped; a failed one leaves no partial picture.
    uint32_t written = 0;
    // If 4096 of 5000 bytes are written, the next round starts at offset 4096 and asks for the
    // remaining 904. An interrupted call is repeated with nothing counted.
    while (written < notice->size) {
        const ssize_t n = write(fd, data + written, notice->size - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes counts as a failure too; otherwise the loop could spin without
        // progress.
        if (n <= 0) {
            printf("ssize = 0x%04x", written);
            printf("%s: failed to write %s 0x%08x(0x%04x)\n", __func__, path.c_str(), notice->addr, notice->size);
            close(fd);
            unlink(am::devicePath(path).c_str());
            return -1;
        }
        written += static_cast<uint32_t>(n);
    }
    close(fd);
    return 0;
}
