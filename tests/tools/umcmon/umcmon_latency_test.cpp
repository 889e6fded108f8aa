// umcmon: the register access and latency monitor groups on the register model.
#include "umcmon_support.h"

using namespace umctest;

// Drives the register access and latency monitor commands on a register model and checks output,
// errors and register effects. Some commands run both in the default mode, whose report lines
// begin with @olvane, and after a switch to console mode, because the mode chooses the form of the
// output and whether some reports print at all. The latency tests seed a master's registers, run
// commands and check that only the intended bits change, in the intended order. Both chips are
// used because their master lists differ.
TEST_F(UmcmonTest, registerAccessFormsInBothModes)
{
    // Values are hex with or without 0x. Of 0x100000002 only the low 32 bits, 2, are kept. A wr
    // without data is refused, so 0x1D010000 still holds 0x1F at the end.
    const Session r = run({"umc regacs wr 0x1D010000 1f", "umc regacs rd 1d010000", "umc regacs rd 0x30000000",
                       "umc regacs set mode on", "umc regacs set mode ON", "umc regacs wr 0x1D010000",
                       "umc regacs set node on", "umc regacs rd 1 2 3 4", "umc common set mode console",
                       "umc regacs wr 0x1D010004 0x100000002", "umc regacs rd 0x1D010004", "umc regacs"});
    EXPECT_EQ(r.outputs[0], "@olvane:regacs:write:0x1d010000:0x1f      \n");
    EXPECT_EQ(r.outputs[1], "@olvane:regacs:read:0x1d010000:0x0000001f\n");
    EXPECT_EQ(r.outputs[2], "@olvane:regacs:read:0x30000000:0x00000000\n");
    EXPECT_EQ(r.outputs[3], "register record on\n");
    EXPECT_EQ(r.outputs[4], "");
    EXPECT_EQ(r.outputs[9], "regacs write addr:0x1d010004 data:0x00000002\n");
    EXPECT_EQ(r.outputs[10], "regacs read addr:0x1d010004 data:0x00000002\n");
    EXPECT_TRUE(startsWith(r.outputs[11], "[show help]\n  umc regacs\n  umc"));
    EXPECT_EQ(r.err, "ERROR:0x30000000 is out of bounds, return 0.\n"
                     "ERROR:ON is illegal.\n"
                     "[UMC COMMON]ERROR:wr is an illegal argument.\n"
                     "[UMC COMMON]ERROR:node is an illegal argument.\n"
                     "[UMC COMMON]ERROR:There are too many arguments.\n");
    EXPECT_EQ(r.at(0x1D010000), 0x1Fu);
}

