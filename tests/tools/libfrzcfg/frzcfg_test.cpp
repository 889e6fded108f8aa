// The snapshot configuration reader: files of the daemon's format and what each variable reads afterwards.
#include "frzcfg.h"

#include "am_testkit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class FrzConfig : public am::testkit::SandboxTest {
protected:
    // Reads the text as "/etc/frzd.conf"; the library's output while reading.
    std::string read(const std::string& text, int* result = nullptr)
    {
        EXPECT_TRUE(sandbox.writeFile("/etc/frzd.conf", text));
        testing::internal::CaptureStdout();
        const int r = read_conffile("/etc/frzd.conf");
        // Text still held by stdio has to reach the redirected output before the capture is read.
        std::fflush(stdout);
        if (result != nullptr) {
            *result = r;
        }
        return testing::internal::GetCapturedStdout();
    }
};

// One row of the table below. Exactly one of variable and text is set: the check looks at variable
// first and compares number, and goes to text and expectedText when variable is null.
struct stCASE_t {
    const char* name;
    const char* file;
    int32_t* variable;   // a number to check, or
    char* text;          // a text to check
    int32_t number;
    const char* expectedText;
};

TEST_F(FrzConfig, EachFileSetsItsVariable)
{
    // Spaces are stripped even inside quotes, but a tab stays, so a key followed by a tab and =4
    // is not accepted. A quoted W and a bare 87 both give 87, the letter's code. The long line has
    // to stay the last row, because the check after the loop reads the text it leaves behind.
    const stCASE_t cases[] = {
        {"quoted letter", "FRZ_DAEMON_ID=\"W\"\n", &frz_daemon_id, nullptr, 87, nullptr},
        {"number for a letter key", "FRZ_DAEMON_ID = 87\n", &frz_daemon_id, nullptr, 87, nullptr},
        {"spaces gone inside quotes", "FRZ_IPC_KEY = \"/tmp/my key\"\n", nullptr, frz_ipc_key, 0, "/tmp/mykey"},
        {"text after the closing quote", "FRZ_SNAPSHOT_SCRIPT=\"/a.sh\"tail\n", nullptr, frz_script, 0, "/a.sh"},
        {"unclosed quote to the end", "FRZ_SNAPSHOT_SCRIPT=\"/b.sh\r\n", nullptr, frz_script, 0, "/b.sh"},
        {"tab before =", "FRZ_PROCESSES\t=4\n", &frz_processes, nullptr, 0, nullptr},
        {"comment after blanks", "  # FRZ_PROCESSES=4\n", &frz_processes, nullptr, 0, nullptr},
        {"key inside a value is matched first", "FRZ_SNAPSHOT_SCRIPT=\"FRZ_IPC_KEY\"\n", nullptr, frz_script, 0, ""},
        {"sign is no number", "FRZ_WAIT_TIME=-1\n", &frz_wait_time, nullptr, 0, nullptr},
        {"quoted number for a number key", "FRZ_PROCESSES=\"5\"\n", &frz_processes, nullptr, 0, nullptr},
        {"later line wins", "FRZ_PROCESSES=5\nFRZ_PROCESSES=7\n", &frz_processes, nullptr, 7, nullptr},
        {"number stops at junk", "FRZ_INTERPROCESS_DELAY=12ms\n", &frz_delay, nullptr, 12, nullptr},
        {"number for a text key leaves it", "FRZ_IPC_KEY=\"/k\"\nFRZ_IPC_KEY=5\n", nullptr, frz_ipc_key, 0, "/k"},
        {"empty quotes for a letter key", "FRZ_CLIENT_ID=\"\"\n", &frz_client_id, nullptr, 0, nullptr},
        {"key further in", "XFRZ_PROCESSES=3\n", &frz_processes, nullptr, 0, nullptr},
        {"unknown key", "FRZ_OTHER=3\nFRZ_EMULATION_FLAG=1\n", &frz_emulation, nullptr, 1, nullptr},
        {"empty file", "", &frz_waittable, nullptr, 0, nullptr},
        {"long line arrives in pieces",
         "FRZ_IPC_KEY=\"" "0123456789012345678901234567890123456789012345678901234567890123456789"
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "01234567890123456789012345678901234567890123456789\"\nFRZ_WAITING_TABLE=2",
         &frz_waittable, nullptr, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every read starts from cleared variables.
        frz_processes = 99;
        // Neither 99 nor this text is an expected value, so the rows that expect 0 for
        // frz_processes, such as the one with a comment, fail if the read does not reset it.
        std::snprintf(frz_ipc_key, sizeof frz_ipc_key, "old");
        int result = -1;
        read(c.file, &result);
        EXPECT_EQ(result, 0);
        if (c.variable != nullptr) {
            EXPECT_EQ(*c.variable, c.number);
        } else {
            EXPECT_STREQ(c.text, c.expectedText);
        }
    }
    // The 269-character line: its first 255 bytes give a text, the rest is a line of its own.
    EXPECT_EQ(std::string(frz_ipc_key).size(), 255u - std::string("FRZ_IPC_KEY=\"").size());
}

TEST_F(FrzConfig, MessagesOnlyWhileDebugIsOnAndFromTheLineAfter)
{
    EXPECT_EQ(read("FRZ_PROCESSES=x\nFRZ_OTHER=1\n"), "");
    EXPECT_EQ(read("FRZ_HELPER_DEBUG=1\n"
                   "FRZ_PROCESSES=x\n"
                   "FRZ_IPC_KEY=5\n"
                   "FRZ_IPC_KEY=x\n"
                   "FRZ_OTHER=1\n"
                   "FRZ_DELAY=1\n"
                   "FRZ_PROCESSES 3\n"
                   "FRZ_SNAPSHOT_SCRIPT=\"/s\"\n"
                   "FRZ_DAEMON_ID=\"A\"\n"
                   "FRZ_WAIT_TIME=\"2\"\n"),
              "Warning : Right value ? x line 2\n"
              "Value Data FRZ_PROCESSES = 0\n"
              "Error : Need string for FRZ_IPC_KEY line 3\n"
              "Warning : Right value ? x line 4\n"
              "Error : Need string for FRZ_IPC_KEY line 4\n"
              "Warning : Unkown keyword FRZ_OTHER=1 : line 5\n"
              "Warning : Unkown keyword FRZ_DELAY=1 : line 6\n"
              "Error : Need '=' : line 7\n"
              "String Data FRZ_SNAPSHOT_SCRIPT = /s\n"
              "Value Data FRZ_DAEMON_ID = 65\n"
              "Warning : Right value ? \"2\" line 10\n"
              "Value Data FRZ_WAIT_TIME = 0\n");
    // Debug is still on from that read: a missing file says so and changes nothing.
    testing::internal::CaptureStdout();
    // Called directly, because the helper would first write a file.
    EXPECT_EQ(read_conffile("/etc/missing.conf"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error : Configuration file /etc/missing.conf not found\n");
    // The variables keep what the earlier read stored, 1 and 65, so a read may reset them only
    // once it has found its file.
    EXPECT_EQ(frz_helper_debug, 1);
    EXPECT_EQ(frz_daemon_id, 65);
}

TEST(FrzConfigTable, ElevenEntriesInFileOrderEndedByAnEmptyKey)
{
    // Ten keys and the empty one that ends the table. The loop runs to FRZ_CONF_KEYWORDS, so both
    // arrays here have to grow with that constant, or they are read past their end.
    const char* keys[] = {"FRZ_IPC_KEY", "FRZ_DAEMON_ID", "FRZ_CLIENT_ID", "FRZ_PROCESSES", "FRZ_INTERPROCESS_DELAY",
                          "FRZ_SNAPSHOT_SCRIPT", "FRZ_EMULATION_FLAG", "FRZ_WAITING_TABLE", "FRZ_HELPER_DEBUG",
                          "FRZ_WAIT_TIME", ""};
    // Kind 1 is a letter key, 2 a text key, 3 a number key and 0 the end mark.
    const int kinds[] = {2, 1, 1, 3, 3, 2, 3, 3, 3, 3, 0};
    for (int i = 0; i < FRZ_CONF_KEYWORDS; ++i) {
        EXPECT_STREQ(frz_conf_keyword[i].key, keys[i]);
        EXPECT_EQ(frz_conf_keyword[i].kind, kinds[i]);
    }
    char out[256];
    // The tab and the quotes stay, and the copy ends at the carriage return. The result counts a,
    // b, tab, quote, c, d, quote: 7 without the terminator.
    EXPECT_EQ(delete_space(out, " a b\t\"c d\"\r\nrest"), 7);
    EXPECT_STREQ(out, "ab\t\"cd\"");
}

}  // namespace
