// DCF media layouts: lays out the DCIM tree of a medium in the sandbox from short item texts.
#pragma once

#include <string>
#include <vector>

namespace dcfmedia {

// One item per text, below "<medium>/DCIM" (the medium is a device path such as "/run/sd",
// mapped through the device-path function):
//   FOLDER              the folder (created with DCIM and parents when missing;
//                       "100_ZUVO/IMAG0002.JPG" is a folder in a folder)
//   FOLDER=LIST         the folder and its files; LIST is comma-separated:
//                         N or N-M        IMAGnnnn.JPG for each number
//                         mov:N, mov:N-M  MOV_nnnn.MP4 for each number
//                         pic:N-M         IMAGnnnn.JPG holding a small picture
//                         clip:N-M        MOV_nnnn.MP4 with a body and MOV_nnnn.THM, its picture
//                         full            IMAG0001.JPG to IMAG9999.JPG
//                         NAME            a file of that name (anything else)
//   file:PATH           a plain file at DCIM/PATH
//   link:PATH=TARGET    a symbolic link at DCIM/PATH to TARGET, as given
// Files are empty but for pic: and clip:; no item, no DCIM. False with `error` set at the first item that cannot be laid out.
bool layOut(const std::string& medium, const std::vector<std::string>& items, std::string* error);

// Removes "<medium>/DCIM" with everything in it (links removed, never followed).
bool clear(const std::string& medium, std::string* error);

}  // namespace dcfmedia
