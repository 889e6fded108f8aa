// Memory-controller monitor: bandwidth sampling: every counter of the chosen channels into a ring of 512 samples.
#include "umc_variant.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int RING_SIZE = 512;
constexpr uint32_t STAMP_LOW = 0x1D010008;
constexpr uint32_t STAMP_HIGH = 0x1D01000C;
// In microseconds, so a sample is due every 100 ms unless another interval is set.
constexpr uint32_t DEFAULT_INTERVAL = 100000;
constexpr int CYCLE_COUNT = 5;
// The order a sample stores the cycle counters in.
const eUmcCycle SAMPLE_CYCLES[CYCLE_COUNT] = {UMC_CYCLE_TRANS, UMC_CYCLE_IDLE, UMC_CYCLE_ZQC, UMC_CYCLE_REF,
                                              UMC_CYCLE_PD};

// The arrays are sized by the UMC_MAX limits, while the loops run to the counts of the selected
// variant. Elements beyond those counts are not filled.
struct stChannelSample {
    uint32_t valid[UMC_MAX_MAIN];
    uint32_t sub[UMC_MAX_SUB];
    uint32_t invalid[UMC_MAX_MAIN];
    uint32_t llffail[UMC_MAX_ARB];
    uint32_t cycles[CYCLE_COUNT];
};

// The time is relative to the start of the run, split into whole seconds and remaining
// microseconds. The stamp pair is read from registers next to it, so a sample carries both clocks.
struct stSample {
    uint32_t seconds;
    uint32_t microseconds;
    uint32_t stampLow;
    uint32_t stampHigh;
    stChannelSample ch[2];
};

// All of it is used on the shell's thread only: the timer's signal handler just counts
// expiries, and the samples are taken between the reads of the line reader.
struct stSampling {
    bool enabled[2] = {false, false};
    uint32_t interval = DEFAULT_INTERVAL;
    bool running = false;
    timespec start{};
    // Slot the next sample goes to. Once the ring has wrapped, it is also the oldest sample.
    int writeIndex = 0;
    bool wrapped = false;
    stSample ring[RING_SIZE];
};

stSampling g_sampling;
// The one object the signal handler writes; volatile sig_atomic_t is the type the language allows
// for that.
volatile sig_atomic_t g_expiries = 0;

// One sample per delivered signal: expiries missed while the shell was busy are not made up.
void bandwidth_sample_signal(int, siginfo_t*, void*)
{
    g_expiries = 1;
}

void takeSample()
{
    stSampling& s = g_sampling;
    stSample& slot = s.ring[s.writeIndex];
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Borrows a second when the nanoseconds have run past a full second. Start 10.9 s and now 12.1
    // s give 12 - 10 - 1 = 1 second and 200000 microseconds.
    if (now.tv_nsec >= s.start.tv_nsec) {
        slot.seconds = static_cast<uint32_t>(now.tv_sec - s.start.tv_sec);
        slot.microseconds = static_cast<uint32_t>((now.tv_nsec - s.start.tv_nsec) / 1000);
    } else {
        slot.seconds = static_cast<uint32_t>(now.tv_sec - s.start.tv_sec - 1);
        slot.microseconds = static_cast<uint32_t>((now.tv_nsec - s.start.tv_nsec + 1000000000L) / 1000);
    }
    slot.stampLow = umc_read(STAMP_LOW);
    slot.stampHigh = umc_read(STAMP_HIGH);
    const stUmcVariant& v = umc_variant();
    for (int ch = 0; ch < 2; ch++) {
        if (!s.enabled[ch]) {
            // The slot of a disabled channel is left untouched, and printRing skips it by the same
            // flag.
            continue;
        }
        stChannelSample& data = slot.ch[ch];
        for (int i = 0; i < v.mainCount; i++) {
            data.valid[i] = bandwidth_count_master(false, i, ch);
        }
        for (int i = 0; i < v.subCount; i++) {
            data.sub[i] = bandwidth_count_master(true, i, ch);
        }
        for (int i = 0; i < v.mainCount; i++) {
            data.invalid[i] = bandwidth_count_invalid(i, ch);
        }
        for (int k = 0; k < v.arbCount; k++) {
            data.llffail[k] = static_cast<uint32_t>(arbiter_llffail_bit(ch, k));
        }
        for (int c = 0; c < CYCLE_COUNT; c++) {
            bandwidth_cycle_count(SAMPLE_CYCLES[c], ch, &data.cycles[c]);
        }
    }
    // The resets follow the reading of both channels, so no bit is cleared before it has been
    // stored and the next sample starts afresh.
    for (int ch = 0; ch < 2; ch++) {
        if (s.enabled[ch]) {
            arbiter_llffail_reset(ch);
        }
    }
    // Must be tested before the index moves on. After 512 samples the index is 0 again, and only
    // this flag tells a full ring from an empty one.
    if (s.writeIndex == RING_SIZE - 1) {
        s.wrapped = true;
    }
    s.writeIndex = (s.writeIndex + 1) % RING_SIZE;
}

