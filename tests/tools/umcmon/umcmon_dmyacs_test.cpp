// umcmon: the dummy-access generator and its command words on the register model.
#include "umcmon_support.h"

using namespace umctest;

namespace {

// Runs umcmon dmyacs command lines on a register model and checks the registers, the output of
// each command and the error text. Each constant is the first port's address in a register bank; a
// port adds four bytes per slot, and channel 1 adds CH1. Two tests walk tables of commands with
// register contents before and after, while the others seed registers or polling rules by hand and
// count accesses. A session runs its commands in order on one model, so later commands see earlier
// writes.
constexpr uint32_t PORT_STATUS = 0x28821000;
constexpr uint32_t HALTOFF = 0x28822000;
constexpr uint32_t CGCNT = 0x28822800;
constexpr uint32_t DBGCOM0 = 0x28823100;
constexpr uint32_t DBGCOM1 = 0x28823200;
constexpr uint32_t DBGCOM2 = 0x28823300;
constexpr uint32_t DBGCOMWE = 0x28823400;
constexpr uint32_t DBGRUN = 0x28823500;
constexpr uint32_t DBGEMPFULL = 0x28823600;
constexpr uint32_t CH1 = 0x20000;

}  // namespace

// Halt on writes 0x389, which is bits 0, 3, 7, 8 and 9; the halt report prints these as halt_aw,
// halt_ar, make_w, absb_b and absb_r. Halt off puts 0 back.
TEST_F(UmcmonTest, dummyAccessControlWrites)
{
    struct Case {
        std::string command;
        std::string variant;
        // Seeded neighbour bits tell a masked update from a plain store: loop off turns 0xFF into
        // 0xEF, so only bit 4 goes, and run turns 0x10 into 0x11, keeping the loop bit beside run
        // bit 0.
        Registers before;
        Registers after;
        // Exact count, because the after values can't show a store that changes nothing or lands
        // on an unlisted register. Setting the clock of RB1 and a bare reset expect 0 writes and
        // no error text, so both are accepted silently.
        size_t writes;
        std::string err;
    } const cases[] = {
        {"umc dmyacs set halt on MX10 0", "tz100a", {}, {{HALTOFF, 0x389}}, 1, ""},
        {"umc dmyacs set halt off MX11 1", "tz100a", {{HALTOFF + CH1 + 4, 0x389}}, {{HALTOFF + CH1 + 4, 0}}, 1, ""},
        {"umc dmyacs set clk on RB1 1", "tz100a", {}, {}, 0, ""},
        {"umc dmyacs set clk on SDM 1", "tz100a", {}, {{CGCNT + CH1 + 0x5C, 0x1003F}}, 1, ""},
        {"umc dmyacs set debug on VD2 0", "tz100a", {}, {{0x28823074, 1}}, 1, ""},
        {"umc dmyacs set loop off VD0 0", "tz100a", {{DBGRUN + 0x6C, 0xFF}}, {{DBGRUN + 0x6C, 0xEF}}, 1, ""},
        {"umc dmyacs set loop on VCM 1", "tz100c", {{DBGRUN + CH1 + 0x84, 0x1}}, {{DBGRUN + CH1 + 0x84, 0x11}}, 1, ""},
        {"umc dmyacs run MX10 0", "tz100a", {{DBGRUN, 0x10}}, {{DBGRUN, 0x11}}, 1, ""},
        {"umc dmyacs reset MX10 1", "tz100a", {{DBGCOM0 + CH1, 5}, {DBGCOM2 + CH1, 6}},
         {{DBGCOM0 + CH1, 0}, {DBGCOM1 + CH1, 0}, {DBGCOM2 + CH1, 0}}, 3, ""},
        {"umc dmyacs reset", "tz100a", {}, {}, 0, ""},
        {"umc dmyacs set halt on MX10 2", "tz100a", {}, {}, 0, "[UMC DMYACS]ERROR:ch=2 is illegal.\n"},
        {"umc dmyacs set halt on VCPU 0", "tz100a", {}, {}, 0, "[UMC DMYACS]ERROR:master=VCPU is illegal.\n"},
        {"umc dmyacs set halt up MX10 0", "tz100a", {}, {}, 0, "[UMC DMYACS]ERROR:up is an illegal argument.\n"},
        {"umc dmyacs set dbgcom on MX10 0", "tz100a", {}, {}, 0, "[UMC DMYACS]ERROR:on is an illegal argument.\n"},
        {"umc dmyacs get debug ALL 0", "tz100a", {}, {}, 0, "[UMC DMYACS]ERROR:master=ALL is illegal.\n"},
        {"umc dmyacs foo", "tz100a", {}, {}, 0, "[UMC DMYACS]ERROR:foo is an illegal argument.\n"},
        {"umc dmyacs a b c d e f g", "tz100a", {}, {}, 0, "[UMC DMYACS]ERROR:There are too many arguments.\n"},
    };
    for (const auto& c : cases) {
        const Session r = run({c.command}, withRegisters(c.before), c.variant);
        expectRegisters(r, c.after, c.command);
        EXPECT_EQ(r.writes().size(), c.writes) << c.command;
        EXPECT_EQ(r.err, c.err) << c.command;
    }
}

