// Writer for the power-cut test: rewrites a settings file with two texts in turn until it is killed.
// Usage: settings_writer_child DEVICE_PATH FIRST_TEXT_FILE SECOND_TEXT_FILE; prints "r" before the first write.
#include "settingsFileText.h"

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

std::string readAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        return 2;
    }
    const std::string texts[2] = {readAll(argv[3]), readAll(argv[2])};
    if (write(STDOUT_FILENO, "r", 1) != 1) {
        return 1;
    }
    for (unsigned n = 0;; ++n) {
        settings_file::writeWhole(argv[1], texts[n % 2]);
    }
}
