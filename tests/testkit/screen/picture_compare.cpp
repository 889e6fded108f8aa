// Picture comparer: two images alike within a per-channel tolerance and a share of differing pixels.
#include "picture_compare.h"

#include "xvfb_display.h"

#include "sandbox_root.h"

#include <QDir>

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

namespace am::testkit {

namespace {

// Judges whether two pictures are alike, taking them from memory, from files or from a running
// display. picturesAlike does the counting; pictureFilesAlike and matchesReference load pictures
// and hand them to it, and settledScreenshot calls it with zero tolerance to tell when a display
// has stopped changing. A pixel's distance is its largest channel difference, not the sum: (100,
// 100, 100) against (108, 95, 100) gives 8. Screenshots go below the directory that screenshotDir
// makes on demand.
int channelDistance(QRgb a, QRgb b)
{
    const int d[] = {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))};
    return std::max(std::max(d[0], d[1]), std::max(d[2], d[3]));
}

}  // namespace

::testing::AssertionResult picturesAlike(const QImage& actualImage, const QImage& expectedImage,
                                         const stPictureTolerance_t& tolerance, const std::string& diffPath)
{
    if (actualImage.isNull() || expectedImage.isNull()) {
        return ::testing::AssertionFailure() << (actualImage.isNull() ? "no actual picture" : "no expected picture");
    }
    if (actualImage.size() != expectedImage.size()) {
        return ::testing::AssertionFailure() << "size " << actualImage.width() << "x" << actualImage.height()
                                             << ", expected " << expectedImage.width() << "x"
                                             << expectedImage.height();
    }
    // One 32-bit format for both, so that the scan lines can be read as QRgb and a different
    // storage format alone does not count as a difference.
    const QImage actual = actualImage.convertToFormat(QImage::Format_ARGB32);
    const QImage expected = expectedImage.convertToFormat(QImage::Format_ARGB32);
    QImage diff = actual.copy();
    long differing = 0;
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(diff.scanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int distance = channelDistance(a[x], e[x]);
            worst = std::max(worst, distance);
            if (distance > tolerance.channel) {
                ++differing;
                // The picture is built in the counting pass, before the verdict is known, so a
                // comparison that succeeds simply drops it.
                d[x] = qRgb(255, 0, 255);
            } else {
                // A third of each channel, so 100 becomes 33; qRgb also makes the pixel opaque.
                d[x] = qRgb(qRed(a[x]) / 3, qGreen(a[x]) / 3, qBlue(a[x]) / 3);
            }
        }
    }
    // Null pictures have returned above, so the area is not zero. The limit itself still passes:
    // 20 pixels of 100 x 100 are 0.002, 21 are 0.0021 and fail a share of 0.002.
    const double share = double(differing) / (double(actual.width()) * actual.height());
    if (share <= tolerance.share) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure();
    failure << differing << " pixels (" << share * 100 << " %) differ by more than " << tolerance.channel
            << " (largest " << worst << "); allowed " << tolerance.share * 100 << " %";
    // A picture that cannot be saved leaves the verdict as it is; the message then just names no
    // path.
    if (!diffPath.empty() && diff.save(QString::fromStdString(diffPath), "PNG")) {
        failure << "; difference picture " << diffPath;
    }
    return failure;
}

::testing::AssertionResult pictureFilesAlike(const std::string& actualPath, const std::string& expectedPath,
                                             const stPictureTolerance_t& tolerance, const std::string& diffPath)
{
    const QImage actual(QString::fromStdString(actualPath));
    const QImage expected(QString::fromStdString(expectedPath));
    if (actual.isNull() || expected.isNull()) {
        return ::testing::AssertionFailure() << "cannot read " << (actual.isNull() ? actualPath : expectedPath);
    }
    return picturesAlike(actual, expected, tolerance, diffPath);
}

std::string screenshotDir()
{
    const std::string build = SandboxRoot::buildDir();
    // Without a build directory the screenshots go below /tmp.
    const std::string dir = (build.empty() ? std::string("/tmp") : build) + "/screen-shots";
    QDir().mkpath(QString::fromStdString(dir));
    return dir;
}

::testing::AssertionResult matchesReference(const QImage& actual, const std::string& referenceDir,
                                            const std::string& name, const stPictureTolerance_t& tolerance)
{
    const std::string dir = screenshotDir() + "/references";
    QDir().mkpath(QString::fromStdString(dir));
    const std::string shot = dir + "/" + name + ".png";
    // Saved before the reference is looked for, so that a picture with no reference yet is still
    // there for the script to copy.
    if (!actual.save(QString::fromStdString(shot), "PNG")) {
        return ::testing::AssertionFailure() << "cannot keep the screenshot " << shot;
    }
    const std::string reference = referenceDir + "/" + name + ".png";
    const QImage expected(QString::fromStdString(reference));
    if (expected.isNull()) {
        return ::testing::AssertionFailure() << "no reference " << reference << " (screenshot " << shot
                                             << "; scripts/update-screen-references.sh makes it)";
    }
    auto result = picturesAlike(actual, expected, tolerance, screenshotDir() + "/" + name + ".diff.png");
    if (!result) {
        result << " (" << name << ": screenshot " << shot << ")";
    }
    return result;
}

QImage settledScreenshot(const XvfbDisplay& display)
{
    // The process id keeps test programs that run side by side from overwriting each other's file.
    const std::string path = screenshotDir() + "/settled_" + std::to_string(::getpid()) + ".png";
    QImage last;
    // The first shot has nothing to compare with, so agreement takes two shots at least; 20 bound
    // the wait on a display that keeps changing.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!display.screenshot(path)) {
            return {};
        }
        QImage shot(QString::fromStdString(path));
        ::unlink(path.c_str());
        if (!last.isNull() && picturesAlike(shot, last, {0, 0.0})) {
            return shot;
        }
        last = shot;
    }
    // No two shots in a row agreed: the caller gets the latest one, not a null picture.
    return last;
}

}  // namespace am::testkit
