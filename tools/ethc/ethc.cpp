// Ethernet-controller transmit interface: the driver requests, or their messages to the sandbox's fake controller.
#include "ethc.h"

#include "am_path.h"
#include "cmfwk.h"
#include "frame_data.h"
#include "sockio.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kDevice = "/dev/ethc0";
constexpr uint32_t kBaseVideoTx = 0x82200300u;
constexpr uint32_t kBaseAudioTx = 0x84200300u;
constexpr uint32_t kBaseMetaTx = 0x8D200300u;
constexpr uint32_t kBaseVideoLpb = 0x82300300u;
constexpr uint32_t kBaseAudioLpb = 0x84300300u;

// Sandbox connections, by descriptor: each request is one message (request number, then its bytes; 0 for a
// transmit record), answered by one byte once the fake controller has done it.
bool g_sandbox[1024];

// Sends one request and blocks until its answer byte arrives. Zero means done; another value
// becomes errno, so callers see a failure in the same form as one from the driver.
bool sandboxCall(int fd, uint32_t request, const void* data, size_t length)
{
    // Four bytes hold the request number and 128 are left for data; the largest request of this
    // interface, the parameter block, needs 84.
    uint8_t message[4 + 128];
    if (length > sizeof message - 4) {
        errno = EINVAL;
        return false;
    }
    std::memcpy(message, &request, 4);
    // A request without data, such as PREPARE, comes with a null pointer, which must not reach
    // memcpy.
    if (length > 0) {
        std::memcpy(message + 4, data, length);
    }
    // MSG_NOSIGNAL turns a closed peer into an ordinary send error; otherwise SIGPIPE could end
    // the process.
    if (::send(fd, message, 4 + length, MSG_NOSIGNAL) != static_cast<ssize_t>(4 + length)) {
        return false;
    }
    uint8_t answer = 0;
    // A closed connection makes recv return 0 without setting errno, so EIO is set for that case
    // too.
    if (::recv(fd, &answer, 1, 0) != 1) {
        errno = EIO;
        return false;
    }
    if (answer != 0) {
        errno = answer;
        return false;
    }
    return true;
}

// Packs the fields into the bits the base leaves for them. The index keeps five bits: 3-0 stay in
// place and bit 4 moves to bit 16, because bits 7-4 belong to the mark. With base 0x82200300,
// flags 0x80000, mark 0x10 and index 0x12 the result is 0x82290312.
uint32_t controlWord(uint32_t base, uint32_t flags, uint32_t mark, uint32_t index)
{
    return base | (flags & 0x000F0000u) | (mark & 0xF0u) | ((index & 0x10u) << 12) | (index & 0x0Fu);
}

// Builds one 20-byte record and sends it through Ethc_write, so the same path serves the driver
// and the sandbox. A failure is printed here and not returned to the caller.
void writeRecord(int fd, uint32_t control, uint32_t addr, uint32_t length, uint32_t pts)
{
    const stETHC_TX_DESC_t record = {0, control, addr, length, pts};
    if (Ethc_write(fd, &record, sizeof record) != static_cast<long>(sizeof record)) {
        std::printf("%03d : %s\n", errno, std::strerror(errno));
    }
}

void printLine(const char* line)
{
    std::fputs(line, stdout);
}

// Shared by the whole process and never null, since Ethc_set_printer puts printLine back for a
// null argument; say() relies on that and calls it unchecked.
void (*g_printer)(const char* line) = printLine;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    // Longer lines are cut to 255 characters, and the text is terminated either way.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_printer(line);
}

uint32_t hostOrderAddress(uint32_t networkOrder)
{
    return ntohl(networkOrder);
}

}  // namespace

void Ethc_set_printer(void (*printer)(const char* line))
{
    g_printer = printer != nullptr ? printer : printLine;
}

int Ethc_open()
{
    const std::string path = am::devicePath(kDevice);
    struct stat st {};
    // The fake controller is used only when a sandbox root is set and the path is a socket; in the
    // other cases the path is opened like a device file.
    if (!am::deviceRoot().empty() && ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        // SOCK_SEQPACKET keeps message boundaries, so one send is one whole request and no length
        // has to be sent with it.
        const int fd = sockio::connectUnix(path, SOCK_SEQPACKET);
        if (fd < 0) {
            return -1;
        }
        if (fd >= static_cast<int>(sizeof g_sandbox)) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return -1;
        }
        // From here on Ethc_ioctl and Ethc_write treat this descriptor as a sandbox connection,
        // until Ethc_close clears the entry.
        g_sandbox[fd] = true;
        return fd;
    }
    return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