TEST_F(UmcmonTest, dummyAccessInitLeavesTheRbPortsClock)
{
    const Session r = run({"umc dmyacs init"});
    const auto writes = r.writes();
    // 30 masters less RB0, RB1 and RB2 leaves 27 per channel, so 54 for two channels.
    ASSERT_EQ(writes.size(), 54u);
    for (const auto& w : writes) {
        // The remainder by CH1 folds both channels onto the same port offsets. The RB ports are
        // slots 18 to 20, so 0x48, 0x4C and 0x50 must not turn up.
        const uint32_t offset = (w.address - CGCNT) % CH1;
        EXPECT_TRUE(offset < 0x48 || offset > 0x50) << std::hex << w.address;
        EXPECT_EQ(w.value, 0u);
    }
    EXPECT_EQ(writes[27].address, CGCNT + CH1);
}

// Stop changes two bits of DBGRUN: loop bit 4 is cleared even if the wait fails, run bit 0 only
// once bit 16 of DBGEMPFULL has been seen.
TEST_F(UmcmonTest, dummyAccessStopWaitsForTheEmptyFlag)
{
    // No rule raises the flag here, so polling gives up after 100000 reads and 0x11 ends as 0x01,
    // with the run bit still set. The second command proves that the session goes on after the
    // failure.
    const Session never = run({"umc dmyacs stop MX20 0", "umc common get mode"}, Model().reg(DBGRUN + 0x10, 0x11));
    EXPECT_EQ(never.reads(DBGEMPFULL + 0x10), 100000);
    EXPECT_EQ(never.err, "Error:polling DEBGEMPFULL register went wrong.\n");
    EXPECT_EQ(never.at(DBGRUN + 0x10), 0x01u);
    EXPECT_EQ(never.outputs[1], "olvane mode\n");

    // The flag rises after three reads, so the fourth ends the wait. 0x13 becomes 0x02: bits 4 and
    // 0 are cleared and the unrelated bit 1 survives.
    const Session done = run({"umc dmyacs stop MX20 0"},
                             Model().reg(DBGRUN + 0x10, 0x13).rule(DBGEMPFULL + 0x10, 1u << 16, true, 3));
    EXPECT_EQ(done.reads(DBGEMPFULL + 0x10), 4);
    EXPECT_EQ(done.at(DBGRUN + 0x10), 0x02u);
    EXPECT_EQ(done.err, "");
}

TEST_F(UmcmonTest, dummyAccessIssueByPortKind)
{
    // The low status bits are all set, yet SDM is issued at once: its single write goes to
    // DBGCOMWE and its port status isn't read.
    const Session sdm = run({"umc dmyacs set dbgcom wr SDM 0"}, Model().reg(PORT_STATUS + 0x5C, 0xFFFF));
    ASSERT_EQ(sdm.writes().size(), 1u);
    EXPECT_EQ(sdm.at(DBGCOMWE + 0x5C), 0x10u);
    EXPECT_EQ(sdm.reads(PORT_STATUS + 0x5C), 0);

    // Status bit 4 holds back the read command until the rule drops it, and the third read finds
    // it clear. Three writes fit one per busy read plus the final one to DBGCOMWE.
    const Session mx = run({"umc dmyacs set dbgcom rd MX10 0"},
                           Model().reg(PORT_STATUS, 0x10).rule(PORT_STATUS, 0x10, false, 2));
    EXPECT_EQ(mx.writes().size(), 3u);
    EXPECT_EQ(mx.reads(PORT_STATUS), 3);
    EXPECT_EQ(mx.at(DBGCOMWE), 1u);

    // Bit 12 holds back the write command and no rule clears it. The 100000 writes match the busy
    // reads one for one, which leaves none for issuing the command.
    const Session stuck = run({"umc dmyacs set dbgcom wr MX10 0", "umc common get mode"},
                              Model().reg(PORT_STATUS, 0x1000));
    EXPECT_EQ(stuck.reads(PORT_STATUS), 100000);
    EXPECT_EQ(stuck.writes().size(), 100000u);
    EXPECT_EQ(stuck.err, "Error:polling port status register went wrong.\n");
    EXPECT_EQ(stuck.outputs[1], "olvane mode\n");
}

