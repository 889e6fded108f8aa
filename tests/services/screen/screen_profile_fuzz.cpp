// Fuzz target: any device profile text through the screen model's profile reader.
#include "screen_fuzz_support.h"

#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    ClScreenMsgProc& model = screen_fuzz::model();
    static const bool made = [] {
        const std::string base = screen_fuzz::root();
        return mkdir((base + "/usr").c_str(), 0755) + mkdir((base + "/usr/share").c_str(), 0755) +
                   mkdir((base + "/usr/share/setting").c_str(), 0755) > -4;
    }();
    (void)made;
    screen_fuzz::writeFile("/usr/share/setting/profile.json", data, size);
    if (!model.readProfile()) {
        __builtin_trap();  // the file is there: it must open
    }
    model.get_create_day();
    return 0;
}
