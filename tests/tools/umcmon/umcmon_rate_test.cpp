// umcmon: the rate group on the register model: rate fields, bandwidths, rate-change requests, order, early counts.
#include "umcmon_support.h"

using namespace umctest;

namespace {

// Checks the rate commands on a register model, from the typed number through the register fields
// to the printed bandwidth. A rate setting is written to the master's register first; then, unless
// rate mode is off, a request bit is set in a change register and polled until it clears or the
// tries run out. Order and early-count commands write their registers without such a request.
// Tables with values before and after show which fields are kept, and both chips are run because
// their banks and master numbers differ.
constexpr uint32_t RATECONT = 0x28825000;
// The address on tz100a, 32 slots of four bytes after RATECONT. On tz100c this bank starts at
// 0x288250A0, 40 slots in.
constexpr uint32_t RATECONTSUB_A = 0x28825080;
constexpr uint32_t RATECHANGE = 0x28825A00;
constexpr uint32_t RATECHANGESUB = 0x28825A10;
constexpr uint32_t CH1 = 0x20000;

// Rate-change requests that the controller finishes after two reads.
Model finishing()
{
    Model m;
    for (uint32_t reg : {RATECHANGE, RATECHANGESUB}) {
        // The request bit clears after two reads, so a successful poll takes three. Both channels
        // need the rule, as each has its own change registers.
        m.rule(reg, 1, false, 2).rule(reg + CH1, 1, false, 2);
    }
    return m;
}

}  // namespace

TEST_F(UmcmonTest, rateBandwidthTextFromTheCycleCount)
{
    // The low 12 bits are the cycle count and the upper half is the latency count. The bandwidth
    // works out as 466 * 256 = 119296 divided by the cycles, cut to two decimals: 119296 / 2000 =
    // 59.648 prints as 59.64. A count of 0 prints 0.00.
    struct Case {
        uint32_t ratecont;
        std::string line;
    } const cases[] = {
        {0x01000100, "MX10 ch=0 addr=28825000 data=01000100 cyclenum=256 latencynum=256 radix=0 bandwidth=466.00[MB/s]\n"},
        {0x0000094F, "MX10 ch=0 addr=28825000 data=0000094F cyclenum=2383 latencynum=0 radix=0 bandwidth=50.06[MB/s]\n"},
        {0x000007D0, "MX10 ch=0 addr=28825000 data=000007D0 cyclenum=2000 latencynum=0 radix=0 bandwidth=59.64[MB/s]\n"},
        {0x00050000, "MX10 ch=0 addr=28825000 data=00050000 cyclenum=0 latencynum=5 radix=0 bandwidth=0.00[MB/s]\n"},
    };
    for (const auto& c : cases) {
        const Session r = run({"umc common set mode console", "umc rate get bandwidth MX10 0"},
                              Model().reg(RATECONT, c.ratecont).reg(RATECONTSUB_A, 0xB0003000 & ~0x3000u));
        EXPECT_EQ(r.outputs[1], "ratecont(MX10-ch0) is getting.\n" + c.line);
    }
}

TEST_F(UmcmonTest, rateSetBandwidthWritesBothCountsAndRequestsTheChange)
{
    // 100 MB/s gives 119296 / 100 = 1192 cycles once the fraction is cut, and the latency count is
    // 256 more, 1448. Both go out in one write, 0x05A804A8, before the change request is made and
    // polled. OK(2) matches the two busy reads before the clear one.
    const Session r = run({"umc common set mode console", "umc rate set bandwidth 100 MX11 1"}, finishing());
    EXPECT_EQ(r.outputs[1], "ratecont(MX11-ch1) is setting.\n"
                            "Write MX11 ch1 addr=28845004 data=05A804A8\n"
                            "cyclenum=1192 latencynum=1448 bandwidth=100.00[MB/s]\n"
                            "Write addr=28845A00 data=00000001\n"
                            "Polling addr=28845A00\nPolling addr=28845A00\nPolling addr=28845A00\nOK(2)\n");
    const auto writes = r.writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].address, RATECONT + CH1 + 4);
    EXPECT_EQ(writes[0].value, (1448u << 16) | 1192u);
    EXPECT_EQ(writes[1].address, RATECHANGE + CH1);
    EXPECT_EQ(r.reads(RATECHANGE + CH1), 3);
    EXPECT_EQ(r.err, "");

    // Bandwidth 0 gives -1 cycles, which the 12-bit field holds as 0xFFF, and a latency count of
    // -1 + 256 = 255, so the register becomes 0x00FF0FFF.
    const Session zero = run({"umc common set mode console", "umc rate set bandwidth 0 MX10 0"}, finishing());
    EXPECT_NE(zero.outputs[1].find("cyclenum=-1 latencynum=255 bandwidth=0.00[MB/s]\n"), std::string::npos);
    EXPECT_EQ(zero.at(RATECONT), 0x00FF0FFFu);
}

