// dcfmedia: lays out the DCIM tree of the sandbox's SD card or USB memory.
#include "dcfmedia_layout.h"

#include "am_path.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: dcfmedia [--clear] sd|usb|/MOUNTPOINT ITEM...\n"
                 "  FOLDER               folder below DCIM (100_ZUVO, 101ABCDE)\n"
                 "  FOLDER=LIST          folder with files: N, N-M (IMAGnnnn.JPG), mov:N-M (MOV_nnnn.MP4),\n"
                 "                       full (IMAG0001-9999), pic:N-M (pictures), clip:N-M (movies with\n"
                 "                       their thumbnails), any other text as a file name (files are empty\n"
                 "                       but for pic: and clip:)\n"
                 "  file:PATH            plain file at DCIM/PATH\n"
                 "  link:PATH=TARGET     symbolic link at DCIM/PATH\n"
                 "  --clear removes DCIM first. Needs AM_CAMERA_ROOT (the sandbox).\n");
}

}  // namespace

// Exit status 2 means the arguments were wrong, and 1 means the sandbox root was missing or the
// clearing or laying out failed.
int main(int argc, char** argv)
{
    int arg = 1;
    bool clearFirst = false;
    // The option counts only as the first argument; further on, the same text would be taken as
    // the medium or as an item.
    if (arg < argc && std::strcmp(argv[arg], "--clear") == 0) {
        clearFirst = true;
        ++arg;
    }
    if (arg >= argc) {
        usage();
        return 2;
    }
    // Only the sandbox's media: on a device this tool would write to the real card.
    if (am::deviceRoot().empty()) {
        std::fprintf(stderr, "dcfmedia: no sandbox root in AM_CAMERA_ROOT, refusing to run\n");
        return 1;
    }
    std::string medium = argv[arg++];
    // The short names become device paths, "sd" giving "/run/sd"; other text must start with '/'
    // and is passed on unchanged.
    if (medium == "sd" || medium == "usb") {
        medium = "/run/" + medium;
    } else if (medium.empty() || medium[0] != '/') {
        usage();
        return 2;
    }
    std::string error;
    // Clearing comes before the items and a failure ends the run, so new folders are not mixed
    // with what is left of the old tree.
    if (clearFirst && !dcfmedia::clear(medium, &error)) {
        std::fprintf(stderr, "dcfmedia: %s\n", error.c_str());
        return 1;
    }
    // The list may be empty: "--clear sd" removes DCIM and then lays out nothing.
    const std::vector<std::string> items(argv + arg, argv + argc);
    if (!dcfmedia::layOut(medium, items, &error)) {
        std::fprintf(stderr, "dcfmedia: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
