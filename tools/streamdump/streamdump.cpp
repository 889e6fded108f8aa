/*
 * Handles stream frame notices by passing the frame bytes to stdout, saving them to files, or
 * printing and dumping what the notice holds. parseOptions chooses the handlers by filling g_table
 * and g_settings; applySelection then narrows the table, so it belongs after the options. For
 * stdout, the callback copies a frame into a ring and a writer thread drains it, so slow output
 * costs dropped frames instead of holding up the caller. The file handlers write in the calling
 * thread. The ring must be running before stdout_callback accepts frames.
 */
#include "streamdump.h"

#include "am_path.h"
#include "cmfwk.h"
#include "frame_data.h"

#include <fcntl.h>
#include <getopt.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace streamdump {

stSETTINGS_t g_settings;
// Stubs discard frames until an option replaces them. meta_frame_dump is installed from the start
// but returns at once until -e sets dump.
stSTREAM_CALLBACKS_t g_table = {stub_callback, stub_callback, stub_callback,
                                stub_callback, stub_callback, meta_frame_dump};

namespace {

// Ring: the callback fills the slot at the write index and posts; the writer drains the slot at the read
// index. g_used counts slots filled and not yet written out; a new frame finding all 40 in use is dropped.
struct stRING_t {
    std::unique_ptr<uint8_t[]> data;
    uint32_t length[kRingSlots] = {};
    // Only stdout_callback moves write_index and only ringWriter moves read_index, so neither is
    // atomic. This relies on one thread at a time calling the callback.
    int write_index = 0;
    int read_index = 0;
    sem_t filled;
    std::atomic<int> used{0};
    std::atomic<unsigned long> dropped{0};
    pthread_t writer{};
    bool running = false;
};
stRING_t g_ring;

unsigned long g_fileCount = 0;       // filesave_callback: first file 1
long g_metaFrameCount = 0;           // meta frames of the stream channel: first file 0
long g_metaChannelCount = 0;         // meta channel: first file 0
// Zero or more only while filesave_callback is writing a file; a call that finds it so skips its
// frame.
int g_openFd = -1;
unsigned long g_debugCount = 0;
timespec g_debugLast{};

const stSTREAM_NOTICE_t* asNotice(void* notice)
{
    return static_cast<const stSTREAM_NOTICE_t*>(notice);
}

uint8_t streamId(const stSTREAM_NOTICE_t* n)
{
    // Only the low byte of the word is kept, so 0x105 gives id 5.
    return static_cast<uint8_t>(n->buf[2]);
}

// The frame's bytes, or nullptr (with a line) when they are not all in mapped memory.
// A simple-mode frame is the received payload itself.
const uint8_t* dataOf(const stSTREAM_NOTICE_t* n, const char* who)
{
    if (const uint8_t* payload = Stream_simple_payload(n)) {
        return payload;
    }
    const uint8_t* data = framelink::frameData(n->addr, n->size, g_settings.physical != 0);
    if (data == nullptr) {
        std::printf("%s: frame data 0x%08x(%u bytes) not in shared memory, skipped\n", who, n->addr, n->size);
    }
    return data;
}

// Root writes predictable names in a world-writable folder: never through a link, not writable by all.
int createDumpFile(const char* name)
{
    return ::open(am::devicePath(name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

bool writeAll(int fd, const void* data, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n <= 0) {
            return false;
        }
        // A pipe may take part of the data: after 4096 of 10000 bytes, the next round writes the
        // remaining 5904.
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void writeText(int fd, const std::string& text)
{
    (void)writeAll(fd, text.data(), text.size());
}

std::string wordLine(int index, uint32_t word)
{
    // Index 3 with word 0x1A gives "[03]0x0000001A ". Even a ten-digit index makes 24 characters,
    // which fits the 32.
    char line[32];
    std::snprintf(line, sizeof line, "[%02d]0x%08X \n", index, word);
    return line;
}

// The text file shares its count with the frame's own file: id 2 and count 7 give
// /tmp/sif_02_0007.txt beside /tmp/video_02_0007. The notice must span at least 53 words, or 212
// bytes.
void dumpNotice(const stSTREAM_NOTICE_t* n)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%02d_%04lu.txt", "/tmp/sif", streamId(n), g_fileCount);
    const int fd = createDumpFile(name);
    if (fd < 0) {
        return;
    }
    const uint32_t* words = reinterpret_cast<const uint32_t*>(n);
    std::string text;
    for (int i = 0; i < 53; ++i) {
        text += wordLine(i, words[i]);
    }
    writeText(fd, text);
    ::close(fd);
}

void* ringWriter(void*)
{
    for (;;) {
        // A signal can end sem_wait without a frame, so it is repeated until a post is really
        // taken. It is also a cancellation point, where stopRing can end this endless loop.
        while (sem_wait(&g_ring.filled) != 0) {
        }
        const int slot = g_ring.read_index;
        (void)writeAll(STDOUT_FILENO, g_ring.data.get() + static_cast<size_t>(slot) * kRingSlotSize,
                       g_ring.length[slot]);
        // The index wraps, so with 40 slots slot 39 is followed by slot 0.
        g_ring.read_index = (slot + 1) % kRingSlots;
        // The slot is given back only after its bytes are written; any earlier and the callback
        // could overwrite them during the write.
        g_ring.used.fetch_sub(1, std::memory_order_acq_rel);
    }
    return nullptr;
}

void printUsage()
{
    static const char* const kLines[] = {
        "Usage:",
        "  streamdump <option>",
        "Options:",
        "  -r    :ZODO Rx ch(receive) default 6",
        "  -t    :ZODO Tx ch(response) default 7",
        "  -s    :enable simple interface(only video callback)",
        "  -f    :file save callback",
        "         It puts the received data to /tmp/video_xxx.",
        "  -e    :dump struct streaming IF to /tmp/sif. If no \"-f\" option,it is invalid",
        "  -p    :for \"-e\" option. sample_address is physical address ",
        "  -i    :show debug print. it is not working with \"-f,-e\"",
        "  -m    :for Meta debug using send ch10 and res ch11",
        "  -h    :help",
    };
    for (const char* line : kLines) {
        std::puts(line);
    }
}

fnFRAME_CALLBACK g_metaTable[1] = {meta_channel_dump};

}  // namespace

void stub_callback(void*) {}

void stdout_callback(void* notice)
{
    const stSTREAM_NOTICE_t* n = asNotice(notice);
    // A filter of 255 lets every stream id through.
    if (g_settings.id_filter != 255 && g_settings.id_filter != streamId(n)) {
        return;
    }
    if (!g_ring.running) {
        return;
    }
    // Slots have a fixed stride, so a longer frame would run into the next slot or past the end of
    // the ring.
    if (n->size > kRingSlotSize) {
        std::printf("stdout_callback: frame of %u bytes over the ring slot, skipped\n", n->size);
        return;
    }
    const uint8_t* data = dataOf(n, "stdout_callback");
    if (data == nullptr) {
        return;
    }
    // The acquire pairs with the writer's fetch_sub: whoever sees the lower count also knows the
    // writer has finished with that slot.
    if (g_ring.used.load(std::memory_order_acquire) >= kRingSlots) {
        g_ring.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const int slot = g_ring.write_index;
    std::memcpy(g_ring.data.get() + static_cast<size_t>(slot) * kRingSlotSize, data, n->size);
    g_ring.length[slot] = n->size;
    // Counted before the post. In the other order the writer could drain the slot first and take
    // used from 0 to -1.
    g_ring.used.fetch_add(1, std::memory_order_acq_rel);
    sem_post(&g_ring.filled);
    g_ring.write_index = (slot + 1) % kRingSlots;
}

void filesave_callback(void* notice)
{
    const stSTREAM_NOTICE_t* n = asNotice(notice);
    if (g_openFd >= 0) {
        return;
    }
    // The count rises before the frame is located or its file opened, so a skipped frame leaves a
    // gap in the file numbers.
    ++g_fileCount;
    if (g_settings.dump != 0) {
        dumpNotice(n);
    }
    char name[96];
    const unsigned long id = streamId(n);
    // The names for audio and raw frames carry no stream id. An unlisted cmd is shown in
    // hexadecimal, so 0x1F at count 12 becomes /tmp/unknown_id1F_0012.
    switch (n->cmd) {
    case STREAM_FRAME_VIDEO:
        std::snprintf(name, sizeof name, "%s_%02lu_%04lu", "/tmp/video", id, g_fileCount);
        break;
    case STREAM_FRAME_AUDIO:
        std::snprintf(name, sizeof name, "%s_%04lu", "/tmp/audio", g_fileCount);
        break;
    case STREAM_FRAME_RAW:
        std::snprintf(name, sizeof name, "%s_%04lu.raw", "/tmp/raw", g_fileCount);
        break;
    case STREAM_FRAME_YUV:
        std::snprintf(name, sizeof name, "%s_%02lu_%04lu.yuv", "/tmp/yuv", id, g_fileCount);
        break;
    case STREAM_FRAME_JPEG:
        std::snprintf(name, sizeof name, "%s_%02lu_%04lu.jpg", "/tmp/jpeg", id, g_fileCount);
        break;
    default:
        std::snprintf(name, sizeof name, "%s_id%lX_%04lu", "/tmp/unknown", static_cast<unsigned long>(n->cmd),
                      g_fileCount);
        break;
    }
    const uint8_t* data = dataOf(n, "filesave_callback");
    if (data == nullptr) {
        return;
    }
    // Opened only once the bytes are found, so a skipped frame leaves no empty file and does not
    // truncate an existing one.
    g_openFd = createDumpFile(name);
    if (g_openFd < 0) {
        std::printf("%s: failed to open %s \n", "filesave_callback", name);
        return;
    }
    const ssize_t written = ::write(g_openFd, data, n->size);
    // The sign is tested first, because -1 cast to unsigned would become 4294967295. A short write
    // counts as a failure and the partial file stays.
    if (written < 0 || static_cast<uint32_t>(written) != n->size) {
        std::printf("%s: failed to write %s 0x%08x(%04x)\n", "filesave_callback", name, n->addr, n->size);
    }
    ::close(g_openFd);
    g_openFd = -1;
}

void debug_callback(void* notice)
{
    const stSTREAM_NOTICE_t* n = asNotice(notice);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uintptr_t mapped = CM_MM_phys_to_virt(n->addr);
    // Only the nanosecond parts are compared, so the result is the gap modulo one second. Going
    // from 900 ms to 100 ms gives -800, corrected to 200 ms, and a gap of 1.2 s also shows 200 ms.
    long diff = now.tv_nsec - g_debugLast.tv_nsec;
    if (diff < 0) {
        diff += 1000000000L;
    }
    std::printf("%4lu:%d P:%08lX V:%08lX SZ:%08lX pts[0]%08lX %lums\n", g_debugCount, streamId(n),
                static_cast<unsigned long>(n->addr), static_cast<unsigned long>(mapped & 0xFFFFFFFFu),
                static_cast<unsigned long>(n->size), static_cast<unsigned long>(n->pts[0]),
                static_cast<unsigned long>(diff / 1000000L));
    ++g_debugCount;
    g_debugLast = now;
}

void meta_frame_dump(void* notice)
{
    if (g_settings.dump == 0) {
        return;
    }
    const stSTREAM_NOTICE_t* n = asNotice(notice);
    const long id = static_cast<long>(n->buf[2]);
    char name[64];
    // The count rises even if the file cannot be created, but not while dumping is off.
    std::snprintf(name, sizeof name, "%s_%02ld_%04ld", "/tmp/metach6", id, g_metaFrameCount++);
    const int fd = createDumpFile(name);
    if (fd < 0) {
        return;
    }
    char header[80];
    std::snprintf(header, sizeof header, "id[%2d] adr 0x%08X len 0x%08X \n", static_cast<int>(n->buf[2]), n->addr,
                  n->size);
    std::string text = header;
    const uint8_t* data = dataOf(n, "meta_frame_dump");
    // When the frame's bytes cannot be reached, the file is still written with the header line
    // alone.
    if (data != nullptr) {
        // Whole words only: a 10-byte frame gives two lines and its last 2 bytes are left out.
        for (uint32_t i = 0; i < n->size / 4; ++i) {
            uint32_t word;
            // Copied by memcpy because the frame's bytes need not be aligned for a 32-bit read.
            std::memcpy(&word, data + 4 * i, 4);
            text += wordLine(static_cast<int>(i), word);
        }
    }
    writeText(fd, text);
    ::close(fd);
}

void meta_channel_dump(void* notice)
{
    if (g_settings.dump == 0) {
        return;
    }
    // The meta channel delivers its own record type, so this handler must not be placed in
    // g_table. Its 16 words are the whole dump, and no frame data is looked up.
    const stMETA_NOTICE_t* m = static_cast<const stMETA_NOTICE_t*>(notice);
    char name[64];
    std::snprintf(name, sizeof name, "%s_%02ld_%04ld", "/tmp/meta", static_cast<long>(m->word[META_NOTICE_WORD_STREAM]),
                  g_metaChannelCount++);
    const int fd = createDumpFile(name);
    if (fd < 0) {
        return;
    }
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text += wordLine(i, m->word[i]);
    }
    writeText(fd, text);
    ::close(fd);
}

bool startRing()
{
    // Several options may ask for the ring; later calls keep the running one.
    if (g_ring.running) {
        return true;
    }
    g_ring.data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(kRingSlots) * kRingSlotSize]);
    // The semaphore is set up only if the allocation worked. Each failure path undoes what was
    // done before it, so a later call can start afresh.
    if (!g_ring.data || sem_init(&g_ring.filled, 0, 0) != 0) {
        g_ring.data.reset();
        return false;
    }
    if (pthread_create(&g_ring.writer, nullptr, ringWriter, nullptr) != 0) {
        sem_destroy(&g_ring.filled);
        g_ring.data.reset();
        return false;
    }
    // Set last, so stdout_callback ignores frames until buffer, semaphore and thread exist.
    g_ring.running = true;
    return true;
}