TEST_F(UmcmonTest, rateUpdateThatNeverFinishesPollsAHundredTimesPerChannel)
{
    // Without a channel number, the request is written on both channels before the first poll. No
    // rule clears the bits, so each of the four registers is polled 100 times.
    const Session r = run({"umc common set mode console", "umc rate update"});
    const std::string& out = r.outputs[1];
    EXPECT_TRUE(startsWith(out, "Write addr=28825A00 data=00000001\nWrite addr=28845A00 data=00000001\n"
                                "Polling addr=28825A00\n"));
    EXPECT_EQ(occurrences(out, "Polling addr=28825A00\n"), 100);
    EXPECT_EQ(occurrences(out, "Polling addr=28845A00\n"), 100);
    EXPECT_EQ(occurrences(out, "Polling addr=28825A10\n"), 100);
    EXPECT_EQ(occurrences(out, "Polling addr=28845A10\n"), 100);
    // RATECHANGESUB is requested only after polling of RATECHANGE has ended on both channels, and
    // it is requested even though that polling failed. The error comes once per register pair, so
    // twice in all.
    EXPECT_LT(out.find("Polling addr=28845A00\n"), out.find("Write addr=28825A10"));
    EXPECT_EQ(r.err, "Error:polling rate change register went wrong.\n"
                     "Error:polling rate change register went wrong.\n");
    EXPECT_EQ(r.reads(RATECHANGE), 100);

    const Session bad = run({"umc rate update 3"});
    EXPECT_EQ(bad.err, "ERROR:ch(3) is illegal.\nERROR:ch(3) is illegal.\n");
    EXPECT_TRUE(bad.writes().empty());
}