TEST_F(UmcmonTest, latencyRunStopResetTouchOnlyTheirBits)
{
    // In the common register, run and stop change bit 0, reset sets bit 31 and the seq forms
    // change both; in the trigger register, rd is bit 4 and wr is bit 5. Other bits stay: stop seq
    // takes 0x80000011 to 0x10.
    struct Case {
        std::vector<std::string> commands;
        std::string variant;
        // Bank base plus channel plus slot: MX11 on channel 1 is 0x28823900 + 0x20000 + 4 =
        // 0x28843904.
        uint32_t address;
        uint32_t before;
        uint32_t after;
        std::string err;
    } const cases[] = {
        {{"umc latency run MX11 1"}, "tz100a", 0x28843904, 0x80000100, 0x80000101, ""},
        {{"umc latency stop MX11 1"}, "tz100a", 0x28843904, 0x80000101, 0x80000100, ""},
        {{"umc latency reset VCPU 0"}, "tz100c", 0x28823980, 0x1, 0x80000001, ""},
        {{"umc latency reset VE0 0"}, "tz100c", 0x28823960, 0x1, 0x1, "[UMC LATENCY]ERROR:master=VE0 is illegal.\n"},
        {{"umc latency reset VCPU 0"}, "tz100a", 0x28823980, 0x1, 0x1, "[UMC LATENCY]ERROR:master=VCPU is illegal.\n"},
        {{"umc latency run seq MX10 0"}, "tz100a", 0x28823900, 0x0, 0x80000001, ""},
        {{"umc latency stop seq MX10 0"}, "tz100a", 0x28823900, 0x80000011, 0x10, ""},
        {{"umc latency set rd on MX12 0"}, "tz100a", 0x28823B08, 0x20, 0x30, ""},
        {{"umc latency set wr off MX12 0"}, "tz100a", 0x28823B08, 0x30, 0x10, ""},
        {{"umc latency set ch on MX12 0"}, "tz100a", 0x28823B08, 0x30, 0x30, "ERROR:ch0 is not found in pfm trg.\n"},
        {{"umc latency set rd maybe MX10 0"}, "tz100a", 0x28823B00, 0x0, 0x0,
         "[UMC LATENCY]ERROR:maybe is an illegal argument.\n"},
        {{"umc latency go MX10 0"}, "tz100a", 0x28823900, 0x0, 0x0, "[UMC LATENCY]ERROR:go is an illegal argument.\n"},
        {{"umc latency run MX10 0 1 2 3"}, "tz100a", 0x28823900, 0x0, 0x0,
         "[UMC LATENCY]ERROR:There are too many arguments.\n"},
    };
    for (const auto& c : cases) {
        const Session r = run(c.commands, Model().reg(c.address, c.before), c.variant);
        EXPECT_EQ(r.at(c.address), c.after) << c.commands[0];
        EXPECT_EQ(r.err, c.err) << c.commands[0];
        for (const auto& w : r.writes()) {
            EXPECT_EQ(w.address, c.address) << c.commands[0];
        }
    }
}

TEST_F(UmcmonTest, latencySequencesWriteResetBeforeRun)
{
    const Session r = run({"umc latency run seq MX10 0", "umc latency stop seq MX10 0"});
    const auto writes = r.writes();
    ASSERT_EQ(writes.size(), 4u);
    // Run seq sets reset bit 31 first and then adds run bit 0; stop seq releases reset while run
    // is still set, then clears run. The final register value can't show this order, so the writes
    // are checked one by one.
    EXPECT_EQ(writes[0].value, 0x80000000u);
    EXPECT_EQ(writes[1].value, 0x80000001u);
    EXPECT_EQ(writes[2].value, 0x00000001u);
    EXPECT_EQ(writes[3].value, 0x00000000u);
    const Session bad = run({"umc latency run seq MX10 5"});
    // Both steps of the sequence report the bad channel, so the message appears twice.
    EXPECT_EQ(bad.count("[UMC LATENCY]ERROR:ch=5 is illegal.\n"), 2);
}

TEST_F(UmcmonTest, latencyAllMastersRepeatTheChannelCheckPerMaster)
{
    // tz100a has 30 masters and tz100c has 32. A bad channel doesn't cut ALL short: the error
    // comes once per master, just as a valid reset makes one write per master.
    for (const auto& [variant, masters] : {std::pair<std::string, int>{"tz100a", 30}, {"tz100c", 32}}) {
        const Session r = run({"umc latency run ALL 2"}, Model(), variant);
        EXPECT_EQ(r.count("[UMC LATENCY]ERROR:ch=2 is illegal.\n"), masters) << variant;
        EXPECT_TRUE(r.writes().empty());
        const Session all = run({"umc latency reset ALL 1"}, Model(), variant);
        EXPECT_EQ(static_cast<int>(all.writes().size()), masters);
    }
}