// Deferred work of the shell: the sample of the last expiry.
void takeSamples()
{
    if (g_expiries != 0) {
        // Cleared before sampling, so an expiry that arrives during the register reads is kept for
        // the next call instead of being wiped.
        g_expiries = 0;
        // An expiry left over from a finished run is dropped here.
        if (g_sampling.running) {
            takeSample();
        }
    }
}

// Appends printf-formatted text to a line buffer.
struct ClLine {
    char text[4096];
    size_t length = 0;
    __attribute__((format(printf, 2, 3))) void add(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(text + length, sizeof text - length, format, args);
        va_end(args);
        if (n > 0) {
            // vsnprintf returns the length the text would have needed, even when it was cut.
            // Without the limit, length could pass the buffer and the next call would write
            // outside it; text beyond 4095 characters is dropped.
            length = std::min(sizeof text - 1, length + static_cast<size_t>(n));
        }
    }
    // Ends the line and empties the buffer, so one object serves for a whole listing.
    void emit()
    {
        add("\n");
        std::fwrite(text, 1, length, stdout);
        length = 0;
    }
};

// Visits the samples from oldest to newest. Wrapped with writeIndex 3, the order is slots 3 to 511
// and then 0 to 2; not wrapped, it is slots 0 to writeIndex - 1.
template <typename Visit>
void forStoredSamples(Visit visit)
{
    const stSampling& s = g_sampling;
    const int first = s.wrapped ? s.writeIndex : 0;
    const int total = s.wrapped ? RING_SIZE : s.writeIndex;
    for (int n = 0; n < total; n++) {
        visit(s.ring[(first + n) % RING_SIZE]);
    }
}

// Prints one line per sample and enabled channel. The counters carry no names, so a reader depends
// on their order: valid, sub, invalid, cycles, with the lengths set by the variant.
void printRing()
{
    const stSampling& s = g_sampling;
    const stUmcVariant& v = umc_variant();
    std::fputs("@olvane:bandwidth:start\n", stdout);
    ClLine line;
    forStoredSamples([&](const stSample& slot) {
        for (int ch = 0; ch < 2; ch++) {
            if (!s.enabled[ch]) {
                continue;
            }
            const stChannelSample& data = slot.ch[ch];
            line.add("@olvane:bandwidth:data:%d:%u&%u&%u&%u", ch, slot.seconds, slot.microseconds, slot.stampHigh,
                     slot.stampLow);
            for (int i = 0; i < v.mainCount; i++) {
                line.add(":%u", data.valid[i]);
            }
            for (int i = 0; i < v.subCount; i++) {
                line.add(":%u", data.sub[i]);
            }
            for (int i = 0; i < v.mainCount; i++) {
                line.add(":%u", data.invalid[i]);
            }
            for (uint32_t cycles : data.cycles) {
                line.add(":%u", cycles);
            }
            line.emit();
        }
    });
    // A second pass over the ring, so these lines follow the whole block of counter lines instead
    // of mixing with it.
    if (umc_settings().llffailPrint != 0) {
        forStoredSamples([&](const stSample& slot) {
            for (int ch = 0; ch < 2; ch++) {
                if (!s.enabled[ch]) {
                    continue;
                }
                const stChannelSample& data = slot.ch[ch];
                bool any = false;
                for (int k = 0; k < v.arbCount; k++) {
                    any = any || data.llffail[k] != 0;
                }
                // Samples without a single bit set give no line, which keeps this part short.
                if (!any) {
                    continue;
                }
                line.add("@olvane:llffail:data:%u&%u&%u&%u:%d", slot.seconds, slot.microseconds, slot.stampHigh,
                         slot.stampLow, ch);
                for (int k = 0; k < v.arbCount; k++) {
                    line.add(":%d", static_cast<int>(data.llffail[k]));
                }
                line.emit();
            }
        });
    }
    std::fputs("@olvane:bandwidth:stop\n", stdout);
}