TEST_F(UmcmonTest, rateFieldWritesKeepWhatTheyShould)
{
    struct Case {
        std::vector<std::string> commands;
        uint32_t address;
        uint32_t before;
        // 5000 is 0x1388, of which the 12-bit cycle field keeps 0x388, or 904. latencynum 300 puts
        // 0x12C in the upper half and keeps the cycle field 0x123, while bits 12 to 15 are
        // cleared.
        uint32_t after;
        uint32_t request;  // the change register written, 0 for none
        std::string out;   // of the last command
    } const cases[] = {
        {{"umc rate set latencynum 300 MX10 0"}, RATECONT, 0xF0F0F123, 0x012C0123, RATECHANGE, ""},
        {{"umc rate set cyclenum 5000 MX10 0"}, RATECONT, 0x00010000, 0x00010388, RATECHANGE, ""},
        {{"umc rate set radix 5 MX10 0"}, RATECONTSUB_A, 0xFFFFFFFF, 0xB0005000, RATECHANGESUB, ""},
        {{"umc rate set mode off", "umc rate set cyclenum 5 MX10 0"}, RATECONT, 0, 5, 0, ""},
        {{"umc rate set mode off", "umc rate get mode"}, RATECONT, 0, 0, 0, "@olvane:rate:mode:1\n"},
        {{"umc common set mode console", "umc rate set mode off", "umc rate set cyclenum 5000 MX10 0"},
         RATECONT,
         0,
         904,
         0,
         "ratecont cyclenum(MX10-ch0) is setting.\nWrite MX10 ch0 addr=28825000 data=00000388\n"
         "cyclenum=5000 latencynum=0 bandwidth=23.85[MB/s]\n"},
        {{"umc rate set earlycomnum 5 MX10 0"}, RATECONT, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const Session r = run(c.commands, finishing().reg(c.address, c.before));
        EXPECT_EQ(r.at(c.address), c.after) << c.commands.back();
        EXPECT_EQ(r.outputs[c.commands.size() - 1], c.out) << c.commands.back();
        int requests = 0;
        for (const auto& w : r.writes()) {
            // After rate set mode off no change request may go out. Such rows have request 0, an
            // address that isn't written, so they count no requests and allow writes to their own
            // register alone.
            requests += w.address == c.request ? 1 : 0;
            EXPECT_TRUE(w.address == c.address || w.address == c.request) << c.commands.back();
        }
        EXPECT_EQ(requests, c.request != 0 ? 1 : 0) << c.commands.back();
    }
    EXPECT_EQ(run({"umc rate set earlycomnum 5 MX10 0"}).err, "ERROR:earlycomnum is an illegal argument.\n");
}

TEST_F(UmcmonTest, rateReportsInOlvaneModeAndTheSecondVariantsSlots)
{
    // VCPU is number 30 in the reports but uses register slot 32, hence 32 * 4. 0x01000123 decodes
    // to 291 cycles and a latency count of 256, and 0xB0005000 holds radix 5 from bit 12 up.
    const Model model = Model()
                            .reg(RATECONT + 32 * 4, 0x01000123)
                            .reg(0x288250A0 + 32 * 4, 0xB0005000)
                            .reg(RATECONT + 4, 0x00200010);
    const Session c = run({"umc rate get cyclenum VCPU 0", "umc rate get radix VCPU 0", "umc rate reg VCPU 0",
                           "umc rate get bandwidth MX11 0", "umc rate get latencynum MX11 0"},
                          model, "tz100c");
    EXPECT_EQ(c.outputs[0], "@olvane:rate:cyclenum:30:0:291\n");
    EXPECT_EQ(c.outputs[1], "@olvane:rate:radix:30:0:5\n");
    EXPECT_EQ(c.outputs[2], "@olvane:rate:ratecont:30:0:291:5:256:3:1\n");
    EXPECT_EQ(c.outputs[3], "@olvane:rate:ratecont:1:0:16:0:32:0:0\n");
    EXPECT_EQ(c.outputs[4], "@olvane:rate:latencynum:1:0:32\n");
    const Session a = run({"umc rate get cyclenum VCPU 0", "umc rate reg 2", "umc rate reg", "umc rate"});
    EXPECT_EQ(a.err, "ERROR:VCPU is illegal.\nERROR:ch(2) is illegal.\n");
    // 32 masters, ZQC and REF included, on two channels.
    EXPECT_EQ(occurrences(a.outputs[2], "@olvane:rate:ratecont:"), 64);
    EXPECT_TRUE(startsWith(a.outputs[3], "[set mode]\n    umc rate set mode on|off\n"));
    EXPECT_NE(a.outputs[3].find("    umc rate get earlycomnum master ch\n"), std::string::npos);
    EXPECT_NE(a.outputs[3].find("[master list]\n     0 MX10\n"), std::string::npos);
    EXPECT_EQ(a.outputs[3].substr(a.outputs[3].size() - 22), "    30 ZQC\n    31 REF\n");
}

TEST_F(UmcmonTest, rateDumpOfOneMasterInConsoleMode)
{
    const Session r = run({"umc common set mode console", "umc rate reg MX10 1"},
                          Model().reg(RATECONT + CH1, 0x01000100).reg(0x28845400, 7));
    EXPECT_EQ(r.outputs[1], "[ratecont MX10 ch1]\n"
                            "- [rate MX10] -----------------------------------------------\n"
                            "[RATECONT        ](ch1) addr=0x28845000 : data=0x01000100\n"
                            "[RATECONTSUB     ](ch1) addr=0x28845080 : data=0x00000000\n"
                            "[BEFRATECONTCYCLE](ch1) addr=0x28845500 : data=0x00000000\n"
                            "[BEFRATECONTCOM  ](ch1) addr=0x28845600 : data=0x00000000\n"
                            "[PRIORITCAT      ](ch1) addr=0x28845400 : data=0x00000007\n"
                            "[PRIORITCATSUB   ](ch1) addr=0x28845480 : data=0x00000000\n"
                            "cyclenum=256 latencynum=256 radix=0 bandwidth=466.00[MB/s]\n");
}

TEST_F(UmcmonTest, rateOrderAndEarlyCounts)
{
    struct Case {
        std::vector<std::string> commands;
        std::string variant;
        // Slot and master number can differ: REF is number 33 on tz100c but reads slot 31,
        // 0x288254A0 + 31 * 4 = 0x2882551C.
        uint32_t address;
        // Order p 9 on all ones gives 0x1F011F00: the p field becomes 1, the f and o fields keep
        // 0x1F, and the bits between the fields are cleared. Order b lives in another bank, so its
        // row uses 0x28825410.
        uint32_t before;
        // Numbers are cut to their field. f 40 leaves 8 in five bits on tz100a but fits whole in
        // six bits on tz100c, and earlycycle 16777217, which is 2^24 + 1, is stored as 1.
        uint32_t after;
        std::string out;
        std::string err;
    } const cases[] = {
        {{"umc common set mode console", "umc rate set order p 9 MX20 0"}, "tz100a", 0x28825490, 0xFFFFFFFF,
         0x1F011F00, "Write MX20 ch0 addr=28825490 data=1F011F00\n", ""},
        {{"umc common set mode console", "umc rate set order b 3 MX20 0"}, "tz100a", 0x28825410, 0xFFFFFFFF, 3, "",
         ""},
        {{"umc rate set order f 40 MX10 0"}, "tz100a", 0x28825480, 0, 8u << 24, "", ""},
        {{"umc rate set order f 40 MX10 0"}, "tz100c", 0x288254A0, 0, 40u << 24, "", ""},
        {{"umc rate get order x MX20 0"}, "tz100a", 0x28825490, 0, 0, "", "ERROR:x is not found in priorit.\n"},
        {{"umc rate get order fp MX20 0"}, "tz100a", 0x28825490, 0, 0, "", "ERROR:fp is not found in priorit.\n"},
        {{"umc rate get order f NOPE 5"}, "tz100a", 0x28825490, 0, 0, "",
         "[UMC ARBORDER]ERROR:master=NOPE is illegal.\n"},
        {{"umc rate get order f REF 0"}, "tz100c", 0x2882551C, 0x3F000000, 0x3F000000, "@olvane:rate:order:f:33:0:63\n",
         ""},
        {{"umc common set mode console", "umc rate get order o MX20 1"}, "tz100a", 0x28845490, 0x1200, 0x1200,
         "[order:MX20 o(ch1)] 18 \n", ""},
        {{"umc rate set earlycycle 16777217 MX10 1"}, "tz100a", 0x28845500, 0xFFFFFFFF, 1, "", ""},
        {{"umc rate set earlycom 16777217 MX10 0"}, "tz100c", 0x28825680, 0, 1, "", ""},
        {{"umc rate get earlycycle MX10 0"}, "tz100a", 0x28825500, 0xFF000123, 0xFF000123,
         "@olvane:rate:earlycycle:0:0:291\n", ""},
        {{"umc common set mode console", "umc rate get earlycom MX10 0"}, "tz100a", 0x28825600, 0xFFFFFFFF, 0xFFFFFFFF,
         "[earlycom:MX10(ch0)] 1048575 \n", ""},
        {{"umc rate get earlycom MX10 2"}, "tz100a", 0x28825600, 0, 0, "", "ERROR:ch(2) is illegal.\n"},
        {{"umc rate get earlycom NOPE 0"}, "tz100a", 0x28825600, 0, 0, "", "[UMC arbearly]ERROR:master=NOPE is illegal.\n"},
    };
    for (const auto& c : cases) {
        const Session r = run(c.commands, Model().reg(c.address, c.before), c.variant);
        const std::string& last = c.commands.back();
        EXPECT_EQ(r.at(c.address), c.after) << last;
        EXPECT_EQ(r.outputs[c.commands.size() - 1], c.out) << last;
        EXPECT_EQ(r.err, c.err) << last;
        for (const auto& w : r.writes()) {
            EXPECT_EQ(w.address, c.address) << last;
        }
    }
    // An empty log asks for more than an empty list of writes: the bad channel has to be caught
    // before the register is even read.
    EXPECT_EQ(run({"umc rate get earlycom MX10 2"}).log.size(), 0u);
}
