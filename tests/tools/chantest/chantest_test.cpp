// chantest as a process against the simulated RTOS: sends from a file or shared memory, a reassembled receive.
#include "tool_world.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace am::testkit;
using nlohmann::json;

// Runs chantest as a child process against the simulated RTOS and checks its exit status, its
// printed lines, the files it leaves and the messages the simulator logged. A send runs to its end
// through chantest() and is then looked up in the simulator's log, from a position read before the
// run. A receive blocks, so receiver() hands back a live child first; the test then sends frames
// to it and waits for its exit or stops it. Both directions use one channel, and the paths given
// to the tool are device paths that root maps to host files.
constexpr int kChannel = 9;

// The low byte of i * 7 repeats after 256 bytes, so i / 251 shifts it along the way. Without that
// shift, pieces cut at 4096 would start alike: byte 0 is 0, while byte 4096 is 16 (28672 is a
// multiple of 256, and 4096 / 251 is 16). A swapped or repeated piece therefore changes the file.
std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    }
    return bytes;
}

class Chantest : public ToolWorld {
protected:
    // Suits runs that end by themselves, since it returns the status and output of a finished
    // process; a receive goes through receiver() instead.
    stTOOL_RUN_t chantest(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {toolPath("chantest")};
        argv.insert(argv.end(), args.begin(), args.end());
        return runTool(argv);
    }

    // Starts a receive and waits until it takes messages: the tool opens the channel before it sets
    // its callback, and a message in between is dropped.
    std::unique_ptr<ChildProcess> receiver(const std::string& devicePath)
    {
        auto child = std::make_unique<ChildProcess>(std::vector<std::string>{
            toolPath("chantest"), "recv", "id=" + std::to_string(kChannel), "f=" + devicePath});
        EXPECT_TRUE(child->start());
        EXPECT_TRUE(sim.waitForReceiver(kChannel));
        return child;
    }
};

TEST_F(Chantest, AMessageInThreePiecesIsReassembledIntoOneFile)
{
    auto child = receiver("/tmp/received.bin");
    // 8292 is 4096 + 4096 + 100: two full pieces and a short last one, whose cont=0 marks the end.
    const std::string message = pattern(8292);
    EXPECT_EQ(sim.sendFrame(kChannel, message), 1);
    ASSERT_TRUE(child->waitForExit());
    EXPECT_EQ(child->exitStatus(), 0);
    EXPECT_EQ(root.readFile("/tmp/received.bin"), message);
    const auto lines = textLines(child->stdoutText());
    ASSERT_EQ(lines.size(), 3u) << child->stdoutText();
    const char* lengths[] = {"length=4096 cont=1 total_length=8292 ", "length=4096 cont=1 total_length=8292 ",
                             "length=100 cont=0 total_length=8292 "};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].rfind("[callback] ZODO#", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(lengths[i]), std::string::npos) << lines[i];
    }
    struct stat st {};
    ASSERT_EQ(::stat(root.hostPath("/tmp/received.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Chantest, PiecesShortOfTheTotalEndWithTheReassemblyError)
{
    auto child = receiver("/tmp/short.bin");
    // The frame claims 200 bytes but carries 100. The tool keeps those 100 in the file, prints its
    // callback line and then the error as the second line.
    EXPECT_EQ(sim.sendFrame(kChannel, pattern(100), {{"total", 200}}), 1);
    ASSERT_TRUE(child->waitForExit());
    EXPECT_EQ(root.readFile("/tmp/short.bin").size(), 100u);
    const auto lines = textLines(child->stdoutText());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("[ERROR]ZODO#"), std::string::npos);
    EXPECT_NE(lines[1].find(": failed to reassemble data. Only 100/200 bytes received "), std::string::npos);
}

TEST_F(Chantest, AReceiveFileIsNeverWrittenThroughALink)
{
    ASSERT_TRUE(root.writeFile("/tmp/target", "keep"));
    // The link text is a host path, since the kernel resolves it without knowing the sandbox root.
    ASSERT_EQ(::symlink(root.hostPath("/tmp/target").c_str(), root.hostPath("/tmp/link").c_str()), 0);
    auto child = receiver("/tmp/link");
    EXPECT_EQ(sim.sendFrame(kChannel, "data"), 1);
    EXPECT_TRUE(child->waitForStdout("[ERROR]recv_callback: failed to open /tmp/link \n"));
    EXPECT_TRUE(child->running());  // no message was taken: it waits on
    // The receive is still waiting, so a signal has to end it; SIGINT counts as a normal end with
    // status 0.
    EXPECT_TRUE(child->stop(SIGINT));
    EXPECT_EQ(child->exitStatus(), 0);
    EXPECT_EQ(root.readFile("/tmp/target"), "keep");
}

TEST_F(Chantest, SendsTheFileSynchronouslyAsynchronouslyAndFromSharedMemory)
{
    const std::string file = pattern(3000);
    ASSERT_TRUE(root.writeFile("/tmp/send.bin", file));
    const std::string id = "id=" + std::to_string(kChannel);

    // Read before the run, so that waitForLog counts this run's messages and none of an earlier
    // one.
    uint64_t since = sim.logNext();
    stTOOL_RUN_t r = chantest({"send", id, "f=/tmp/send.bin", "num=2"});
    EXPECT_EQ(r.status, 0);
    // The simulator logs a message after the tool has seen it taken: waited for, as a loaded machine
    // may log it after the tool's end.
    auto sent = sim.waitForLog(2, since, kChannel);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["hex"], RtosSim::toHex(file));
    auto lines = textLines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("(0x00000000) length=3000 sync=1 "), std::string::npos) << lines[0];

    since = sim.logNext();
    r = chantest({"send", "async", id, "f=/tmp/send.bin"});
    sent = sim.waitForLog(1, since, kChannel);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["hex"], RtosSim::toHex(file));
    // Asynchronously, one message prints two lines: the send with sync=0, then a line reporting
    // 3000 of 3000 bytes in a single piece.
    lines = textLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_NE(lines[0].find("length=3000 sync=0 "), std::string::npos);
    EXPECT_NE(lines[1].find("length=3000 cont=0 total_length=3000 "), std::string::npos) << lines[1];

    since = sim.logNext();
    // The shm value is hexadecimal without a prefix. The file passes through that address, so its
    // bytes are still there afterwards, and the printed address is no longer 0.
    r = chantest({"send", "shm=4E000000", id, "f=/tmp/send.bin"});
    sent = sim.waitForLog(1, since, kChannel);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["hex"], RtosSim::toHex(file));
    EXPECT_EQ(sim.readMemory(0x4E000000u, file.size()), file);
    EXPECT_NE(r.out.find("(0x4e000000) length=3000 sync=1 "), std::string::npos) << r.out;
}

