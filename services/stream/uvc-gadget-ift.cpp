// UVC gadget loop of feedward: host requests on the streaming interface and zero-copy frames from the stream channel.
#include "uvc-gadget-ift.h"

#include "cameraChannelWait.h"
#include "streamChannel.h"
#include "uvcGadgetPort.h"

#include "am_log.h"

#include <sys/eventfd.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

// ---- formats and frames ----------------------------------------------------------------------------

namespace {

// The order of the rows is part of the protocol: a frame index from the host is the row position
// plus one, so UHD is 1 and VGA is 7. Intervals within a row must ascend, because
// processStreamingData takes the first one that is long enough. The zero-width row ends the scan
// in frameCount.
const uvcFrameEntry kMjpgSuper[] = {
    {"UHD", 3840, 2160, {333333}},        {"FHD", 1920, 1080, {333333}}, {"HD", 1280, 720, {166666, 333333}},
    {"QUXGA", 3200, 2400, {333333}},      {"UXGA", 1600, 1200, {333333}}, {"XGA", 1024, 768, {333333}},
    {"VGA", 640, 480, {333333}},          {nullptr, 0, 0, {0}},
};
// The same rows in the same order as the SuperSpeed table, so frame indices mean the same size in
// both. The two largest sizes get 2500000 (250 ms, 4 frames a second) in place of 333333 (about 30
// a second).
const uvcFrameEntry kMjpgOther[] = {
    {"UHD", 3840, 2160, {2500000}},       {"FHD", 1920, 1080, {333333}}, {"HD", 1280, 720, {166666, 333333}},
    {"QUXGA", 3200, 2400, {2500000}},     {"UXGA", 1600, 1200, {333333}}, {"XGA", 1024, 768, {333333}},
    {"VGA", 640, 480, {333333}},          {nullptr, 0, 0, {0}},
};
// Shared by both speed tables. Uncompressed frames are large, UHD being 3840 * 2160 * 2 = 16588800
// bytes, hence the long intervals: 5000000 is 2 frames a second.
const uvcFrameEntry kYuyv[] = {
    {"UHD", 3840, 2160, {5000000}},   {"FHD", 1920, 1080, {2000000}}, {"HD", 1280, 720, {1000000}},
    {"QUXGA", 3200, 2400, {5000000}}, {"UXGA", 1600, 1200, {2000000}}, {"XGA", 1024, 768, {666666}},
    {"VGA", 640, 480, {333333}},      {nullptr, 0, 0, {0}},
};

// Must match the number of entries in uvcFormatTable::formats, since format indices from the host
// are clamped to it before the array is read.
constexpr int kFormatCount = 2;
// Slept on the loop thread after a disconnect, a stream on and a stream off. No event, finished
// buffer or frame is handled during that time.
constexpr auto kEventPause = std::chrono::milliseconds(400);
constexpr long kStreamingWaitSeconds = 2;

}  // namespace

// A format index from the host is the position here plus one: MJPG is 1 and YUYV is 2 in both
// tables.
const uvcFormatTable uvcFormatTableSuper = {{{UVC_FOURCC_MJPG, kMjpgSuper}, {UVC_FOURCC_YUYV, kYuyv}}};
const uvcFormatTable uvcFormatTableOther = {{{UVC_FOURCC_MJPG, kMjpgOther}, {UVC_FOURCC_YUYV, kYuyv}}};

namespace {

const uvcFormatTable& formatTable(const uvc_device* dev)
{
    // Each speed code other than SuperSpeed gets the slower table, including the 0 a device holds
    // before its first connect event.
    return dev->speed == UVC_SPEED_SUPER ? uvcFormatTableSuper : uvcFormatTableOther;
}

int frameCount(const uvcFormatEntry& format)
{
    int n = 0;
    while (format.frames[n].width != 0) {
        ++n;
    }
    return n;
}

// The bound of 8 covers a row that fills the whole array and so has no terminating 0. The HD row
// {166666, 333333} gives 2.
int intervalCount(const uvcFrameEntry& frame)
{
    int n = 0;
    while (n < 8 && frame.intervals[n] != 0) {
        ++n;
    }
    return n;
}

// YUYV takes two bytes per pixel, so VGA gives 640 * 480 * 2 = 614400. The size of an MJPG frame
// varies with its content, so a fixed upper bound stands in for it whatever the resolution.
uint32_t maxFrameSize(const uvcFormatEntry& format, const uvcFrameEntry& frame)
{
    return format.fcc == UVC_FOURCC_YUYV ? frame.width * frame.height * 2 : UVC_MJPG_MAX_FRAME_SIZE;
}

// ---- hooks ------------------------------------------------------------------------------------------

// Set by the UVC thread before its loop runs; read by that loop only.
UvcDeviceHook g_hookConnect, g_hookDisconnect, g_hookSetup, g_hookData, g_hookStreamon, g_hookStreamoff;
UvcCommandHook g_hookCameraCommand;
UvcSettingHook g_hookSetting, g_hookSettingDirect, g_hookSettingAction;

}  // namespace

