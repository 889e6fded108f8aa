// LAN answers and requests: the error answer built from a LAN error code, the cut of a request to one member,
// and the route by which an answer finds the connection that asked.
#pragma once

#include "am_json.h"

#include <cstdint>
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

// The route of a LAN answer: the client's address and the number of the connection its request came
// on ("192.0.2.7#3"), so that two connections of one host each get their own answers.
std::string routeKey(const std::string& client, uint64_t connection);
// The client's address of a route; a bare address is its own.
std::string routeClient(const std::string& route);

}  // namespace am::lan