int Ethc_ioctl(int fd, unsigned long request, void* arg)
{
    // A bool takes one byte here, so sizeof is also the number of entries. The range check comes
    // first to keep a failed open's -1 from indexing the table.
    if (fd >= 0 && fd < static_cast<int>(sizeof g_sandbox) && g_sandbox[fd]) {
        // The data length is read from the request number itself: 84 bytes for PARAM, 68 for
        // TABLE, 0 for PREPARE. The argument must point to at least that many bytes.
        return sandboxCall(fd, static_cast<uint32_t>(request), arg, _IOC_SIZE(request)) ? 0 : -1;
    }
    return ::ioctl(fd, request, arg);
}

long Ethc_write(int fd, const void* record, size_t length)
{
    if (fd >= 0 && fd < static_cast<int>(sizeof g_sandbox) && g_sandbox[fd]) {
        // Request number 0 marks a transmit record. The result follows write(): the full length,
        // or -1 with errno.
        return sandboxCall(fd, 0, record, length) ? static_cast<long>(length) : -1;
    }
    return ::write(fd, record, length);
}

void Ethc_close(int fd)
{
    if (fd >= 0 && fd < static_cast<int>(sizeof g_sandbox)) {
        // The entry is cleared before the close, because the system may hand the same number to
        // the next file opened, which must not be taken for a sandbox connection.
        g_sandbox[fd] = false;
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

// Sends PREPARE, then checks addresses and ports, then writes two table entries: the packet header
// template and the stream that refers to it. When a check fails, a line is printed and neither
// entry is written.
void Ethc_setup_Tx_Stream(int fd, int src_port, int dst_port, uint32_t ssrc, uint32_t line_width, uint32_t ntp_start,
                          const char* dst_ip, const char* dst_mac, uint32_t triple, uint32_t extra1, uint32_t extra2,
                          uint32_t extra3, uint32_t extra4)
{
    (void)Ethc_ioctl(fd, ETHC_IOC_PREPARE, nullptr);
    // Comes back as 0 when the interface has no address, which is reported below as an invalid
    // address, just like bad destination text.
    const uint32_t own = getipaddr();
    in_addr destination{};
    const bool valid = dst_ip != nullptr && inet_pton(AF_INET, dst_ip, &destination) == 1;
    uint16_t macHigh = 0;
    uint32_t macLow = 0;
    // A null MAC is read as empty text and gives six zero bytes; unlike the IP address, the MAC is
    // not checked.
    Ethc_parse_mac(dst_mac != nullptr ? dst_mac : "", &macHigh, &macLow);
    if (!valid || own == 0) {
        say("Invalid IP address\n");
        return;
    }
    if (src_port < 0 || src_port > 65535 || dst_port < 0 || dst_port > 65535) {
        say("Invalid PORT# source[%d] destination[%d]\n", src_port, dst_port);
        say("        0 <= PORT <= 65535\n");
        return;
    }
    // For example, triple 0x00600102 gives slot 2, stream index 1 and payload type 96.
    const uint32_t slot = triple & 0xFF;
    const uint32_t index = (triple >> 8) & 0xFF;
    const uint32_t payload = (triple >> 16) & 0xFF;
    stETHC_TABLE_ENTRY_t header{};
    header.word[0] = slot;
    header.word[1] = ETHC_MAX_PAYLOAD;
    // The MAC is split as Ethc_parse_mac returns it: 02:00:00:0A:0B:0C becomes 0x0200 here and
    // 0x000A0B0C in the next word.
    header.word[2] = macHigh;
    header.word[3] = macLow;
    header.word[4] = 0x12345678u;
    header.word[5] = 0x91230800u;
    header.word[6] = 0x45FF0000u;
    header.word[7] = 0x12340000u;
    header.word[8] = 0xFF110000u;
    header.word[9] = hostOrderAddress(own);
    header.word[10] = hostOrderAddress(destination.s_addr);
    (void)Ethc_ioctl(fd, ETHC_IOC_TABLE, &header);
    stETHC_TABLE_ENTRY_t stream{};
    stream.word[0] = index;
    // Ties the stream to the header template written above, so both entries must use the same
    // slot.
    stream.word[1] = slot;
    // The source port fills the upper half: ports 5004 and 5006 give 0x138C138E. The range check
    // above keeps either from spilling into the other.
    stream.word[2] = static_cast<uint32_t>(src_port) << 16 | static_cast<uint32_t>(dst_port);
    stream.word[3] = payload;
    stream.word[4] = ssrc;
    stream.word[5] = ntp_start;
    stream.word[8] = line_width;
    stream.word[9] = extra1;
    stream.word[10] = extra2;
    stream.word[11] = extra3;
    stream.word[12] = extra4;
    (void)Ethc_ioctl(fd, ETHC_IOC_TABLE, &stream);
}

// Sets up a stream that ends in a memory ring and not on the network: no header template,
// addresses or ports are needed. The ring address goes out with PARAM before PREPARE and the
// stream entry follow.
void Ethc_setup_Lpb_Stream(int fd, uint32_t ssrc, uint32_t line_width, uint32_t ntp_start, uint32_t triple,
                           uint32_t extra1, uint32_t extra2, uint32_t extra3, uint32_t extra4, uint8_t* ring,
                           uint32_t ring_phys)
{
    const uint32_t first = ETHC_RING_SLOTS;
    // The slot count goes into the ring's first four bytes before the controller is told the
    // address. memcpy is used because a byte pointer need not be aligned for a 32-bit write.
    std::memcpy(ring, &first, 4);
    // Everything but the ring address stays zero in this block, including the image addresses and
    // sizes.
    stETHC_PARAM_t param{};
    param.ring = ring_phys;
    (void)Ethc_ioctl(fd, ETHC_IOC_PARAM, &param);
    (void)Ethc_ioctl(fd, ETHC_IOC_PREPARE, nullptr);
    const uint32_t index = (triple >> 8) & 0xFF;
    stETHC_TABLE_ENTRY_t stream{};
    stream.word[0] = index;
    // Words 1 and 2 differ from a network stream: index + 32 stands in place of the template slot,
    // and the payload limit in place of the ports.
    stream.word[1] = index + 32;
    stream.word[2] = ETHC_MAX_PAYLOAD;
    stream.word[3] = (triple >> 16) & 0xFF;
    stream.word[4] = ssrc;
    stream.word[5] = ntp_start;
    stream.word[8] = line_width;
    stream.word[9] = extra1;
    stream.word[10] = extra2;
    stream.word[11] = extra3;
    stream.word[12] = extra4;
    (void)Ethc_ioctl(fd, ETHC_IOC_TABLE, &stream);
}

void Ethc_set_video_Tx_Descriptor(int fd, uint32_t addr, uint32_t length, uint32_t pts, uint32_t flags, uint32_t index,
                                  uint32_t mark)
{
    writeRecord(fd, controlWord(kBaseVideoTx, flags, mark, index), addr, length, pts);
}

// The unnamed flags and mark only make the signature fit fnETHC_WRITER; both enter the control
// word as 0. Index 3 gives 0x84200303.
void Ethc_set_audio_Tx_Descriptor(int fd, uint32_t addr, uint32_t length, uint32_t pts, uint32_t, uint32_t index,
                                  uint32_t)
{
    writeRecord(fd, controlWord(kBaseAudioTx, 0, 0, index), addr, length, pts);
}

void Ethc_set_meta_Tx_Descriptor(int fd, uint32_t addr, uint32_t length, uint32_t pts, uint32_t, uint32_t index,
                                 uint32_t)
{
    writeRecord(fd, controlWord(kBaseMetaTx, 0, 0, index), addr, length, pts);
}

void Ethc_set_video_Lpb_Descriptor(int fd, uint32_t addr, uint32_t length, uint32_t pts, uint32_t flags,
                                   uint32_t index, uint32_t mark)
{
    writeRecord(fd, controlWord(kBaseVideoLpb, flags, mark, index), addr, length, pts);
}

void Ethc_set_audio_Lpb_Descriptor(int fd, uint32_t addr, uint32_t length, uint32_t pts, uint32_t, uint32_t index,
                                   uint32_t)
{
    writeRecord(fd, controlWord(kBaseAudioLpb, 0, 0, index), addr, length, pts);
}

// Works in two passes over the NAL size table: the first checks sizes against the frame, the
// second reads each NAL unit's first byte and hands address and length to the writer. The notice
// supplies the codec in buf[0] and the stream index in buf[2].
bool Ethc_submit_video(int fd, const stSTREAM_NOTICE_t* notice, fnETHC_WRITER writer, const char* invalidFormat,
                       void (*afterEach)())
{
    const uint32_t codec = notice->buf[0];
    const uint32_t count = notice->nal_count;
    const uint32_t frameLength = notice->size;
    if (CM_MM_phys_to_virt(notice->addr) == CM_MM_INVALID_ADDR) {
        // The caller's format must take exactly one argument, the address.
        std::printf(invalidFormat, notice->addr);
        return false;
    }
    const uint8_t* frame = framelink::frameData(notice->addr, frameLength, true);
    // The count is compared with the table's capacity before any entry is read.
    if (frame == nullptr || count > sizeof notice->nal_size / sizeof notice->nal_size[0]) {
        return false;
    }
    // The whole table is checked before the first record goes out.
    uint64_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Sizes are added up in 64 bits, so a huge entry cannot wrap the sum and slip past the
        // comparison.
        const uint64_t size = notice->nal_size[i];
        if (codec == 2) {
            // For codec 2 the size leaves out the four bytes in front of each NAL unit. Sizes 5
            // and 7 need 9 + 11 = 20 bytes of frame; size 0 is refused because the unit's first
            // byte is read later.
            if (size == 0 || offset + 4 + size > frameLength) {
                return false;
            }
            offset += size + 4;
        } else if (codec == 1) {
            // For codec 1 the size includes those four bytes, so it must exceed 4 for a first byte
            // to exist.
            if (size <= 4 || offset + size > frameLength) {
                return false;
            }
            offset += size;
        } else {
            if (offset + size > frameLength) {
                return false;
            }
            offset += size;
        }
    }
    const uint32_t index = notice->buf[2];
    offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = notice->nal_size[i];
        const uint8_t first = codec == 1 || codec == 2 ? frame[offset + 4] : 0;
        if (codec == 2) {
            // The H.264 unit type is in the low five bits: 0x65 gives 5, picture data, while 0x67
            // gives 7, a parameter set, and gets the mark.
            const bool noPicture = (first & 0x1F) > 5;
            writer(fd, notice->addr + static_cast<uint32_t>(offset) + 4, size, notice->pts[0], 0, index,
                   noPicture ? ETHC_MARK_NO_PICTURE : 0);
            offset += size + 4;
        } else if (codec == 1) {
            // The HEVC type is in bits 6-1, and types above 31 carry no picture: 0x40 gives 32 and
            // is marked, 0x26 gives 19 and is not.
            const bool noPicture = ((first >> 1) & 0x3F) > 31;
            // The record starts after the four leading bytes, so they also come off the length;
            // the codec 2 size never contained them.
            writer(fd, notice->addr + static_cast<uint32_t>(offset) + 4, size - 4, notice->pts[0], ETHC_FLAG_HEVC,
                   index, noPicture ? ETHC_MARK_NO_PICTURE : 0);
            offset += size;
        } else {
            // Other codecs send no record, and the continue skips afterEach as well.
            offset += size;
            continue;
        }
        if (afterEach != nullptr) {
            afterEach();
        }
    }
    return true;
}

