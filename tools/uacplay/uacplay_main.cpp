// USB-audio bridge uacplay: camera audio from the stream channel, staged and written in whole periods to the
// ALSA device of the USB audio function, following the host through the gadget's events.
#include "cmfwk.h"
#include "frame_data.h"
#include "framelink.h"
#include "uac_gadget.h"
#include "uac_staging.h"

#include <alsa/asoundlib.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Carries camera audio to a USB host. The stream channel calls uac_audio_callback, which stages
// audio frames and wakes the main loop through an eventfd; writePeriods then moves whole periods
// into the ALSA device. Gadget events go to handleEvent, which starts and stops the camera's audio
// with camlink commands and sets ALSA up again when the host changes the rate. The callback and
// the main loop share the staging buffer under its mutex, and the streaming flag and the period
// size as atomics.
struct stCAMLINK_ROW_t {
    const char* name;
    uint32_t main_cmd;
    uint32_t sub_cmd;
};
#define CAMLINK_ROW(name, main, sub) {name, main, sub},
constexpr stCAMLINK_ROW_t kCamlinkRows[] = {
#include "camlink_commands.def"
};
#undef CAMLINK_ROW

// rate, period and threshold are what ALSA is asked for, the last two in frames. The applied pair
// is what the writes and the camera commands use; a rate change that ALSA refuses leaves it
// untouched.
struct stUAC_PLAYBACK_t {
    stUAC_GADGET_t gadget;
    bool prepared = false;
    snd_pcm_t* pcm = nullptr;
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_sw_params_t* sw = nullptr;
    unsigned int rate = 0;
    unsigned int channels = 2;
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t threshold = 0;
    unsigned int applied_rate = 0;
    snd_pcm_uframes_t applied_period = 0;
};

std::atomic<int> g_stop{0};
// The callback receives only the notice, so it finds the buffer through this pointer. It does not
// own the buffer, and while it is null the callback discards frames.
stUAC_STAGING_t* g_staging = nullptr;
// Atomic because the main loop changes it on a new rate while the callback compares against it.
std::atomic<size_t> g_periodBytes{0};

// Only sets a flag, as little else is allowed in a signal handler; the main loop tests it on each
// pass.
void onSignal(int)
{
    g_stop.store(1);
}

// The playback device: the setting AM_UAC_PCM, else "hw:0,0".
std::string pcmName()
{
    // An empty setting counts as not set.
    const char* name = std::getenv("AM_UAC_PCM");
    return name != nullptr && name[0] != '\0' ? name : "hw:0,0";
}

// Looks the command numbers up by name and sends one parameter, the other fields staying zero. An
// unknown name gives -1, which callers treat like a failed link.
int command(const char* name, uint32_t param1)
{
    for (const auto& row : kCamlinkRows) {
        if (std::strcmp(row.name, name) == 0) {
            stCAMLINK_COMMAND_ARG_t arg{};
            arg.main_cmd = row.main_cmd;
            arg.sub_cmd = row.sub_cmd;
            arg.param[0] = param1;
            return camlink_command(arg);
        }
    }
    return -1;
}

// A period is 20 ms and the start threshold 100 ms, both in frames: 960 and 4800 at 48000 Hz.
void setSizes(stUAC_PLAYBACK_t& p, unsigned int rate)
{
    p.rate = rate;
    p.period = rate * 20 / 1000;
    p.threshold = rate * 100 / 1000;
}

