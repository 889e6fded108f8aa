// Info command frames of caminfo: the command line read into one 244-byte frame.
#include "caminfo_frame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace caminfo {

namespace {

// Signed decimal as the device's C library reads it; no range is checked.
uint32_t value(const char* text)
{
    // Base 10 reads "08" as 8, "-1" becomes 0xFFFFFFFF, and text without leading digits gives 0.
    return static_cast<uint32_t>(static_cast<int32_t>(std::strtol(text, nullptr, 10)));
}

}  // namespace

bool buildInfoFrame(int argc, const char* const* argv, stCAMLINK_INFO_t& frame)
{
    if (argc < 2) {
        return false;
    }
    // Words that the sub-command does not fill go out as 0, as the whole frame is sent and
    // printed.
    std::memset(&frame, 0, sizeof frame);
    frame.code = ZODO_INFO_MAGIC;
    frame.ver = ZODO_FRAME_VERSION;
    frame.cmd_set = ZODO_FRAME_CMD_SET;
    // Nine is the tool's name, the sub-command and seven values. A known name with another count
    // falls through to false, as an unknown one does.
    if (std::strcmp(argv[1], "SetDatetime") == 0 && argc == 9) {
        const uint32_t year = value(argv[2]), month = value(argv[3]), day = value(argv[4]);
        // The weekday comes before the time on the command line but goes into the lowest byte of
        // the time word.
        const uint32_t weekday = value(argv[5]), hour = value(argv[6]), minute = value(argv[7]);
        const uint32_t second = value(argv[8]);
        frame.cmd = CAMLINK_INFO_SET_DATETIME;
        // 2024, 3 and 15 give 0x07E8030F: the year in the upper half, then a byte each for month
        // and day.
        frame.data[0] = year << 16 | month << 8 | day;
        // 13:45:30 on weekday 5 gives 0x0D2D1E05.
        frame.data[1] = hour << 24 | minute << 16 | second << 8 | weekday;
        return true;
    }
    if (std::strcmp(argv[1], "SetGPS") == 0 && argc == 15) {
        // Unsigned, so that a byte above 0x7F is not sign-extended when it is widened and shifted.
        const unsigned char* refs = reinterpret_cast<const unsigned char*>(argv[2]);
        frame.cmd = CAMLINK_INFO_SET_GPS;
        // "NE" gives 0x4E45 and "N" gives 0x4E00. For an empty text the second byte is not read,
        // as it lies behind the NUL.
        frame.data[0] = static_cast<uint32_t>(refs[0]) << 8 | (refs[0] != 0 ? refs[1] : 0u);
        for (int i = 0; i < 12; ++i) {
            // argv[3] to argv[14] go to data[1] to data[12], numerators and denominators in the
            // order given.
            frame.data[1 + i] = value(argv[3 + i]);
        }
        return true;
    }
    return false;
}

void printUsage()
{
    static const char* const kUsage[] = {
        "Usage:",
        "  caminfo sub-command P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 P11 P12 P13",
        " ",
        "sub-command:",
        "  =SetGPS      : Send set GPS comannd to RTOS",
        "  =SetDatetime : Send set date-time to RTOS",
        "When SetGPS was set:",
        " P1 : xy",
        "x: GPSLatitudeRef  N or S (ASCII\xEF\xBC\x9A'N'= 0x4E or 'S'= 0x53)",
        "y: GPSLongitudeRe E or W (ASCII\xEF\xBC\x9A'E'= 0x45 or 'W'= 0x57)",
        " P2 :Latitude (RATIONAL numerator)",
        " P3 :Latitude (RATIONAL denominator)",
        " P4 :Latitude (RATIONAL numerator)",
        " P5 :Latitude (RATIONAL denominator)",
        " P6 :Latitude (RATIONAL numerator)",
        " P7 :Latitude (RATIONAL denominator)",
        " P8 :Longitude (RATIONAL numerator)",
        " P9 :Longitude (RATIONAL denominator)",
        " P10:Longitude (RATIONAL numerator)",
        " P11:Longitude (RATIONAL denominator)",
        " P12:Longitude (RATIONAL numerator)",
        " P13:Longitude (RATIONAL denominator)",
        "When SetDatetime was set:",
        " P1 : Year   ( 2001 to 2099 )",
        " P2 : Month ( 01 to 12)",
        " P3 : Day     ( 01 to 28/29/30/31)",
        " P4 : Day of the week ( 00 to 06 ) . 00=Sunday",
        " P5 : Hour    ( 00 to 23 )",
        " P6 : Minute  ( 00 to 59 )",
        " P7 : Second  ( 0 to 59 )",
    };
    for (const char* line : kUsage) {
        std::puts(line);
    }
}

}  // namespace caminfo
