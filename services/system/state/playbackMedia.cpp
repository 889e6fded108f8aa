// The playback states' look at their medium: the mount check through df and the picked file's check.
#include "playbackMedia.h"

#include "am_command.h"
#include "am_path.h"
#include "mediaPath.h"
#include "zuvocamlink_frame.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace playback_media {

namespace {

constexpr std::size_t kLineLimit = 255;  // the device reads one line into a 256-byte buffer

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// awk's $field: fields split at runs of blanks and tabs.
std::string nthField(const std::string& line, int wanted)
{
    int field = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        if (at == line.size()) {
            break;
        }
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
            ++end;
        }
        if (++field == wanted) {
            return line.substr(at, end - at);
        }
        at = end;
    }
    return "";
}

// A file the media-path check gave ("" refused), by its size.
ePICK_t kindOf(const std::string& file)
{
    struct stat st;
    if (file.empty() || stat(am::devicePath(file).c_str(), &st) != 0) {
        return ePICK_t::Missing;
    }
    return st.st_size == 0 ? ePICK_t::Empty : ePICK_t::Present;
}

}  // namespace

std::string mountCheckText(const std::string& mountPoint)
{
    return "/bin/df " + mountPoint + " | grep '" + mountPoint + "$' | awk '{print $6}'";
}

std::string mountLine(const std::string& dfOutput, const std::string& mountPoint)
{
    return dfFieldLine(dfOutput, mountPoint, 6);
}

std::string dfFieldLine(const std::string& dfOutput, const std::string& mountPoint, int field)
{
    std::size_t at = 0;
    while (at < dfOutput.size()) {
        std::size_t end = dfOutput.find('\n', at);
        if (end == std::string::npos) {
            end = dfOutput.size();
        }
        const std::string line = dfOutput.substr(at, end - at);
        if (endsWith(line, mountPoint)) {
            return (nthField(line, field) + "\n").substr(0, kLineLimit);
        }
        at = end + 1;
    }
    return "";
}

bool runDf(const std::string& mountPoint, std::string& output)
{
    // df's own status does not count, as in the pipeline: only what it prints.
    return am::runCommandStatus({"/bin/df", mountPoint}, &output) >= 0;
}

eMOUNT_t checkMount(const std::string& mountPoint)
{
    std::string output;
    if (!runDf(mountPoint, output)) {
        return eMOUNT_t::NotStarted;
    }
    return mountLine(output, mountPoint) == mountPoint + "\n" ? eMOUNT_t::Mounted : eMOUNT_t::NotMounted;
}

std::string freeSpaceText(const std::string& mountPoint)
{
    return "/bin/df " + mountPoint + " | grep '" + mountPoint + "$' | awk '{print $4}'";
}

stFREE_SPACE_t freeSpace(const std::string& dfOutput, const std::string& mountPoint)
{
    stFREE_SPACE_t free;
    free.line = dfFieldLine(dfOutput, mountPoint, 4);
    if (free.line.empty()) {
        free.kind = eFREE_t::NoLine;
        return free;
    }
    // A decimal int after leading white space, up to the first other character; anything else
    // (no digit, out of range) is no number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(free.line.c_str(), &end, 10);
    if (end == free.line.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        free.kind = eFREE_t::NotNumber;
        return free;
    }
    free.kind = eFREE_t::Number;
    free.kilobytes = static_cast<int>(value);
    return free;
}

bool fitsPathBuffer(const std::string& text)
{
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t room = static_cast<std::size_t>(page) - (CAMLINK_PATH_PHYS_ADDR % static_cast<std::size_t>(page));
    return text.find('\0') == std::string::npos && text.size() + 1 <= room;
}

stPICK_t checkPick(const std::string& mountPoint, const std::string& storedPath)
{
    stPICK_t pick;
    std::string relative = storedPath;
    for (char& c : relative) {
        if (c == '\\') {
            c = '/';
        }
    }
    pick.checkPath = mountPoint + "/" + relative;
    const std::size_t slash = pick.checkPath.rfind('/');
    pick.directory = pick.checkPath.substr(0, slash);
    pick.name = pick.checkPath.substr(slash + 1);

    // A path that ends in a separator names a folder; the file before it is not the one picked.
    if (pick.name.empty()) {
        return pick;
    }
    pick.file = media_path::checkedFile(mountPoint, pick.checkPath);
    pick.kind = kindOf(pick.file);
    return pick;
}

stPICK_t checkUsbPick(const std::string& storedPath)
{
    stPICK_t pick;
    pick.checkPath = storedPath;
    const std::size_t slash = storedPath.rfind('/');
    pick.directory = slash == std::string::npos ? "" : storedPath.substr(0, slash);
    pick.name = slash == std::string::npos ? storedPath : storedPath.substr(slash + 1);
    // The path is not rewritten: a relative one or one with backslashes names no file of the stick.
    if (storedPath.empty() || storedPath[0] != '/' || storedPath.find('\\') != std::string::npos ||
        pick.name.empty()) {
        return pick;
    }
    pick.file = media_path::checkedFile(media_path::kUsbRoot, storedPath);
    pick.kind = kindOf(pick.file);
    return pick;
}

stPICK_t checkCameraPick(const std::string& mountPoint, const std::string& storedPath)
{
    stPICK_t pick = checkPick(mountPoint, storedPath);
    if (!fitsPathBuffer(storedPath)) {
        pick.kind = ePICK_t::Missing;
    }
    return pick;
}

}  // namespace playback_media
