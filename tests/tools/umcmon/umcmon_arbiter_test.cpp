// umcmon: the arbiter group on the register model: categories, llffail bits, dumps.
#include "umcmon_support.h"

using namespace umctest;

namespace {

// Channel 0 addresses with one 32-bit word per master, so the tests add 4 times the slot number.
// Channel 1 lies 0x20000 higher, as in 0x28845200.
constexpr uint32_t MASTEROPTION = 0x28825200;
constexpr uint32_t MASTEROPTION_SUB_A = 0x28825280;
// On tz100c the main bank also uses slot 32, at 0x28825280, which is where MASTEROPTION_SUB_A
// begins. The sub bank therefore starts 0x20 later on that variant.
constexpr uint32_t MASTEROPTION_SUB_C = 0x288252A0;

}  // namespace

// A category string merges two words: r and b come from the main register, the other letters from
// the sub register, and x appears when neither has a category bit. outputs[i] answers command i,
// so index 4 belongs to the mode switch and 5 and 6 are console output.
TEST_F(UmcmonTest, arbiterCategoryStringsFromBothRegisters)
{
    const Model model = Model()
                            .reg(MASTEROPTION_SUB_A + 4, 0x2)                        // MX11: f
                            .reg(MASTEROPTION + 8, 0x11)                             // MX12: r b
                            .reg(MASTEROPTION_SUB_A + 8, 0x2000)                     // and v
                            .reg(MASTEROPTION_SUB_A + 12, 0x3FFF & ~0x211u);         // MX13: every sub letter
    const Session r = run({"umc arbiter get category MX10 0", "umc arbiter get category MX11 0",
                       "umc arbiter get category MX12 0", "umc arbiter get category MX13 0",
                       "umc common set mode console", "umc arbiter get category 0", "umc arbiter reg MX12 0"},
                      model);
    EXPECT_EQ(r.outputs[0], "@olvane:arben:0:0:x\n");
    EXPECT_EQ(r.outputs[1], "@olvane:arben:1:0:f\n");
    EXPECT_EQ(r.outputs[2], "@olvane:arben:2:0:rbv\n");
    // 0x3FFF without 0x211 is 0x3DEE, which has 11 bits set and must give exactly 11 letters.
    EXPECT_EQ(r.outputs[3], "@olvane:arben:3:0:fpoesdcnatv\n");
    EXPECT_EQ(occurrences(r.outputs[5], " ch0 (category "), 32);
    EXPECT_TRUE(startsWith(r.outputs[5], "MX10 ch0 (category x)\nMX11 ch0 (category f)\nMX12 ch0 (category"));
    EXPECT_EQ(r.outputs[6], "[masteroption]\n"
                            "- [arbiter MX12] -----------------------------------------------\n"
                            "[MASTEROPTION    ](ch0) addr=0x28825208 : data=0x00000011\n"
                            "[MASTEROPTION_SUB](ch0) addr=0x28825288 : data=0x00002000\n"
                            "category = rbv\n");
}

// Without a master name the command goes through all 32 masters of the channel and writes both
// registers of each, which makes 64 writes.
TEST_F(UmcmonTest, arbiterSetCategoryOfEveryMasterPrintsEachWrite)
{
    const Session r = run({"umc common set mode console", "umc arbiter set category rf on 1"});
    // outputs[1] is indexed next, so a run that ended early must stop the test here and show what
    // it printed.
    ASSERT_GE(r.outputs.size(), 2u) << r.out << r.err << r.status;
    const std::string& out = r.outputs[1];
    EXPECT_TRUE(startsWith(out, "All ch1 masteroptions are setting on.(category:rf).\n"
                                 "Write MX10 ch1 addr=28845200 "));
    // The letters split by register: r is bit 0 of the main word (data 1), f is bit 1 of the sub
    // word (data 2).
    EXPECT_EQ(occurrences(out, "data=00000001(category on rf)\n"), 32);
    EXPECT_EQ(occurrences(out, "data=00000002(category on rf)\n"), 32);
    // RB0 sits in slot 18, and 18 * 4 = 0x48 gives the address 0x28845248.
    EXPECT_NE(out.find("Write RB0  ch1 addr=28845248 data=00000001(category on rf)\n"), std::string::npos);
    EXPECT_EQ(r.at(0x28845200 + 31 * 4), 0x1u);
    EXPECT_EQ(r.at(0x28845280 + 31 * 4), 0x2u);
    EXPECT_EQ(r.writes().size(), 64u);
}