// Each setter replaces the earlier hook without a lock, so it has to run before the loop thread
// starts reading them. An empty function switches the hook off again.
void setUvcHookConnect(UvcDeviceHook hook) { g_hookConnect = std::move(hook); }
void setUvcHookDisconnect(UvcDeviceHook hook) { g_hookDisconnect = std::move(hook); }
void setUvcHookSetup(UvcDeviceHook hook) { g_hookSetup = std::move(hook); }
void setUvcHookData(UvcDeviceHook hook) { g_hookData = std::move(hook); }
void setUvcHookStreamon(UvcDeviceHook hook) { g_hookStreamon = std::move(hook); }
void setUvcHookStreamoff(UvcDeviceHook hook) { g_hookStreamoff = std::move(hook); }
void setUvcHookCameraCommand(UvcCommandHook hook) { g_hookCameraCommand = std::move(hook); }
void setUvcHookSetting(UvcSettingHook hook) { g_hookSetting = std::move(hook); }
void setUvcHookSettingDirect(UvcSettingHook hook) { g_hookSettingDirect = std::move(hook); }
void setUvcHookSettingAction(UvcSettingHook hook) { g_hookSettingAction = std::move(hook); }

// Calling an empty std::function throws, so the test is what makes an unset hook harmless. The
// do/while lets the macro stand as a single statement.
#define UVC_CALL_HOOK(hook, arg) \
    do {                         \
        if (hook) {              \
            hook(arg);           \
        }                        \
    } while (0)

// The wrappers call the hook directly on the thread of the caller, so a slow device hook holds up
// the loop.
void uvc_hook_connect(uvc_device* dev) { UVC_CALL_HOOK(g_hookConnect, dev); }
void uvc_hook_disconnect(uvc_device* dev) { UVC_CALL_HOOK(g_hookDisconnect, dev); }
void uvc_hook_setup(uvc_device* dev) { UVC_CALL_HOOK(g_hookSetup, dev); }
void uvc_hook_data(uvc_device* dev) { UVC_CALL_HOOK(g_hookData, dev); }
void uvc_hook_streamon(uvc_device* dev) { UVC_CALL_HOOK(g_hookStreamon, dev); }
void uvc_hook_streamoff(uvc_device* dev) { UVC_CALL_HOOK(g_hookStreamoff, dev); }
int uvc_hook_camera_command(camlink_cmd* cmd) { return g_hookCameraCommand ? g_hookCameraCommand(cmd) : 0; }
void uvc_hook_setting(const camera_setting_value& v) { UVC_CALL_HOOK(g_hookSetting, v); }
void uvc_hook_setting_direct(const camera_setting_value& v) { UVC_CALL_HOOK(g_hookSettingDirect, v); }
void uvc_hook_setting_action(const camera_setting_value& v) { UVC_CALL_HOOK(g_hookSettingAction, v); }

// ---- frame queue ------------------------------------------------------------------------------------

