// Readers of the screen service's messages.
#include "screenReaders.h"

namespace screen_reader {

std::optional<stPLAY_PARAM_t> readPlayParam(const Json& body)
{
    const Json* param = connecter_reader::objectMember(body, "play param");
    if (param == nullptr) {
        return std::nullopt;
    }
    const std::string* media = connecter_reader::stringMember(*param, "media");
    const std::string* path = connecter_reader::stringMember(*param, "file path");
    const std::string* number = connecter_reader::stringMember(*param, "file number");
    const std::string* type = connecter_reader::stringMember(*param, "playback type");
    if (media == nullptr || path == nullptr || number == nullptr || type == nullptr) {
        return std::nullopt;
    }
    return stPLAY_PARAM_t{*media, *path, *number, *type};
}

}  // namespace screen_reader
