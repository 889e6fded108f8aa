// Fuzz target: any 1548 bytes as a screen-service message with the play parameters (136) through its reader;
// a pick holds the body's four strings as they stand, anything else is refused.
#include "connecter_fuzz.h"
#include "screenReaders.h"

#include "am_json.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    return 0;
}

namespace {

const int kScreenIds[] = {136};

bool holds(const connecter_reader::Json& param, const char* key, const std::string& value)
{
    const std::string* text = connecter_reader::stringMember(param, key);
    return text != nullptr && *text == value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const connecter_fuzz::ClFuzzRecord input(data, size, kScreenIds);
    const connecter_reader::stMESSAGE_t message = input.read();
    const auto pick = screen_reader::readPlayParam(message.body);
    const connecter_reader::Json* param = connecter_reader::objectMember(message.body, "play param");
    if (pick && (param == nullptr || !holds(*param, "media", pick->media) || !holds(*param, "file path", pick->filePath) ||
                 !holds(*param, "file number", pick->fileNumber) ||
                 !holds(*param, "playback type", pick->playbackType))) {
        std::abort();
    }
    return 0;
}