TEST_F(UmcmonTest, latencyReportsAndDumps)
{
    // 4000000000 is 0xEE6B2800, above the signed 32-bit limit of 2147483647, so the sum has to be
    // printed as unsigned. 0x10 is trigger bit 4, which get rd reports as 1.
    const Model model = Model().reg(0x28843C04, 4000000000u).reg(0x28843B04, 0x10).reg(0x28823904, 0x80000001);
    const Session r = run({"umc latency get sum MX11 1", "umc latency get rd MX11 1", "umc latency get ch MX11 1",
                       "umc latency reg MX11 1", "umc common set mode console", "umc latency get sum MX11 1",
                       "umc latency get rd MX11 1", "umc latency get com MX11 1", "umc latency get ch MX11 1",
                       "umc latency reg MX11 1", "umc latency reg MX10"},
                      model);
    EXPECT_EQ(r.outputs[0], "");
    EXPECT_EQ(r.reads(0x28843C04), 4);  // both get sum forms and both dumps
    EXPECT_EQ(r.outputs[1], "@olvane:latency:rd:1:1:1\n");
    EXPECT_EQ(r.outputs[2], "@olvane:latency:1:1:0\n");
    EXPECT_EQ(r.outputs[3], "@olvane:latency:trg:1:1:0x00000010\n@olvane:latency:cmn:1:1:0x00000000\n"
                            "@olvane:latency:sum:1:1:0xee6b2800\n@olvane:latency:com:1:1:0x00000000\n");
    EXPECT_EQ(r.outputs[5], "[MX11]sum:ch1:4000000000\n");
    EXPECT_EQ(r.outputs[6], "[MX11]:rd:ch1:1\n");
    EXPECT_EQ(r.outputs[7], "[MX11]com:ch1:0\n");
    EXPECT_EQ(r.outputs[8], "[MX11]:ch1:0\n");
    EXPECT_EQ(r.outputs[9], "[latency]\n"
                            "- [latency MX11] -----------------------------------------------\n"
                            "[PFM_TRG    ](ch1) addr=0x28843b04 : data=0x00000010\n"
                            "[PFM_CMN    ](ch1) addr=0x28843904 : data=0x00000000\n"
                            "[PFM_RES_SUM](ch1) addr=0x28843c04 : data=0xee6b2800\n"
                            "[PFM_RES_COM](ch1) addr=0x28843d04 : data=0x00000000\n");
    // Without a channel, naming MX10 doesn't limit the dump: all 30 masters are listed, and the
    // next check finds MX11, at offset 4, on channel 0.
    EXPECT_EQ(occurrences(r.outputs[10], "- [latency "), 30);
    EXPECT_NE(r.outputs[10].find("[PFM_CMN    ](ch0) addr=0x28823904 : data=0x80000001\n"), std::string::npos);
    EXPECT_EQ(r.count("ERROR:ch1 is not found in pfm trg.\n"), 2);
}

TEST_F(UmcmonTest, latencyHelpListsTheVariantsMasters)
{
    // The list breaks after half the masters: 15 of 30 here and 16 of 32 on tz100c, where VCW,
    // VCR0 and VCR1 stand in place of VE0 to VE2, and VCPU and VCM are added.
    const Session a = run({"umc latency help"});
    EXPECT_NE(a.outputs[0].find("  master:\n  MX10|MX11|MX12|MX13|MX20|MX21|MX22|MX23|MX30|MX31|MX32|MX33|MX40|MX50|"
                                "MX51|\n  MX00|MX01|MX60|RB0|RB1|RB2|DS0|DS1|SDM|VE0|VE1|VE2|VD0|VD1|VD2|ALL\n\n"
                                "olvane mode\n"),
              std::string::npos);
    const Session c = run({"umc common set mode console", "umc latency"}, Model(), "tz100c");
    EXPECT_NE(c.outputs[1].find("MX51|MX00|\n  MX01|MX60|RB0|RB1|RB2|DS0|DS1|SDM|VCW|VCR0|VCR1|VD0|VD1|VD2|VCPU|VCM|"
                                "ALL\n\nconsole mode\n"),
              std::string::npos);
    EXPECT_TRUE(startsWith(a.outputs[0], "[show help]\n  umc latency\n  umc latency help\n\n[set"));
}