void stopRing()
{
    if (!g_ring.running) {
        return;
    }
    // The cancel takes effect at the writer's sem_wait or write, so frames still queued are not
    // written out.
    pthread_cancel(g_ring.writer);
    // The thread must be gone before the semaphore it may be waiting on is destroyed.
    pthread_join(g_ring.writer, nullptr);
    sem_destroy(&g_ring.filled);
    g_ring.running = false;
}

unsigned long droppedFrames()
{
    return g_ring.dropped.load();
}

// Returns false only for -h, telling the caller to stop. Options act in the order given and a
// later one overrides an earlier: -f after -3 turns video from stdout to files.
bool parseOptions(int argc, char** argv)
{
    int opt;
    while ((opt = getopt(argc, argv, "012345678viedsfhpmr:t:c:")) != -1) {
        switch (opt) {
        case 'v':
            g_settings.id_filter = 255;
            std::printf("%s %d DEBUGt \n", "main", 255);
            [[fallthrough]];
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
            // -v arrives here by fallthrough and keeps its 255; a digit becomes its own value, so
            // '3' sets the filter to 3.
            if (opt != 'v') {
                g_settings.id_filter = static_cast<uint8_t>(opt - '0');
            }
            g_table.video = stdout_callback;
            (void)startRing();
            std::printf("%s %d Video to stdout \n", "main", 452);
            break;
        case 'f':
            g_table.video = g_table.audio = g_table.raw = g_table.yuv = g_table.jpeg = filesave_callback;
            std::printf("%s %d Dump to /tmp/xxx \n", "main", 429);
            break;
        case 'e':
            g_settings.dump = 1;
            break;
        case 'p':
            g_settings.physical = 1;
            break;
        case 'i':
            std::puts("Physical address mode on");
            g_settings.physical = 1;
            g_settings.listing = 1;
            // Audio and raw keep the handlers they had; the other four entries now print a line
            // per frame.
            g_table.video = g_table.yuv = g_table.jpeg = g_table.meta = debug_callback;
            break;
        case 's':
            g_settings.simple = 1;
            break;
        case 'r':
            g_settings.recv_ch = static_cast<int>(std::strtol(optarg, nullptr, 10));
            std::printf("Stream Receive ch %d\n", g_settings.recv_ch);
            break;
        case 't':
            g_settings.send_ch = static_cast<int>(std::strtol(optarg, nullptr, 10));
            std::printf("Stream Response ch %d\n", g_settings.send_ch);
            break;
        case 'c':
            g_settings.selection = static_cast<int>(std::strtol(optarg, nullptr, 10));
            break;
        case 'm':
            // The meta channel is initialised once, however often -m is given.
            if (g_settings.meta == 0) {
                (void)Meta_zodo_ch_init(g_metaTable, 1, 1);
                g_settings.meta = 1;
            }
            break;
        case 'h':
            printUsage();
            return false;
        default:
            break;  // "-8", "-d" and unknown letters
        }
    }
    return true;
}

// Replaces the other frame handlers with stubs and leaves the chosen one as the options set it;
// selecting a type installs no handler for it. The meta entry is not touched, and a value outside
// 1 to 4 changes nothing.
void applySelection()
{
    stSTREAM_CALLBACKS_t& t = g_table;
    switch (g_settings.selection) {
    case 1:
        std::puts("file dump is only video callback");
        t.audio = t.raw = t.yuv = t.jpeg = stub_callback;
        break;
    case 2:
        std::puts("file dump is only YUV callback");
        t.video = t.audio = t.raw = t.jpeg = stub_callback;
        break;
    case 3:
        std::puts("file dump is only audio callback");
        t.video = t.raw = t.yuv = t.jpeg = stub_callback;
        break;
    case 4:
        std::puts("file dump is only raw callback");
        t.video = t.audio = t.yuv = t.jpeg = stub_callback;
        break;
    default:
        break;
    }
}

void closeOpenFile()
{
    // Does nothing when no file is open, so repeated calls are harmless. Resetting to -1 also lets
    // filesave_callback accept frames again.
    if (g_openFd >= 0) {
        ::close(g_openFd);
        g_openFd = -1;
    }
}

}  // namespace streamdump
