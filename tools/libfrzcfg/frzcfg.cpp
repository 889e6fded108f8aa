// Snapshot daemon configuration: reads "KEY=value" lines into the ten exported variables.
#include "frzcfg.h"

#include "am_path.h"
#include "am_regular_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

extern "C" {

// Loads settings from a text file into global variables. read_conffile takes the file line by
// line, delete_space strips each line, parse_conf finds the index of its key in frz_conf_keyword,
// and get_conf_value converts the text after "=" and stores it through that entry's target. The
// table and the variables are shared state with no lock around them. Messages depend on
// frz_helper_debug, itself a loaded value, so what is printed depends on where its line stands in
// the file.
char frz_ipc_key[FRZ_CONF_TEXT_MAX];
int32_t frz_daemon_id;
int32_t frz_client_id;
int32_t frz_processes;
int32_t frz_delay;
char frz_script[FRZ_CONF_TEXT_MAX];
int32_t frz_emulation;
int32_t frz_waittable;
int32_t frz_helper_debug;
int32_t frz_wait_time;

// The kind decides whether 256 bytes or one int32_t is written through the target, so the two must
// agree in each row. The empty key stops the searches and must stay last.
frz_conf_keyword_t frz_conf_keyword[FRZ_CONF_KEYWORDS] = {
    {"FRZ_IPC_KEY", FRZ_CONF_TEXT, frz_ipc_key},
    {"FRZ_DAEMON_ID", FRZ_CONF_CHAR_OR_NUMBER, &frz_daemon_id},
    {"FRZ_CLIENT_ID", FRZ_CONF_CHAR_OR_NUMBER, &frz_client_id},
    {"FRZ_PROCESSES", FRZ_CONF_NUMBER, &frz_processes},
    {"FRZ_INTERPROCESS_DELAY", FRZ_CONF_NUMBER, &frz_delay},
    {"FRZ_SNAPSHOT_SCRIPT", FRZ_CONF_TEXT, frz_script},
    {"FRZ_EMULATION_FLAG", FRZ_CONF_NUMBER, &frz_emulation},
    {"FRZ_WAITING_TABLE", FRZ_CONF_NUMBER, &frz_waittable},
    {"FRZ_HELPER_DEBUG", FRZ_CONF_NUMBER, &frz_helper_debug},
    {"FRZ_WAIT_TIME", FRZ_CONF_NUMBER, &frz_wait_time},
    {"", 0, nullptr},
};

}  // extern "C"

namespace {

void clearVariables()
{
    for (const frz_conf_keyword_t* entry = frz_conf_keyword; entry->key[0] != '\0'; ++entry) {
        if (entry->kind == FRZ_CONF_TEXT) {
            std::memset(entry->target, 0, FRZ_CONF_TEXT_MAX);
        } else {
            *static_cast<int32_t*>(entry->target) = 0;
        }
    }
}

}  // namespace

// Spaces are dropped inside quotes too, while tabs stay: A = "b c" becomes A="bc" and returns 6.
// dst needs room for 256 bytes.
extern "C" int delete_space(char* dst, const char* src)
{
    int copied = 0;
    for (int i = 0; i < FRZ_CONF_TEXT_MAX; ++i) {
        const char c = src[i];
        if (c == ' ') {
            continue;
        }
        if (c == '\0' || c == '\n' || c == '\r') {
            break;
        }
        if (copied == FRZ_CONF_TEXT_MAX - 1) {
            break;  // the destination holds 255 bytes and the NUL
        }
        dst[copied++] = c;
    }
    dst[copied] = '\0';
    return copied;
}

