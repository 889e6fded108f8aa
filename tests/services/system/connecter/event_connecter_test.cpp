// The event connecter's table: each message of the event service as the answer to the hub's poll, through
// the real connecter, with the request words, the block, rtossim, the stand-ins and the fake screen.
#include "connecter_rows.h"

#include "clEventConnecter.h"
#include "eventReaders.h"
#include "requestWords.h"

namespace {

using namespace connecter_rows;
using namespace request_words;


// The writable mount, expected after a card insertion or a successful format, unless mass storage
// mode and the USB cable are both on: mode 1 with cable 0 still mounts writable. The card's
// ZAUTORUN.sh may run only after this command succeeds, so the row with a failing mount lists the
// mount but no script. The text is compared with the command the connecter issues, so a changed
// option there has to be changed here too.
constexpr const char* kMountSd = "mount -t zodofs mnt /run/sd -ofs=8 -o nosuid,nodev";
// Differs from kMountSd by the leading "ro" alone. It is expected when iUsbModeState and
// iUsbCableState are both 1, on the insertion path (403) as well as after a format (404).
constexpr const char* kMountSdReadOnly = "mount -t zodofs mnt /run/sd -ofs=8 -o ro,nosuid,nodev";
// One line in the layout of /proc/mounts: device, mount point, type, options and two numbers. Rows
// that place it make the card look mounted, so a removal has to run umount; the removal row
// without it expects no umount, only the REQ_SD_FORMAT bit and the log.
constexpr const char* kSdMounted = "mnt /run/sd zodofs fs=8,nosuid,nodev 0 0\n";
// The card's script: the sandbox's stand-in, which records its call.
constexpr const char* kAutorun = "#!/bin/sh\nexec \"$AM_CAMERA_ROOT/bin/ZAUTORUN.sh\" \"$@\"\n";
// The same as a plain shell text: the device runs it through the shell all the same.
constexpr const char* kAutorunWithoutInterpreter = "exec \"$AM_CAMERA_ROOT/bin/ZAUTORUN.sh\" \"$@\"\n";
// Compared as exact text, so the order of the keys and the space after each colon and comma
// matter. A success carries no "result" member, whereas a failure carries one even when it is
// empty, as the "format ng without a result" row shows.
const std::string kFormatOk = R"({"dest": "screen", "sd format": {"status": "ok"}, "src": "system"})";

// Builds one row per message: name, id and body, then chained calls. word, targetResolution,
// answer, rule, file and failingCommand prepare the state before the message; gives, bits, offers,
// sends, toScreen, runs, then, log and noLog state what must follow. A word given the same value
// in word and then proves that it was left alone: iHdmiMonitorState 1 before and 1 after at a
// fixed resolution. bits takes two groups of request bits: video ok is bits(0, REQ_VIDEO_SUCCESS),
// while media full is bits(REQ_VIDEO_MEDIA_FULL).
std::vector<stROW_t> eventRows()
{
    const uint32_t kOutputs = 0x200;
    // The status query about the card, sent before the mount both on insertion and after a
    // successful format; a failed format and a removal send none. Its answer does not decide the
    // mount: with {0, 0, 0, 0} the row expects the "Failed getHardwareStatus(0)" log and still
    // "success sd mounted".
    const uint32_t kSdCard = 0x100;
    // For HDMI, targets 0 and 9 are automatic and the others used here are fixed. With an
    // automatic target the text and the aspect choose iHdmiMonitorState: "640x480p59.94fps" gives
    // 4 at aspect 0 and 7 at aspect 1, "480p60fps" gives 8 at aspect 1, and an unknown text falls
    // back to 4. Aspect 2 and a fixed target leave the word as it was, yet a connect still raises
    // REQ_STATUS_CHANGED. A connect of "ng" gives 4 for target 0 and 8 for target 9, and at a
    // fixed target only logs.
    return {
        // --- The frame: parse, "dest", the test message ---
        stROW_t("dest network is refused", 405, R"({"dest": "network", "hdmi": "detect"})")
            .gives(-1)
            .log(R"({"dest": "network", "hdmi": "detect"})"),
        stROW_t("no dest is refused", 402, R"({"focus": {"status": "begin"}})")
            .gives(-1)
            .log(R"({"focus": {"status": "begin"}})"),
        stROW_t("dest not a string", 404, R"({"dest": 1, "still": "ok"})").gives(-1).log(R"({"dest": 1, "still": "ok"})"),
        stROW_t("text that does not parse", 403, R"({"dest": "system", "hdmi")")
            .gives(-1)
            .log("Called ON_IPC_EVENT_STATUS_CHANGED")
            .logStarting("error message: "),
        stROW_t("empty data is a parse error", 404, "").gives(-1).logStarting("error message: "),
        stROW_t("a field without its NUL is read to its end only", 404, std::string(IPC_DATA_SIZE, '{'))
            .gives(-1)
            .logStarting("error message: "),
        stROW_t("test message 1 is only logged", 1, "not json at all").log("Called ON_FROM_EVENT_MESSAGE_TEST"),

        // --- 405 ---
        stROW_t("405 detect", 405, R"({"dest": "system", "hdmi": "detect", "src": "event"})")
            .bits(REQ_EXTERNAL_HDMI_EVENT)
            .log("Called ON_IPC_EVENT_EXTERNAL_HDMI_EVENT")
            .log("HDMI detect Success"),
        stROW_t("405 another word", 405, R"({"dest": "system", "hdmi": "lost"})").noLog("HDMI detect Success"),
        stROW_t("405 without hdmi", 405, R"({"dest": "system"})"),

        // --- 402 ---
        stROW_t("402 focus begin", 402, R"({"dest": "system", "focus": {"status": "begin"}})")
            .offers(2)
            .log("Called ON_IPC_EVENT_RTOS_EVENT_NOTICE"),
        stROW_t("402 focus end", 402, R"({"dest": "system", "focus": {"status": "end"}})").offers(1),
        stROW_t("402 focus other status", 402, R"({"dest": "system", "focus": {"status": 2}})"),
        stROW_t("402 zoom start", 402, R"({"dest": "system", "zoom": {"status": "start"}})").offers(32),
        stROW_t("402 zoom working", 402, R"({"dest": "system", "zoom": {"status": "working"}})"),
        stROW_t("402 focus before zoom", 402,
                R"({"dest": "system", "focus": {"status": "end"}, "zoom": {"status": "start"}})")
            .offers(1),
        stROW_t("402 focus as a string with a zoom object", 402,
                R"({"dest": "system", "focus": "begin", "zoom": {"status": "start"}})")
            .offers(32),
        stROW_t("402 focus as a string alone", 402, R"({"dest": "system", "focus": "begin"})")
            .gives(-1)
            .log(R"(irregular command : {"dest": "system", "focus": "begin"})"),

        // --- 403 HDMI ---
        stROW_t("403 hdmi 4k30fps auto normal", 403,
                R"({"dest": "system", "hdmi": {"connection": {"connect": {"resolution": "4k30fps"}}}})")
            .targetResolution(0)
            .word(W(iAspectRatioState), 0)
            .bits(REQ_STATUS_CHANGED)
            .then(W(iHdmiMonitorState), 2)
            .log("Called ON_IPC_EVENT_STATUS_CHANGED")
            .log("HDMI Resolution 4k30fps")
            .log("auto 4k 16:9"),
        stROW_t("403 hdmi 640x480 aspect normal", 403,
                R"({"dest": "system", "hdmi": {"connection": {"connect": {"resolution": "640x480p59.94fps"}}}})")
            .targetResolution(0)
            .word(W(iAspectRatioState), 0)
            .bits(REQ_STATUS_CHANGED)
            .then(W(iHdmiMonitorState), 4)
            .log("auto 2k 16:9"),
        stROW_t("403 hdmi 640x480 aspect full", 403,
                R"({"dest": "system", "hdmi": {"connection": {"connect": {"resolution": "640x480p59.94fps"}}}})")
            .targetResolution(0)
            .word(W(iAspectRatioState), 1)
            .bits(REQ_STATUS_CHANGED)
            .then(W(iHdmiMonitorState), 7)
            .log("auto VGA 4:3"),
        stROW_t("403 hdmi 480p aspect full auto2", 403,
                R"({"dest": "system", "hdmi": {"connection": {"connect": {"resolution": "480p60fps"}}}})")
            .targetResolution(9)
            .word(W(iAspectRatioState), 1)
            .bits(REQ_STATUS_CHANGED)
            .then(W(iHdmiMonitorState), 8)
            .log("auto 480P 4:3"),
        stROW_t("403 hdmi unknown text aspect full", 403,
                R"({"dest": "system", "hdmi": {"connection": {"connect": {"resolution": "1080i50"}}}})")
            .targetResolution(0)
            .word(W(iAspectRatioState), 1)
            .bits(REQ_STATUS_CHANGED)
            .then(W(iHdmiMonitorState), 4)
            .log("auto 2k 4:3"),
        stROW_t("403 hdmi another aspect writes nothing", 403,
                R"({"dest": "system", "hdmi": {"connection": {"connect": {"resolution": "2k60fps"}}}})")
            .targetResolution(0)
            .word(W(iAspectRatioState), 2)
            .word(W(iHdmiMonitorState), 1)
            .bits(REQ_STATUS_CHANGED)
            .then(W(iHdmiMonitorState), 1)
            .noLog("auto 2k 16:9"),
        stROW_t("403 hdmi fixed resolution", 403,
                R"({"dest": "system", "hdmi": {"connection": {"connect": {"resolution": "4k30fps"}}}})")
            .targetResolution(3)
            .word(W(iHdmiMonitorState), 1)
            .bits(REQ_STATUS_CHANGED)
            .then(W(iHdmiMonitorState), 1)
            .log("manual resolution"),
        stROW_t("403 hdmi connect without a resolution text", 403,
                R"({"dest": "system", "hdmi": {"connection": {"connect": {"resolution": 4}}}})"),
        stROW_t("403 hdmi ng at a fixed resolution", 403,
                R"({"dest": "system", "hdmi": {"connection": {"connect": "ng"}}})")
            .targetResolution(4)
            .word(W(iHdmiMonitorState), 2)
            .then(W(iHdmiMonitorState), 2)
            .log("Connection NG.Successful resolution switching")
            .noLog("Resolution is FHD"),
        stROW_t("403 hdmi ng auto", 403, R"({"dest": "system", "hdmi": {"connection": {"connect": "ng"}}})")
            .targetResolution(0)
            .bits(REQ_STATUS_CHANGED)
            .then(W(iHdmiMonitorState), 4)
            .log("Connection NG.Successful resolution switching")
            .log("Resolution is FHD"),
        stROW_t("403 hdmi ng auto2", 403, R"({"dest": "system", "hdmi": {"connection": {"connect": "ng"}}})")
            .targetResolution(9)
            .bits(REQ_STATUS_CHANGED)
            .then(W(iHdmiMonitorState), 8)
            .log("Resolution is 480p"),
        stROW_t("403 hdmi connect another word", 403, R"({"dest": "system", "hdmi": {"connection": {"connect": "ok"}}})")
            .targetResolution(0)
            .noLog("Connection NG.Successful resolution switching"),
        stROW_t("403 hdmi disconnect with an RGB monitor", 403,
                R"({"dest": "system", "hdmi": {"connection": {"disconnect": "ok"}}})")
            .word(W(iResolutionState), 0)
            .word(W(iRgbMonitorState), 5)
            .answer(0x80040100u, kOutputs, {0, 1, 0, 0})
            .sends({statusQuery(kOutputs)})
            .bits(REQ_STATUS_CHANGED)
            .then(W(iRgbMonitorState), 5)
            .log("HDMI Disconnect Result ok")
            .noLog("HDMI cable not connected.Switch RGB resolution."),
        stROW_t("403 hdmi disconnect without an RGB monitor", 403,
                R"({"dest": "system", "hdmi": {"connection": {"disconnect": "ok"}}})")
            .word(W(iResolutionState), 9)
            .word(W(iRgbMonitorState), 5)
            .sends({statusQuery(kOutputs)})
            .bits(REQ_STATUS_CHANGED)
            .then(W(iRgbMonitorState), 4)
            .log("HDMI cable not connected.Switch RGB resolution."),
        stROW_t("403 hdmi disconnect with a failed query", 403,
                R"({"dest": "system", "hdmi": {"connection": {"disconnect": "ok"}}})")
            .word(W(iResolutionState), 0)
            .rule({{"main", 0x80040100u}, {"sub", kOutputs}, {"action", "send_fail"}})
            .sends({statusQuery(kOutputs)})
            .bits(REQ_STATUS_CHANGED)
            .then(W(iRgbMonitorState), 4)
            .log("Failed getHardwareStatus")
            .log("HDMI cable not connected.Switch RGB resolution."),
        stROW_t("403 hdmi disconnect at a fixed resolution", 403,
                R"({"dest": "system", "hdmi": {"connection": {"disconnect": "ok"}}})")
            .word(W(iResolutionState), 4)
            .log("HDMI Disconnect Result ok"),
        stROW_t("403 hdmi cable inserted", 403, R"({"dest": "system", "hdmi": {"cable": "inserted"}})")
            .log("IPC_VALUE_INSERTED"),
        stROW_t("403 hdmi cable removed", 403, R"({"dest": "system", "hdmi": {"cable": "removed"}})")
            .log("IPC_VALUE_REMOVED"),
        stROW_t("403 hdmi not supported", 403, R"({"dest": "system", "hdmi": {"connection": "not supported"}})")
            .log("HDMI Resolution Not Supported"),
        // What the event service sends for a monitor the camera cannot serve.
        stROW_t("403 hdmi connect not supported", 403,
                R"({"dest": "system", "hdmi": {"connection": {"connect": "not supported"}}})")
            .log("HDMI Resolution Not Supported"),
        stROW_t("403 hdmi empty", 403, R"({"dest": "system", "hdmi": {}})"),

        // --- 403 RGB ---
        stROW_t("403 rgb 4k30fps auto with an HDMI monitor", 403,
                R"({"dest": "system", "rgb": {"connection": {"connect": {"resolution": "4k30fps"}}}})")
            .targetResolution(0)
            .word(W(iRgbMonitorState), 5)
            .sends({statusQuery(kOutputs)})
            .then(W(iRgbMonitorState), 5)
            .log("RGB Resolution 4k30fps")
            .log("auto 4k"),
        stROW_t("403 rgb 2k60fps auto without an HDMI monitor", 403,
                R"({"dest": "system", "rgb": {"connection": {"connect": {"resolution": "2k60fps"}}}})")
            .targetResolution(0)
            .answer(0x80040100u, kOutputs, {0, 1, 0, 0})
            .sends({statusQuery(kOutputs)})
            .bits(REQ_STATUS_CHANGED)
            .then(W(iRgbMonitorState), 4)
            .log("auto 2k")
            .log("HDMI cable not connected, or resolution chaneged form auto to fixed.Switch RGB resolution."),
        stROW_t("403 rgb XGA auto with an HDMI monitor", 403,
                R"({"dest": "system", "rgb": {"connection": {"connect": {"resolution": "1024x768p60fps"}}}})")
            .targetResolution(9)
            .sends({statusQuery(kOutputs)})
            .then(W(iRgbMonitorState), 5)
            .log("auto XGA"),
        stROW_t("403 rgb unknown text auto", 403,
                R"({"dest": "system", "rgb": {"connection": {"connect": {"resolution": "800x600"}}}})")
            .targetResolution(0)
            .sends({statusQuery(kOutputs)})
            .then(W(iRgbMonitorState), 4)
            .log("auto 2k"),
        stROW_t("403 rgb fixed target while the setting says auto", 403,
                R"({"dest": "system", "rgb": {"connection": {"connect": {"resolution": "2k60fps"}}}})")
            .targetResolution(4)
            .word(W(iResolutionState), 0)
            .word(W(iRgbMonitorState), 7)
            .sends({statusQuery(kOutputs)})
            .bits(REQ_STATUS_CHANGED)
            .then(W(iRgbMonitorState), 7)
            .log("manual resolution"),
        stROW_t("403 rgb fixed everywhere with an HDMI monitor", 403,
                R"({"dest": "system", "rgb": {"connection": {"connect": {"resolution": "2k60fps"}}}})")
            .targetResolution(4)
            .word(W(iResolutionState), 4)
            .sends({statusQuery(kOutputs)})
            .log("manual resolution"),
        stROW_t("403 rgb not supported", 403, R"({"dest": "system", "rgb": {"connection": "not supported"}})")
            .log("RGB Resolution Not Supported"),
        stROW_t("403 rgb connect not supported", 403,
                R"({"dest": "system", "rgb": {"connection": {"connect": "not supported"}}})")
            .log("RGB Resolution Not Supported"),
        stROW_t("403 rgb connect of another shape", 403, R"({"dest": "system", "rgb": {"connection": {"connect": "ng"}}})"),
        stROW_t("403 rgb cable inserted", 403, R"({"dest": "system", "rgb": {"cable": "inserted"}})")
            .log("IPC_VALUE_INSERTED"),

        // --- 403 SD card ---
        stROW_t("403 sd inserted", 403, R"({"dest": "system", "sd card": {"status": "inserted"}})")
            .word(W(iSdMountState), 0)
            .sends({statusQuery(kSdCard)})
            .runs(kMountSd)
            .then(W(iSdMountState), 1)
            .log("IPC_VALUE_INSERTED")
            .log("success sd mounted"),
        stROW_t("403 sd inserted in mass storage with the cable", 403,
                R"({"dest": "system", "sd card": {"status": "inserted"}})")
            .word(W(iUsbModeState), 1)
            .word(W(iUsbCableState), 1)
            .sends({statusQuery(kSdCard)})
            .runs(kMountSdReadOnly),
        stROW_t("403 sd inserted in mass storage without the cable", 403,
                R"({"dest": "system", "sd card": {"status": "inserted"}})")
            .word(W(iUsbModeState), 1)
            .word(W(iUsbCableState), 0)
            .sends({statusQuery(kSdCard)})
            .runs(kMountSd),
        stROW_t("403 sd inserted runs the card's autorun", 403, R"({"dest": "system", "sd card": {"status": "inserted"}})")
            .file("/run/sd/ZAUTORUN.sh", kAutorun)
            .sends({statusQuery(kSdCard)})
            .runs(kMountSd)
            .runs("ZAUTORUN.sh"),
        stROW_t("403 sd inserted runs an autorun without a #! line through the shell", 403,
                R"({"dest": "system", "sd card": {"status": "inserted"}})")
            .file("/run/sd/ZAUTORUN.sh", kAutorunWithoutInterpreter)
            .sends({statusQuery(kSdCard)})
            .runs(kMountSd)
            .runs("ZAUTORUN.sh"),
        stROW_t("403 sd inserted but the mount fails", 403, R"({"dest": "system", "sd card": {"status": "inserted"}})")
            .file("/run/sd/ZAUTORUN.sh", kAutorun)
            .failingCommand("mount")
            .word(W(iSdMountState), 1)
            .sends({statusQuery(kSdCard)})
            .runs(kMountSd)
            .gives(-1)
            .then(W(iSdMountState), 0)
            .log("Faild mount zodofs")
            .log("Failed to mount sd."),
        stROW_t("403 sd inserted while the RTOS sees no card", 403,
                R"({"dest": "system", "sd card": {"status": "inserted"}})")
            .answer(0x80040100u, kSdCard, {0, 0, 0, 0})
            .sends({statusQuery(kSdCard)})
            .log("Failed getHardwareStatus(0)")
            .log("success sd mounted"),
        stROW_t("403 sd removed while not mounted", 403, R"({"dest": "system", "sd card": {"status": "removed"}})")
            .bits(REQ_SD_FORMAT)
            .log("IPC_VALUE_REMOVED"),
        stROW_t("403 sd removed while mounted", 403, R"({"dest": "system", "sd card": {"status": "removed"}})")
            .file("/proc/mounts", kSdMounted)
            .word(W(iSdMountState), 1)
            .bits(REQ_SD_FORMAT)
            .runs("umount /run/sd")
            .then(W(iSdMountState), 0),
        stROW_t("403 sd removed though umount fails", 403, R"({"dest": "system", "sd card": {"status": "removed"}})")
            .file("/proc/mounts", kSdMounted)
            .failingCommand("umount")
            .bits(REQ_SD_FORMAT)
            .runs("umount /run/sd")
            .log("Faild umount zodofs"),
        stROW_t("403 sd another word", 403, R"({"dest": "system", "sd card": {"status": "locked"}})"),
        stROW_t("403 sd card as a string", 403, R"({"dest": "system", "sd card": "inserted"})")
            .gives(-1)
            .log(R"(irregular command : {"dest": "system", "sd card": "inserted"})"),
        stROW_t("403 no known member", 403, R"({"dest": "system", "usb": {"status": "inserted"}})")
            .gives(-1)
            .log(R"(irregular command : {"dest": "system", "usb": {"status": "inserted"}})"),

        // --- 404 ---
        stROW_t("404 still ok", 404, R"({"dest": "system", "still": "ok"})")
            .bits(REQ_STILL_SUCCESS)
            .log("Called ON_IPC_EVENT_PROCESS_FINISHED")
            .log("STILL Success"),
        stROW_t("404 still ng", 404, R"({"dest": "system", "still": "ng"})").bits(REQ_STILL_FAILURE).log("STILL Failure"),
        stROW_t("404 still as an object alone", 404, R"({"dest": "system", "still": {"status": "ok"}})")
            .gives(-1)
            .log(R"(irregular command : {"dest": "system", "still": {"status": "ok"}})"),
        stROW_t("404 still as an object then a video report", 404,
                R"({"dest": "system", "still": {"status": "ok"}, "video": {"status": "ok"}})")
            .bits(0, REQ_VIDEO_SUCCESS),
        stROW_t("404 video ok with a result", 404, R"({"dest": "system", "video": {"result": "media full", "status": "ok"}})")
            .word(W(iRecordState), 1)
            .bits(0, REQ_VIDEO_SUCCESS)
            .then(W(iRecordState), 1)
            .log("VIDEO Success"),
        stROW_t("404 video media full", 404, R"({"dest": "system", "video": {"result": "media full", "status": "ng"}})")
            .word(W(iRecordState), 1)
            .bits(REQ_VIDEO_MEDIA_FULL)
            .then(W(iRecordState), 2)
            .log("VIDEO Failure")
            .log("VIDEO\u3000Failure Result : media full"),
        stROW_t("404 video 4gb limit", 404, R"({"dest": "system", "video": {"result": "4gb limit", "status": "ng"}})")
            .word(W(iRecordState), 1)
            .bits(REQ_VIDEO_4GB_LIMIT)
            .then(W(iRecordState), 2),
        stROW_t("404 video 2hour limit", 404, R"({"dest": "system", "video": {"result": "2hour limit", "status": "ng"}})")
            .word(W(iRecordState), 1)
            .bits(REQ_VIDEO_2HOUR_LIMIT)
            .then(W(iRecordState), 2),
        stROW_t("404 video another failure", 404, R"({"dest": "system", "video": {"result": "write error", "status": "ng"}})")
            .word(W(iRecordState), 1)
            .bits(0, REQ_VIDEO_FAILURE)
            .then(W(iRecordState), 1)
            .log("VIDEO\u3000Failure Result : write error"),
        stROW_t("404 video failure without a result", 404, R"({"dest": "system", "video": {"status": "ng"}})")
            .word(W(iRecordState), 1)
            .bits(0, REQ_VIDEO_FAILURE)
            .then(W(iRecordState), 1)
            .log("VIDEO Failure"),
        stROW_t("404 video status not a string", 404, R"({"dest": "system", "video": {"status": 0}})"),
        stROW_t("404 playback error", 404, R"({"dest": "system", "playback": {"error": 1}})")
            .bits(0, REQ_PLAYBACK_ERROR)
            .log("Playback Error"),
        // What the event service sends for a playback the camera reports failed.
        stROW_t("404 playback ng", 404, R"({"dest": "system", "playback": "ng", "src": "event"})")
            .bits(0, REQ_PLAYBACK_ERROR)
            .log("Playback Error"),
        stROW_t("404 playback of another word", 404, R"({"dest": "system", "playback": "ok"})")
            .gives(-1)
            .log(R"(irregular command : {"dest": "system", "playback": "ok"})"),
        stROW_t("404 playback still ok", 404, R"({"dest": "system", "playback": {"still": {"status": "ok"}}})")
            .bits(REQ_PLAYBACK_STILL_SUCCESS)
            .log("Playback Still Success"),
        stROW_t("404 playback still failure", 404,
                R"({"dest": "system", "playback": {"still": {"result": "no file", "status": "ng"}}})")
            .bits(REQ_PLAYBACK_STILL_FAILURE)
            .log("Playback Still Failure")
            .log("Playback Still\u3000Failure Result : no file"),
        stROW_t("404 playback video ok", 404, R"({"dest": "system", "playback": {"video": {"status": "ok"}}})")
            .bits(REQ_PLAYBACK_VIDEO_SUCCESS)
            .log("Playback Video Success"),
        stROW_t("404 playback video failure", 404,
                R"({"dest": "system", "playback": {"video": {"result": "codec", "status": "ng"}}})")
            .bits(REQ_PLAYBACK_VIDEO_FAILURE)
            .log("Playback Video\u3000Failure Result : codec"),
        stROW_t("404 playback still before video", 404,
                R"({"dest": "system", "playback": {"still": {"status": "ok"}, "video": {"status": "ng"}}})")
            .bits(REQ_PLAYBACK_STILL_SUCCESS),
        stROW_t("404 format ok", 404, R"({"dest": "system", "format": {"status": "ok"}})")
            .word(W(iMenuDisplayState), 1)
            .sends({statusQuery(kSdCard)})
            .toScreen(6, kFormatOk)
            .runs(kMountSd)
            .then(W(iMenuDisplayState), 0)
            .then(W(iSdMountState), 1)
            .log("Format Success")
            .log("IPC_VALUE_INSERTED")
            .log("success sd mounted"),
        stROW_t("404 format ok in mass storage with the cable", 404, R"({"dest": "system", "format": {"status": "ok"}})")
            .word(W(iUsbModeState), 1)
            .word(W(iUsbCableState), 1)
            .sends({statusQuery(kSdCard)})
            .toScreen(6, kFormatOk)
            .runs(kMountSdReadOnly),
        stROW_t("404 format ok but the mount fails", 404, R"({"dest": "system", "format": {"status": "ok"}})")
            .word(W(iMenuDisplayState), 1)
            .failingCommand("mount")
            .sends({statusQuery(kSdCard)})
            .toScreen(6, kFormatOk)
            .runs(kMountSd)
            .gives(-1)
            .then(W(iMenuDisplayState), 1)
            .log("Failed to mount sd."),
        stROW_t("404 format ng with a result", 404,
                R"({"dest": "system", "format": {"result": "card locked", "status": "ng"}})")
            .word(W(iMenuDisplayState), 1)
            .toScreen(6, R"({"dest": "screen", "sd format": {"result": "card locked", "status": "ng"}, "src": "system"})")
            .then(W(iMenuDisplayState), 0)
            .log("Format Failure")
            .log("Format\u3000Failure Result : card locked"),
        stROW_t("404 format ng without a result tells the screen too", 404,
                R"({"dest": "system", "format": {"status": "ng"}})")
            .word(W(iMenuDisplayState), 1)
            .toScreen(6, R"({"dest": "screen", "sd format": {"result": "", "status": "ng"}, "src": "system"})")
            .then(W(iMenuDisplayState), 0)
            .log("Format Failure"),
        stROW_t("404 format status not a string", 404, R"({"dest": "system", "format": {"status": true}})")
            .word(W(iMenuDisplayState), 1)
            .then(W(iMenuDisplayState), 1),
        stROW_t("404 playback time", 404, R"({"dest": "system", "playback time": {"last time": 754}})")
            .then(W(iPlaybackLastTime), 754),
        stROW_t("404 playback time not a number", 404, R"({"dest": "system", "playback time": {"last time": "754"}})")
            .word(W(iPlaybackLastTime), 9)
            .then(W(iPlaybackLastTime), 0),
        stROW_t("404 no known member", 404, R"({"dest": "system", "record": "ok"})")
            .gives(-1)
            .log(R"(irregular command : {"dest": "system", "record": "ok"})"),
    };
}

// Takes WithParamInterface and not TestWithParam because ConnecterRowTest is already a test
// fixture; a second ::testing::Test base would make the class ambiguous. The fixture itself stays
// free of a parameter, so the plain TEST_F further down can use it too.
class EventConnecterTable : public ConnecterRowTest, public ::testing::WithParamInterface<stROW_t> {};

TEST_P(EventConnecterTable, Row)
{
    // The template argument names the connecter under test; the row carries all the rest, so a new
    // case needs a new row in eventRows and no new test body.
    run<clEventConnecter>(GetParam());
}

// The test name is made from the row's name, and GoogleTest requires the names of one
// instantiation to be unique and free of spaces and punctuation. Two rows must therefore differ in
// their names even after rowTestName has rewritten them; a difference in the body alone is not
// enough.
INSTANTIATE_TEST_SUITE_P(Event, EventConnecterTable, ::testing::ValuesIn(eventRows()),
                         [](const auto& info) { return rowTestName(info.param.name); });

}  // namespace