namespace {

// The list functions take no lock themselves. The caller holds the queue mutex, except during
// set-up, before the receive callback is registered.
void listAppend(uvc_frame_list& list, uvc_frame_node* node)
{
    node->next = nullptr;
    if (list.tail == nullptr) {
        list.head = node;
    } else {
        list.tail->next = node;
    }
    list.tail = node;
}

uvc_frame_node* listPopHead(uvc_frame_list& list)
{
    uvc_frame_node* node = list.head;
    if (node != nullptr) {
        list.head = node->next;
        // A stale tail would make the next listAppend link behind a node that has left the list,
        // and head would stay null.
        if (list.head == nullptr) {
            list.tail = nullptr;
        }
        node->next = nullptr;
    }
    return node;
}

// Unlinks the first node whose data address is addr; null when none is.
uvc_frame_node* listTake(uvc_frame_list& list, uintptr_t addr)
{
    uvc_frame_node* prev = nullptr;
    for (uvc_frame_node* node = list.head; node != nullptr; prev = node, node = node->next) {
        if (static_cast<uintptr_t>(node->notice.addr) != addr) {
            continue;
        }
        (prev == nullptr ? list.head : prev->next) = node->next;
        // When the last node is taken the tail moves back to its predecessor, or to null if it was
        // also the first.
        if (list.tail == node) {
            list.tail = prev;
        }
        node->next = nullptr;
        return node;
    }
    return nullptr;
}

// Gives the in-flight frame at addr back to the RTOS and frees its node.
void releaseInflight(uvc_frame_queue* queue, uintptr_t addr)
{
    // An address that is not in flight changes nothing, so a frame that uvc_stream_stop has
    // already returned is not released twice.
    std::lock_guard<std::mutex> lock(queue->mutex);
    uvc_frame_node* node = listTake(queue->inflightList, addr);
    if (node != nullptr) {
        // The release comes before the node joins the free list and under the lock, because the
        // receive thread may overwrite the notice of a free node at once.
        camlink_release_buffer(&node->notice);
        listAppend(queue->freeList, node);
    }
}

}  // namespace

// Runs on the receive thread as the stream channel callback. It returns 1 when the queue has taken
// the frame and 0 when it has not. A taken frame stays with the queue until camlink_release_buffer
// is called for it.
int uvc_frame_enqueue(stSTREAM_NOTICE_t* notice, void* arg)
{
    uvc_frame_queue* queue = static_cast<uvc_frame_queue*>(arg);
    if (!queue->streaming || !queue->accepting) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        uvc_frame_node* node = listPopHead(queue->freeList);
        // With UVC_BUFFER_COUNT nodes the queue holds at most two frames, ready and in flight
        // together. A further frame is refused rather than made to wait.
        if (node == nullptr) {
            return 0;
        }
        node->notice = *notice;
        listAppend(queue->readyList, node);
    }
    // The signal follows the append, so a loop woken by it finds the node in the ready list. The
    // lock is already dropped, so the loop need not wait for it.
    const uint64_t one = 1;
    if (write(queue->eventFd, &one, sizeof(one)) < 0) {
        LOG_ERROR("Failed to signal the frame queue: %s", strerror(errno));
    }
    return 1;
}

// Can be called again without harm: the two flags tested below skip whatever is already stopped.
// It runs on a disconnect, on a stream off and once more when the loop ends.
int uvc_stream_stop(uvc_device* dev)
{
    uvc_frame_queue* queue = dev->queue;
    // Closed first, so that the receive callback turns new frames away while the rest is being
    // taken down.
    queue->accepting = false;
    dev->streaming = false;
    if (dev->videoRunning) {
        // The device is stopped before any frame goes back below, because queued buffers point
        // straight into the memory of those frames.
        dev->port->streamOff();
        uint32_t count = 0;
        // The request is for zero buffers. If the port leaves the count at 0, nbufs keeps its
        // value, so the next stream on still has a number to ask for.
        if (dev->port->requestBuffers(&count) == 0 && count != 0) {
            dev->nbufs = count;
            dev->freeMask = (1u << count) - 1;
            dev->freeCount = static_cast<int>(count);
        }
        dev->videoRunning = false;
        dev->streamStarted = false;
    }
    if (queue->streaming) {
        queue->streaming = false;
        queue->accepting = false;
        std::lock_guard<std::mutex> lock(queue->mutex);
        // Ready frames join behind those in flight, so one loop returns them all, oldest first.
        while (uvc_frame_node* node = listPopHead(queue->readyList)) {
            listAppend(queue->inflightList, node);
        }
        while (uvc_frame_node* node = listPopHead(queue->inflightList)) {
            camlink_release_buffer(&node->notice);
            listAppend(queue->freeList, node);
        }
    }
    return 0;
}

