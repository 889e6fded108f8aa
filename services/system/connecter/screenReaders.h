// Readers of the screen service's messages: body to the handler's arguments.
#pragma once

#include "connecterReader.h"

#include <optional>
#include <string>

namespace screen_reader {

using connecter_reader::Json;

// --- 136: the file picked for playback ---
struct stPLAY_PARAM_t {
    std::string media;
    std::string filePath;
    std::string fileNumber;
    std::string playbackType;
};
// The four strings of the "play param" object; none when one is missing or not a string.
std::optional<stPLAY_PARAM_t> readPlayParam(const Json& body);

}  // namespace screen_reader
