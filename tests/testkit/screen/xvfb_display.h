// An X display of the test's own: Xvfb on a free display number, its DISPLAY and root-window screenshots.
#pragma once

#include "child_process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace am::testkit {

// Starts "Xvfb :N -screen 0 800x480x24" on a display number Xvfb picks as free; stopped and
// reaped at the end. Several may run at once (each test or program its own).
class XvfbDisplay {
public:
    explicit XvfbDisplay(const std::string& screen = "800x480x24");
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Started and ready for clients; the reason otherwise.
    ::testing::AssertionResult start();
    // ":N" once started.
    const std::string& display() const { return m_display; }

    // The root window as a PNG file: "xwd -root" then "convert".
    ::testing::AssertionResult screenshot(const std::string& pngPath) const;

private:
    std::string m_screen;
    std::string m_display;
    std::unique_ptr<ChildProcess> m_server;
};

}  // namespace am::testkit
