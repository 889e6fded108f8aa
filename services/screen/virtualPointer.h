// Virtual pointer device of the screen service: a uinput device with a left button and two relative axes.
#pragma once

// Opens "/dev/uinput" and creates the device; the descriptor stays open for the process.
// A character device gets the kernel's ioctls; a plain file (the sandbox's) gets one line
// per step instead. Any failing step prints "error: open", "error: ioctl" or "error: write"
// with perror and ends the process with 1.
int createVirtualMouse();