namespace {

using event_reader::formatNotice;

// The notice's "result" as the screen reads it, and whether the text is whole JSON.
std::string noticeResult(const stIPCHEADER_t& notice, bool* parsed)
{
    // Parses the text as the field holds it, not a string kept by the test, so a missing end or a
    // half escape shows up here. is_object serves as the validity test, because a notice is one
    // object.
    const Json body = am::json::parse(am::testkit::recordText(notice));
    *parsed = body.is_object();
    // Reads body["sd format"]["result"]. The returned string says something about the cut only if
    // *parsed is true, so callers must look at both.
    return am::json::stringValue(am::json::member(am::json::member(body, "sd format"), "result"));
}

// A long format result reaches the screen cut at a character boundary, the text fitting its field.
TEST_F(ConnecterRowTest, AFormatResultTooLongForTheScreenIsCutAtACharacterBoundary)
{
    // One single byte in front makes the length of every whole-character prefix odd: 1, 3, 5 and
    // so on. That is what lets the parity check at the end find a split character.
    std::string result = "a";
    // Grows from 1 in steps of 2 and stops at the first size not below 1466, which is 1467: the
    // "a" and 733 two-byte characters.
    while (result.size() < 1466) {
        result += "\u00e9";  // two bytes each: a cut after an odd count splits none
    }
    // The length is tuned to the gap between the two messages. Around the result this request has
    // 60 bytes, while the notice to the screen has 80, so the same 1467 bytes make 1527 on the way
    // in and would make 1547 on the way out.
    const std::string body = am::json::dump(Json{{"dest", "system"}, {"format", {{"result", result}, {"status", "ng"}}}});
    // Guards the set-up: the request must fit its own field with the NUL, or the cut would already
    // happen on the way in and the notice would not be what is tested. If IPC_DATA_SIZE changes,
    // the 1466 above has to be chosen again.
    ASSERT_LT(body.size(), static_cast<size_t>(IPC_DATA_SIZE));
    // The answer is 0 although the format failed: it tells that the message was handled. In the
    // table -1 stands for a refused message or a mount that failed.
    EXPECT_EQ(deliver<clEventConnecter>(404, body), 0);
    const auto screen = screenMessages();
    // ASSERT and not EXPECT, since screen[0] is read next and would be out of range with no
    // message. Exactly one also rules out a long result being spread over several notices.
    ASSERT_EQ(screen.size(), 1u);
    const std::string text = am::testkit::recordText(screen[0]);
    // The length must be that of the text after the cut; the uncut length would send the reader
    // past the end of the text.
    EXPECT_EQ(screen[0].length, static_cast<int32_t>(text.size()));
    EXPECT_LE(text.size(), static_cast<size_t>(IPC_DATA_SIZE - 1));
    // Allows only IPC_DATA_SIZE - 2 or IPC_DATA_SIZE - 1 bytes. Dropping whole two-byte characters
    // can leave at most one byte unused, so a shorter text would mean that more was cut than
    // needed.
    EXPECT_GT(text.size(), static_cast<size_t>(IPC_DATA_SIZE - 1 - 2)) << "as much as fits";
    bool parsed = false;
    const std::string cut = noticeResult(screen[0], &parsed);
    // Cutting the finished text would lose the closing quote and braces, and this would fail; the
    // result has to be shortened before or while the JSON is put together.
    EXPECT_TRUE(parsed) << text;
    // Proves that this input really was cut; without it the test would also pass with a result
    // that simply fits.
    EXPECT_LT(cut.size(), result.size());
    // The cut result must be an unchanged beginning of the original: nothing replaced, and no
    // ellipsis added at the end.
    EXPECT_EQ(result.compare(0, cut.size(), cut), 0);
    // The "a" and n whole characters make 1 + 2n bytes, always odd; an even size means the last
    // character kept only its first byte.
    EXPECT_EQ(cut.size() % 2, 1u) << "no character is split";
    EXPECT_EQ(s().iMenuDisplayState, 0);
}

// The builder alone: texts that grow when written (escapes), characters of every width.
TEST(FormatNotice, EveryResultGivesAWholeTextThatFitsItsField)
{
    const std::string pieces[] = {"x", "\u00e9", "\u3000", "\U0001F600", "\x01", "\"", "\\", "\u2028"};
    for (const std::string& piece : pieces) {
        // 0 covers the empty result, and with 1 and 100 every piece still fits. From 300 on the
        // escapes matter: 300 control characters are written as 1800 bytes, more than the field,
        // although the raw result has only 300. 760 two-byte characters, 1520 bytes, are too many
        // only together with the 80 bytes around them, and 1600 is too long even for "x".
        for (size_t count : {0u, 1u, 100u, 300u, 760u, 1600u}) {
            std::string result;
            for (size_t i = 0; i < count; ++i) {
                result += piece;
            }
            // The false asks for the "ng" form, the one that carries the result.
            const stIPCHEADER_t notice = formatNotice(false, result);
            const std::string text = am::testkit::recordText(notice);
            // Compared with the number itself, as toScreen(6, ...) does in the rows, so a changed
            // constant on the sending side is noticed.
            ASSERT_EQ(notice.id, 6);
            ASSERT_EQ(notice.length, static_cast<int32_t>(text.size()));
            // The count and the byte size are printed because the loops share one test; they tell
            // which of the 48 combinations failed.
            ASSERT_LE(text.size(), static_cast<size_t>(IPC_DATA_SIZE - 1)) << count << " x " << piece.size();
            bool parsed = false;
            const std::string cut = noticeResult(notice, &parsed);
            ASSERT_TRUE(parsed) << text;
            // Compares the result after the JSON reader has undone the escapes, so the raw bytes
            // must come back in their order, whatever form they had in the notice.
            ASSERT_EQ(result.compare(0, cut.size(), cut), 0);
            // Each piece is one character, so a whole number of characters is a multiple of its
            // size: cutting U+1F600 after 6 bytes leaves 6 % 4 = 2 and fails. For the one-byte
            // pieces this holds by itself.
            ASSERT_EQ(cut.size() % piece.size(), 0u) << "a character was split";
            // 100 is a count at which even the costliest escape fits: 100 times 6 bytes and the 80
            // around them make 680. The larger counts are left out because whether they fit
            // depends on the piece: 760 "x" do, 760 two-byte characters do not.
            if (count <= 100) {
                EXPECT_EQ(cut, result) << "a result that fits is kept whole";
            }
        }
    }
    // With true the result argument must not reach the screen: the text equals the one the "format
    // ok" rows expect, with no "result" member.
    EXPECT_EQ(am::testkit::recordText(formatNotice(true, "ignored")), kFormatOk);
}

}  // namespace