TEST_F(Chantest, TheSenderTheHelpNamesIsReceived)
{
    auto child = receiver("/tmp/named.bin");
    const stTOOL_RUN_t sent =
        runTool({AM_RTOSSIMCTL_PATH, "frame", "channel=" + std::to_string(kChannel), "text=hello"});
    EXPECT_EQ(sent.status, 0) << sent.out << sent.err;
    ASSERT_TRUE(child->waitForExit());
    EXPECT_EQ(child->exitStatus(), 0);
    // The five letters arrive as six bytes because the terminating NUL is sent too, hence the
    // explicit length.
    EXPECT_EQ(root.readFile("/tmp/named.bin"), std::string("hello", 6));
}

TEST_F(Chantest, SendsThatCannotHappenSendNothing)
{
    ASSERT_TRUE(root.writeFile("/tmp/send.bin", "abc"));
    const std::string id = "id=" + std::to_string(kChannel);
    // These runs end with status 0 although nothing is sent, so the output and the empty log carry
    // the proof. num=0 is silent; shm=10 is read as 0x10, an address the tool cannot access.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"send", id, "f=/tmp/send.bin", "num=0"}, ""},
        {{"send", "shm=10", id, "f=/tmp/send.bin"}, "[ERROR]send_test: failed to access to 0x00000010 \n"},
        {{"send", id, "f=/tmp/missing.bin"}, "[ERROR]send_test: failed to open /tmp/missing.bin \n"},
    };
    for (const auto& c : cases) {
        const stTOOL_RUN_t r = chantest(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_TRUE(sim.log(0, kChannel).empty());

    // Unlike the cases above, a refused channel open shows in the exit status.
    sim.setFault("open_refuse", true, {{"channel", kChannel}});
    EXPECT_EQ(chantest({"send", id, "f=/tmp/send.bin"}).status, 1);
}

TEST_F(Chantest, WrongWordsPrintTheUsage)
{
    // In order: no id, an unknown word, a receive without a file, no direction, a negative id, and
    // a path of 256 characters (the slash and 255 more). Wrong words also end with status 0, so
    // the usage text is what tells them from a run.
    const std::vector<std::vector<std::string>> cases = {
        {"send", "f=/tmp/x"},
        {"send", "id=3", "f=/tmp/x", "sink"},
        {"recv", "id=3"},
        {"id=3", "f=/tmp/x"},
        {"send", "id=-1", "f=/tmp/x"},
        {"send", "id=3", "f=/" + std::string(255, 'p')},
    };
    for (const auto& args : cases) {
        const stTOOL_RUN_t r = chantest(args);
        EXPECT_EQ(r.status, 0);
        const auto lines = textLines(r.out);
        ASSERT_EQ(lines.size(), 17u);
        EXPECT_EQ(lines[0], "Usage:");
        // Who sends what recv receives.
        EXPECT_EQ(lines[7], "                   recv: the next message the RTOS sends on the channel");
        EXPECT_EQ(lines[8], "                   (in the sandbox rtossim: rtossimctl frame channel=N text=...)");
        EXPECT_EQ(lines[15], "  f=PATH       : File path of send/recieve data (PATH=Full path)");
    }
}

}  // namespace