// ---- streaming interface ----------------------------------------------------------------------------

void uvc_probe_fill(uvc_device* dev, uvc_streaming_control* ctrl, int iframe, int iformat)
{
    // Negative indices count from the end. For (-1, -1), format -1 + 2 = 1 is YUYV and frame -1 +
    // 7 = 6 is VGA, reported to the host as format 2, frame 7.
    if (iformat < 0) {
        iformat += kFormatCount;
    }
    if (iformat < 0 || iformat >= kFormatCount) {
        return;
    }
    const uvcFormatEntry& format = formatTable(dev).formats[iformat];
    const int frames = frameCount(format);
    if (iframe < 0) {
        iframe += frames;
    }
    // An index that is still out of range leaves the caller's structure untouched.
    if (iframe < 0 || iframe >= frames) {
        return;
    }
    const uvcFrameEntry& frame = format.frames[iframe];
    memset(ctrl, 0, sizeof(*ctrl));
    ctrl->bmHint = 1;
    ctrl->bFormatIndex = static_cast<uint8_t>(iformat + 1);
    ctrl->bFrameIndex = static_cast<uint8_t>(iframe + 1);
    ctrl->dwFrameInterval = frame.intervals[0];
    ctrl->dwMaxVideoFrameSize = maxFrameSize(format, frame);
    // With the defaults this is 1 * 1024 * (0 + 1) = 1024. At SuperSpeed with a burst of 15 it
    // becomes 1024 * 16 = 16384, so setSpeed must have run before.
    ctrl->dwMaxPayloadTransferSize = dev->mult * dev->maxpkt * (dev->burst + 1);
    ctrl->bmFramingInfo = 3;
    ctrl->bPreferedVersion = 1;
    ctrl->bMinVersion = 0;
    ctrl->bMaxVersion = 1;
}