TEST_F(UmcmonTest, arbiterSetCategoryOfOneMaster)
{
    // Each case gives both registers before and after one command. "x off" clears every category
    // bit and keeps the rest: 0xFFFF loses 0x11 in the main word and 0x3DEE in the sub word,
    // leaving 0xFFEE and 0xC211. "on" adds bits, so 0x1 becomes 0x805, while "all" replaces both
    // words. One illegal letter rejects the whole command: "rz" doesn't set r either.
    struct Case {
        std::string command;
        uint32_t option;
        uint32_t sub;
        uint32_t optionAfter;
        uint32_t subAfter;
        std::string err;
    } const cases[] = {
        {"umc arbiter set category x off MX10 0", 0xFFFF, 0xFFFF, 0xFFEE, 0xC211, ""},
        {"umc arbiter set category b all MX10 0", 0xFFFF, 0xFFFF, 0x10, 0x0, ""},
        {"umc arbiter set category pc on MX10 0", 0x0, 0x1, 0x0, 0x805, ""},
        {"umc arbiter set category rz on MX10 0", 0x0, 0x0, 0x0, 0x0,
         "ERROR:category(z) is illegal.\nERROR:category(z) is illegal.\n"},
        {"umc arbiter set category r maybe MX10 0", 0x0, 0x0, 0x0, 0x0,
         "ERROR:category setting(maybe) is illegal.\nERROR:category setting(maybe) is illegal.\n"},
        {"umc arbiter set category r on MX99 0", 0x0, 0x0, 0x0, 0x0, "ERROR:MX99 is illegal.\n"},
        {"umc arbiter set category r on MX10 2", 0x0, 0x0, 0x0, 0x0, "ERROR:ch(2) is illegal.\n"},
    };
    for (const auto& c : cases) {
        const Session r =
            run({c.command}, Model().reg(MASTEROPTION, c.option).reg(MASTEROPTION_SUB_A, c.sub));
        EXPECT_EQ(r.at(MASTEROPTION), c.optionAfter) << c.command;
        EXPECT_EQ(r.at(MASTEROPTION_SUB_A), c.subAfter) << c.command;
        EXPECT_EQ(r.err, c.err) << c.command;
        EXPECT_EQ(r.outputs[0], "") << c.command;
    }
    // Console mode reports the same two writes, the main register before the sub register.
    const Session console = run({"umc common set mode console", "umc arbiter set category rf on MX11 0"});
    EXPECT_EQ(console.outputs[1], "masteroption(MX11-ch0) is setting.(category:rf).\n"
                                  "Write MX11 ch0 addr=28825204 data=00000001(category rf)\n"
                                  "Write MX11 ch0 addr=28825284 data=00000002(category rf)\n");
}

// A master's number in the output isn't always its slot: on tz100c VCPU is printed as 30 but its
// category is read from slot 32. The llffail bits take two words there, and MX10, VCPU and REF
// account for the three bits set in the model.
TEST_F(UmcmonTest, arbiterLlffailAndTheSecondVariantsSlots)
{
    const Model model = Model()
                            .reg(0x28825B00, 0x80000001)
                            .reg(0x28825B04, 0x1)
                            .reg(MASTEROPTION + 32 * 4, 0x1)
                            .reg(MASTEROPTION_SUB_C + 32 * 4, 0x2);
    const Session c = run({"umc arbiter get llffail VCPU 0", "umc arbiter get llffail MX10 0",
                       "umc arbiter get llffail REF 0", "umc arbiter get category VCPU 0",
                       "umc common set mode console", "umc arbiter get llffail MX10 0",
                       "umc arbiter reset llffail 0"},
                      model, "tz100c");
    EXPECT_EQ(c.outputs[0], "@olvane:llffail:30:0:1\n");
    EXPECT_EQ(c.outputs[1], "@olvane:llffail:0:0:1\n");
    EXPECT_EQ(c.outputs[2], "@olvane:llffail:33:0:1\n");
    EXPECT_EQ(c.outputs[3], "@olvane:arben:30:0:rf\n");
    // In console mode the llffail query prints nothing; the reset after it must clear both words.
    EXPECT_EQ(c.outputs[5], "");
    EXPECT_EQ(c.at(0x28825B00), 0u);
    EXPECT_EQ(c.at(0x28825B04), 0u);

    // The default variant has 32 masters and one llffail word, so the reset leaves the word at
    // 0x28845B04 at 0xF, and VCPU is an unknown name.
    const Session a = run({"umc arbiter reset llffail 1", "umc arbiter get llffail VCPU 0",
                       "umc arbiter reg 2", "umc arbiter reset llffail -1", "umc arbiter a b c d e f g"},
                      Model().reg(0x28845B00, 0xF).reg(0x28845B04, 0xF));
    EXPECT_EQ(a.at(0x28845B00), 0u);
    EXPECT_EQ(a.at(0x28845B04), 0xFu);
    EXPECT_EQ(a.err, "ERROR:VCPU is illegal.\nERROR:ch(2) is illegal.\nERROR:ch(-1) is illegal.\n"
                     "ERROR:There are too many arguments.\n");
}

TEST_F(UmcmonTest, arbiterHelpAndDumpOfEveryMaster)
{
    const Session r = run({"umc arbiter", "umc arbiter reg"}, Model(), "tz100c");
    EXPECT_TRUE(startsWith(r.outputs[0], "\n[help]\n "));
    EXPECT_NE(r.outputs[0].find("    umc arbiter reg master ch\n\n    r : rate ctrl\n    b : best effort\n"
                                "    p : processor\n    o : over rate\n    c : command size rate ctrl\n"
                                "    e : early\n    d : round robin\n    s : swap\n    f : fail\n"
                                "    n : csrc_2d1d_conv\n    a : allnomask_cat_r\n    t : shortcut\n"
                                "    v : csrc_read_undiv\n    x : disable\n\n[master list]\n     0 MX10\n"),
              std::string::npos);
    EXPECT_NE(r.outputs[0].find("    30 VCPU\n    31 VCM\n    32 ZQC\n    33 REF\n\n"), std::string::npos);
    // 34 masters on two channels give 68 lines when neither master nor channel is named.
    EXPECT_EQ(occurrences(r.outputs[1], "@olvane:arben:"), 68);
    EXPECT_NE(r.outputs[1].find("@olvane:arben:33:1:x\n"), std::string::npos);
}
