// Stream-setting client streamcfg: sends new parameters for one stream, or a request to print them,
// to the stream-setting server on "/tmp/stream_setting". No reply is read.
#include "am_path.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kServerPath = "/tmp/stream_setting";
constexpr uint32_t kCommandSet = 1;
constexpr uint32_t kCommandPrint = 2;

#pragma pack(push, 1)
// The request goes to the server as these raw bytes in host byte order. Packing fixes the layout
// at one 4-byte and four 2-byte fields, and both ends must agree on it.
typedef struct stSTREAM_SETTING_REQ_s {
    uint32_t command;
    uint16_t stream_id;
    uint16_t frame_rate;
    uint16_t width;
    uint16_t height;
} stSTREAM_SETTING_REQ_t;
#pragma pack(pop)
static_assert(sizeof(stSTREAM_SETTING_REQ_t) == 12, "stream-setting request is 12 bytes");

void usageFirst(const char* program)
{
    std::printf("USAGE:%s [-s/-p] stream-id frame-rate width height\n", program);
}

void usageBoth(const char* program)
{
    usageFirst(program);
    std::puts("The -s is set parameter to stream-id and the -p is print parameter for a stream-id.");
}

// The cast keeps the low 16 bits of the decimal value: "30" gives 30, "-1" gives 65535, and text
// without leading digits gives 0.
uint16_t number(const char* text)
{
    return static_cast<uint16_t>(std::strtol(text, nullptr, 10));
}

}  // namespace

int main(int argc, char** argv)
{
    const char* program = argv[0];
    if (argc < 2) {
        usageBoth(program);
        // A shell sees only the low 8 bits of the exit status, so -2 appears as 254, -3 as 253, -4
        // as 252 and -1 as 255.
        return -2;
    }
    // Zeroed at the start, so a print request carries 0 for frame rate, width and height.
    stSTREAM_SETTING_REQ_t request{};
    if (std::strcmp(argv[1], "-s") == 0) {
        // Six arguments are the program name, the option and its four values.
        if (argc != 6) {
            usageFirst(program);
            return -2;
        }
        request.command = kCommandSet;
        request.stream_id = number(argv[2]);
        request.frame_rate = number(argv[3]);
        request.width = number(argv[4]);
        request.height = number(argv[5]);
    } else if (std::strcmp(argv[1], "-p") == 0) {
        if (argc != 3) {
            usageBoth(program);
            return -2;
        }
        request.command = kCommandPrint;
        request.stream_id = number(argv[2]);
    } else {
        usageBoth(program);
        return -3;
    }
    // Checked once for both commands and before the socket is opened. The field is unsigned, so
    // the upper bound is enough: "-1" has become 65535 and is refused here.
    if (request.stream_id > 31) {
        std::puts("It must be 0<= stream-id <32");
        return -1;
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        std::puts("Can't open stream socket");
        return -4;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = am::devicePath(kServerPath);
    // The path must leave room for its terminating zero. One that is too long is reported with the
    // same text and status as a failed connect.
    if (path.size() >= sizeof(address.sun_path)) {
        std::printf("%s: Can't connect stream socket. Start the stream-setting server before this program.\n",
                    program);
        ::close(fd);
        return -4;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The server must already be listening on the path, since connect is tried once and not
    // repeated.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) < 0) {
        std::printf("%s: Can't connect stream socket. Start the stream-setting server before this program.\n",
                    program);
        ::close(fd);
        return -4;
    }
    (void)::send(fd, &request, sizeof(request), 0);
    ::close(fd);
    return 0;
}
