// The screen test kit: the comparer's tolerances and difference picture, a display of the test's own and its screenshot.
#include "picture_compare.h"
#include "xvfb_display.h"

#include "sandbox_root.h"

#include <QColor>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using am::testkit::picturesAlike;
using am::testkit::stPictureTolerance_t;

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// 100 x 100, with `count` pixels of the top row moved by `by` in red.
QImage withChanged(int count, int by)
{
    QImage image = filled(100, 100, QColor(100, 100, 100));
    for (int x = 0; x < count; ++x) {
        image.setPixel(x, 0, qRgb(100 + by, 100, 100));
    }
    return image;
}

TEST(PictureCompare, ToleranceOfChannelAndShare)
{
    struct Case {
        int count;
        int by;
        stPictureTolerance_t tolerance;
        bool alike;
    } cases[] = {
        {0, 0, {0, 0.0}, true},
        {50, 8, {8, 0.0}, true},      // within the channel tolerance
        {50, 9, {8, 0.0}, false},     // just beyond it
        {20, 100, {8, 0.002}, true},  // 0.2 % allowed, 0.2 % differ
        {21, 100, {8, 0.002}, false},
    };
    const QImage reference = withChanged(0, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(bool(picturesAlike(withChanged(c.count, c.by), reference, c.tolerance)), c.alike)
            << c.count << " pixels by " << c.by;
    }
    EXPECT_FALSE(picturesAlike(filled(10, 10, Qt::red), filled(10, 11, Qt::red)));
    EXPECT_FALSE(picturesAlike(QImage(), reference));
}

TEST(PictureCompare, AFailureKeepsTheDifferencePicture)
{
    const std::string diff = "/tmp/am-picture-compare-" + std::to_string(::getpid()) + ".png";
    auto result = picturesAlike(withChanged(30, 50), withChanged(0, 0), {8, 0.0}, diff);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find(diff), std::string::npos) << result.message();
    const QImage picture(QString::fromStdString(diff));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 0, 255));
    EXPECT_EQ(picture.pixel(50, 50), qRgb(33, 33, 33));
    QFile::remove(QString::fromStdString(diff));
    EXPECT_TRUE(picturesAlike(withChanged(30, 50), withChanged(0, 0), {50, 0.0}, diff));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(diff)));
}

TEST(XvfbDisplay, AScreenshotIsTheWholeRootWindow)
{
    am::testkit::XvfbDisplay first;
    am::testkit::XvfbDisplay second;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    EXPECT_NE(first.display(), second.display());
    const std::string shot = am::testkit::screenshotDir() + "/xvfb-root.png";
    ASSERT_TRUE(first.screenshot(shot));
    const QImage picture(QString::fromStdString(shot));
    ASSERT_EQ(picture.size(), QSize(800, 480));
    EXPECT_EQ(picture.pixel(400, 240) & 0xffffff, picture.pixel(0, 0) & 0xffffff);  // an empty root: one colour
}

// A network namespace of its own for a forked child, as ns-run gives one to a test.
bool enterOtherNetwork()
{
    if (::unshare(CLONE_NEWNET) == 0) {
        return true;
    }
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return false;
    }
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream gidMap("/proc/self/gid_map");
    return static_cast<bool>(gidMap << "0 " << gid << " 1");
}

// Tests run side by side, each in a network namespace of its own: a display of a process in
// another namespace never has the same number (they would share the socket file and the keymap).
// The display is started again, too, as a device restart does: same number, served again.
TEST(XvfbDisplay, DisplaysInOtherNetworkNamespacesHaveOtherNumbersAndAStartAgainServes)
{
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe2(toParent, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(toParent[0]);
        ::close(toChild[1]);
        {
            std::string answer = "-";
            am::testkit::XvfbDisplay other;
            if (enterOtherNetwork() && other.start()) {
                answer = other.display();
            }
            answer += "\n";
            (void)!::write(toParent[1], answer.data(), answer.size());
            char done;
            (void)!::read(toChild[0], &done, 1);  // the display lives until the parent has compared
        }
        ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    am::testkit::XvfbDisplay mine;
    const bool started = mine.start();
    std::string other;
    char c;
    while (::read(toParent[0], &c, 1) == 1 && c != '\n') {
        other += c;
    }
    ::close(toParent[0]);
    ASSERT_TRUE(started);
    EXPECT_NE(other, "-") << "no display in the other namespace";
    EXPECT_NE(other, mine.display());
    ::close(toChild[1]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);

    const std::string before = mine.display();
    ASSERT_TRUE(mine.start());
    EXPECT_EQ(mine.display(), before);
    EXPECT_TRUE(mine.screenshot(am::testkit::screenshotDir() + "/xvfb-again.png"));
}

}  // namespace
