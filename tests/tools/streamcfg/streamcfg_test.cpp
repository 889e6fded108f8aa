// streamcfg as a process: the 12 bytes the server receives, the lines and exit statuses of every case.
#include "am_testkit.h"
#include "tool_runner.h"
#include "unix_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace am::testkit;

// Builds the 12 expected bytes with shifts, so the check does not depend on the host's byte order:
// a 32-bit command, then four 16-bit values, each low byte first. A width of 1920 is 0x0780, so
// bytes 8 and 9 are 0x80 and 0x07.
std::string request(uint32_t command, uint16_t id, uint16_t rate, uint16_t width, uint16_t height)
{
    std::string bytes(12, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(command >> (8 * i));
    }
    const uint16_t halves[] = {id, rate, width, height};
    for (int h = 0; h < 4; ++h) {
        bytes[4 + 2 * h] = static_cast<char>(halves[h] & 0xFF);
        bytes[5 + 2 * h] = static_cast<char>(halves[h] >> 8);
    }
    return bytes;
}

class Streamcfg : public SuiteSandboxTest {
protected:
    stTOOL_RUN_t streamcfg(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {toolPath("streamcfg")};
        argv.insert(argv.end(), args.begin(), args.end());
        return runTool(argv);
    }
};

TEST_F(Streamcfg, EachCaseGivesItsLinesStatusAndBytes)
{
    ASSERT_TRUE(s_sandbox->makeDirectory("/tmp"));
    UnixRecorder server(s_sandbox->hostPath("/tmp/stream_setting"));
    ASSERT_TRUE(server.ok());
    const std::string program = toolPath("streamcfg");
    const std::string first = "USAGE:" + program + " [-s/-p] stream-id frame-rate width height\n";
    // A wrong argument count after -s gives the first usage line alone; the other usage errors in
    // the table give both lines.
    const std::string both =
        first + "The -s is set parameter to stream-id and the -p is print parameter for a stream-id.\n";
    // Values past 16 bits wrap: 65566 - 65536 = 30, and -1 becomes 0xFFFF. "12abc" counts as 12. A
    // stream id outside 0 to 31 is refused instead, and nothing is sent.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string sent;  // "" = nothing reaches the server
    } cases[] = {
        {{"-s", "3", "30", "1920", "1080"}, 0, "", request(1, 3, 30, 1920, 1080)},
        {{"-p", "31"}, 0, "", request(2, 31, 0, 0, 0)},
        {{"-s", "0", "65566", "-1", "12abc"}, 0, "", request(1, 0, 30, 0xFFFF, 12)},
        {{}, 254, both, ""},
        {{"-sx", "1"}, 253, both, ""},
        {{"-x"}, 253, both, ""},
        {{"-s", "1", "2", "3"}, 254, first, ""},
        {{"-s", "1", "2", "3", "4", "5"}, 254, first, ""},
        {{"-p"}, 254, both, ""},
        {{"-p", "1", "2"}, 254, both, ""},
        {{"-p", "32"}, 255, "It must be 0<= stream-id <32\n", ""},
        {{"-s", "-1", "30", "640", "480"}, 255, "It must be 0<= stream-id <32\n", ""},
    };
    size_t expectedSessions = 0;
    for (const auto& c : cases) {
        const stTOOL_RUN_t r = streamcfg(c.args);
        EXPECT_EQ(r.status, c.status) << c.out;
        EXPECT_EQ(r.out, c.out);
        if (!c.sent.empty()) {
            ++expectedSessions;
            // The tool can exit before the recorder has taken in its bytes. Without this wait,
            // back() could still be the session of an earlier case.
            ASSERT_TRUE(server.waitForSessions(expectedSessions));
            EXPECT_EQ(server.sessions().back(), c.sent);
        }
    }
    // A refused case adds nothing to the expected count, so a request it sent by mistake shows up
    // here.
    EXPECT_EQ(server.sessions().size(), expectedSessions);
}

TEST_F(Streamcfg, WithoutTheServerItSaysSoAndExits252)
{
    // With the socket path gone there is nothing to connect to, whatever stood there before.
    s_sandbox->remove("/tmp/stream_setting");
    const stTOOL_RUN_t r = streamcfg({"-p", "0"});
    EXPECT_EQ(r.status, 252);
    EXPECT_NE(r.out.find("Start the stream-setting server before this program."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(toolPath("streamcfg")), std::string::npos);
}

}  // namespace
