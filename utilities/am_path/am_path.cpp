// Device paths: maps every absolute path of the device into the sandbox root named by AM_CAMERA_ROOT.
#include "am_path.h"

#include <cstdlib>

namespace am {

std::string deviceRoot()
{
    const char* root = std::getenv("AM_CAMERA_ROOT");
    if (root == nullptr) {
        return {};
    }
    std::string r(root);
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
    if (root.empty() || path.compare(0, root.size() + 1, root + "/") == 0) {
        return path;
    }
    return root + path;
}

}  // namespace am
