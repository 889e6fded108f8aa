// The media states' look at their medium: whether it is mounted, its free space, and the picked file below it.
#pragma once

#include <string>

namespace playback_media {

enum class eMOUNT_t { Mounted, NotMounted, NotStarted };

// "/bin/df <mountPoint>" run without a shell; the device's "| grep '<mountPoint>$' | awk '{print $6}'"
// is done on its output (mountLine). Mounted when that line reads the mount point and a newline.
eMOUNT_t checkMount(const std::string& mountPoint);
// The pipeline's command text, for its log line.
std::string mountCheckText(const std::string& mountPoint);
// The first line the pipeline prints for df's output: the sixth field of the first line ending in
// mountPoint, and a newline, cut to 255 characters; "" when no line ends so.
std::string mountLine(const std::string& dfOutput, const std::string& mountPoint);
// The same for the field'th field (awk's $field, 1 the first).
std::string dfFieldLine(const std::string& dfOutput, const std::string& mountPoint, int field);
// "/bin/df <mountPoint>" run without a shell, its output in output; false when it cannot be started.
bool runDf(const std::string& mountPoint, std::string& output);

// The free-space pipeline "... | awk '{print $4}'" read as the device reads it.
enum class eFREE_t { Number, NoLine, NotNumber };
struct stFREE_SPACE_t {
    eFREE_t kind = eFREE_t::NoLine;
    int kilobytes = 0;  // Number only
    std::string line;   // the line as read
};
stFREE_SPACE_t freeSpace(const std::string& dfOutput, const std::string& mountPoint);
std::string freeSpaceText(const std::string& mountPoint);

// A text the path buffer at CAMLINK_PATH_PHYS_ADDR takes whole, with its NUL, within its page.
bool fitsPathBuffer(const std::string& text);

enum class ePICK_t { Present, Empty, Missing };

// A picked file in the camera's notation (no mount point, "\" or "/" between names) checked
// below the mount point. checkPath is the mount point, "/" and the path with "/" for every "\";
// directory and name are its parts before and after the last "/". Missing also stands for a path
// the media-path check refuses (a "..", a NUL, a link out of the medium, not a regular file).
struct stPICK_t {
    ePICK_t kind = ePICK_t::Missing;
    std::string checkPath;
    std::string directory;
    std::string name;
    std::string file;  // the checked device path of a Present or Empty pick
};
stPICK_t checkPick(const std::string& mountPoint, const std::string& storedPath);
// A picked file of the USB memory, a full path in the hub's file system used as it stands:
// checkPath is the stored path, directory and name its parts around the last "/". Present or Empty
// only for an absolute path without "\\" that the media-path check finds below "/run/usb".
stPICK_t checkUsbPick(const std::string& storedPath);

// A pick that goes to the camera's path buffer as it is: checkPick, and Missing too when the buffer
// cannot take the stored path whole.
stPICK_t checkCameraPick(const std::string& mountPoint, const std::string& storedPath);

}  // namespace playback_media
