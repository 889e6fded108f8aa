// Snapshot daemon configuration: the file's ten keys read into exported variables.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FRZ_CONF_TEXT_MAX 256
#define FRZ_CONF_KEY_MAX 128
#define FRZ_CONF_KEYWORDS 11  // the ten keys and the empty end entry

// Value kinds of a key.
enum { FRZ_CONF_CHAR_OR_NUMBER = 1, FRZ_CONF_TEXT = 2, FRZ_CONF_NUMBER = 3 };

typedef struct {
    char key[FRZ_CONF_KEY_MAX];
    int32_t kind;
    void* target;  // int32_t for kinds 1 and 3, char[FRZ_CONF_TEXT_MAX] for kind 2
} frz_conf_keyword_t;

extern char frz_ipc_key[FRZ_CONF_TEXT_MAX];
extern int32_t frz_daemon_id;
extern int32_t frz_client_id;
extern int32_t frz_processes;
extern int32_t frz_delay;
extern char frz_script[FRZ_CONF_TEXT_MAX];
extern int32_t frz_emulation;
extern int32_t frz_waittable;
extern int32_t frz_helper_debug;
extern int32_t frz_wait_time;

extern frz_conf_keyword_t frz_conf_keyword[FRZ_CONF_KEYWORDS];

// 0 after reading the file (every variable cleared first), -1 when it cannot be opened.
int read_conffile(const char* path);
// One stripped line and its number.
void parse_conf(const char* line, int line_number);
// The text after "=" for the key at index.
void get_conf_value(const char* value, int index, int line_number);
// Copies src without its blanks up to its end of line; the number of bytes copied.
int delete_space(char* dst, const char* src);

#ifdef __cplusplus
}
#endif
