// Picture comparer: two images alike within a per-channel tolerance and a share of differing pixels.
#pragma once

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace am::testkit {

struct stPictureTolerance_t {
    int channel = 8;         // largest difference of one channel (0..255) that still counts as equal
    double share = 0.002;    // share of pixels (0..1) that may differ beyond it
};

// Equal sizes and at most tolerance.share of the pixels with a channel (red, green, blue,
// alpha) differing by more than tolerance.channel. On failure, when diffPath is given, a
// difference picture is kept there: the actual picture dimmed, differing pixels in magenta.
::testing::AssertionResult picturesAlike(const QImage& actual, const QImage& expected,
                                         const stPictureTolerance_t& tolerance = {},
                                         const std::string& diffPath = {});

// The same for two files (any format Qt reads); a missing file fails.
::testing::AssertionResult pictureFilesAlike(const std::string& actualPath, const std::string& expectedPath,
                                             const stPictureTolerance_t& tolerance = {},
                                             const std::string& diffPath = {});

// A screenshot against its reference in the tree: the screenshot is kept as
// "<build>/screen-shots/references/<name>.png" (scripts/update-screen-references.sh copies
// those over the references), the reference is "<referenceDir>/<name>.png", a failure keeps
// "<build>/screen-shots/<name>.diff.png".
::testing::AssertionResult matchesReference(const QImage& actual, const std::string& referenceDir,
                                            const std::string& name, const stPictureTolerance_t& tolerance = {});
// Where matchesReference keeps its screenshots (made when missing).
std::string screenshotDir();

class XvfbDisplay;
// A screenshot of the display once two in a row agree (no animation running); null when none could be taken.
QImage settledScreenshot(const XvfbDisplay& display);

}  // namespace am::testkit
