// Serial command record: the reply frames of the success and the error form.
#include "ClCommand.h"

#include <gtest/gtest.h>

namespace {

// The four values go to m_baParam1 to m_baParam4 in order. An empty string leaves that parameter
// empty, and frame holds the text expected between the two control bytes.
struct ReplyCase {
    bool success;
    const char* group;
    const char* item;
    const char* values[4];
    const char* errorCode;
    const char* frame;  // between STX and ETX
};

// Empty values are skipped rather than sent as empty fields: "1", "", "5", "" gives 1;5. When the
// first value is empty, OK takes its place, as in OK;L1;P/H. The error rows drop the values, so
// AUTO is absent from the last frame, and an empty error code becomes ERR3. With ERR4, a group
// that is not three characters long is left out together with the item, while an overlong item
// loses just itself. The success form echoes such names unchanged, as MN;RESX shows.
const ReplyCase REPLY_CASES[] = {
    {true, "MNS", "RES", {"", "", "", ""}, "", "@MNS;RES;OK"},
    {true, "MNG", "RES", {"AUTO", "", "", ""}, "", "@MNG;RES;AUTO"},
    {true, "STG", "LEN", {"1", "", "5", ""}, "", "@STG;LEN;1;5"},
    {true, "MNG", "VER", {"", "L1", "", "P/H"}, "", "@MNG;VER;OK;L1;P/H"},
    {true, "MNG", "IMK", {"32", "32", "96", "96"}, "", "@MNG;IMK;32;32;96;96"},
    {true, "MN", "RESX", {"1", "", "", ""}, "", "@MN;RESX;1"},
    {false, "MNS", "RES", {"", "", "", ""}, "ERR1", "@MNS;RES;ERR1"},
    {false, "MN", "RES", {"", "", "", ""}, "ERR4", "@ERR4"},
    {false, "MNSX", "RES", {"", "", "", ""}, "ERR4", "@ERR4"},
    {false, "MNS", "RESX", {"", "", "", ""}, "ERR4", "@MNS;ERR4"},
    {false, "", "RES", {"", "", "", ""}, "ERR4", "@ERR4"},
    {false, "MNG", "RES", {"AUTO", "", "", ""}, "", "@MNG;RES;ERR3"},
};

TEST(SerialCommand, RepliesTakeTheSuccessOrTheErrorForm)
{
    for (const auto& c : REPLY_CASES) {
        ClCommand command;
        command.m_bSuccess = c.success;
        command.m_baGroup = c.group;
        command.m_baItem = c.item;
        command.m_baParam1 = c.values[0];
        command.m_baParam2 = c.values[1];
        command.m_baParam3 = c.values[2];
        command.m_baParam4 = c.values[3];
        command.m_baErrorCode = c.errorCode;
        command.buildReply();
        EXPECT_EQ(command.m_baReply, QByteArray("\x02") + c.frame + '\x03') << c.frame;
        command.buildReply();  // each call starts again from an empty reply
        EXPECT_EQ(command.m_baReply, QByteArray("\x02") + c.frame + '\x03') << c.frame;
    }
}

TEST(SerialCommand, ANewRecordIsEmptyAndCopiesAreMemberCopies)
{
    // The success flag starts false, so a record that nobody marks as successful takes the error
    // form.
    ClCommand command;
    EXPECT_FALSE(command.m_bSuccess);
    EXPECT_TRUE(command.m_baGroup.isEmpty() && command.m_baParam1.isEmpty() && command.m_strPort.isEmpty());
    command.m_baGroup = "BTN";
    command.m_strPort = "ttyUSI1";
    ClCommand copy = command;
    EXPECT_EQ(copy.m_baGroup, "BTN");
    EXPECT_EQ(copy.m_strPort, "ttyUSI1");
}

}  // namespace