// The hardware parameters start from everything the device can do and are narrowed call by call,
// then installed. The software parameters come after that, since they are read from and applied to
// an installed configuration.
int uac_alsa_set_params(stUAC_PLAYBACK_t& p)
{
    int err;
    if ((err = snd_pcm_hw_params_any(p.pcm, p.hw)) < 0) {
        std::printf("snd_pcm_hw_params_any failed (%s)\n", snd_strerror(err));
        return -1;
    }
    if ((err = snd_pcm_hw_params_set_access(p.pcm, p.hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) {
        std::printf("snd_pcm_hw_params_set_access failed (%s)\n", snd_strerror(err));
        return -1;
    }
    if ((err = snd_pcm_hw_params_set_format(p.pcm, p.hw, SND_PCM_FORMAT_S16_LE)) < 0) {
        std::printf("snd_pcm_hw_params_set_format failed (%s)\n", snd_strerror(err));
        return -1;
    }
    // ALSA writes the rate it settled on into this copy, so p.rate keeps the value the host asked
    // for.
    unsigned int rate = p.rate;
    if ((err = snd_pcm_hw_params_set_rate_near(p.pcm, p.hw, &rate, nullptr)) < 0) {
        std::printf("snd_pcm_hw_params_set_rate_near failed (%s)\n", snd_strerror(err));
        return -1;
    }
    if ((err = snd_pcm_hw_params_set_channels(p.pcm, p.hw, p.channels)) < 0) {
        std::printf("snd_pcm_hw_params_set_channels failed (%s)\n", snd_strerror(err));
        return -1;
    }
    // The one step whose failure is only reported: the setup goes on with a period size that ALSA
    // chooses.
    if ((err = snd_pcm_hw_params_set_period_size(p.pcm, p.hw, p.period, 0)) < 0) {
        std::printf("snd_pcm_hw_params_set_period_size failed (%s)\n", snd_strerror(err));
    }
    if ((err = snd_pcm_hw_params(p.pcm, p.hw)) < 0) {
        std::printf("snd_pcm_hw_params failed (%s)\n", snd_strerror(err));
        return -1;
    }
    if ((err = snd_pcm_sw_params_current(p.pcm, p.sw)) < 0) {
        std::printf("snd_pcm_sw_params_current failed (%s)\n", snd_strerror(err));
        return -1;
    }
    // The device starts playing by itself once this many frames are queued, so nothing here has to
    // call a start function.
    if ((err = snd_pcm_sw_params_set_start_threshold(p.pcm, p.sw, p.threshold)) < 0) {
        std::printf("snd_pcm_sw_params_set_start_threshold failed (%s)\n", snd_strerror(err));
        return -1;
    }
    if ((err = snd_pcm_sw_params(p.pcm, p.sw)) < 0) {
        std::printf("snd_pcm_sw_params failed (%s)\n", snd_strerror(err));
        return -1;
    }
    return 0;
}

// Gives the parameter of the s_a_sampling_rate command. A rate that is not listed, such as 44100,
// gives -1, and uac_start_streaming then refuses to start.
int rateCode(unsigned int rate)
{
    switch (rate) {
    case 8000:
        return 0;
    case 12000:
        return 1;
    case 16000:
        return 2;
    case 24000:
        return 3;
    case 32000:
        return 4;
    case 48000:
        return 6;
    default:
        return -1;
    }
}

// Empties the staging buffer so no audio of an earlier stream is played, then sends the camera its
// commands. The else-if chain stops at the first failure, and the digit in the message tells which
// step it was. The rate and bitrate follow applied_rate, so that has to be up to date before the
// call.
int uac_start_streaming(stUAC_STAGING_t& s, const stUAC_PLAYBACK_t& p)
{
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.fill = 0;
        s.capacity = UAC_STAGING_CAPACITY;
    }
    // Set before the commands, because the callback discards frames while the flag is false and
    // the first audio may arrive before the last command returns.
    s.streaming.store(true);
    const char* failed = nullptr;
    const int code = rateCode(p.applied_rate);
    if (command("chg_camera_mode", 1) != 0) {
        failed = "1_camera link error.";
    } else if (code < 0) {
        std::puts("  ZODO Send Start Streamig NG");
        s.streaming.store(false);
        return -1;
    } else if (command("s_a_sampling_rate", static_cast<uint32_t>(code)) != 0) {
        failed = "2_camera link error.";
    } else if (command("s_a_bitrate", p.applied_rate * 32) != 0) {
        // 32 bits per frame are two channels of 16 bits: 48000 Hz gives 1536000.
        failed = "3_camera link error.";
    } else if (command("s_a_audio_enable", 1) != 0) {
        failed = "4_camera link error.";
    } else if (command("chg_camera_mode", 2) != 0) {
        failed = "5_camera link error.";
    } else if (command("chg_camera_mode", 8) != 0) {
        failed = "6_camera link error.";
    }
    if (failed != nullptr) {
        std::puts(failed);
        std::puts("  ZODO Send Start Streamig NG");
        s.streaming.store(false);  // a failed start leaves no stream on
        return -1;
    }
    std::puts("  ZODO Send Start Streamig");
    return 0;
}

// The flag falls first, so the callback stops staging and writePeriods stops writing even if the
// camera command then fails. Bytes still staged stay there until the next start empties the
// buffer.
void uac_stop_streaming(stUAC_STAGING_t& s)
{
    s.streaming.store(false);
    if (command("chg_camera_mode", 2) == 0) {
        std::puts("  ZODO Send Stop Streamig");
    } else {
        std::puts("7_camera link error.");
        std::puts("  ZODO Send Stop Streamig NG");
    }
}

void uac_audio_callback(void* notice)
{
    stUAC_STAGING_t* s = g_staging;
    const stSTREAM_NOTICE_t* n = static_cast<const stSTREAM_NOTICE_t*>(notice);
    if (s == nullptr || !s->streaming.load() || n->cmd != STREAM_FRAME_AUDIO) {
        return;
    }
    const uint8_t* data = framelink::frameData(n->addr, n->size, false);
    if (data == nullptr) {
        return;
    }
    size_t fill;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        uacStagingAppend(*s, data, n->size);
        fill = s->fill;
    }
    // Wakes the loop only when more than one period is staged; exactly one period waits for the
    // next frame. At 48000 Hz a period is 960 frames of 4 bytes, 3840 bytes. The write comes after
    // the lock is released, so the woken loop does not have to wait for it.
    if (fill > g_periodBytes.load()) {
        const uint64_t one = 1;
        (void)!::write(s->event_fd, &one, sizeof one);
    }
}

