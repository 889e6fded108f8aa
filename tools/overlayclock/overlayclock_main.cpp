// On-screen clock switch overlayclock: shows clock 16-19 on its video channel or hides it.
#include "osd.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Shows or hides a clock overlay by writing one field, cam_id, of its record in the shared display
// region. The picture itself comes from the clock loop in overlaytext_main.cpp, which stops
// redrawing while cam_id is kCamOff and goes on once it changes.
void printUsage()
{
    std::puts("[Usage]");
    std::puts("overlaytext [osd id],[operation]");
    std::puts("");
    std::puts("[osd id]:  osd id: 16 - 19");
    std::puts("[text]: operation: ON or OFF");
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace osd;
    const std::vector<std::string> fields = splitFields(argc >= 2 ? argv[1] : "");
    if (fields.size() < 2) {
        printUsage();
        return 0;
    }
    // Text that is no number gives 0, which the range check below refuses.
    const long osdId = std::strtol(fields[0].c_str(), nullptr, 10);
    const std::string& word = fields[1];
    bool valid = true;
    if (osdId < kFirstClock || osdId >= kOsdCount) {
        std::puts("illegal osd_id");
        valid = false;
    }
    if (word.size() > kMaxText) {
        std::puts("text is too long");
        valid = false;
    }
    if (!valid) {
        printUsage();
        return 0;
    }
    stOSD_REGION_t region;
    if (!openRegion(region)) {
        std::puts("share mem open error.");
        return 1;
    }
    // The channel follows from the id: clock 18 goes to channel 18 - 16 = 2.
    if (word == "ON" || word == "On" || word == "on") {
        region.record(static_cast<int>(osdId))->cam_id = static_cast<int32_t>(osdId - kFirstClock);
    } else if (word == "OFF" || word == "Off" || word == "off") {
        region.record(static_cast<int>(osdId))->cam_id = kCamOff;
    } else {
        printUsage();
    }
    return 0;
}