TEST_F(UmcmonTest, dummyAccessReportsAndDumps)
{
    // Few bits are set, so that each report line can be traced. 0x201 is bits 0 and 9, the first
    // and last halt lines; 0x10001 is bits 0 and 16, dcgon_wcif and monckon; 0x10 in DBGRUN is the
    // loop bit.
    const Model model = Model().reg(HALTOFF, 0x201).reg(CGCNT, 0x10001).reg(0x28823000, 1).reg(DBGRUN, 0x10);
    const Session r = run({"umc dmyacs get halt MX10 0", "umc dmyacs get clk MX10 0", "umc dmyacs get debug MX10 0",
                           "umc dmyacs get loop MX10 0", "umc dmyacs get debug MX11 1", "umc dmyacs reg MX10 0",
                           "umc dmyacs reg", "umc common set mode console", "umc dmyacs reg MX10 0",
                           "umc dmyacs reg 1", "umc dmyacs reg 2"},
                          model);
    EXPECT_EQ(r.outputs[0], "halt_aw   :1\nhalt_w    :0\nhalt_b    :0\nhalt_ar   :0\nhalt_r    :0\n"
                            "halt_abt_w:0\nhalt_abt_r:0\nmake_w    :0\nabsb_b    :0\nabsb_r    :1\n");
    EXPECT_EQ(r.outputs[1], "dcgon_wcif  :1\ndcgon_wdif  :0\ndcgon_brif  :0\ndcgon_rcif  :0\ndcgon_rdif  :0\n"
                            "dcgon_abtif :0\ndcgon_regif :0\nmonckon     :1\n");
    EXPECT_EQ(r.outputs[2], "[MX10:ch0] debug mode : on\n");
    EXPECT_EQ(r.outputs[3], "[MX10:ch0] loop : on\n");
    EXPECT_EQ(r.outputs[4], "[MX11:ch1] debug mode : off\n");
    EXPECT_EQ(r.outputs[5], "");
    EXPECT_EQ(r.outputs[6], "");
    EXPECT_EQ(r.outputs[8], "[dmyacs MX10]\n"
                            "- [dmyacs MX10] -----------------------------------------------\n"
                            "  [HALTOFF   ](ch0) addr=0x28822000 : data=0x00000201\n"
                            "  [CGCNT     ](ch0) addr=0x28822800 : data=0x00010001\n"
                            "  [DBGMODE   ](ch0) addr=0x28823000 : data=0x00000001\n"
                            "  [DBGCOMWE  ](ch0) addr=0x28823400 : data=0x00000000\n"
                            "  [DBGRUN    ](ch0) addr=0x28823500 : data=0x00000010\n"
                            "  [DBGEMPFULL](ch0) addr=0x28823600 : data=0x00000000\n"
                            "  [DBGCOM0   ](ch0) addr=0x28823100 : data=0x00000000\n"
                            "  [DBGCOM1   ](ch0) addr=0x28823200 : data=0x00000000\n"
                            "  [DBGCOM2   ](ch0) addr=0x28823300 : data=0x00000000\n\n");
    EXPECT_EQ(occurrences(r.outputs[9], "- [dmyacs "), 30);
    EXPECT_NE(r.outputs[9].find("  [DBGCOM2   ](ch1) addr=0x28843374 : data=0x00000000\n\n"), std::string::npos);
    EXPECT_EQ(r.err, "[UMC DMYACS]ERROR:ch=2 is illegal.\n");

    const Session c = run({"umc common set mode console", "umc dmyacs reg VCPU 0", "umc dmyacs help"}, Model(),
                          "tz100c");
    // VCPU is accepted on tz100c but not on tz100a. It sits at offset 0x80, which is slot 32, not
    // directly after VD2 in slot 29.
    EXPECT_NE(c.outputs[1].find("  [HALTOFF   ](ch0) addr=0x28822080 : data=0x00000000\n"), std::string::npos);
    EXPECT_NE(c.outputs[2].find("  umc dmyacs set loop on|off [master] [ch] \n\n  umc dmyacs get loop [master] [ch] "
                                "\n\n[debug mode]\n"),
              std::string::npos);
    EXPECT_NE(c.outputs[2].find("MX51|MX00|\n  MX01|"), std::string::npos);
    EXPECT_NE(c.outputs[2].find("VCPU|VCM|ALL\n\n"), std::string::npos);
    // With no variant named, the run refuses VCPU as tz100a does, and its loop help has no get
    // line. Help prints in the default mode, where the register dumps above stay silent.
    const Session a = run({"umc dmyacs reg VCPU 0", "umc dmyacs"});
    EXPECT_EQ(a.err, "[UMC DMYACS]ERROR:master=VCPU is illegal.\n");
    EXPECT_NE(a.outputs[1].find("  umc dmyacs set loop on|off [master] [ch] \n\n[debug mode]\n"), std::string::npos);
    EXPECT_NE(a.outputs[1].find("[debug mode]\n  umc dmyacs set debug on|off [master] [ch] \n"
                                "  umc dmyacs get debug [master] [ch] \n\n[set single cycle command]\n"),
              std::string::npos);
    EXPECT_NE(a.outputs[1].find("  umc dmyacs set axi user user(0|1) [master] [ch] \n\n"
                                "[get single/multi/axi command]\n"),
              std::string::npos);
}

