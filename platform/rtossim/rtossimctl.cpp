// Command-line client of the simulated RTOS: one control request from the arguments, the reply printed.
#include "rtossim_client.h"

#include "am_path.h"
#include "cmfwk_memory.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Goes to stderr, so stdout carries nothing but the reply and a script can parse it.
void usage()
{
    std::fputs(
        "Usage:\n"
        "  rtossimctl [--control PATH] OP [KEY=VALUE]...\n"
        "  rtossimctl [--control PATH] '{\"op\": ...}'\n"
        "A VALUE that reads as JSON is taken as JSON (numbers, arrays, true), any other as text;\n"
        "numbers may also be written as texts in C notation (0x4FE40028).\n"
        "Examples:\n"
        "  rtossimctl event cmd_set=0x10100 cmd=0x200 notify=[0]\n"
        "  rtossimctl frame channel=6 hex=eeee9999...\n"
        "  rtossimctl rule main=0x10100 sub=0x100 action=refuse code=5\n"
        "  rtossimctl rule main=0x10100 sub=0x100 action=malformed form=cont then_answer=true\n"
        "  rtossimctl log since=0 channel=1\n"
        "  rtossimctl fault name=probe on=true\n"
        "  rtossimctl mem_read addr=0x4FE90050 text=true\n"
        "  rtossimctl mem_write addr=0x4F000000 hex=01020304\n"
        "  rtossimctl clients | state | reset | clear_log | ping\n"
        "The control socket is $AM_CAMERA_ROOT/run/rtossim.ctl unless --control is given.\n",
        stderr);
}

}  // namespace

// Exit status: 0 when the reply has a true "ok", 1 when the connection fails or the reply has no
// true "ok", 2 when the arguments give no request.
int main(int argc, char** argv)
{
    std::string path = am::devicePath(cmfwk::kControlSocket);
    int first = 1;
    // Recognised only as the first argument and with a path after it. "--control p ping" sets
    // first to 3 and leaves one argument for the request; "--control p" alone makes first equal to
    // argc and ends in the usage text.
    if (argc > 2 && std::strcmp(argv[1], "--control") == 0) {
        path = argv[2];
        first = 3;
    }
    if (first >= argc || std::strcmp(argv[first], "--help") == 0) {
        usage();
        return 2;
    }
    nlohmann::json request;
    std::string error;
    // Done before connecting, so a mistyped argument gives status 2 whether or not a simulator is
    // running.
    if (!rtossim::requestFromArguments(argc - first, argv + first, &request, &error)) {
        std::fprintf(stderr, "rtossimctl: %s\n", error.c_str());
        return 2;
    }
    rtossim::ClControlClient client;
    if (!client.connect(path, &error)) {
        std::fprintf(stderr, "rtossimctl: %s\n", error.c_str());
        return 1;
    }
    const nlohmann::json reply = client.request(request);
    std::printf("%s\n", reply.dump().c_str());
    return reply.value("ok", false) ? 0 : 1;
}
