// Media: whether a medium's mount point is mounted, and read-only, as the mount table says.
#include "dcfmedium.h"

#include "am_path.h"

#include <fstream>
#include <sstream>

namespace dcf {
namespace {

// "\040" and the like stand for the space, tab, line feed and backslash in a field.
std::string unescapeField(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash starts an escape only when three octal digits follow, the first at most 3,
        // so that the value fits one byte ("\377" is 255). Any other backslash is copied as it
        // stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, the space.
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

bool hasOption(const std::string& options, const std::string& option)
{
    std::istringstream in(options);
    std::string word;
    while (std::getline(in, word, ',')) {
        // Whole words are compared, so "errors=remount-ro" does not count as "ro".
        if (word == option) {
            return true;
        }
    }
    return false;
}

}  // namespace

stMEDIUM_STATE_t parseMediumState(const std::string& mountTable, const std::string& mountPoint)
{
    stMEDIUM_STATE_t state;
    std::istringstream lines(mountTable);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, target, type, options;
        if (!(fields >> source >> target >> type >> options)) {
            continue;
        }
        if (unescapeField(target) == mountPoint) {
            state.mounted = true;
            // Both flags are set anew at each match, so a later "rw" entry clears the "ro" of an
            // earlier one.
            state.readOnly = hasOption(options, "ro");
        }
    }
    return state;
}

stMEDIUM_STATE_t readMediumState(const std::string& mountPoint)
{
    std::ifstream in(am::devicePath("/proc/mounts"));
    std::stringstream text;
    // A table that cannot be opened leaves the text empty, and the medium then counts as not
    // mounted.
    text << in.rdbuf();
    return parseMediumState(text.str(), mountPoint);
}

}  // namespace dcf
