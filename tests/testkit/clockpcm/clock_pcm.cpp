// Stand-in for the USB audio function's playback device: an ALSA plugin (type "amclock") that plays at the
// clock's pace, keeps what it is given in the file of its "file" field and underruns once it has played
// everything, as a sound card does.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace {

// Implements an ALSA ioplug playback device without hardware: transferred frames go straight to a
// file, and the play position is the monotonic time since the start multiplied by the rate. The
// plugin entry point reads the configuration, opens the file and an eventfd, registers the
// callbacks and narrows the parameters; from then on alsa-lib drives the callbacks. Prepare zeroes
// the counts, start takes the time that positions count from, transfer adds to the written count,
// and pointer compares the elapsed frames with that count. All of them share one heap object,
// reached through private_data and freed in clockClose.
constexpr unsigned int kBufferBytesMax = 192000;  // one second of 48 kHz stereo

struct stCLOCK_PCM_t {
    snd_pcm_ioplug_t io{};
    int file = -1;
    bool running = false;
    timespec start{};
    // A running total that does not wrap at the buffer size, so clockPointer can compare it
    // directly with the elapsed frames.
    snd_pcm_uframes_t written = 0;  // since the last prepare
    snd_pcm_uframes_t played = 0;
};

stCLOCK_PCM_t& of(snd_pcm_ioplug_t* io)
{
    return *static_cast<stCLOCK_PCM_t*>(io->private_data);
}

snd_pcm_uframes_t framesSince(const timespec& start, unsigned int rate)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and the seconds make up for it: from 1.9 s to 2.1 s
    // gives 1000000 - 800000 = 200000 us, which is 9600 frames at 48000 Hz.
    const int64_t us = (now.tv_sec - start.tv_sec) * 1000000LL + (now.tv_nsec - start.tv_nsec) / 1000;
    return static_cast<snd_pcm_uframes_t>(us * rate / 1000000);
}

int clockStart(snd_pcm_ioplug_t* io)
{
    stCLOCK_PCM_t& p = of(io);
    clock_gettime(CLOCK_MONOTONIC, &p.start);
    p.running = true;
    return 0;
}

int clockStop(snd_pcm_ioplug_t* io)
{
    of(io).running = false;
    return 0;
}

snd_pcm_sframes_t clockPointer(snd_pcm_ioplug_t* io)
{
    stCLOCK_PCM_t& p = of(io);
    if (p.running) {
        const snd_pcm_uframes_t now = framesSince(p.start, io->rate);
        // Having played exactly what was written is not yet an underrun: with 4800 frames written,
        // elapsed frame 4801 is the first to give -EPIPE.
        if (now > p.written) {
            return -EPIPE;  // played dry
        }
        p.played = now;
    }
    // ioplug wants a position inside the buffer: 10000 frames played with a buffer of 4096 give
    // 1808. While stopped, the last position taken stands.
    return static_cast<snd_pcm_sframes_t>(p.played % io->buffer_size);
}

snd_pcm_sframes_t clockTransfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    stCLOCK_PCM_t& p = of(io);
    const size_t frameBytes = static_cast<size_t>(snd_pcm_format_physical_width(io->format) / 8 * io->channels);
    // ALSA gives first and step in bits, hence the division by 8. With interleaved access, channel
    // 0's area leads to whole frames: for 16-bit stereo the step is 32, so offset 100 begins at
    // byte 400.
    const char* data = static_cast<const char*>(areas[0].addr) + (areas[0].first + areas[0].step * offset) / 8;
    size_t left = size * frameBytes;
    // A write may take fewer bytes than asked, so the loop goes on with the rest; the frames count
    // as written only once all are in the file.
    while (left > 0) {
        const ssize_t n = ::write(p.file, data, left);
        if (n <= 0) {
            return -EIO;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    p.written += size;
    return static_cast<snd_pcm_sframes_t>(size);
}

int clockPrepare(snd_pcm_ioplug_t* io)
{
    stCLOCK_PCM_t& p = of(io);
    p.running = false;
    p.written = 0;
    p.played = 0;
    return 0;
}

int clockClose(snd_pcm_ioplug_t* io)
{
    stCLOCK_PCM_t* p = &of(io);
    ::close(p->io.poll_fd);
    ::close(p->file);
    delete p;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = clockStart;
    c.stop = clockStop;
    c.pointer = clockPointer;
    c.transfer = clockTransfer;
    c.prepare = clockPrepare;
    c.close = clockClose;
    return c;
}();

// Narrows what an application can negotiate to what clockTransfer handles: a single interleaved
// area of 16-bit samples. The first refused limit ends the chain and its error is returned.
int constrain(snd_pcm_ioplug_t* io)
{
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE};
    int err;
    if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 48000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, kBufferBytesMax / 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128, kBufferBytesMax)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0) {
        return err;
    }
    return 0;
}

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(amclock)
{
    (void)root;
    const char* path = nullptr;
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(entry, &id) < 0) {
            continue;
        }
        const std::string_view key(id);
        if (key == "comment" || key == "type" || key == "hint") {
            continue;
        }
        // A "file" entry that is not a string falls through to the unknown-field error.
        if (key == "file" && snd_config_get_string(entry, &path) >= 0) {
            continue;
        }
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (path == nullptr || stream != SND_PCM_STREAM_PLAYBACK) {
        return -EINVAL;
    }
    auto* p = new stCLOCK_PCM_t;
    p->file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);  // always writable: the clock paces
    if (p->file < 0 || wake < 0) {
        if (p->file >= 0) {
            ::close(p->file);
        }
        if (wake >= 0) {
            ::close(wake);
        }
        delete p;
        return -errno;
    }
    p->io.version = SND_PCM_IOPLUG_VERSION;
    p->io.name = "clock-paced playback";
    p->io.callback = &kCallbacks;
    p->io.private_data = p;
    p->io.poll_fd = wake;
    p->io.poll_events = POLLOUT;
    p->io.mmap_rw = 0;
    int err = snd_pcm_ioplug_create(&p->io, name, stream, mode);
    // Without a pcm nothing will call clockClose, so this path releases everything itself. After a
    // successful create only the delete may do so, or the object would be freed twice.
    if (err < 0) {
        ::close(wake);
        ::close(p->file);
        delete p;
        return err;
    }
    if ((err = constrain(&p->io)) < 0) {
        snd_pcm_ioplug_delete(&p->io);  // closes through clockClose
        return err;
    }
    *pcmp = p->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(amclock)

}  // extern "C"
