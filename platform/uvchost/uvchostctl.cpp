// Command-line client of the sandbox USB host: one control request from the arguments, the reply printed.
#include "rtossim_client.h"
#include "uvchost_proto.h"

#include "am_path.h"

#include <cstdio>
#include <cstring>
#include <string>

// Exit status: 0 when the reply has a true "ok", 1 for bad arguments, a failed connection or a
// refused request, 2 after the usage text. Messages go to stderr and the reply to stdout.
int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs("Usage: uvchostctl OP [KEY=VALUE]... | uvchostctl '{\"op\": ...}'\n"
                   "  uvchostctl connect speed=3\n"
                   "  uvchostctl request type=0xA1 request=0x81 value=0x100 index=1 length=34\n"
                   "  uvchostctl request type=0x21 request=0x01 value=0x200 index=1 length=34 data=0103...\n"
                   "  uvchostctl streamon | streamoff | disconnect | return | state | records since=0\n"
                   "  uvchostctl config hold_ms=-1 error_flags=2 fail_reqbufs=true\n"
                   "The control socket is $AM_CAMERA_ROOT/run/uvchost.ctl.\n",
                   stderr);
        return 2;
    }
    nlohmann::json request;
    std::string error;
    rtossim::ClControlClient client;
    // The arguments come first, and the || skips the connection when they are bad, so error holds
    // the message of the step that failed. A value like 0xA1 isn't JSON and travels as text, which
    // number() in the host reads as 161.
    if (!rtossim::requestFromArguments(argc - 1, argv + 1, &request, &error) ||
        !client.connect(am::devicePath(uvchost::kControlSocket), &error)) {
        std::fprintf(stderr, "uvchostctl: %s\n", error.c_str());
        return 1;
    }
    const nlohmann::json reply = client.request(request);
    std::printf("%s\n", reply.dump().c_str());
    return reply.value("ok", false) ? 0 : 1;
}
