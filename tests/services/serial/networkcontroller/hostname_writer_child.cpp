// Writer for the host-name power-cut test: sets the host name to its two arguments in turn until it is
// killed. Usage: hostname_writer_child FIRST SECOND; prints "r" before the first write.
#include "ClNetworkController.h"

#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        return 2;
    }
    const std::string names[2] = {argv[2], argv[1]};
    ClNetworkController controller;
    if (write(STDOUT_FILENO, "r", 1) != 1) {
        return 1;
    }
    for (unsigned n = 0;; ++n) {
        controller.setHostName(names[n % 2]);
    }
}
