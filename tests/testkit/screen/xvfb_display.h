// An X display of the test's own: Xvfb on a free display number, its DISPLAY and root-window screenshots.
#pragma once

#include "child_process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace am::testkit {

// Starts "Xvfb :N -screen 0 800x480x24" on a display number no other test holds (N from 100),
// kept across starts; stopped and reaped at the end. Several may run at once (each test or
// program its own, in any network namespace).
class XvfbDisplay {
public:
    explicit XvfbDisplay(const std::string& screen = "800x480x24");
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Started and ready for clients (a server started before is ended first); the reason otherwise.
    ::testing::AssertionResult start();
    // ":N" once started.
    const std::string& display() const { return m_display; }

    // The root window as a PNG file: "xwd -root" then "convert".
    ::testing::AssertionResult screenshot(const std::string& pngPath) const;

private:
    bool takeNumber();
    ::testing::AssertionResult startOnce();

    std::string m_screen;
    int m_number = -1;
    int m_lockFd = -1;  // the number's lock, held while the display is this object's
    std::string m_display;
    std::unique_ptr<ChildProcess> m_server;
};

}  // namespace am::testkit
