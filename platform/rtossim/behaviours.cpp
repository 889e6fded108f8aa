// Built-in reactions of the simulated RTOS: what a capture, a recording, a playback or a format leaves behind.
#include "behaviours.h"

namespace rtossim {

// Describes, purely as data, what follows an accepted setting: each table entry pairs a main and
// sub command with a list of steps. The step builders fill in one kind of step and leave the other
// fields at their defaults; makeBuiltins() combines their results and varies copies of them
// through flags. builtinBehaviours() builds the table on its first call and then hands out that
// same table. Nothing is sent or written here, and the display size lookup is a separate helper.
stBEHAVIOUR_STEP_t eventStep(uint32_t delayMs, uint32_t cmdSet, uint32_t cmd, uint32_t n1, uint32_t n2, uint32_t n3,
                             uint32_t n4)
{
    stBEHAVIOUR_STEP_t s;
    s.kind = STEP_EVENT;
    s.delayMs = delayMs;
    s.cmdSet = cmdSet;
    s.cmd = cmd;
    s.notify[0] = n1;
    s.notify[1] = n2;
    s.notify[2] = n3;
    s.notify[3] = n4;
    return s;
}

// An empty path stands for the remembered one, so such a step depends on a STEP_REMEMBER_PATH
// having run before it.
stBEHAVIOUR_STEP_t fileStep(const std::string& path, const std::string& content)
{
    stBEHAVIOUR_STEP_t s;
    s.kind = STEP_FILE;
    s.path = path;
    s.content = content;
    return s;
}

stBEHAVIOUR_STEP_t rememberPathStep(int param)
{
    stBEHAVIOUR_STEP_t s;
    s.kind = STEP_REMEMBER_PATH;
    s.param = param;
    return s;
}

namespace {

// The smallest byte sequences the media code recognises by their start.
constexpr char kJpegBytes[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9";
// The literal is split after \x18 because a hex escape takes in every hex digit that follows, and
// the f of ftyp is one.
constexpr char kMp4Bytes[] = "\x00\x00\x00\x18" "ftypmp42\x00\x00\x00\x00" "mp42isom";
// The length is passed explicitly because the bytes contain zeros, at which a plain C string
// constructor would stop; the 1 taken off is the literal's own terminator.
const std::string kJpegStub(kJpegBytes, sizeof kJpegBytes - 1);
const std::string kMp4Stub(kMp4Bytes, sizeof kMp4Bytes - 1);

}  // namespace

const std::string& jpegStub()
{
    return kJpegStub;
}

namespace {

// Display size to the HDMI output's format: auto and auto2 run the monitor's own (a full-HD monitor).
struct stHDMI_FORMAT_t {
    uint32_t displaySize;
    uint32_t format;  // 1 4k30fps, 2 2k60fps, 3 720p60fps, 6 1024x768p60fps, 7 640x480p59.94fps
};
const stHDMI_FORMAT_t kHdmiFormats[] = {
    {0, 2}, {1, 1}, {2, 2}, {3, 3}, {5, 6}, {6, 7}, {7, 2},
};

}  // namespace

// Searches the table from the start. Size 5 gives format 6; size 4 has no row, so the result is
// false and format keeps the caller's value.
bool hdmiFormatOfDisplaySize(uint32_t displaySize, uint32_t& format)
{
    for (const auto& f : kHdmiFormats) {
        if (f.displaySize == displaySize) {
            format = f.format;
            return true;
        }
    }
    return false;
}

namespace {

std::vector<stBEHAVIOUR_t> makeBuiltins()
{
    stBEHAVIOUR_STEP_t formatDone = eventStep(100, 0x10200, 0x400);
    formatDone.notifyFromParam[1] = 0;  // the slot: the format command's first parameter
    // A start makes the movie and its thumbnail empty before it can fail, as the camera does.
    stBEHAVIOUR_STEP_t emptyMovie = fileStep("", "");
    // Set before the copy below, so the thumbnail inherits it. The later steps with content lack
    // the flag, so a refused start leaves two empty files.
    emptyMovie.evenRefused = true;
    stBEHAVIOUR_STEP_t emptyThumbnail = emptyMovie;
    emptyThumbnail.thumbnail = true;
    stBEHAVIOUR_STEP_t thumbnail = fileStep("", kJpegStub);
    thumbnail.thumbnail = true;
    stBEHAVIOUR_STEP_t recording;
    recording.kind = STEP_RECORDING_START;
    stBEHAVIOUR_STEP_t stopped = eventStep(50, kRecordingFinishedSet, kRecordingFinishedCmd);
    // eventStep() supplies the delay and event numbers; the changed kind ties the event to a
    // recording that is actually running. The notify words stay 0, which means success.
    stopped.kind = STEP_RECORDING_END;
    stBEHAVIOUR_STEP_t liveMode = stopped;
    // Two entries share 0x20100/0x100, and this condition tells them apart: parameter 2 runs this
    // one, 3 the internal still, and mode 1 neither.
    liveMode.whenParam0 = 2;
    stBEHAVIOUR_STEP_t internalStill = eventStep(50, kStillFinishedSet, kStillFinishedCmd);
    internalStill.kind = STEP_INTERNAL_STILL;
    internalStill.whenParam0 = 3;
    stBEHAVIOUR_STEP_t hdmiOutput = eventStep(kHdmiSettleMs, kHdmiConnectionSet, kHdmiConnectionCmd, kHdmiConnect);
    hdmiOutput.kind = STEP_HDMI_OUTPUT;
    stBEHAVIOUR_STEP_t playbackStopped =
        eventStep(50, kPlaybackFinishedSet, kPlaybackFinishedCmd, 0, kPlaybackFinishedVideo);
    playbackStopped.whenParam0 = kPlaybackStop;
    // Step order matters within an entry: the empty files stand before those with content, and the
    // picture before its finished event.
    return {
        {0x20100, 0x200, "file path: remember the path written to the path buffer", {rememberPathStep(0)}},
        {0x50300, 0x400, "still capture: the picture file, then still capture finished",
         {fileStep("", kJpegStub), eventStep(50, kStillFinishedSet, kStillFinishedCmd)}},
        {0x50300, 0x200, "movie recording start: empty movie and thumbnail files, then their first bytes",
         {emptyMovie, emptyThumbnail, fileStep("", kMp4Stub), thumbnail, recording}},
        {0x50300, 0x300, "movie recording stop: movie recording finished", {stopped}},
        {0x20100, 0x100, "camera mode 2 (live camera): a running recording ends, movie recording finished",
         {liveMode}},
        {0x20100, 0x100, "camera mode 3 (still into the internal memory): the picture, then still capture finished",
         {internalStill}},
        {0x30600, 0x100, "SD card format: formatting finished", {formatDone}},
        {0x30200, 0x100, "playback stop: video playback finished", {playbackStopped}},
        {kStillPlaybackMain, kStillPlaybackSub, "still playback, from the card or the camera's memory: the still shown",
         {eventStep(kStillShownMs, kPlaybackFinishedSet, kPlaybackFinishedCmd)}},
        {kDisplaySizeMain, kDisplaySizeSub,
         "display size in the idle mode: the HDMI output follows, then reports its connection", {hdmiOutput}},
    };
}

}  // namespace

const std::vector<stBEHAVIOUR_t>& builtinBehaviours()
{
    // Built once, on first use, so the returned reference stays valid. The table copies the stub
    // strings above, so the first call must come after this file's globals are initialised.
    static const std::vector<stBEHAVIOUR_t> table = makeBuiltins();
    return table;
}

}  // namespace rtossim