// The flag makes repeated calls harmless to a running stream. It also decides whether the main
// loop waits with a time limit.
void prepare(stUAC_PLAYBACK_t& p)
{
    if (!p.prepared) {
        snd_pcm_prepare(p.pcm);
        p.prepared = true;
    }
}

// snd_pcm_drop stops at once and discards the queued frames instead of playing them out.
void drop(stUAC_PLAYBACK_t& p)
{
    if (p.prepared) {
        snd_pcm_drop(p.pcm);
        p.prepared = false;
    }
}

void handleEvent(stUAC_PLAYBACK_t& p, stUAC_STAGING_t& s)
{
    stUAC_EVENT_t event{};
    if (!uacGadgetDequeue(p.gadget, event)) {
        std::printf("UACIOC_DQEVENT err: %s (%d)\n", std::strerror(errno), errno);
        return;
    }
    switch (event.type) {
    case UAC_EVENT_CONNECT:
        std::puts("> UAC_EVENT_CONNECT");
        break;
    case UAC_EVENT_DISCONNECT:
    case UAC_EVENT_STREAMOFF:
        std::puts(event.type == UAC_EVENT_DISCONNECT ? "> UAC_EVENT_DISCONNECT" : "> UAC_EVENT_STREAMOFF");
        // The camera is told to stop only if it was streaming, while the device is dropped in
        // either case, since it may be prepared after a start that failed.
        if (s.streaming.load()) {
            uac_stop_streaming(s);
        }
        drop(p);
        break;
    case UAC_EVENT_STREAMON:
        std::puts("> UAC_EVENT_STREAMON");
        // The device is prepared before the camera starts, so it can take the first staged period.
        prepare(p);
        (void)uac_start_streaming(s, p);
        break;
    case UAC_EVENT_SRATE: {
        std::puts("> UAC_EVENT_SRATE");
        // A repeat of the current rate must not interrupt a running stream.
        if (event.value == p.applied_rate) {
            break;
        }
        // Both states are noted before the stop and the drop clear them, so that they can be
        // restored at the new rate.
        const bool wasPrepared = p.prepared;
        const bool wasStreaming = s.streaming.load();
        if (wasStreaming) {
            uac_stop_streaming(s);
        }
        // ALSA does not accept new hardware parameters while the device is running, so it is
        // dropped first.
        drop(p);
        setSizes(p, event.value);
        // On failure the applied values stay as they were, and playback remains stopped until a
        // later event starts it.
        if (uac_alsa_set_params(p) != 0) {
            std::puts("uac_alsa_set_params failed");
            break;
        }
        p.applied_rate = p.rate;
        p.applied_period = p.period;
        // The callback's wake-up limit has to follow the new period: at 16000 Hz it is 320 frames,
        // 1280 bytes.
        g_periodBytes.store(static_cast<size_t>(snd_pcm_frames_to_bytes(p.pcm, p.applied_period)));
        if (wasPrepared) {
            prepare(p);
        }
        if (wasStreaming) {
            (void)uac_start_streaming(s, p);
        }
        break;
    }
    default:
        break;
    }
}

