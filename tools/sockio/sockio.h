// Socket I/O of the tools: whole-buffer sends and reads, and the connect to a sandbox device's Unix socket.
#pragma once

#include <cstddef>
#include <string>
#include <sys/socket.h>

namespace sockio {

// Sends all length bytes (no SIGPIPE), retrying after signals; false on an error or a closed peer.
bool sendAll(int fd, const void* data, size_t length);
// Reads exactly length bytes, retrying after signals; false on an error, or with errno EPIPE when the peer
// closed first.
bool readAll(int fd, void* data, size_t length);
// A local socket of the type (SOCK_STREAM, SOCK_SEQPACKET) connected to the one at hostPath, close-on-exec;
// -1 with errno on failure (ENAMETOOLONG for a path too long for a socket address).
int connectUnix(const std::string& hostPath, int type = SOCK_STREAM);

}  // namespace sockio