// Writes the length field into the frame buffer itself, right before the data, so one record
// covers both without copying. The 8 + k bytes before the frame's address must therefore be mapped
// and free to change, except the last seven, which are kept and sent.
bool Ethc_submit_aac(int fd, const stSTREAM_NOTICE_t* notice, uint32_t index, fnETHC_WRITER writer,
                     const char* invalidFormat)
{
    if (CM_MM_phys_to_virt(notice->addr) == CM_MM_INVALID_ADDR) {
        std::printf(invalidFormat, notice->addr);
        return false;
    }
    if (notice->size > ETHC_AAC_MAX_FRAME) {
        std::printf("AAC frame of %u bytes too long, skipped\n", notice->size);
        return false;
    }
    // The length counts the data and the seven bytes before it, written as k bytes of 255 and a
    // remainder. For 300 bytes of data, total is 307, k is 1 and the last byte 52; the record
    // starts 9 bytes before the data and is 309 long.
    const uint32_t total = (notice->size & 0xFFFF) + 7;
    const uint32_t k = total / 255;
    const uint32_t start = notice->addr - 8 - k;
    uint8_t* room = const_cast<uint8_t*>(framelink::frameData(start, notice->size + 8 + k, true));
    if (room == nullptr) {
        std::printf(invalidFormat, notice->addr);
        return false;
    }
    std::memset(room, 0xFF, k);
    // Written even when it is 0, as the remainder below 255 is what ends the field.
    room[k] = static_cast<uint8_t>(total - 255 * k);
    writer(fd, start, notice->size + 8 + k, notice->pts[0], 0, index, 0);
    return true;
}