// Checks where each option lands in the three command words and which old bits it clears. DBGCOM2
// carries the command type from bit 29 up: 0 for ml1, 1 for mi1 and 2 for mi2, hence 0x20000000
// and 0x40000000 in the results.
TEST_F(UmcmonTest, dummyAccessCommandWordEncodings)
{
    struct Case {
        std::string command;
        std::string variant;
        Registers before;
        // Size 8 turns 0xFF in DBGCOM1 into 0x01, so direction bit 0 is kept. ofy is read as hex
        // without a prefix: 4001 has bits 0 and 14 set, and they end up in bits 0 and 6 of
        // DBGCOM2, so the field isn't stored in one piece.
        Registers after;
        std::string err;
    } const cases[] = {
        {"umc dmyacs set sgl wsz 16 MX10 0", "tz100a", {}, {{DBGCOM1, 2u << 1}}, ""},
        {"umc dmyacs set sgl wsz 8 MX10 0", "tz100a", {{DBGCOM1, 0xFF}}, {{DBGCOM1, 0x01}}, ""},
        {"umc dmyacs set sgl wsz 256 RB0 0", "tz100a", {{DBGCOM1 + 0x48, 0xFE}}, {{DBGCOM1 + 0x48, 0}}, ""},
        {"umc dmyacs set sgl wsz 128 RB0 0", "tz100a", {}, {{DBGCOM1 + 0x48, 8u << 1}}, ""},
        {"umc dmyacs set ml1 rsz 512 MX10 0", "tz100a", {{DBGCOM0, 0x1F0}, {DBGCOM2, 0xE0000000}},
         {{DBGCOM0, 1u << 25}, {DBGCOM2, 0}}, ""},
        {"umc dmyacs set ml1 rsz 256 MX10 0", "tz100a", {{DBGCOM0, 0x020001F0}}, {{DBGCOM0, 0}}, ""},
        {"umc dmyacs set mi2 line 32 VD0 0", "tz100a", {{DBGCOM2 + 0x6C, 0x3C}},
         {{DBGCOM1 + 0x6C, 1u << 24}, {DBGCOM2 + 0x6C, 0x40000000}}, ""},
        {"umc dmyacs set mi2 line 16 VD0 0", "tz100a", {{DBGCOM1 + 0x6C, 1u << 24}, {DBGCOM2 + 0x6C, 0x3C}},
         {{DBGCOM1 + 0x6C, 0}, {DBGCOM2 + 0x6C, 0x40000000}}, ""},
        {"umc dmyacs set mi2 dhalf 1 VD0 0", "tz100a", {}, {{DBGCOM2 + 0x6C, 0x40000000}}, ""},
        {"umc dmyacs set mi1 ofy 4001 MX10 0", "tz100a", {}, {{DBGCOM2, 0x20000041}}, ""},
        {"umc dmyacs set mi1 frame 65536 MX10 0", "tz100a", {}, {{DBGCOM2, 0x20000000}}, ""},
        {"umc dmyacs set sgl rsz 8 VE1 0", "tz100a", {}, {}, "[UMC DMYACS]ERROR: VE1 read access is illegal.\n"},
        {"umc dmyacs set ml1 wsz 8 VCR0 1", "tz100c", {}, {{DBGCOM2 + CH1 + 0x64, 0}},
         "[UMC DMYACS]ERROR: VCR0 write access is illegal.\n"},
        {"umc dmyacs set axi sz oword MX10 0", "tz100a", {}, {{DBGCOM2, 5u << 9}}, ""},
        {"umc dmyacs set axi sz huge MX10 0", "tz100a", {}, {}, "[UMC DMYACS]ERROR:huge is an illegal argument.\n"},
        {"umc dmyacs set axi adr 80000000 MX10 0", "tz100a", {{DBGCOM1, 0x1234}}, {{DBGCOM1, 0x80000000}}, ""},
        {"umc dmyacs set axi type wrap MX10 0", "tz100a", {}, {{DBGCOM2, 2u << 12}}, ""},
        {"umc dmyacs set sgl dir rd MX10 0", "tz100a", {}, {{DBGCOM1, 1}}, ""},
        {"umc dmyacs set xyz dir rd MX10 0", "tz100a", {}, {}, "[UMC DMYACS]ERROR:xyz is an illegal argument.\n"},
        {"umc dmyacs set ml1 cid 3 MX10 2", "tz100a", {}, {},
         "[UMC DMYACS]ERROR:ch=2 is illegal.\n[UMC DMYACS]ERROR:ch=2 is illegal.\n"},
    };
    for (const auto& c : cases) {
        const Session r = run({c.command}, withRegisters(c.before), c.variant);
        expectRegisters(r, c.after, c.command);
        EXPECT_EQ(r.err, c.err) << c.command;
        if (c.after.empty()) {
            EXPECT_TRUE(r.writes().empty()) << c.command;
        }
    }
}

