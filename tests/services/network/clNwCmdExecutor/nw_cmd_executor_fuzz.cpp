// Fuzz target: any 476 bytes as the settings block and the rest as profile.json, through every word. The
// wired-network answers read the same bytes as the keyfile and NetworkManager's view through a reader that
// starts no process.
#include "clNwCmdExecutor.h"

#include "am_json.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Json = am::json::Json;

// These go through getSettings. An unknown word is also answered under itself, as a "not found"
// error, so a misspelt entry here would still pass checkAnswer and only lose the coverage of its
// word.
const char* const kGetWords[] = {
    "resolution", "aspect ratio", "flicker mode", "nd filter", "usb mode", "audio switching", "audio volume",
    "sound volume", "recording quality", "compression method", "recording mode", "timelapse time", "auto power off",
    "datetime", "rotation angle", "freeze at lcd image", "auto power on", "focus", "digital zoom", "white balance",
    "image mode", "image mask state", "image mask", "contour correction", "contrast", "version",
    "setting menu button", "lock", "wol setting",
};
// These go through getStatus. "lock" stands in both lists because the two tables answer it from
// different words of the block.
const char* const kStatusWords[] = {"mount",  "record", "rotation", "brightness", "light switch", "freeze",
                                    "antireflection", "zoom", "lens", "lock", "switch input"};
const char* const kNetworkWords[] = {"network setting", "network actual", "hostname"};

// Handed out by reference so that LLVMFuzzerInitialize can fill it once; the reader, the file
// write and the exit handler then use the same path.
std::string& profilePath()
{
    static std::string path;
    return path;
}

// The input as NetworkManager's side: the keyfile is the profile file's text, the connection's values
// are the profile's string members.
class ClInputReader : public AbstNetworkReader {
public:
    // Keeps its own copy of the profile, so the reader does not depend on the caller's value after
    // construction.
    explicit ClInputReader(const Json& profile) : m_profile(profile) {}
    ClNMConfig getConfig(const std::string&) override { return ClNMConfig(profilePath()); }
    // Members that are not strings are left out: {"a": "x", "b": 1} gives the single entry a = x.
    // A profile that is no object gives an empty map, because key() may only be called on an
    // object's iterator.
    ClNMConnection getConnection(const std::string&) override
    {
        std::unordered_map<std::string, std::string> values;
        if (m_profile.is_object()) {
            for (auto it = m_profile.begin(); it != m_profile.end(); ++it) {
                if (it.value().is_string()) {
                    values[it.key()] = it.value().get<std::string>();
                }
            }
        }
        return ClNMConnection(values);
    }
    std::string getHostName() override
    {
        const Json& name = am::json::member(m_profile, "hostname");
        return name.is_string() ? name.get<std::string>() : std::string();
    }

private:
    Json m_profile;
};

// Aborts on a wrong shape, which libFuzzer reports as a crash and keeps the input. A well-formed
// answer is still serialised, so the dump also meets the values taken from the input.
void checkAnswer(const Json& answer, const std::string& word)
{
    if (!answer.is_object() || answer.size() != 1 || !answer.contains(word)) {
        std::fprintf(stderr, "answer for %s: %s\n", word.c_str(), am::json::dump(answer).c_str());
        std::abort();
    }
    (void)am::json::dump(answer);
}

}  // namespace

// libFuzzer calls this once before the first input. The environment has to be set here, before the
// executor exists and before anything logs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    // A writable array, since mkdtemp replaces the six X in place.
    char root[] = "/tmp/nw-executor-fuzz-XXXXXX";
    if (mkdtemp(root) == nullptr) {
        std::abort();
    }
    setenv("AM_CAMERA_ROOT", root, 1);
    const std::string base(root);
    // Parents come first because mkdir creates one level at a time.
    for (const char* folder : {"/usr", "/usr/share", "/usr/share/setting"}) {
        mkdir((base + folder).c_str(), 0755);
    }
    profilePath() = base + "/usr/share/setting/profile.json";
    // The handler passed to atexit cannot capture, so the path has to be static. Both strings are
    // constructed before the handler is registered, hence they are destroyed only after it has
    // run.
    static const std::string removeAtExit = base;
    std::atexit([] {
        std::remove(profilePath().c_str());
        // Deepest folder first and the root, "", last: rmdir takes only empty directories.
        for (const char* folder : {"/usr/share/setting", "/usr/share", "/usr", ""}) {
            rmdir((removeAtExit + folder).c_str());
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ClNetworkCommandExecutor executor;
    // Zeroed first, so an input of 100 bytes fills the first 100 and leaves the rest 0, with an
    // empty profile. An input of 480 bytes gives a full block and 4 bytes of profile.
    stAllSettingValue_t block{};
    std::memcpy(&block, data, size < sizeof block ? size : sizeof block);
    const std::string profile = size > sizeof block ? std::string(reinterpret_cast<const char*>(data) + sizeof block,
                                                                  size - sizeof block)
                                                    : std::string();
    // Mode "wb" truncates, so nothing of a longer earlier profile remains.
    FILE* file = std::fopen(profilePath().c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    std::fwrite(profile.data(), 1, profile.size(), file);
    std::fclose(file);

    const Json request = am::json::parse(profile);
    // The factory holds request by reference and is valid only during this call. The executor
    // outlives it, so a new factory must be installed for each input before the first word is
    // asked.
    executor.setNetworkReaders([&request] { return std::unique_ptr<AbstNetworkReader>(new ClInputReader(request)); });
    executor.setSharedSettings(block);
    // Until this is set, the words are refused without an answer from the block.
    executor.setReadySharedMemory(true);
    (void)executor.getMacAddress();
    (void)executor.isCameraOutput();
    (void)executor.isSwitchInputCamera();
    (void)executor.isRecording();

    // Only the exact texts "get" and "status" fit a table; the others drive the refusals, which
    // must have the same one-key shape.
    const Json values[] = {"get", "status", "GET", " get", "", 1, nullptr, Json::array(), Json::object()};
    for (const Json& value : values) {
        for (const char* word : kGetWords) {
            checkAnswer(executor.getSettings(Json{{word, value}}), word);
        }
        for (const char* word : kNetworkWords) {
            checkAnswer(executor.getSettings(Json{{word, value}}), word);
        }
        for (const char* word : kStatusWords) {
            checkAnswer(executor.getStatus(Json{{word, value}}), word);
        }
    }

    // The profile's bytes as a request too.
    if (request.is_object() && !request.empty()) {
        // A request with several keys must still give an answer with a single key, whichever word
        // that is.
        for (const Json& answer : {executor.getSettings(request), executor.getStatus(request)}) {
            if (!answer.is_object() || answer.size() != 1) {
                std::abort();
            }
        }
    }
    return 0;
}
