// On-screen text overlay overlaytext: draws a text (osd ids 0-15) or runs a clock (16-19) in region 14,
// or switches an overlay off.
#include "ethc_addr.h"
#include "osd.h"
#include "tooldaemon.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

using namespace osd;

// Puts a text or a running clock into the shared display region, or turns an overlay off. main
// settles all argument errors while standard output still works, then detaches through bg_daemon,
// maps the region and hands over to one of three paths. switchOff changes a single field, drawText
// fills a slot and its record once and ends, and runClock redraws until the process is stopped.
// The records are shared with the RTOS, whose busy flag is read before a record gets new planes.
constexpr const char* kIdent = "overlaytext";

void printUsage()
{
    static const char* const kLines[] = {
        "[Usage]",
        "overlaytext [osd id],[cam id],[x-pos],[y-pos],[fontcolor],[fontsize],[parency],[text]",
        "",
        "[osd id]: osd id: 0 - 19",
        "[cam id]: cam id: 0 - 3, 2147483647 ",
        "                 osd off ^^^^^^^^^^ ",
        "[x-pos]: Disp x position: 0 - 65535",
        "[y-pos]: Disp y position: 0 - 65535",
        "[fontcolor]: fontcolor:0 WHITE",
        "                       1 BLACK",
        "                       2 GREEN",
        "                       3 BLUE",
        "                       4 PEACH",
        "                       5 YELLOW",
        "[fontsize]: fontsize: 0 SMALL",
        "                      1 MIDDLE",
        "                      2 LARGE",
        "[parency]: font back-ground type:0 BLACK",
        "                                 1 SKELTON",
        "[text]: Disp text: [string]( up to 30 characters)",
    };
    for (const char* line : kLines) {
        std::puts(line);
    }
}

// After the detach standard output is gone: the lines go to the system log.
#define LOG_LINE(...) tooldaemon::toolSyslog(LOG_INFO, __VA_ARGS__)

bool openOrSay(stOSD_REGION_t& region)
{
    if (!openRegion(region)) {
        LOG_LINE("share mem open error.");
        return false;
    }
    return true;
}

int switchOff(const stOSD_COMMAND_t& command)
{
    // The off path skips validate, so the id needs its own check before it selects a record.
    if (static_cast<uint32_t>(command.osd_id) >= kOsdCount) {
        std::puts("illegal osd_id");
        printUsage();
        return 1;
    }
    tooldaemon::bg_daemon("");
    stOSD_REGION_t region;
    if (!openOrSay(region)) {
        return 1;
    }
    // Only the channel changes. A clock process for this id keeps running and waits in runClock
    // until the channel is set again.
    region.record(command.osd_id)->cam_id = kCamOff;
    LOG_LINE("osd_id%d off", command.osd_id);
    return 0;
}

// Both planes lie in one slot, the key plane kPictureSize bytes after the picture, so the two
// addresses must come from the same slot.
void publishPlanes(volatile stOSD_RECORD_t* record, const uint8_t* slot)
{
    record->picture = physOf(slot);
    record->key = physOf(slot + kPictureSize);
}

int drawText(const stOSD_REGION_t& region, const stOSD_COMMAND_t& command)
{
    uint8_t* slot = region.slot(command.osd_id);
    render(slot, command.text, command.size, colorsOf(command.color, command.background));
    volatile stOSD_RECORD_t* record = region.record(command.osd_id);
    bool busy = true;
    // The flag is read up to five times, 40 ms apart, so the wait ends after about 200 ms.
    for (int i = 0; i < 5 && busy; ++i) {
        busy = record->busy == 1;
        if (busy) {
            ::usleep(40 * 1000);
        }
    }
    // On a timeout the record keeps its old channel, position and size, and the exit status is
    // still 0.
    if (busy) {
        LOG_LINE("now, rtos busy. timeout");
        return 0;
    }
    record->cam_id = command.cam_id;
    publishPlanes(record, slot);
    record->width = drawingWidth(command.size, command.text.size());
    record->height = drawingHeight(command.size);
    record->x = command.x;
    record->y = command.y;
    return 0;
}

// The channel in the command is not stored here; cam_id stays as the record has it, and
// overlayclock_main.cpp sets it. The network address is read once, so a later change does not show
// in the clock text.
[[noreturn]] void runClock(const stOSD_REGION_t& region, const stOSD_COMMAND_t& command)
{
    const stCOLORS_t colors = colorsOf(command.color, command.background);
    volatile stOSD_RECORD_t* record = region.record(command.osd_id);
    record->x = command.x;
    record->y = command.y;
    in_addr address{};
    address.s_addr = getipaddr();
    char dotted[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address, dotted, sizeof dotted);
    const int clock = command.osd_id - kFirstClock;
    int next = 0;
    // Each pass sleeps 900 ms, less than the one-second step of the text, so the shown time keeps
    // up as long as drawing is quick.
    for (;;) {
        const time_t now = std::time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        char text[96];
        std::snprintf(text, sizeof text, "%d:%s:%4d/%02d/%02d %02d:%02d:%02d", clock, dotted, local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        const std::string line = text;
        if (record->busy != 1) {
            // main measured only the text argument, not this line. It has 22 characters besides
            // the address, and size 2 holds at most 32, so an address longer than 10 characters
            // does not fit there.
            if (fitsSlot(command.size, line.size())) {
                // Each clock has two slots and draws into the one not published last: id 17 is
                // clock 1 and alternates between slots 18 and 19.
                uint8_t* slot = region.slot(kFirstClock + 2 * clock + next);
                record->height = drawingHeight(command.size);
                record->width = drawingWidth(command.size, line.size());
                render(slot, line, command.size, colors);
                publishPlanes(record, slot);
                next ^= 1;
            } else {
                LOG_LINE("clock text of %zu characters too large for its slot", line.size());
            }
        }
        ::usleep(900 * 1000);
        // While the overlay is off nothing is drawn, and the channel is looked at again every 900
        // ms.
        while (record->cam_id == kCamOff) {
            ::usleep(900 * 1000);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The program's own name and the user facility, as a tool that opens no log of its own is heard.
    tooldaemon::openToolLog(kIdent, LOG_PID, LOG_USER);
    if (argc < 2) {
        printUsage();
        return 1;
    }
    const std::vector<std::string> fields = splitFields(argv[1]);
    const stOSD_COMMAND_t command = parseCommand(fields);
    // This must come before validate, which refuses any channel above 3 and so the off value too.
    if ((fields.size() == 2 || fields.size() == 8) && command.cam_id == kCamOffArgument) {
        return switchOff(command);
    }
    // A clock needs the eighth field as well, although runClock builds its own text.
    if (fields.size() != 8) {
        printUsage();
        return 1;
    }
    const std::vector<std::string> messages = validate(command);
    if (!messages.empty()) {
        for (const std::string& m : messages) {
            std::puts(m.c_str());
        }
        printUsage();
        return 1;
    }
    const bool clock = command.osd_id >= kFirstClock;
    // Each clock id passes a name of its own, such as overlaytext.17, while texts pass an empty
    // one.
    tooldaemon::bg_daemon(clock ? "overlaytext." + std::to_string(command.osd_id) : "");
    stOSD_REGION_t region;
    if (!openOrSay(region)) {
        return 1;
    }
    if (!fitsSlot(command.size, command.text.size())) {
        LOG_LINE("drawing size is too large");
        LOG_LINE("reduce text or fontsize");
        return 0;
    }
    if (clock) {
        runClock(region, command);
    }
    return drawText(region, command);
}
