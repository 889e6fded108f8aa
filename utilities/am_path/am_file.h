// Whole-file writes: the one temporary beside a file that a write fills before renaming it over the file.
#pragma once

#include <string>

#include <sys/types.h>

namespace am {

// How long a write waits for another writer of the same file before it writes beside it.
constexpr int kTemporaryLockWaitMs = 1000;

// ".NAME.new" in the folder of path: one fixed name, so a write cut by a power loss leaves at most this
// file, which the next write of path takes over.
std::string temporaryOf(const std::string& path);

// Opens the temporary of path (a device path already mapped) for a new write and names it in temporary:
// a regular file created with mode (whatever else stands at the name is removed; no link is followed, no
// FIFO waited on), locked against every other writer of path, process or thread, until it is closed or
// renamed, and emptied. A lock that another process holds longer than kTemporaryLockWaitMs is logged once
// and the write goes through a temporary of its own (".NAME.PID-N.new"). -1 when none can be opened.
int openTemporary(const std::string& path, mode_t mode, std::string& temporary);

// Removes every temporary that cut writes left in the folder, and anything else at such a name, but one
// that a write holds now; never waits.
void removeLeftTemporaries(const std::string& folder);

}  // namespace am