TEST_F(UmcmonTest, dummyAccessShowsTheCommandWordsFieldByField)
{
    // The command type decides how a word is read: DBGCOM0 is a hex address for sgl but a decimal
    // id for axi, where 0x12345678 prints as 305419896. For sgl, the low bits of DBGCOM1, 3, split
    // into direction 1 (read) and size code 1.
    const Model model = Model().reg(DBGCOM0, 0x12345678).reg(DBGCOM1, 0x80000003).reg(DBGCOM2, 0xFFFFFFFF);
    // MX11 isn't seeded, so the ofy 0x4001 and type 1 that get reports can come only from the set
    // before it.
    const Session r = run({"umc dmyacs set mi1 ofy 4001 MX11 0", "umc dmyacs get mi1 MX11 0",
                           "umc dmyacs get sgl MX10 0", "umc dmyacs get axi MX10 0"},
                          model);
    EXPECT_NE(r.outputs[1].find("\n<command MX11>\n  done  :0\n"), std::string::npos);
    EXPECT_NE(r.outputs[1].find("  ofy   :0x4001\n"), std::string::npos);
    EXPECT_NE(r.outputs[1].find("  type  :1\n"), std::string::npos);
    EXPECT_EQ(r.outputs[2], "[MX10 ch0]\n\n<register MX10>\n"
                            "  [HALTOFF   ] addr=0x28822000 : data=0x00000000\n"
                            "  [CGCNT     ] addr=0x28822800 : data=0x00000000\n"
                            "  [DBGMODE   ] addr=0x28823000 : data=0x00000000\n"
                            "  [DBGCOMWE  ] addr=0x28823400 : data=0x00000000\n"
                            "  [DBGRUN    ] addr=0x28823500 : data=0x00000000\n"
                            "  [DBGEMPFULL] addr=0x28823600 : data=0x00000000\n"
                            "  [DBGCOM0   ] addr=0x28823100 : data=0x12345678\n"
                            "  [DBGCOM1   ] addr=0x28823200 : data=0x80000003\n"
                            "  [DBGCOM2   ] addr=0x28823300 : data=0xffffffff\n"
                            "\n<command MX10>\n"
                            "  adr   :0x12345678\n  dir   :read\n  wsz   :1\n  rsz   :1\n");
    // sz 7, type 3 and lock 3 are outside their word lists: no line for them.
    const std::string& axi = r.outputs[3];
    EXPECT_NE(axi.find("  id    :305419896\n  adr   :0x80000003\n  len   :255\n  user  :1\n"), std::string::npos);
}
