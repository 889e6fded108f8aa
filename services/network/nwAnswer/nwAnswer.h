// LAN answers and requests: the error answer built from a LAN error code, and the cut of a request to one member.
#pragma once

#include "am_json.h"

#include <string>

namespace am::lan {

// LAN error codes and their result texts.
enum eLanError {
    LAN_ERROR_BUSY = -1,
    LAN_ERROR_INVALID_PARAMETER = -2,
    LAN_ERROR_MECHANICAL_ABNORMALITY = -3,
    LAN_ERROR_NOT_FOUND = -4,
    LAN_ERROR_MEDIA_FULL = -5,
};

// {word: {"error": code, "result": text, "status": "ng"}}; a code outside -5 to -1
// is logged ("Unknown result value: %d") and answered as -3.
json::Json errorAnswer(const std::string& word, int code);

// The result text of a code from -5 to -1, else "".
const char* errorText(int code);

// An object of two or more members keeps only the first (keys in byte order); each other one is
// logged ("ignored command %s: %s"), then the kept object ("new json command: %s"). Other values
// stay as they are.
void keepFirstMember(json::Json& request);

}  // namespace am::lan
