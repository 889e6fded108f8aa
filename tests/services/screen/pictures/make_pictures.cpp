// make_pictures FOLDER: writes the picture fixture set into FOLDER (the seed corpus of exif_fuzz).
#include "screen_pictures.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures FOLDER\n");
        return 2;
    }
    for (const screen_pictures::stFixture_t& fixture : screen_pictures::fixtureSet()) {
        std::ofstream out(std::string(argv[1]) + "/" + fixture.name, std::ios::binary | std::ios::trunc);
        out << fixture.bytes;
        if (!out) {
            std::fprintf(stderr, "make_pictures: cannot write %s\n", fixture.name.c_str());
            return 1;
        }
    }
    return 0;
}
