// The one check of a media path that comes from another process: under its medium's root, a regular file.
#include "mediaPath.h"

#include "am_path.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace media_path {

// Works on the text alone, without touching the file system. An empty result means refused.
std::string joinedPath(const std::string& root, const std::string& path)
{
    // A zero byte would end the path early once it is passed on as a C string.
    if (path.empty() || path.find('\0') != std::string::npos || root.empty() || root[0] != '/') {
        return "";
    }
    std::string text = path;
    // Converted before the split, so that "a\..\b" is seen as three parts and refused.
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::string rest = text;
    if (text[0] == '/') {
        // The character after the root must be a slash: with root "/mnt/usb", "/mnt/usb2/a.jpg"
        // shares the prefix but is refused.
        if (text.compare(0, root.size(), root) != 0 || (text.size() > root.size() && text[root.size()] != '/')) {
            return "";
        }
        rest = text.substr(root.size());
    }
    std::string joined = root;
    size_t at = 0;
    bool any = false;
    while (at <= rest.size()) {
        size_t end = rest.find('/', at);
        if (end == std::string::npos) {
            end = rest.size();
        }
        const std::string part = rest.substr(at, end - at);
        // ".." could leave the root; a last "." names the folder before it, never a file.
        if (part == ".." || (part == "." && end == rest.size())) {
            return "";
        }
        // Empty and "." parts are dropped, so "a//./b.jpg" becomes root + "/a/b.jpg".
        if (!part.empty() && part != ".") {
            joined += "/" + part;
            any = true;
        }
        at = end + 1;
    }
    return any ? joined : "";
}

std::string checkedFile(const std::string& root, const std::string& path)
{
    const std::string joined = joinedPath(root, path);
    if (joined.empty()) {
        return "";
    }
    char resolvedRoot[PATH_MAX];
    char resolvedFile[PATH_MAX];
    // realpath follows symbolic links, which the text check cannot see, and fails when the file
    // does not exist.
    if (realpath(am::devicePath(root).c_str(), resolvedRoot) == nullptr ||
        realpath(am::devicePath(joined).c_str(), resolvedFile) == nullptr) {
        return "";
    }
    const std::string base = resolvedRoot;
    const std::string file = resolvedFile;
    if (file.size() <= base.size() + 1 || file.compare(0, base.size(), base) != 0 || file[base.size()] != '/') {
        return "";
    }
    struct stat st;
    if (stat(resolvedFile, &st) != 0 || !S_ISREG(st.st_mode)) {
        return "";
    }
    // Returns the joined path, neither resolved nor passed through am::devicePath.
    return joined;
}

}  // namespace media_path