// Acts on the enabled channels only, so the flags must still be those of the run when the counters
// are switched off.
void switchCounters(uint32_t on)
{
    for (int ch = 0; ch < 2; ch++) {
        if (g_sampling.enabled[ch]) {
            bandwidth_field_set("unit", "on", ch, on);
            bandwidth_field_set("sub", "on", ch, on);
        }
    }
}

bool channelOk(int ch)
{
    if (!umc_channel_valid(ch)) {
        std::fprintf(stderr, "[UMC BANDWIDTH]ERROR:ch=%d is illegal.\n", ch);
        return false;
    }
    return true;
}

}  // namespace

// Takes a sample at once, without waiting for an expiry. It fills the next ring slot just as a
// timed one does.
void bandwidth_sample()
{
    takeSample();
}

// Starts a run; it needs an enabled channel and no run in progress. Every failure returns before
// running is set, so the state still reads as stopped.
bool bandwidth_run()
{
    stSampling& s = g_sampling;
    if (s.running) {
        std::fputs("ERROR:The bandwidth timer has already started.\n", stderr);
        return false;
    }
    if (!s.enabled[0] && !s.enabled[1]) {
        std::fputs("ERROR:All channels are disable.\n", stderr);
        return false;
    }
    s.wrapped = false;
    // Only the counter part is cleared. The time fields are rewritten by every sample.
    for (auto& slot : s.ring) {
        std::memset(slot.ch, 0, sizeof slot.ch);
    }
    // Both resets go to both channels, enabled or not, before counting is switched on, so old
    // counts do not enter the new run.
    for (const char* field : {"reset_read", "reset"}) {
        for (const char* unit : {"unit", "sub"}) {
            bandwidth_field_set(unit, field, 0, 1);
            bandwidth_field_set(unit, field, 1, 1);
        }
    }
    // The flag is cleared and the deferred work installed before the timer starts, so the first
    // expiry is neither stale nor without a receiver.
    g_expiries = 0;
    umc_set_deferred_work(takeSamples);
    const int started = umc_timer_start(bandwidth_sample_signal, s.interval);
    if (started != 0) {
        if (started == -3) {
            umc_timer_stop();
        }
        std::fputs("ERROR:The bandwidth timer set error.\n", stderr);
        std::fputs("ERROR:cannot start interval timer.\n", stderr);
        return false;
    }
    switchCounters(1);
    // Zero point for the times of the samples, taken after the counters have been switched on.
    clock_gettime(CLOCK_MONOTONIC, &s.start);
    std::printf("The timer started(timerid:%ld).\n", umc_timer_id());
    s.running = true;
    return true;
}

bool bandwidth_stop()
{
    stSampling& s = g_sampling;
    if (!s.running) {
        std::fputs("ERROR:The bandwidth timer has already stopped.\n", stderr);
        return false;
    }
    // A failure to delete the timer is only reported. The rest of the stop goes on, so the state
    // ends as stopped either way.
    if (umc_timer_stop() != 0) {
        std::fputs("ERROR:The bandwidth timer delete error.\n", stderr);
    }
    s.running = false;
    g_expiries = 0;
    std::fputs("The timer stopped.\n", stdout);
    // The ring must be printed before the index and the wrap flag are reset below, since they
    // define which slots hold samples. Without olvane the samples are dropped unprinted.
    if (umc_olvane()) {
        printRing();
    }
    switchCounters(0);
    for (int ch = 0; ch < 2; ch++) {
        if (s.enabled[ch]) {
            arbiter_llffail_reset(ch);
        }
    }
    s.writeIndex = 0;
    s.wrapped = false;
    return true;
}