namespace {

void processStreamingSetup(uvc_device* dev, uint8_t bRequest, uint8_t selector, uvc_request_data* resp)
{
    // Returning here leaves the stall length that uvc_events_process put into the response, so an
    // unknown selector is refused.
    if (selector != UVC_VS_PROBE_CONTROL && selector != UVC_VS_COMMIT_CONTROL) {
        return;
    }
    uvc_streaming_control* ctrl = reinterpret_cast<uvc_streaming_control*>(resp->data);
    resp->length = sizeof(uvc_streaming_control);
    switch (bRequest) {
    // The values themselves arrive in the data stage. The selector is kept so that
    // processStreamingData knows whether to write the probe or the commit.
    case UVC_SET_CUR: dev->control = selector; break;
    case UVC_GET_CUR: *ctrl = selector == UVC_VS_PROBE_CONTROL ? dev->probe : dev->commit; break;
    case UVC_GET_MIN:
    case UVC_GET_DEF: uvc_probe_fill(dev, ctrl, 0, 0); break;
    // The maximum is the last frame of the last format, not the largest picture: YUYV at VGA.
    case UVC_GET_MAX: uvc_probe_fill(dev, ctrl, -1, -1); break;
    case UVC_GET_RES: memset(ctrl, 0, sizeof(*ctrl)); break;
    case UVC_GET_LEN:
        // The length is sent as two bytes, low byte first. The structure is shorter than 256
        // bytes, so the high byte is 0.
        resp->data[0] = sizeof(uvc_streaming_control);
        resp->data[1] = 0;
        resp->length = 2;
        break;
    case UVC_GET_INFO:
        resp->data[0] = 3;
        resp->length = 1;
        break;
    default: resp->length = UVC_STALL_LENGTH; break;
    }
}

void processSetup(uvc_device* dev, const usb_ctrlrequest& req, uvc_request_data* resp)
{
    // Saved for the data event, which brings the payload but not the request it belongs to.
    dev->savedRequestType = req.bRequestType;
    dev->savedRequest = req.bRequest;
    dev->savedValue = req.wValue;
    dev->savedIndex = req.wIndex;
    // Cleared on each setup, so a probe or commit selector from an earlier request cannot direct
    // the data of this one.
    dev->control = 0;
    if ((req.bRequestType & USB_TYPE_MASK) == USB_TYPE_STANDARD) {
        resp->length = 0;
    } else if ((req.bRequestType & USB_TYPE_MASK) == USB_TYPE_CLASS &&
               (req.bRequestType & USB_RECIP_MASK) == USB_RECIP_INTERFACE) {
        // The low byte of wIndex names the interface and the high byte the entity: 0x0200 is
        // entity 2 on interface 0. The selector sits in the high byte of wValue. Other interfaces
        // keep the stall response.
        const uint8_t interface = req.wIndex & 0xFF;
        const uint8_t selector = req.wValue >> 8;
        if (interface == 0) {
            uvc_events_process_control(dev, req.bRequest, req.wIndex >> 8, selector, resp);
        } else if (interface == 1) {
            processStreamingSetup(dev, req.bRequest, selector, resp);
        }
    }
    // The hook runs before the answer is sent, so the host waits for it.
    uvc_hook_setup(dev);
    dev->port->sendResponse(*resp);
}

void clearSavedRequest(uvc_device* dev)
{
    dev->savedRequestType = 0;
    dev->savedRequest = 0;
    dev->savedValue = 0;
    dev->savedIndex = 0;
}

// Data stage on the streaming interface: false when it is to be stalled.
bool processStreamingData(uvc_device* dev, const uvc_request_data& data)
{
    uvc_streaming_control* target = dev->control == 1 ? &dev->probe : dev->control == 2 ? &dev->commit : nullptr;
    if (target == nullptr) {
        return false;
    }
    // Zeroed first, so fields missing from a short payload read as 0 and fall to the first format,
    // frame and interval. The length is clamped at both ends, as it comes with the event.
    uvc_streaming_control asked{};
    const int32_t length = std::min<int32_t>(std::max<int32_t>(data.length, 0), sizeof(asked));
    memcpy(&asked, data.data, static_cast<size_t>(length));

    const uvcFormatTable& table = formatTable(dev);
    // An index of 0 becomes 1 and one past the end becomes the last, so format 9 is answered with
    // 2. The host gets the nearest valid choice instead of an error.
    const int iformat = asked.bFormatIndex == 0 ? 1 : std::min<int>(asked.bFormatIndex, kFormatCount);
    const uvcFormatEntry& format = table.formats[iformat - 1];
    const int frames = frameCount(format);
    const int iframe = asked.bFrameIndex == 0 ? 1 : std::min<int>(asked.bFrameIndex, frames);
    const uvcFrameEntry& frame = format.frames[iframe - 1];
    const int intervals = intervalCount(frame);
    // The longest interval is the fallback when the host asks for more than the row has. In the
    // SuperSpeed HD row, 200000 gives 333333, 0 gives 166666 and 400000 falls back to 333333. Each
    // row needs at least one interval for this index to be valid.
    uint32_t interval = frame.intervals[intervals - 1];
    for (int i = 0; i < intervals; ++i) {
        if (frame.intervals[i] >= asked.dwFrameInterval) {
            interval = frame.intervals[i];
            break;
        }
    }
    // Just the negotiated fields are written. The others keep the values uvc_probe_fill set on
    // connect.
    target->bFormatIndex = static_cast<uint8_t>(iformat);
    target->bFrameIndex = static_cast<uint8_t>(iframe);
    target->dwFrameInterval = interval;
    target->dwMaxVideoFrameSize = maxFrameSize(format, frame);
    // A probe is a trial and changes nothing else. A commit sets the format for the stream, and
    // its imgsize is the limit processFrames holds each frame to.
    if (target == &dev->commit) {
        dev->fcc = format.fcc;
        dev->width = frame.width;
        dev->height = frame.height;
        dev->interval = interval;
        dev->imgsize = target->dwMaxVideoFrameSize;
    }
    return true;
}

void processData(uvc_device* dev, const uvc_request_data& data, uvc_request_data* resp)
{
    // Data is interpreted just for a class SET_CUR sent to an interface. For anything else the
    // saved request is dropped and the hook still runs.
    if (dev->savedRequestType != (USB_TYPE_CLASS | USB_RECIP_INTERFACE) || dev->savedRequest != UVC_SET_CUR) {
        clearSavedRequest(dev);
        uvc_hook_data(dev);
        return;
    }
    const uint8_t interface = dev->savedIndex & 0xFF;
    bool accepted = false;
    if (interface == 0) {
        accepted = uvc_events_process_control_data(dev, dev->savedIndex >> 8, dev->savedValue >> 8, &data) == 0;
    } else if (interface == 1) {
        accepted = processStreamingData(dev, data);
    }
    // Cleared before the outcome is handled, so a second data event without a new setup is not
    // applied to the old request.
    clearSavedRequest(dev);
    if (!accepted) {
        // The response still carries the stall length, which is how a refusal reaches the host.
        // Accepted data gets no response here.
        dev->port->sendResponse(*resp);
        return;
    }
    uvc_hook_data(dev);
}

void setSpeed(uvc_device* dev, int speed)
{
    dev->speed = speed;
    // Worked out from the source values, which stay unchanged, so a reconnect at another speed
    // starts from the full limits. A source burst of 20 becomes 15 at SuperSpeed and 0 otherwise;
    // a packet size of 1024 becomes 1023 at full speed.
    dev->burst = speed == UVC_SPEED_SUPER ? std::min<uint32_t>(dev->burstSource, 15) : 0;
    dev->maxpkt = std::min<uint32_t>(dev->maxpktSource, speed == UVC_SPEED_FULL ? 1023 : 1024);
}

void processStreamOn(uvc_device* dev)
{
    uint32_t count = dev->nbufs;
    if (dev->port->requestBuffers(&count) != 0) {
        // Nothing to queue frames into: the queue stays closed and the host is not reported as streaming.
        LOG_ERROR("Failed VIDIOC_REQBUFS: %s", strerror(errno));
        return;
    }
    if (count != 0) {
        // The port may grant another number than was asked for. Two buffers give the mask (1 << 2)
        // - 1 = 3, one bit per free buffer, and freeCount always has to match the bits set.
        dev->nbufs = std::min<uint32_t>(count, UVC_BUFFER_COUNT);
        dev->freeMask = (1u << dev->nbufs) - 1;
        dev->freeCount = static_cast<int>(dev->nbufs);
    }
    dev->streaming = true;
    dev->queue->streaming = true;
    // Opened last, once the buffers are there. The video output itself starts later, when
    // processFrames has queued its first frame.
    dev->queue->accepting = true;
    uvc_hook_streamon(dev);
}

}  // namespace

