// Fake snapshot daemon for tests: creates the two queues of a key path and answers every "W01" one way.
// Usage: fake_frzd KEY_PATH w01|w02|empty|TEXT [DAEMON_ID CLIENT_ID]
// The key path is a host path; the file is created when missing. Prints "ready" once the
// queues exist and then serves until SIGTERM, which removes the queues.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

namespace {

struct stMESSAGE_t {
    long type;
    char text[64];
};

int g_queues[2] = {-1, -1};

// The queues go with the daemon, so a later key file on a reused inode finds none.
void onTerm(int)
{
    ::msgctl(g_queues[0], IPC_RMID, nullptr);
    ::msgctl(g_queues[1], IPC_RMID, nullptr);
    ::_exit(0);
}

int queueFor(const char* path, int projectId)
{
    const key_t key = ::ftok(path, projectId);
    return key == -1 ? -1 : ::msgget(key, IPC_CREAT | 0666);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: fake_frzd KEY_PATH w01|w02|empty|TEXT [DAEMON_ID CLIENT_ID]\n");
        return 2;
    }
    const int keyFile = ::open(argv[1], O_CREAT | O_WRONLY, 0644);
    if (keyFile >= 0) {
        ::close(keyFile);
    }
    const int daemonId = argc > 3 ? std::atoi(argv[3]) : 'W';
    const int clientId = argc > 4 ? std::atoi(argv[4]) : 'w';
    const int requests = queueFor(argv[1], daemonId);
    const int replies = queueFor(argv[1], clientId);
    if (requests < 0 || replies < 0) {
        std::perror("fake_frzd: queues");
        return 1;
    }
    g_queues[0] = requests;
    g_queues[1] = replies;
    std::signal(SIGTERM, onTerm);
    const std::string answer = std::strcmp(argv[2], "empty") == 0 ? std::string() : std::string(argv[2]);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        stMESSAGE_t request{};
        const ssize_t n = ::msgrcv(requests, &request, sizeof request.text, 0, 0);
        if (n < 0) {
            continue;
        }
        std::printf("request %ld %.*s\n", request.type, static_cast<int>(n), request.text);
        std::fflush(stdout);
        stMESSAGE_t reply{};
        reply.type = request.type;
        std::memcpy(reply.text, answer.data(), std::min(answer.size(), sizeof reply.text));
        ::msgsnd(replies, &reply, std::min(answer.size(), sizeof reply.text), 0);
    }
}
