// Info command tool caminfo: sends a GPS position or the date and time to the RTOS and prints the frame.
#include "caminfo_frame.h"

#include "cmfwk.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    stCAMLINK_INFO_t frame;
    if (!caminfo::buildInfoFrame(argc, argv, frame)) {
        caminfo::printUsage();
        return 0;
    }
    uint8_t handle = CM_ZODO_INVALID_HANDLE;
    if (CM_ZODO_Open(ZODO_CH_INFO_COMMAND, &handle) != 0) {
        std::puts("ZODO error");
        return 0;
    }
    const int sent = CM_ZODO_Send(handle, &frame, sizeof frame, 1);
    CM_ZODO_Close(handle);
    if (sent != 0) {
        std::puts("ZODO error");
        return 0;
    }
    uint32_t words[sizeof frame / 4];
    std::memcpy(words, &frame, sizeof frame);
    for (size_t i = 0; i < sizeof frame / 4; ++i) {
        std::printf("0X%08x\n", words[i]);
    }
    return 0;
}