void uvc_events_process(uvc_device* dev, const v4l2_event& event)
{
    const uvc_event* uvc = reinterpret_cast<const uvc_event*>(&event.u.data);
    uvc_request_data resp{};
    // Refusal is the default: a setup handler has to overwrite the length for the request to
    // succeed.
    resp.length = UVC_STALL_LENGTH;
    switch (event.type) {
    case UVC_EVENT_CONNECT:
        // The speed comes first, because uvc_probe_fill takes its table and payload size from it.
        setSpeed(dev, static_cast<int>(uvc->speed));
        uvc_probe_fill(dev, &dev->probe, 0, 0);
        uvc_probe_fill(dev, &dev->commit, 0, 0);
        uvc_hook_connect(dev);
        break;
    case UVC_EVENT_DISCONNECT:
        uvc_stream_stop(dev);
        uvc_hook_disconnect(dev);
        std::this_thread::sleep_for(kEventPause);
        break;
    case UVC_EVENT_STREAMON:
        processStreamOn(dev);
        std::this_thread::sleep_for(kEventPause);
        break;
    case UVC_EVENT_STREAMOFF:
        uvc_stream_stop(dev);
        uvc_hook_streamoff(dev);
        std::this_thread::sleep_for(kEventPause);
        break;
    case UVC_EVENT_SETUP: processSetup(dev, uvc->req, &resp); break;
    case UVC_EVENT_DATA: processData(dev, uvc->data, &resp); break;
    default: break;
    }
}

// ---- the loop ---------------------------------------------------------------------------------------

