// Whole-file writes: the one temporary beside a file that a write fills before renaming it over the file.
#pragma once

#include <string>

#include <sys/types.h>

namespace am {

// ".NAME.new" in the folder of path: one fixed name, so a write cut by a power loss leaves at most this
// file, which the next write of path takes over.
std::string temporaryOf(const std::string& path);

// Opens the temporary of path (a device path already mapped) for a new write: created with mode,
// never through a link, locked against every other writer of path, process or thread, until it is
// closed or renamed, and emptied. -1 when it cannot be opened.
int openTemporary(const std::string& path, mode_t mode);

// Removes every temporary that cut writes left in the folder, but one that a write holds now.
void removeLeftTemporaries(const std::string& folder);

}  // namespace am
