// frzctl: tells the snapshot daemon that one process is ready and exits with the library's code.
#include "frz.h"

#include <cstdio>
#include <cstdlib>
#include <getopt.h>

namespace {

// Reads the options, initialises the library with the config path and process number, then makes
// the enter-freeze call, in that order. The last library code obtained becomes the exit status.
// Help, an unknown option and an option missing its argument all end in this text and status 0,
// before the library is touched.
void usage()
{
    std::printf("options:\n"
                "\t-?: show this help\n"
                "\t-p [proc_num]: process number\n"
                "\t-c [conf_path]: specify frzd config file full path\n");
}

}  // namespace

int main(int argc, char** argv)
{
    static const option kOptions[] = {
        {"proc_num", required_argument, nullptr, 'p'},
        {"conffile", required_argument, nullptr, 'c'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    int processNumber = 0;
    const char* confPath = FRZ_DEFAULT_CONF;
    // getopt_long stays silent; the default case below answers with the help text instead.
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, "p:c:h?", kOptions, nullptr)) != -1) {
        switch (c) {
        case 'p':
            processNumber = static_cast<int>(std::strtol(optarg, nullptr, 10));
            break;
        case 'c':
            confPath = optarg;
            break;
        default:  // -h, -? and every unknown option
            usage();
            return 0;
        }
    }
    int code = frz_helper_libinit(confPath, processNumber);
    if (code != FRZ_SUCCESS) {
        frz_helper_err_to_message(code);
        return code;
    }
    code = frz_helper_enter_freeze();
    // Codes up to and including FRZ_FAST_BOOT pass without a message, yet still become the exit
    // status.
    if (code > FRZ_FAST_BOOT) {
        frz_helper_err_to_message(code);
    }
    return code;
}
