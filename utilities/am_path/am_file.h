// Whole-file writes: a temporary beside the file, made anew by the write, filled and renamed over the file.
#pragma once

#include <string>

#include <sys/types.h>

namespace am {

// How long a write waits for another writer of the same file before it writes beside it.
constexpr int kTemporaryLockWaitMs = 1000;

// ".NAME.new" in the folder of path: one fixed name, so a write cut by a power loss leaves at most this
// file, which the next write of path replaces.
std::string temporaryOf(const std::string& path);

// Makes the temporary of path (a device path already mapped) for a new write and names it in temporary:
// a new, empty regular file created with mode and locked against every other writer of path, process or
// thread, until it is closed or renamed. What stands at the name is removed when it is not a folder, a
// name only (a link, a FIFO, a hard link are never opened) and a temporary left by a cut write only
// once its lock is free; nothing is ever walked into. A folder there, a mount, or a lock another process
// holds longer than kTemporaryLockWaitMs (in all, for one write, whichever holders come and go there)
// is logged once and left alone: the write goes through a temporary of its own (".NAME.PID-N.new"),
// and later writes meeting a lock held at that name do not wait for it again, whoever holds it now,
// until a write makes the temporary there again. -1 when none can be made.
int openTemporary(const std::string& path, mode_t mode, std::string& temporary);

// Outcome of writeWhole.
enum class eWHOLE_WRITE {
    DONE,
    NOT_OPENED,  // no temporary could be made; the file stands as it was
    FAILED,      // writing, syncing or renaming failed; the file stands as it was
};

// Writes text to path (mapped) whole: into its temporary with mode, synced, renamed over path (before
// the temporary's lock goes), and the folder synced, so a reader or the next start after a power cut
// finds the old file or the new one, whole. *error gets errno of a failure. With afterStep, it is called
// after each step, the text written in two halves (a test's power cut at every step).
eWHOLE_WRITE writeWhole(const std::string& path, const std::string& text, mode_t mode, int* error = nullptr,
                        void (*afterStep)() = nullptr);

// Removes every temporary that cut writes left in the folder, and what else stands at such a name, but
// one that a write holds now, a folder or a mount; never waits.
void removeLeftTemporaries(const std::string& folder);

}  // namespace am