void writePeriods(stUAC_PLAYBACK_t& p, stUAC_STAGING_t& s)
{
    // One read resets the eventfd counter, however many wake-ups it collected. It comes before the
    // streaming test because an unread counter would make select return at once on each pass.
    uint64_t count;
    (void)!::read(s.event_fd, &count, sizeof count);
    if (!s.streaming.load()) {
        return;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    snd_pcm_sframes_t avail = snd_pcm_avail_update(p.pcm);
    if (avail < 0) {
        // Run dry (the camera's audio late by more than the device holds), the device stays stopped
        // until it is prepared again: without this the audio stayed silent until the host's next
        // stream-on.
        snd_pcm_recover(p.pcm, static_cast<int>(avail), 1);
        avail = snd_pcm_avail_update(p.pcm);
    }
    if (avail < 0) {
        // If recovery did not help, a budget of 0 writes nothing and leaves the audio staged for
        // the next wake-up.
        avail = 0;
    }
    const size_t periodBytes = static_cast<size_t>(snd_pcm_frames_to_bytes(p.pcm, p.applied_period));
    // The free room in the device limits the drain. With 2000 frames free at 48000 Hz the budget
    // is 8000 bytes, so two periods of 3840 bytes go out and the rest stays staged.
    const size_t maxBytes = static_cast<size_t>(snd_pcm_frames_to_bytes(p.pcm, avail));
    (void)uacStagingDrain(s, periodBytes, maxBytes, [&](const uint8_t* data, size_t) {
        // A short write counts as a failure too. Returning false ends the drain before this period
        // is counted as taken, so it stays in the buffer.
        if (snd_pcm_writei(p.pcm, data, p.applied_period) != static_cast<snd_pcm_sframes_t>(p.applied_period)) {
            std::puts("snd_pcm_writei failed");
            return false;
        }
        return true;
    });
}

// Works at any stage of the setup in main, because members not yet allocated are still null.
void closePcm(stUAC_PLAYBACK_t& p)
{
    int err;
    if (p.sw != nullptr) {
        snd_pcm_sw_params_free(p.sw);
    }
    if (p.hw != nullptr) {
        snd_pcm_hw_params_free(p.hw);
    }
    if (p.pcm != nullptr && (err = snd_pcm_close(p.pcm)) < 0) {
        std::printf("snd_pcm_close failed (%s)\n", snd_strerror(err));
    }
}

}  // namespace

