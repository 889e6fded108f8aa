// scripts/test.sh asked for its usage: the text at once, nothing installed, built or run.
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace std::chrono_literals;
using am::testkit::ChildProcess;

// The fixture puts a folder of stub programs in front of PATH and hands the script a build path
// that does not exist yet. A test then looks for two traces: the calls file and the build folder.
class TestScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/test-script-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // Each program the script would install, build or test with only notes its call (tee too: a
        // script that went on would write the package guard with it).
        for (const char* name : {"dpkg-query", "apt-get", "sudo", "tee", "setpriv", "cmake", "ninja", "ctest"}) {
            const std::string path = m_dir + "/" + name;
            // The name and the log path are fixed as the stub is written, while $* is left for the
            // shell to fill in at each call. The exit status 1 makes each stubbed step fail.
            std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $*\" >>" << calls() << "\nexit 1\n";
            ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
        }
    }
    void TearDown() override { am::testkit::runToEnd({"rm", "-rf", m_dir}); }

    // A file that cannot be opened gives an empty string, not an error.
    static std::string text(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string calls() const { return m_dir + "/calls"; }
    std::string build() const { return m_dir + "/build"; }
    static std::string script() { return std::string(std::getenv("AM_SOURCE_DIR")) + "/scripts/test.sh"; }

    ChildProcess::Options options() const
    {
        ChildProcess::Options o;
        // The stub folder comes first and so hides the real programs, and the old PATH behind it
        // still finds sh and the common tools.
        o.env = {{"PATH", m_dir + ":" + std::getenv("PATH")}, {"AM_TEST_BUILD", build()}};
        return o;
    }

    std::string m_dir;
};

TEST_F(TestScript, HelpPrintsTheUsageAtOnceAndTouchesNothing)
{
    for (const char* word : {"--help", "-h"}) {
        SCOPED_TRACE(word);
        ChildProcess run({"sh", script(), word, "-R", "lanward"}, options());
        ASSERT_TRUE(run.start()) << run.error();
        ASSERT_TRUE(run.waitForExit(5s));
        EXPECT_EQ(run.exitStatus(), 0);
        const std::string out = run.stdoutText();
        // rfind from position 0 can match only at the very start, so this is a prefix test: any
        // output ahead of the usage line fails it.
        EXPECT_EQ(out.rfind("Usage: scripts/test.sh [CTEST-ARGUMENT]...\n", 0), 0u) << out;
        EXPECT_NE(out.find("Every argument goes to ctest"), std::string::npos) << out;
        EXPECT_EQ(run.stderrText(), "");
        struct stat st {};
        // The first stub to run creates the calls file by appending to it, so a failing stat means
        // that no stub ran.
        EXPECT_NE(::stat(calls().c_str(), &st), 0) << "called: " << text(calls());
        EXPECT_NE(::stat(build().c_str(), &st), 0) << "a build tree was made";
    }
}

}  // namespace
