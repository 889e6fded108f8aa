// camlink, camlinkraw and camquery as processes against the simulated RTOS: requests, answers and their lines.
#include "tool_world.h"

#include "camlink_commands.h"
#include "camquery_words.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

namespace {

// camquery runs camlink twice; a loaded machine needs more than the kit's default wait.
constexpr std::chrono::milliseconds kToolTimeout{30000};

using namespace am::testkit;
using nlohmann::json;

// Main command of g_i_color. The tests pair it with sub-command 0x300, and rules, expected
// requests and hand-made answers must use the same pair to fit together.
constexpr uint32_t kGetColor = 0x80010100u;

// The whole stdout of camlink for the result 3, 0, 0, 0, compared letter for letter. The last
// entry is the empty line after the closing line.
const std::vector<std::string> kAnsweredColor = {
    "Receive response.",
    "        Return 1 = 0x00000003",
    "        Return 2 = 0x00000000",
    "        Return 3 = 0x00000000",
    "        Return 4 = 0x00000000",
    "g_i_color succesfully.",
    "Camlink command end.",
    "",
};

std::vector<uint32_t> paramsOf(const json& request)
{
    return request["params"].get<std::vector<uint32_t>>();
}

// Tests set rules or faults in the simulator, run a tool and then check its lines and the requests
// logged. Without a rule, the simulator still answers, and the tool reports success.
class CamlinkTool : public ToolWorld {
protected:
    void answerColor() { sim.addRule({{"main", kGetColor}, {"sub", 0x300}, {"action", "answer"}, {"result", {3, 0, 0, 0}}}); }
};

TEST_F(CamlinkTool, AQueryAnsweredPrintsTheContractLinesInOrderOnEveryRun)
{
    answerColor();
    // A single run could get the order of the lines right by chance, so the same query is
    // repeated.
    for (int run = 0; run < 5; ++run) {
        const uint64_t since = sim.logNext();
        const stTOOL_RUN_t r = runTool({toolPath("camlink"), "g_i_color"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(textLines(r.out), kAnsweredColor) << r.out;
        const auto sent = requests(since);
        ASSERT_EQ(sent.size(), 1u);
        // A request has eight words: two head words, the main and sub-command, and four
        // parameters, which are all ones when not given.
        EXPECT_EQ(sent[0]["hex"], RtosSim::toHex(wordBytes(
                                      {0x5555AAAAu, 1, kGetColor, 0x300, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                       0xFFFFFFFFu})));
    }
}

TEST_F(CamlinkTool, GivenParametersReplaceTheDefaultsInOrder)
{
    struct stCASE_t {
        std::vector<std::string> args;
        std::vector<uint32_t> params;
    };
    // Parameters fill up from the left and the rest keep the default. In the last case both
    // spellings of the hex prefix give 31, -2 becomes 0xFFFFFFFE, and "0x" without digits gives 0.
    const stCASE_t cases[] = {
        {{"s_i_image_type"}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {{"s_i_image_type", "1"}, {1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {{"s_i_image_type", "0X1f", "0x1F", "-2", "0x"}, {31, 31, 0xFFFFFFFEu, 0}},
    };
    for (const auto& c : cases) {
        const uint64_t since = sim.logNext();
        std::vector<std::string> argv = {toolPath("camlink")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const stTOOL_RUN_t r = runTool(argv);
        EXPECT_EQ(r.status, 0);
        const auto sent = requests(since);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["main"], 0x10400u);
        EXPECT_EQ(sent[0]["sub"], 0x100u);
        EXPECT_EQ(paramsOf(sent[0]), c.params);
        EXPECT_NE(r.out.find("s_i_image_type succesfully.\n"), std::string::npos) << r.out;
    }
}

TEST_F(CamlinkTool, AnAnswerThatFailsTheCheckEndsTheWaitWithCodeMinusFour)
{
    // The answer is well formed but carries sub-command 0x400 instead of 0x300. The tool doesn't
    // skip it and wait for a better one; it ends with -4.
    sim.addRule({{"main", kGetColor}, {"sub", 0x300}, {"action", "other"}, {"other_sub", 0x400}});
    stTOOL_RUN_t r = runTool({toolPath("camlink"), "g_i_color"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(textLines(r.out),
              (std::vector<std::string>{"Receive response error. code=0x6666BBBB, version=0x00000001, "
                                        "cmd_set=0x80010100, cmd=0x00000400",
                                        "g_i_color error.err_code = -4", "Camlink command end.", ""}));

    // The answer in two pieces: the first is already not the whole answer.
    sim.clearRules();
    // Keeps the simulator silent, so the only answer is the one sent by hand below.
    sim.addRule({{"main", kGetColor}, {"sub", 0x300}, {"action", "drop"}});
    ChildProcess camlink({toolPath("camlink"), "g_i_color"});
    const uint64_t since = sim.logNext();
    ASSERT_TRUE(camlink.start());
    // The answer must not go out before the request is logged, or there would be no exchange for
    // it to meet.
    ASSERT_EQ(sim.waitForLog(1, since, 1).size(), 1u);
    const std::string answer = wordBytes({0x6666BBBBu, 1, kGetColor, 0x300, 3, 0, 0, 0});
    // 32 bytes in pieces of 16 make two deliveries, and the first holds nothing but the four head
    // words.
    EXPECT_EQ(sim.sendFrame(0, answer, {{"piece", 16}}), 1);
    ASSERT_TRUE(camlink.waitForExit(std::chrono::seconds(10)));
    const auto lines = textLines(camlink.stdoutText());
    // How many lines the pieces cause is left open, so only the first line and the last three are
    // compared.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Receive response error.");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"g_i_color error.err_code = -4", "Camlink command end.", ""}));
    EXPECT_EQ(camlink.stdoutText().find("succesfully"), std::string::npos);
}

TEST_F(CamlinkTool, AWithdrawnProbeSendsNothingAndAFailedSendIsCodeMinusOne)
{
    // With this fault the tool fails before it sends: it reports -3 and no request is logged.
    sim.setFault("probe", true);
    uint64_t since = sim.logNext();
    stTOOL_RUN_t r = runTool({toolPath("camlink"), "g_temp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(textLines(r.out), (std::vector<std::string>{"CM_MM_phys_to_virt error", "g_temp error.err_code = -3",
                                                          "Camlink command end.", ""}));
    EXPECT_TRUE(requests(since).empty());

    // Removes the probe fault, which would otherwise end the run with -3 before the send is tried.
    sim.reset();
    // Requests go out on channel 1, while answers come in on channel 0.
    sim.setFault("send_fail", true, {{"channel", 1}});
    r = runTool({toolPath("camlink"), "g_temp"});
    EXPECT_EQ(textLines(r.out),
              (std::vector<std::string>{"g_temp error.err_code = -1", "Camlink command end.", ""}));
}

TEST_F(CamlinkTool, ChannelsThatCannotBeOpenedEndWithoutTheClosingLine)
{
    sim.setFault("open_refuse", true, {{"channel", 0}});
    const stTOOL_RUN_t r = runTool({toolPath("camlink"), "g_temp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(textLines(r.out), (std::vector<std::string>{"camlink_zodo_initialize error."}));
    // Both handles were closed: no process keeps a channel.
    EXPECT_TRUE(waitUntil([&] {
        // Polled until no client holds a channel; an empty list of clients passes as well.
        const json clients = sim.call({{"op", "clients"}})["clients"];
        for (const auto& c : clients) {
            if (!c["channels"].empty()) {
                return false;
            }
        }
        return true;
    }));
}

TEST_F(CamlinkTool, ASignalClosesTheHandlesAndTheRunGoesOn)
{
    // With its answer dropped, the tool is still waiting when the signal arrives.
    sim.addRule({{"main", kGetColor}, {"sub", 0x300}, {"action", "drop"}});
    ChildProcess camlink({toolPath("camlink"), "g_i_color"});
    ASSERT_TRUE(camlink.start());
    ASSERT_EQ(sim.waitForLog(1, 0, 1).size(), 1u);
    ASSERT_TRUE(camlink.signal(SIGTERM));
    EXPECT_TRUE(sim.waitForChannelClosed(0));
    EXPECT_TRUE(sim.waitForChannelClosed(1));
    // The signal closes the channels but doesn't end the process, which goes on with its wait.
    // SIGINT then finds the handles already closed and must not end it either.
    EXPECT_TRUE(camlink.running());
    EXPECT_TRUE(camlink.signal(SIGINT));
    EXPECT_TRUE(camlink.running());
}

TEST_F(CamlinkTool, WrongCommandLinesPrintTheUsageAndSendNothing)
{
    const std::vector<std::string> usage = {"Usage:",
                                            "camlink <Param1> <Param2> <Param3> <Param4> <Param5>",
                                            "  Param1: Command strings",
                                            "  Param2: Command Parameter 1",
                                            "  Param3: Command Parameter 2",
                                            "  Param4: Command Parameter 3",
                                            "  Param5: Command Parameter 4",
                                            "",
                                            "  The number of parameters by the command is changed",
                                            "",
                                            "Example:",
                                            "  camlink s_i_image_type 1"};
    // An unknown command prints an error line and an empty line ahead of the same usage.
    std::vector<std::string> unknown = {"Command strings error.", ""};
    unknown.insert(unknown.end(), usage.begin(), usage.end());
    // The cases refer to the two lists above without copying them, so both lists must outlive the
    // loop. Five parameters are one too many, and names are matched with their case.
    const struct {
        std::vector<std::string> args;
        const std::vector<std::string>& lines;
    } cases[] = {
        {{}, usage},
        {{"g_temp", "1", "2", "3", "4", "5"}, usage},
        {{"S_I_IMAGE_TYPE"}, unknown},
        {{"g_nothing"}, unknown},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {toolPath("camlink")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const stTOOL_RUN_t r = runTool(argv);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(textLines(r.out), c.lines);
    }
    EXPECT_TRUE(requests().empty());
}

// Checks the table in this process, without a simulator or a tool.
TEST(CamlinkTable, HoldsTheCommandsInTheirOrderWithTheirCodes)
{
    using camlinktool::findCamlinkCommand;
    using camlinktool::kCamlinkCommands;
    // Fatal on a mismatch, because entry 151, the last of 152, is read below.
    ASSERT_EQ(camlinktool::kCamlinkCommandCount, 152u);
    EXPECT_STREQ(kCamlinkCommands[0].name, "finish_boot");
    EXPECT_EQ(kCamlinkCommands[0].mainCommand, 0x100u);
    EXPECT_STREQ(kCamlinkCommands[151].name, "g_cap_info_availability");
    const struct {
        const char* name;
        uint32_t main, sub;
    } rows[] = {
        {"s_i_adaptive_ae", 0x10100, 0x1000},     {"s_a_mic_sellection", 0x10200, 0x600},
        {"s_hdmi_connection", 0x10F00, 0x100},    {"simple_tool_stop", 0x40200, 0x700},
        {"g_i_ev_compensation", 0x80010100, 0x100}, {"g_img_eff_color", 0x80010E00, 0x400},
        {"g_temp", 0x80040100, 0x400},            {"g_as_color_tempe", 0x80050100, 0x300},
    };
    for (const auto& row : rows) {
        const auto* entry = findCamlinkCommand(row.name);
        // Also fatal, since the entry is dereferenced on the next lines.
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_EQ(entry->mainCommand, row.main) << row.name;
        EXPECT_EQ(entry->subCommand, row.sub) << row.name;
        EXPECT_EQ(entry->param[3], 0xFFFFFFFFu);
    }
    // The table holds s_hdmi_connection but no g_ form of it, and an absent name gives a null
    // pointer.
    EXPECT_EQ(findCamlinkCommand("g_hdmi_connection"), nullptr);
}

TEST(CamlinkNumbers, FollowTheHexAndSignedDecimalSyntax)
{
    // "010" is decimal 10, not octal, and text without digits is 0. Numbers too large stop at the
    // limit instead of wrapping: hex at 0xFFFFFFFF, decimal at 0x7FFFFFFF and 0x80000000.
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"0X1f", 31}, {"0x1F", 31}, {"0x", 0}, {"-1", 0xFFFFFFFFu}, {"010", 10}, {"-2", 0xFFFFFFFEu},
        {"0xFFFFFFFF", 0xFFFFFFFFu}, {"0x1FFFFFFFF", 0xFFFFFFFFu}, {"99999999999", 0x7FFFFFFFu},
        {"-99999999999", 0x80000000u}, {"abc", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(camlinktool::parseNumber(c.text), c.value) << c.text;
    }
}

TEST_F(CamlinkTool, CamlinkrawSendsTheNumbersWithZeroDefaults)
{
    uint64_t since = sim.logNext();
    // Parameters left out are sent as 0, where camlink would send 0xFFFFFFFF.
    stTOOL_RUN_t r = runTool({toolPath("camlinkraw"), "0x10100", "0x100", "0x09"});
    EXPECT_EQ(r.status, 0);
    auto sent = requests(since);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["main"], 0x10100u);
    EXPECT_EQ(sent[0]["sub"], 0x100u);
    EXPECT_EQ(paramsOf(sent[0]), (std::vector<uint32_t>{9, 0, 0, 0}));
    // With no command name to print, the label is made from the two codes. The leading newline
    // makes sure that it starts a line.
    EXPECT_NE(r.out.find("\n0x10100:0x100 succesfully.\nCamlink command end.\n\n"), std::string::npos) << r.out;

    since = sim.logNext();
    r = runTool({toolPath("camlinkraw"), "0x80010100", "0x100"});
    sent = requests(since);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(paramsOf(sent[0]), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_NE(r.out.find("0x80010100:0x100 succesfully."), std::string::npos) << r.out;

    sim.addRule({{"main", 0x10100}, {"sub", 0x200}, {"action", "malformed"}, {"form", "magic"}});
    // 65792 is 0x10100 and 512 is 0x200, so decimal input meets the rule above and the label is
    // still in hex.
    r = runTool({toolPath("camlinkraw"), "65792", "512"});
    EXPECT_NE(r.out.find("0x10100:0x200 error.err_code = -4"), std::string::npos) << r.out;

    // One argument is too few, as main and sub-command are both needed; seven are one more than
    // the two codes and four parameters.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"0x10100"},
                                                 std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}}) {
        std::vector<std::string> argv = {toolPath("camlinkraw")};
        argv.insert(argv.end(), args.begin(), args.end());
        r = runTool(argv);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(textLines(r.out).front(), "Usage:");
        EXPECT_EQ(textLines(r.out).back(), "  camlinkraw 0x10100 0x100 0x09");
    }
}

TEST_F(CamlinkTool, CamqueryPrintsTheResultValuesCommaSeparated)
{
    // The four values differ, so a wrong order or position would show in the output.
    sim.addRule({{"main", kGetColor}, {"sub", 0x300}, {"action", "answer"}, {"result", {3, 0, 7, 0xFFFFFFFFu}}});
    // Puts both tools on the PATH; the runs below start camquery by its bare name.
    const auto options = withToolsOnPath({"camlink", "camquery"});
    // Without -r two values are printed. Asking for five, more than an answer holds, gives an
    // empty line, as does a command that camlink doesn't know.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"g_i_color"}, "0x00000003,0x00000000 \n"},
        {{"-r", "1", "g_i_color"}, "0x00000003 \n"},
        {{"-r", "4", "g_i_color"}, "0x00000003,0x00000000,0x00000007,0xFFFFFFFF \n"},
        {{"-r", "5", "g_i_color"}, "\n"},
        {{"g_nothing"}, "\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {"camquery"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const stTOOL_RUN_t r = runTool(argv, kToolTimeout, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
    }
    // A rejected answer holds "response" without the full stop: no values.
    sim.clearRules();
    sim.addRule({{"main", kGetColor}, {"sub", 0x300}, {"action", "other"}});
    const stTOOL_RUN_t r = runTool({"camquery", "g_i_color"}, kToolTimeout, options);
    EXPECT_EQ(r.out, "\n");
}

// No process can be made for camlink (a limit of one process for the user): the pipe cannot be opened,
// the run ends with 0 and prints nothing. Its control, the same run without the limit, is the table above.
TEST_F(CamlinkTool, CamqueryEndsWithZeroWhenNoPipeCanBeOpened)
{
    answerColor();
    auto options = withToolsOnPath({"camlink", "camquery"});
    // The leak check's own thread could not be made either.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Added behind the options already set, so that those stay in force and this one comes last.
    options.env.push_back({"ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0"});
    // The limit counts processes per user, and camquery itself already uses up the one allowed, so
    // its fork fails.
    std::vector<std::string> argv = {"prlimit", "--nproc=1", toolPath("camquery"), "g_i_color"};
    // The machine's root is held by no process limit: the run drops to an unprivileged user for it.
    std::ifstream map("/proc/self/uid_map");
    std::string first, second, count;
    // The first two numbers of the map are a user id inside the namespace and the id it stands for
    // outside. "0 0" means that this root is the machine's root, not one mapped from an ordinary
    // user.
    if (::getuid() == 0 && map >> first >> second >> count && first == "0" && second == "0") {
        // Inserted at the front so that the user changes first and prlimit and camquery then run
        // as that user.
        argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const stTOOL_RUN_t r = runTool(argv, kToolTimeout, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(CamlinkTool, CamqueryInterpretModeLooksOnlyAtItsOperands)
{
    // The operands are the words of camlink's output, so no answer is needed from the simulator.
    // Only the first case is complete; the others lack the full stop after "response", the second
    // of two requested values, or the values altogether, or ask for 0 values. They print nothing
    // and end with 0.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"-i", "1", "Receive", "response.", "Return", "1", "=", "0x1", "Return", "2", "=", "0x2"}, 1, "0x1,0x2\n"},
        {{"-i", "1", "Receive", "response", "Return", "1", "=", "0x1"}, 0, ""},
        {{"-i", "1", "-r", "2", "Receive", "response.", "Return", "1", "=", "0x1"}, 0, ""},
        {{"-i", "1", "Receive"}, 0, ""},
        {{"-i", "1", "-r", "0", "Receive", "response.", "Return", "1", "=", "0x1"}, 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {toolPath("camquery")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const stTOOL_RUN_t r = runTool(argv);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(CamqueryTexts, LongTextsAreCutNeverOverrun)
{
    const std::string line(300, 'a');
    const std::string collected = camquery::collectOutput(line + "\nshort\n");
    // The first 255 characters fill the text, so the rest of the line and the one after it are
    // lost. In a short text each newline becomes a space, as the next check shows.
    EXPECT_EQ(collected, std::string(255, 'a'));
    EXPECT_EQ(camquery::collectOutput("a\nb\n"), "a b ");
    const auto argv = camquery::secondStageArgv(3, std::string(400, 'x'));
    ASSERT_EQ(argv.size(), 6u);
    EXPECT_EQ(argv[4], "3");
    // The limit covers the whole command line, not just the text: the prefix takes 19 characters,
    // so the 400 are cut to kTextMax less 19.
    EXPECT_EQ(std::string("camquery -i 1 -r 3 ").size() + argv[5].size(), camquery::kTextMax);
}

}  // namespace
