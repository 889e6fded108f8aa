// Command-line words of chantest: direction, mode, shared-memory address, channel id, file and repeat count.
#include "chantest_words.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace chantest {

namespace {

// The value after a key, read from at most its first 8 characters.
long valueOf(const char* text, int base)
{
    // The ninth byte stays 0 and ends the text, since strncpy writes no terminator after 8 copied
    // characters. "1234567890" is therefore read as 12345678.
    char digits[9] = {};
    std::strncpy(digits, text, 8);
    // Text without a leading number gives 0, so "id=abc" names channel 0. In base 16 a "0x" is
    // accepted, but uses up two of the 8 characters.
    return static_cast<long>(std::strtoul(digits, nullptr, base));
}

bool startsWith(const char* word, const char* key)
{
    return std::strncmp(word, key, std::strlen(key)) == 0;
}

}  // namespace

// Words may come in any order and a later one replaces an earlier one: "send recv" receives. A
// wrong word does not stop the reading; it is only noted for runnable.
stOPTIONS_t parseWords(int argc, const char* const* argv)
{
    stOPTIONS_t o;
    for (int i = 1; i < argc; ++i) {
        const char* w = argv[i];
        if (std::strcmp(w, "send") == 0) {
            o.direction = DIRECTION_SEND;
        } else if (std::strcmp(w, "recv") == 0) {
            o.direction = DIRECTION_RECV;
        } else if (std::strcmp(w, "sync") == 0) {
            o.sync = 1;
        } else if (std::strcmp(w, "async") == 0) {
            o.sync = 0;
        } else if (startsWith(w, "shm=")) {
            o.shm = static_cast<uint32_t>(valueOf(w + 4, 16));
        } else if (startsWith(w, "id=")) {
            // The narrowing to 32 bits keeps negative numbers: strtoul turns "-1" into its largest
            // value, which comes out as -1 again and is then refused by runnable.
            o.id = static_cast<long>(static_cast<int32_t>(valueOf(w + 3, 10)));
        } else if (startsWith(w, "num=")) {
            o.num = static_cast<long>(static_cast<int32_t>(valueOf(w + 4, 10)));
        } else if (startsWith(w, "f=") && std::strlen(w + 2) <= kPathMax) {
            o.path = w + 2;
        } else {
            o.wrong = true;
        }
    }
    return o;
}

// The defaults of stOPTIONS_t are chosen to fail here: no direction, id -1 and an empty path each
// mean that the word was not given. sync, shm and num have usable defaults and are not tested.
bool runnable(const stOPTIONS_t& o)
{
    return !o.wrong && o.direction != DIRECTION_NONE && o.id >= 0 && !o.path.empty();
}

void printUsage()
{
    static const char* const kUsage[] = {
        "Usage:",
        "  chantest send [sync|async] [shm=ADDRESS] id=N f=PATH [num=N]",
        "  chantest recv id=N f=PATH",
        " ",
        "Options:",
        "  send or recv : ZODO direction",
        "                   send: the file goes to the RTOS as one message",
        "                   recv: the next message the RTOS sends on the channel",
        "                   (in the sandbox rtossim: rtossimctl frame channel=N text=...)",
        "  sync         : Synchronous type function (default)",
        "  async        : Asynchronous type function",
        "  shm=ADDRESS  : Shared SDRAM address (HEX)",
        "                   ADDRESS=0: Non-shared mode (default)",
        "                       Other: Shared mode",
        "  id=N         : ZODO channel id (N=0..15)",
        "  f=PATH       : File path of send/recieve data (PATH=Full path)",
        "  num=N        : Number of times to continue (default: 1)",
    };
    for (const char* line : kUsage) {
        std::puts(line);
    }
}

}  // namespace chantest
