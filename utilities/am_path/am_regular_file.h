// Files the device keeps, opened only when they are regular files: nothing at their names holds a reader.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include <sys/types.h>

namespace am {

// Opens the regular file at path (a device path already mapped) for reading, links followed. -1 when
// there is none: missing or unreadable (errno as open gives it), or something else stands there (a
// FIFO, a folder, a socket, a device: errno EINVAL), which is never waited on, and a device never
// opened. The descriptor is the caller's to close.
int openRegularFile(const std::string& path);

// The whole regular file at path, read as openRegularFile opens it; false when it cannot be opened
// that way or a read fails.
bool readRegularFile(const std::string& path, std::string* content);

// The most a settings file holds (camera.json, the profile, the host name, a keyfile: a few KB); a
// larger one is a file that cannot be read, so no reader holds or serves more.
constexpr std::size_t kSettingsFileBytes = 64 * 1024;

// A settings file (camera.json, the profile, the host name, a keyfile, the factory files): opened as
// openRegularFile opens it, but its own name is never followed, so a link there is a file that cannot
// be read (errno ELOOP), whatever it leads to. The descriptor is the caller's to close.
int openSettingsFile(const std::string& path);

// The whole settings file at path, opened so; false when it cannot be, a read fails or it holds more
// than kSettingsFileBytes (errno EFBIG).
bool readSettingsFile(const std::string& path, std::string* content);

// The same with the line feeds left out: the lines joined, the last one also without its own (the
// reading rule of the JSON settings files).
bool readSettingsFileJoined(const std::string& path, std::string* text);

// Sets the mode of the regular file at path, its name never followed (a link there is left as it is
// and what it leads to untouched); false when no regular file stands there or the mode cannot be set.
bool setRegularFileMode(const std::string& path, mode_t mode);

// True when anything stands at path itself: a file, a folder, a FIFO, a link (to nothing too).
bool standsAt(const std::string& path);

// Before a write by name that creates path when it is missing (a file emptied and written in place):
// what stands there but a folder and a regular file (a FIFO, a socket, a device, a link, whatever it
// leads to) is unlinked, a name only. False, with nothing touched, when a folder stands there, or the
// name cannot be removed.
bool clearForFile(const std::string& path);

// A new, empty regular file at path for writing (a pid file), created with mode under the process's
// umask, O_EXCL and O_NOFOLLOW, after what stood there was unlinked by its name: a FIFO, a socket, a
// device, a file, a link (symbolic or hard), whose target is never opened. -1 with errno EISDIR, nothing
// touched, when a folder stands there. Never waits.
int openRegularFileForWriting(const std::string& path, mode_t mode);

// text as the whole of a new file at path, made as openRegularFileForWriting makes it (a pid file);
// false when it cannot be made or written.
bool writeNewFile(const std::string& path, const std::string& text, mode_t mode);

// Takes fd's exclusive lock (flock), waiting for it until end at most (a past end: one look); false
// when another holds it still, or the lock fails.
bool lockWithin(int fd, std::chrono::steady_clock::time_point end);
// The same, waiting at most waitMs from now.
bool lockWithin(int fd, int waitMs);

}  // namespace am