// Without a channel both flags are set. A channel out of range is reported and changes nothing.
void bandwidth_set_ch(bool on, std::optional<int> ch)
{
    if (!ch) {
        g_sampling.enabled[0] = g_sampling.enabled[1] = on;
    } else if (channelOk(*ch)) {
        g_sampling.enabled[*ch] = on;
    }
}

void bandwidth_get_ch(std::optional<int> ch)
{
    if (ch && !channelOk(*ch)) {
        return;
    }
    // The bounds cover a single channel when one is given and 0 to 1 otherwise.
    for (int c = ch ? *ch : 0; c <= (ch ? *ch : 1); c++) {
        const bool on = g_sampling.enabled[c];
        if (umc_olvane()) {
            std::printf("@olvane:bandwidth:ch:%d:%d\n", c, on ? 1 : 0);
        } else {
            std::printf(on ? "bandwidth ch%d: enable.\n" : "bandwidth ch%d: disable.\n", c);
        }
    }
}

void bandwidth_set_interval(const char* unit, const char* value)
{
    // The timer received its interval when it started, so a change during a run would not match
    // the spacing of the samples.
    if (g_sampling.running) {
        std::fputs("ERROR:Since the bandwidth timer has already ", stderr);
        std::fputs("started, the bandwidth's timer interval ", stderr);
        std::fputs("cannot be setup.\n", stderr);
        return;
    }
    const long n = std::strtol(value, nullptr, 10);
    // Microseconds are stored as given. A null unit falls through to the milliseconds below.
    if (unit != nullptr && umc_is(unit, "u")) {
        g_sampling.interval = static_cast<uint32_t>(n);
        return;
    }
    if (unit != nullptr && !umc_is(unit, "m")) {
        std::fprintf(stderr, "ERROR:The bandwidth interval unit=%s is illegal.\n", unit);
        return;
    }
    // Milliseconds whose microseconds do not fit the 32-bit interval are refused.
    if (n < 0 || n > static_cast<long>(UINT32_MAX / 1000)) {
        std::fprintf(stderr, "ERROR:The bandwidth interval=%s[msec] is illegal.\n", value);
        return;
    }
    // Cannot overflow after the check above: the largest accepted value, 4294967, gives
    // 4294967000, which fits 32 bits.
    g_sampling.interval = static_cast<uint32_t>(n) * 1000;
}

void bandwidth_get_interval()
{
    if (umc_olvane()) {
        std::printf("@olvane:bandwidth:interval:%u\n", g_sampling.interval);
    } else {
        std::printf("bandwidth interval %u usec.\n", g_sampling.interval);
    }
}

void bandwidth_get_bufsize()
{
    std::printf(umc_olvane() ? "@olvane:bandwidth:bufsize:%d\n" : "UMC bandwidth buffer size %d.\n", RING_SIZE);
}

// Returns the sampling state to its defaults and ends a run without printing its samples. The ring
// itself is left alone, as bandwidth_run clears the counters.
void bandwidth_sampling_reset()
{
    if (g_sampling.running) {
        umc_timer_stop();
    }
    umc_set_deferred_work(nullptr);
    g_expiries = 0;
    g_sampling.enabled[0] = g_sampling.enabled[1] = false;
    g_sampling.interval = DEFAULT_INTERVAL;
    g_sampling.running = false;
    g_sampling.writeIndex = 0;
    g_sampling.wrapped = false;
}

// Only detaches the sampling from the shell, so no further samples are taken from its deferred
// work. Timer and state are not touched.
void bandwidth_sampling_shutdown()
{
    umc_set_deferred_work(nullptr);
}