namespace {

// A buffer the gadget has finished with: its frame goes back to the RTOS, also when it carries
// the error flag (a node kept for it would stop the video once both are lost).
void processBufferDone(uvc_device* dev)
{
    uint32_t index = 0;
    uint32_t flags = 0;
    uintptr_t userptr = 0;
    if (dev->port->dequeueBuffer(&index, &userptr, &flags) != 0) {
        return;
    }
    // A bit that is already set is not counted again, which keeps freeCount equal to the bits in
    // the mask. The bound keeps the shift within 32 bits.
    if (index < 32 && (dev->freeMask & (1u << index)) == 0) {
        dev->freeMask |= 1u << index;
        ++dev->freeCount;
    }
    // The buffer was queued with the address of the frame, so the address that comes back
    // identifies the node.
    releaseInflight(dev->queue, userptr);
}

int lowestFreeBuffer(const uvc_device* dev)
{
    for (unsigned int i = 0; i < dev->nbufs; ++i) {
        if (dev->freeMask & (1u << i)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Queues ready frames while buffers are free.
void processFrames(uvc_device* dev)
{
    uvc_frame_queue* queue = dev->queue;
    uint64_t count = 0;
    // Reading resets the counter, however many frames it stands for. It comes before the list is
    // looked at, so a frame added later signals again. The number is not used: the ready list
    // decides how much there is to do.
    if (read(queue->eventFd, &count, sizeof(count)) < 0) {
        count = 0;
    }
    for (;;) {
        // Looked for before a frame is popped, so without a free buffer the frame stays in the
        // ready list.
        const int index = lowestFreeBuffer(dev);
        if (index < 0 || !queue->streaming) {
            return;
        }
        stSTREAM_NOTICE_t notice;
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            uvc_frame_node* node = listPopHead(queue->readyList);
            if (node == nullptr) {
                return;
            }
            // In flight before the port sees it, so each failure below can return it by address.
            // The copy of the notice lets the port calls run without the lock.
            listAppend(queue->inflightList, node);
            notice = node->notice;
        }
        const uintptr_t addr = notice.addr;
        // No usable data (untranslated or no address) or more than the committed image: never queued.
        if (addr == 0 || notice.addr == 0xFFFFFFFFu || notice.size > dev->imgsize) {
            releaseInflight(queue, addr);
            continue;
        }
        if (dev->port->queueBuffer(static_cast<uint32_t>(index), addr, dev->imgsize, notice.size) != 0) {
            LOG_ERROR("Failed VIDIOC_QBUF: %s", strerror(errno));
            releaseInflight(queue, addr);
            continue;
        }
        // Marked as used after the port has accepted it. A failed queueBuffer leaves the buffer
        // free for the next frame.
        dev->freeMask &= ~(1u << index);
        --dev->freeCount;
        // The output is started with the first buffer already queued. videoRunning then tells the
        // loop to collect finished buffers and uvc_stream_stop that there is something to turn
        // off.
        if (!dev->streamStarted) {
            if (dev->port->streamOn() != 0) {
                // The buffer comes back with the stream off; the frame returns and the next one tries again.
                LOG_ERROR("Failed VIDIOC_STREAMON: %s", strerror(errno));
                dev->port->streamOff();
                dev->freeMask |= 1u << index;
                ++dev->freeCount;
                releaseInflight(queue, addr);
                continue;
            }
            dev->streamStarted = true;
            dev->videoRunning = true;
        }
    }
}

void runLoop(uvc_device* dev)
{
    uvc_frame_queue* queue = dev->queue;
    for (;;) {
        fd_set readFds, writeFds, exceptFds;
        // select overwrites the sets, and on Linux the timeout too, so they are all built anew on
        // each pass.
        FD_ZERO(&readFds);
        FD_ZERO(&writeFds);
        FD_ZERO(&exceptFds);
        int maxFd = -1;
        // Ready frames wait for a free buffer: without one the counter would wake the wait for nothing.
        const bool framesWanted = !queue->streaming || dev->freeCount > 0;
        if (framesWanted) {
            FD_SET(queue->eventFd, &readFds);
            maxFd = queue->eventFd;
        }
        dev->port->addToWait(&readFds, &writeFds, &exceptFds, dev->streaming, &maxFd);
        timeval limit{kStreamingWaitSeconds, 0};
        // Without a stream the wait has no limit. While streaming it ends after two seconds at the
        // latest, and a timeout just starts another pass.
        const int ready = select(maxFd + 1, &readFds, &writeFds, &exceptFds,
                                 dev->streaming ? &limit : nullptr);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            LOG_ERROR("select error %d, %s", errno, strerror(errno));
            return;
        }
        if (ready == 0) {
            continue;
        }
        bool event = false;
        bool bufferDone = false;
        dev->port->woke(&readFds, &writeFds, &exceptFds, &event, &bufferDone);
        if (event) {
            v4l2_event ev{};
            if (dev->port->dequeueEvent(&ev) == 0) {
                uvc_events_process(dev, ev);
            }
        }
        // The event handled just above may have stopped the stream, so videoRunning is tested
        // again before a buffer is collected.
        if (bufferDone && dev->videoRunning) {
            processBufferDone(dev);
        }
        // Comes after the finished buffers, so a buffer freed in this pass can take a ready frame
        // at once.
        if (framesWanted && FD_ISSET(queue->eventFd, &readFds)) {
            processFrames(dev);
        }
    }
}

}  // namespace

namespace {

// Takes the frames while the device cannot be used: it never accepts, so each goes back at once.
uvc_frame_queue g_closedQueue;

int runWith(ClUvcGadgetPort* port)
{
    // A run whose device failed left the channel open for the closed queue; this run takes it over.
    Stream_zodo_ch_close();
    auto queue = std::make_unique<uvc_frame_queue>();
    queue->eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (queue->eventFd < 0) {
        LOG_ERROR("Failed eventfd: %s", strerror(errno));
        return 1;
    }
    for (uvc_frame_node& node : queue->nodes) {
        // No lock is needed yet, as the callback that shares the lists is registered further down.
        listAppend(queue->freeList, &node);
    }
    stSTREAM_CALLBACKS_t callbacks = {nullptr, nullptr, nullptr, uvc_frame_enqueue, uvc_frame_enqueue,
                                      queue.get()};
    // A camera not up yet (it may come after Linux): the loop starts once its channels open.
    const auto openChannels = [&callbacks]() -> const char* {
        return Stream_zodo_ch_init(&callbacks, 0, 0, ZODO_CH_STREAM_NOTICE, ZODO_CH_STREAM_RELEASE) < 0
                   ? "Failed open the stream channels"
                   : nullptr;
    };
    am::service::openWhenCameraThere("stream channels 6 and 7", openChannels);
    uvc_controls_reset_roll();

    uint32_t capabilities = 0;
    if (port == nullptr || port->queryCapabilities(&capabilities) != 0 ||
        (capabilities & V4L2_CAP_VIDEO_OUTPUT) == 0) {
        LOG_ERROR("Failed to open /dev/video0 as a video output device");
        // The local queue is destroyed on return, so the channel is closed and reopened on the
        // static one before that. Its streaming flag is never set, so uvc_frame_enqueue refuses
        // each frame.
        Stream_zodo_ch_close();
        callbacks.arg = &g_closedQueue;
        Stream_zodo_ch_init(&callbacks, 0, 0, ZODO_CH_STREAM_NOTICE, ZODO_CH_STREAM_RELEASE);
        close(queue->eventFd);
        return 1;
    }
    uvc_device dev;
    dev.devname = "/dev/video0";
    dev.queue = queue.get();
    dev.port = port;
    queue->dev = &dev;
    const uint32_t events[] = {UVC_EVENT_CONNECT, UVC_EVENT_DISCONNECT, UVC_EVENT_SETUP,
                               UVC_EVENT_DATA,    UVC_EVENT_STREAMON,   UVC_EVENT_STREAMOFF};
    for (uint32_t type : events) {
        port->subscribeEvent(type);
    }
    runLoop(&dev);

    uvc_stream_stop(&dev);
    // The channel closes before the eventfd and the queue go away, because its callback uses both.
    Stream_zodo_ch_close();
    close(queue->eventFd);
    return 0;
}

}  // namespace

int uvc_gadget_run_on(ClUvcGadgetPort& port)
{
    return runWith(&port);
}

int uvc_gadget_run()
{
    // Owned here for the whole run. A null port is passed on too, so that runWith still hands the
    // channel to the closed queue before it returns 1.
    std::unique_ptr<ClUvcGadgetPort> port = openUvcGadgetPort("/dev/video0");
    return runWith(port.get());
}
