// Settings files as text: read line by line, parsed as JSON, written whole so a power cut never leaves half a file.
#pragma once

#include "am_json.h"

#include <string>

#include <sys/types.h>

namespace settings_file {

// The reading rule of every JSON settings file: the lines joined without their line
// feeds, the last line included when it has none. "" when the file cannot be opened, or
// is no regular file (a FIFO, a folder ... there is never waited on; a link there is never
// followed) or holds more than a settings file does (am::readSettingsFile); *opened tells the
// two apart when given.
std::string readText(const std::string& path, bool* opened = nullptr);

// The file's bytes as they are, for writing them back with writeWhole; false when it cannot be read
// (read as readText reads).
bool readWhole(const std::string& path, std::string* text);

// The text parsed with the standard syntax; a null value and the parser's message on an error.
am::json::Json parseText(const std::string& text, std::string* error, bool* parsed = nullptr);

// The "destination" member of the profile file (read and parsed as above; a parse error is
// logged as "error profile.json:%s"); null when it is missing. *opened is false, and nothing is
// logged, when the file cannot be opened.
am::json::Json readProfileDestination(const std::string& path, bool* opened);

// Outcome of a whole-file write.
enum eWRITE_RESULT {
    WRITE_DONE = 0,
    WRITE_NOT_OPENED = -1,  // the temporary file could not be created (nothing logged)
    WRITE_FAILED = -2,      // writing, syncing or renaming failed (logged); the old file stands
};

// Writes text to a temporary file in the file's folder, syncs it, renames it over the
// file and syncs the folder: a reader, or the next start after a power cut, finds
// either the old file or the new one, whole. The file gets mode 0644. Saves of one file that
// fail alike log their line once and count it until a save of it is done again.
eWRITE_RESULT writeWhole(const std::string& path, const std::string& text);

// The file from as the file to, made new with mode as writeWhole makes it (so what stands at to
// but a folder is replaced by its name, and what a link there leads to is never written); false,
// nothing logged, when from cannot be read or to not written.
bool copyFile(const std::string& from, const std::string& to, mode_t mode);

}  // namespace settings_file
