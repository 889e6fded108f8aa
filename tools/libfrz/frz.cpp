// Snapshot daemon client: the two System V queues of frzd, the "W01" request and its "w01"/"w02" reply.
#include "frz.h"

#include "am_path.h"
#include "frzcfg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

namespace {

// Three characters without a terminating null. This is also the size given to msgsnd and msgrcv,
// which do not count the type field.
constexpr size_t kTextLength = 3;

struct stFRZ_MESSAGE_t {
    // msgsnd requires a value above zero; msgrcv selects by it, so each process takes only its own
    // reply.
    long type;  // the process number
    char text[kTextLength];
};

// Process-wide state; an override from a file stays for the rest of the process.
std::string g_keyPath = "/tmp/frzd_add";
// The two project numbers make ftok derive different keys, and so two queues, from the one key
// path.
int g_daemonId = 'W';
int g_clientId = 'w';
int g_processes = 10;
int g_requestQueue = -1;
int g_replyQueue = -1;
long g_type = 0;

// Looks one queue up, never creating it; ENOENT is retried once a second, up to
// frz_wait_time attempts (0: no limit).
int lookUpQueue(int projectId, int keyError, int timeoutError, int getError, int* queue)
{
    // ftok needs an existing file: if the path is missing, the key error is returned at once,
    // without a retry.
    const key_t key = ::ftok(am::devicePath(g_keyPath).c_str(), projectId);
    if (key == -1) {
        return keyError;
    }
    for (int attempts = 0;;) {
        const int id = ::msgget(key, 0666);
        if (id >= 0) {
            *queue = id;
            return FRZ_SUCCESS;
        }
        if (errno != ENOENT) {
            return getError;
        }
        ::sleep(1);
        ++attempts;
        // With frz_wait_time 3 there are three lookups, each followed by a one-second sleep,
        // before the timeout is returned.
        if (frz_wait_time > 0 && attempts >= frz_wait_time) {
            // The sleep may have changed errno, and frz_helper_err_to_message prints it for this
            // code.
            errno = ENOENT;
            return timeoutError;
        }
    }
}

struct stFRZ_TEXT_t {
    int code;
    const char* text;
};

// Texts with "%d" show the current errno.
constexpr stFRZ_TEXT_t kTexts[] = {
    {FRZ_SUCCESS, "Success.\n"},
    {FRZ_FAST_BOOT, "Fast boot success.\n"},
    {FRZ_ERR_CONFIG, "Config file error.\n"},
    {FRZ_ERR_RX_KEY, "failed to create RX System V IPC key.(errono=%d)\n"},
    {FRZ_ERR_RX_TIMEOUT, "Timeout : failed to get RX message queue.(errono=%d)\n"},
    {FRZ_ERR_RX_GET, "failed to get RX message queue.(errono=%d)\n"},
    {FRZ_ERR_TX_KEY, "failed to create TX System V IPC key.(errono=%d)\n"},
    {FRZ_ERR_TX_TIMEOUT, "Timeout : failed to get TX message queue.(errono=%d)\n"},
    {FRZ_ERR_TX_GET, "failed to get TX message queue.(errono=%d)\n"},
    {FRZ_ERR_SEND, "msgsnd failed.(errono=%d)\n"},
    {FRZ_ERR_RECEIVE, "msgrcv failed.(errono=%d)\n"},
    {FRZ_ERR_REPLY, "exec snapshot failed.\n"},
    {FRZ_ERR_PROC_LIMIT, "process number exceeded the limit.\n"},
    {FRZ_ERR_PROC_ZERO, "invalid process number '0'.\n"},
};

}  // namespace

extern "C" int frz_helper_libinit(const char* conf_path, int process_number)
{
    if (read_conffile(conf_path != nullptr ? conf_path : FRZ_DEFAULT_CONF) != 0) {
        return FRZ_ERR_CONFIG;
    }
    // An empty or zero setting leaves the current value in place, here and in the three tests
    // below.
    if (frz_ipc_key[0] != '\0') {
        g_keyPath = frz_ipc_key;
    }
    if (frz_daemon_id != 0) {
        g_daemonId = frz_daemon_id;
    }
    if (frz_client_id != 0) {
        g_clientId = frz_client_id;
    }
    if (frz_processes != 0) {
        g_processes = frz_processes;
    }
    if (process_number == 0) {
        return FRZ_ERR_PROC_ZERO;
    }
    // The limit itself is allowed: with 10 processes, number 10 passes and 11 is refused.
    if (process_number > g_processes) {
        return FRZ_ERR_PROC_LIMIT;
    }
    // The RX codes go with the queue this client sends on, the TX codes with the one it receives
    // from.
    int code = lookUpQueue(g_daemonId, FRZ_ERR_RX_KEY, FRZ_ERR_RX_TIMEOUT, FRZ_ERR_RX_GET, &g_requestQueue);
    if (code != FRZ_SUCCESS) {
        return code;
    }
    code = lookUpQueue(g_clientId, FRZ_ERR_TX_KEY, FRZ_ERR_TX_TIMEOUT, FRZ_ERR_TX_GET, &g_replyQueue);
    if (code != FRZ_SUCCESS) {
        return code;
    }
    // Set only when both queues were found. Before a first successful init it is 0, a type msgsnd
    // refuses, so frz_helper_enter_freeze then returns FRZ_ERR_SEND.
    g_type = process_number;
    return FRZ_SUCCESS;
}

extern "C" int frz_helper_enter_freeze(void)
{
    stFRZ_MESSAGE_t request{g_type, {'W', '0', '1'}};
    if (::msgsnd(g_requestQueue, &request, kTextLength, 0) != 0) {
        return FRZ_ERR_SEND;
    }
    stFRZ_MESSAGE_t reply{};
    ssize_t received;
    do {
        // Takes the first message of this process's type and leaves the others queued. Without a
        // limit on the wait, a signal would end it early, so EINTR starts it again.
        received = ::msgrcv(g_replyQueue, &reply, kTextLength, g_type, 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        return FRZ_ERR_RECEIVE;
    }
    // Only the whole three bytes count: an empty or short reply is no answer.
    if (static_cast<size_t>(received) == kTextLength) {
        if (std::memcmp(reply.text, "w01", kTextLength) == 0) {
            return FRZ_SUCCESS;
        }
        if (std::memcmp(reply.text, "w02", kTextLength) == 0) {
            return FRZ_FAST_BOOT;
        }
    }
    return FRZ_ERR_REPLY;
}

extern "C" int frz_helper_err_to_message(int code)
{
    // Saved before any library call can change it. The value belongs to the failed step only if
    // the caller made no other call in between that sets errno.
    const int error = errno;
    for (const auto& entry : kTexts) {
        if (entry.code == code) {
            return std::strchr(entry.text, '%') != nullptr ? std::printf(entry.text, error)
                                                           : std::printf("%s", entry.text);
        }
    }
    return std::printf("Unkown error.\n");
}