// The index must be that of a real key, since the end entry has a null target. A text key takes
// only a quoted value and otherwise keeps what it had; a numeric key is written in every case,
// with 0 when the value has no usable form.
extern "C" void get_conf_value(const char* value, int index, int line_number)
{
    // Sampled first, so the line that switches the messages on prints nothing itself.
    const bool debug = frz_helper_debug != 0;
    const frz_conf_keyword_t& entry = frz_conf_keyword[index];
    const char* key = entry.key;
    int32_t number = 0;

    if (value[0] == '"') {
        char text[FRZ_CONF_TEXT_MAX] = {};
        size_t length = 0;
        for (const char* p = value + 1; *p != '\0' && *p != '"' && length < FRZ_CONF_TEXT_MAX - 1; ++p) {
            text[length++] = *p;
        }
        if (entry.kind == FRZ_CONF_TEXT) {
            // The buffer started zeroed, so copying all 256 bytes also wipes the tail of a longer
            // earlier value.
            std::memcpy(entry.target, text, FRZ_CONF_TEXT_MAX);
            if (debug) {
                std::printf("String Data %s = %s\n", key, text);
            }
            return;
        }
        if (entry.kind == FRZ_CONF_CHAR_OR_NUMBER) {
            // The character's code is the number: "A" gives 65 and empty quotes give 0.
            number = static_cast<unsigned char>(text[0]);
        } else if (debug) {
            std::printf("Warning : Right value ? %s line %d\n", value, line_number);
        }
    } else if (std::isdigit(static_cast<unsigned char>(value[0])) != 0) {
        if (entry.kind == FRZ_CONF_TEXT) {
            if (debug) {
                std::printf("Error : Need string for %s line %d\n", key, line_number);
            }
            return;
        }
        number = static_cast<int32_t>(std::strtol(value, nullptr, 10));
    } else {
        if (debug) {
            std::printf("Warning : Right value ? %s line %d\n", value, line_number);
        }
        if (entry.kind == FRZ_CONF_TEXT) {
            if (debug) {
                std::printf("Error : Need string for %s line %d\n", key, line_number);
            }
            return;
        }
    }
    *static_cast<int32_t*>(entry.target) = number;
    if (debug) {
        std::printf("Value Data %s = %d\n", key, number);
    }
}

extern "C" void parse_conf(const char* line, int line_number)
{
    if (line[0] == '#') {
        return;
    }
    int index = 0;
    while (frz_conf_keyword[index].key[0] != '\0' && std::strstr(line, frz_conf_keyword[index].key) == nullptr) {
        ++index;
    }
    const char* key = frz_conf_keyword[index].key;
    if (key[0] == '\0') {
        if (frz_helper_debug != 0) {
            std::printf("Warning : Unkown keyword %s : line %d\n", line, line_number);
        }
        return;
    }
    // The key was found somewhere in the line, so the line is at least as long as it.
    const size_t length = std::strlen(key);
    // This ties the key to the start of the line, which the search alone does not:
    // XFRZ_WAIT_TIME=5 contains the 13-character key, but has "E" at index 13 and is refused.
    if (line[length] != '=') {
        if (frz_helper_debug != 0) {
            std::printf("Error : Need '=' : line %d\n", line_number);
        }
        return;
    }
    get_conf_value(line + length + 1, index, line_number);
}

extern "C" int read_conffile(const char* path)
{
    const int fd = am::openRegularFile(am::devicePath(path));
    FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "r");
    if (file == nullptr) {
        // Without a stream the descriptor is still owned here; after a successful fdopen, fclose
        // closes it.
        if (fd >= 0) {
            ::close(fd);
        }
        if (frz_helper_debug != 0) {
            std::printf("Error : Configuration file %s not found\n", path);
        }
        return -1;
    }
    // Clearing waits until the file is open, so a failed load keeps the earlier values. It also
    // silences messages until the file's own FRZ_HELPER_DEBUG line.
    clearVariables();
    char raw[FRZ_CONF_TEXT_MAX];
    char line[FRZ_CONF_TEXT_MAX];
    int number = 0;
    while (std::fgets(raw, sizeof raw, file) != nullptr) {
        ++number;
        if (delete_space(line, raw) > 0) {
            parse_conf(line, number);
        }
    }
    std::fclose(file);
    return 0;
}