// Sets up the ALSA device, the gadget, the stream channel, the camera and the staging buffer in
// that order, and each failure undoes earlier steps. The exit status is 1 up to the gadget and 255
// from the stream channel on.
int main()
{
    // Line buffering makes each message appear as it is printed even when the output is a pipe or
    // a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (std::signal(SIGINT, onSignal) == SIG_ERR) {
        std::perror("signal(SIGINT)");
    }
    if (std::signal(SIGTERM, onSignal) == SIG_ERR) {
        std::perror("signal(SIGTERM)");
    }
    std::unique_ptr<stUAC_PLAYBACK_t> p(new (std::nothrow) stUAC_PLAYBACK_t);
    if (!p) {
        std::puts("malloc failed");
        return 1;
    }
    int err;
    // Opened non-blocking, so a full device cannot hold up the loop that also serves the gadget's
    // events.
    if ((err = snd_pcm_open(&p->pcm, pcmName().c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK)) < 0) {
        std::printf("snd_pcm_open failed (%s)\n", snd_strerror(err));
        return 1;
    }
    if ((err = snd_pcm_hw_params_malloc(&p->hw)) < 0) {
        std::printf("snd_pcm_hw_params_malloc failed (%s)\n", snd_strerror(err));
        closePcm(*p);
        return 1;
    }
    if ((err = snd_pcm_sw_params_malloc(&p->sw)) < 0) {
        std::printf("snd_pcm_sw_params_malloc failed (%s)\n", snd_strerror(err));
        closePcm(*p);
        return 1;
    }
    if (snd_pcm_poll_descriptors_count(p->pcm) != 1) {
        std::puts("snd_pcm_poll_descriptors failed");
        closePcm(*p);
        return 1;
    }
    uint32_t rate = 0;
    if (!uacGadgetOpen(p->gadget) || !uacGadgetRate(p->gadget, rate)) {
        closePcm(*p);
        return 1;
    }
    setSizes(*p, rate);
    p->applied_rate = rate;
    p->applied_period = p->period;
    (void)uac_alsa_set_params(*p);
    g_periodBytes.store(static_cast<size_t>(snd_pcm_frames_to_bytes(p->pcm, p->applied_period)));

    stSTREAM_CALLBACKS_t table{};
    // The callback may run from the next call on, before the staging buffer exists; it then finds
    // g_staging null and returns.
    table.audio = uac_audio_callback;
    if (Stream_zodo_ch_init(&table, 0, 0, 6, 7) != 0) {
        std::puts("Stream_zodo_ch_init failed");
        std::puts("zodo_open failed");
        closePcm(*p);
        return 255;
    }
    // Sent in this order, ending at the first failure. Rate code 0 is 8000 Hz in rateCode, and
    // 256000 is 8000 * 32, the same rule a stream start uses; audio stays disabled until then.
    const struct {
        const char* name;
        uint32_t param;
    } kStart[] = {{"finish_boot", 0},     {"chg_camera_mode", 1},  {"s_a_sampling_rate", 0},
                  {"s_a_bitrate", 256000}, {"s_a_channel_type", 0}, {"s_a_audio_enable", 0}};
    for (const auto& c : kStart) {
        if (command(c.name, c.param) != 0) {
            std::puts("camera link error.");
            (void)Stream_zodo_ch_close();
            std::puts("zodo_open failed");
            closePcm(*p);
            return 255;
        }
    }
    std::unique_ptr<stUAC_STAGING_t> staging(new (std::nothrow) stUAC_STAGING_t);
    if (!staging) {
        std::puts("malloc failed");
        (void)Stream_zodo_ch_close();
        std::puts("zodo_open failed");
        closePcm(*p);
        return 255;
    }
    staging->event_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (staging->event_fd < 0) {
        (void)Stream_zodo_ch_close();
        std::puts("zodo_open failed");
        closePcm(*p);
        return 255;
    }
    // Set only now, because the callback uses both the buffer and its eventfd.
    g_staging = staging.get();

    while (g_stop.load() == 0) {
        // select overwrites the sets, and on Linux the time limit as well, so all of them are
        // built anew on each pass.
        fd_set reads;
        fd_set excepts;
        FD_ZERO(&reads);
        FD_ZERO(&excepts);
        FD_SET(staging->event_fd, &reads);
        FD_SET(p->gadget.fd, p->gadget.sandbox ? &reads : &excepts);
        timeval limit = {2, 0};
        const int top = std::max(staging->event_fd, p->gadget.fd) + 1;
        // The limit of two seconds applies only while the device is prepared; otherwise the loop
        // sleeps until an event or a signal arrives.
        const int n = ::select(top, &reads, nullptr, &excepts, p->prepared ? &limit : nullptr);
        if (n < 0) {
            std::printf("select error %d, %s\n", errno, std::strerror(errno));
            // A signal interrupts select, and going back to the loop condition lets g_stop end the
            // program in the normal way.
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (n == 0) {
            std::puts("select timeout");
            continue;
        }
        // Gadget events come first: if one stops the stream, writePeriods in the same pass sees
        // the flag down and writes nothing.
        if (FD_ISSET(p->gadget.fd, p->gadget.sandbox ? &reads : &excepts)) {
            handleEvent(*p, *staging);
        }
        if (FD_ISSET(staging->event_fd, &reads)) {
            writePeriods(*p, *staging);
        }
    }
    // Cleared before the channel is closed, so notices that still arrive are discarded. The buffer
    // itself lives until main returns.
    g_staging = nullptr;
    (void)Stream_zodo_ch_close();
    ::close(staging->event_fd);
    ::close(p->gadget.fd);
    closePcm(*p);
    return 0;
}
