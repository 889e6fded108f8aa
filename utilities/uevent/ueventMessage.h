// Uevent messages: "action@devpath\0KEY=VALUE\0..." taken apart for the hot-plug handling.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct stUEVENT_MESSAGE_t {
    std::string action;   // "add", "remove", "change", ...
    std::string devpath;  // "/devices/..."
    std::vector<std::pair<std::string, std::string>> fields;  // in the order sent
    // The value of key, or nullptr.
    const std::string* field(const std::string& key) const;
};

// Parses length bytes (the text may stop early at a NUL pair or the end). false when the header
// is not "action@/devpath" with a non-empty action; fields without "=" are skipped.
bool parseUeventMessage(const char* data, size_t length, stUEVENT_MESSAGE_t* message);

// The kernel's form: "action@devpath", then each "KEY=VALUE" field, every piece NUL-ended.
std::string formatUeventMessage(const std::string& action, const std::string& devpath,
                                const std::vector<std::string>& fields = {});
