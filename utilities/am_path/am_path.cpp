// Device paths: maps every absolute path of the device into the sandbox root named by AM_CAMERA_ROOT.
#include "am_path.h"

#include <cctype>
#include <cstdlib>

namespace am {

// The environment is read anew at each call, so nothing here keeps an earlier root.
std::string deviceRoot()
{
    const char* root = std::getenv("AM_CAMERA_ROOT");
    if (root == nullptr) {
        return {};
    }
    std::string r(root);
    // Trailing slashes go because devicePath appends a path that starts with one: "/tmp/box//"
    // becomes "/tmp/box". The size test keeps a lone "/", which then counts as no root.
    while (r.size() > 1 && r.back() == '/') {
        r.pop_back();
    }
    return r == "/" ? std::string() : r;
}

std::string devicePath(const std::string& path)
{
    if (path.empty() || path[0] != '/') {
        return path;
    }
    const std::string root = deviceRoot();
    // A path already under the root is not mapped twice. The added slash keeps "/tmp/boxes/x" from
    // passing as inside "/tmp/box".
    if (root.empty() || path.compare(0, root.size() + 1, root + "/") == 0) {
        return path;
    }
    return root + path;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isTabletUsbId(const std::string& text)
{
    if (text.size() != 9 || text[4] != ':') {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Lower-case hexadecimal is refused, so "1d6b:0f01" falls back to the default.
        if (i != 4 && !(std::isdigit(c) || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::string tabletUsbId()
{
    const char* setting = std::getenv("AM_TABLET_USB_ID");
    if (setting != nullptr && isTabletUsbId(setting)) {
        return setting;
    }
    return kTabletUsbIdDefault;
}

}  // namespace am
