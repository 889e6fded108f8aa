// grabcheck against the fake capture device in the sandbox: 30 frames into one file, and every refusal.
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using am::testkit::ChildProcess;

// Runs grabcheck against a fake camera process and compares its messages, its exit status and the
// file it writes. A test calls camera() first, which returns once the device reports ready, and
// then grab() one or more times against that same camera. Each helper keeps its process in a
// member, so the output checks after a call read the latest camera or the latest grabcheck run.
constexpr size_t kFrameBytes = 640 * 480 * 2;

class Grabcheck : public am::testkit::SandboxTest {
protected:
    void camera(std::vector<std::string> options = {})
    {
        std::vector<std::string> argv{AM_FAKE_CAMERA_PATH, sandbox.hostPath("/dev/video0")};
        argv.insert(argv.end(), options.begin(), options.end());
        camera_ = std::make_unique<ChildProcess>(argv);
        // A failed ASSERT here only leaves camera(); the calling test goes on and reports its own
        // failures as well.
        ASSERT_TRUE(camera_->start());
        ASSERT_TRUE(camera_->waitForStdout("ready\n"));
    }

    // Runs grabcheck in the sandbox's /tmp; its exit status.
    int grab(std::vector<std::string> args)
    {
        args.insert(args.begin(), AM_GRABCHECK_PATH);
        ChildProcess::Options options;
        // Relative output names land in this directory, which is why the tests look for
        // v4l2out.yuyv and clip.h264 under /tmp.
        options.workingDirectory = sandbox.hostPath("/tmp");
        grab_ = std::make_unique<ChildProcess>(args, options);
        EXPECT_TRUE(grab_->start());
        EXPECT_TRUE(grab_->waitForExit(std::chrono::seconds(30)));
        return grab_->exitStatus();
    }

    std::unique_ptr<ChildProcess> camera_;
    std::unique_ptr<ChildProcess> grab_;
};

TEST_F(Grabcheck, ThirtyFramesInOrderInOneFile)
{
    camera();
    EXPECT_EQ(grab({}), 0);
    const std::string out = grab_->stdoutText();
    std::string expected = "open file v4l2out.yuyv\nV4L2 device is fake camera on bus sandbox:video0\n";
    for (int i = 0; i < 30; ++i) {
        expected += "frame=" + std::to_string(i) + " : size=" + std::to_string(kFrameBytes) + "\n";
    }
    // The measured time differs from run to run, so the output is compared up to this point and
    // then again at its last 12 characters.
    expected += "write file : ok\nconvert time: ";
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    EXPECT_EQ(out.substr(out.size() - 12), " msec/flame\n");
    const std::string file = sandbox.readFile("/tmp/v4l2out.yuyv");
    // Fatal, because the loop below indexes into the string up to its last expected byte.
    ASSERT_EQ(file.size(), 30 * kFrameBytes);
    for (int i = 0; i < 30; ++i) {
        // The first and last byte of a frame both carry its number. For i = 1 these are bytes
        // 614400 and 1228799, so a lost, swapped or shifted frame shows up.
        EXPECT_EQ(file[i * kFrameBytes], static_cast<char>(i));
        EXPECT_EQ(file[(i + 1) * kFrameBytes - 1], static_cast<char>(i));
    }
}

TEST_F(Grabcheck, H264FramesOfAnyLengthToTheNamedFile)
{
    camera({"--size", "1000", "--buffers", "3"});
    EXPECT_EQ(grab({"-f", "2", "-F", "clip.h264", "-v", "/dev/video0"}), 0);
    // 30 frames of 1000 bytes. A length that differs from the full picture size is accepted for
    // H264, while the next test shows YUYV refusing a short frame.
    EXPECT_EQ(sandbox.readFile("/tmp/clip.h264").size(), 30000u);
    // An absolute file is a device path.
    EXPECT_EQ(grab({"-f", "2", "-F", "/run/clip.h264"}), 0);
    EXPECT_EQ(sandbox.readFile("/run/clip.h264").size(), 30000u);
}

TEST_F(Grabcheck, AShortYuyvFrameEndsTheRun)
{
    camera({"--short-at", "4"});
    EXPECT_EQ(grab({}), 255);
    const std::string out = grab_->stdoutText();
    // Frames count from 0, so --short-at 4 lets 0 to 3 through and frame=3 is the last one
    // reported. 614400 is kFrameBytes.
    EXPECT_NE(out.find("frame=3 : size=614400\nioctl(VIDOC_DQBUF) failed(size failed at YUYV)"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("frame=4"), std::string::npos);
}

TEST_F(Grabcheck, RefusedDevicesAndOptions)
{
    camera({"--no-streaming"});
    EXPECT_EQ(grab({}), 255);
    EXPECT_EQ(grab_->stdoutText(), "open file v4l2out.yuyv\nV4L2: fake camera does not support streaming i/o\n");
    // The camera is a separate process and may print after grabcheck has exited, so its last line
    // is awaited before the whole text is compared.
    EXPECT_TRUE(camera_->waitForStdout("closed\n"));
    EXPECT_EQ(camera_->stdoutText(), "ready\nVIDIOC_QUERYCAP\nclosed\n");  // no format was set

    camera({"--no-capture"});
    EXPECT_EQ(grab({}), 255);
    EXPECT_EQ(grab_->stdoutText(), "open file v4l2out.yuyv\nV4L2: fake camera is no video capture device\n");

    camera({"--format-error"});
    EXPECT_EQ(grab({}), 255);
    EXPECT_NE(grab_->stdoutText().find("ioctl(VIDIOC_S_FMT) failed(fmt error)"), std::string::npos);

    camera({"--width", "0"});
    EXPECT_EQ(grab({}), 255);
    EXPECT_NE(grab_->stdoutText().find("ioctl(VIDIOC_S_FMT) failed(size error)"), std::string::npos);

    // An ordinary camera from here on, so the refusals below come from the arguments alone.
    camera();
    EXPECT_EQ(grab({"-f", "1"}), 255);
    EXPECT_NE(grab_->stdoutText().find("option of f is invalid"), std::string::npos);

    const std::string usage = " -f <format>    Select frame format\n\t0 = V4L2_PIX_FMT_YUYV\n\t2 = V4L2_PIX_FMT_H264\n"
                              " -F <filename>  Select Filename to write frames\n"
                              " -v <device>    Video Capture device(V4L2)\n";
    // Two kinds of refusal: format 1 above ends with 255 and a message on stdout, whereas -3 ends
    // with 1 and the usage text on stderr.
    EXPECT_EQ(grab({"-f", "-3"}), 1);
    EXPECT_EQ(grab_->stderrText(), usage);
    EXPECT_EQ(grab({"-x"}), 1);
    EXPECT_EQ(grab_->stderrText(), "Invalid option '-x'\n" + usage);

    EXPECT_EQ(grab({"-v", "/dev/video9"}), 255);
    EXPECT_EQ(grab_->stdoutText(), "open file v4l2out.yuyv\nopen failed /dev/video9\n");
    // The name is relative to /tmp, where no directory "missing" has been made, so the output file
    // cannot be created.
    EXPECT_EQ(grab({"-F", "missing/out"}), 255);
    EXPECT_EQ(grab_->stderrText(), "Unable to open dump file in cwd\n");
}

}  // namespace
