// Snapshot daemon client: attach to the daemon's queues, say "ready", learn how the system came back.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Result codes shared by the library and frzctl.
enum {
    FRZ_SUCCESS = 0,
    FRZ_FAST_BOOT = 1,
    FRZ_ERR_CONFIG = 10,
    FRZ_ERR_RX_KEY = 11,
    FRZ_ERR_RX_TIMEOUT = 12,
    FRZ_ERR_RX_GET = 13,
    FRZ_ERR_TX_KEY = 14,
    FRZ_ERR_TX_TIMEOUT = 15,
    FRZ_ERR_TX_GET = 16,
    FRZ_ERR_SEND = 17,
    FRZ_ERR_RECEIVE = 18,
    FRZ_ERR_REPLY = 19,
    FRZ_ERR_PROC_LIMIT = 20,
    FRZ_ERR_PROC_ZERO = 21,
};

#define FRZ_DEFAULT_CONF "/etc/frzd.conf"

// Reads the configuration (null: FRZ_DEFAULT_CONF) and looks both queues up for process_number.
int frz_helper_libinit(const char* conf_path, int process_number);
// Sends the ready message and blocks until the daemon answers.
int frz_helper_enter_freeze(void);
// Prints the text of a code on standard output; the print's result.
int frz_helper_err_to_message(int code);

#ifdef __cplusplus
}
#endif
