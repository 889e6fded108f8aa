// umcmon: the bandwidth monitor and its sampling on the register model.
#include "umcmon_support.h"

#include <sstream>
#include <thread>

using namespace umctest;

namespace {

constexpr uint32_t STAMP_LOW = 0x1D010008;
constexpr uint32_t STAMP_HIGH = 0x1D01000C;
// Polling STAMP_LOW instead would advance the stamp and be counted as a sample, so the stamps in
// the output would no longer be consecutive.
constexpr uint32_t SAMPLE_COUNT = 0x1D010010;  // counts samples, read without disturbing them
constexpr uint32_t PFMST_MX10 = 0x28828D20;

// A model whose stamp counts the samples and whose MX10 counter of channel 0 grows by 3 per sample.
Model sampled()
{
    return Model()
        .counter(STAMP_LOW, 1)
        .counter(SAMPLE_COUNT, 1, STAMP_LOW)
        .counter(PFMST_MX10, 3, STAMP_LOW)
        .reg(STAMP_HIGH, 7);
}

struct DataLine {
    int ch;
    std::vector<std::string> fields;  // after the channel: the time field, then the counts
};

// Keeps the lines that begin with the prefix and splits the rest at ':'. After the default prefix,
// "1:10&20&7&89:0" gives ch 1 and the fields "10&20&7&89" and "0"; the time field stays whole
// because its parts are joined by '&'.
std::vector<DataLine> dataLines(const std::string& out, const std::string& prefix = "@olvane:bandwidth:data:")
{
    std::vector<DataLine> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        std::istringstream fields(line.substr(prefix.size()));
        std::string field;
        DataLine d{-1, {}};
        while (std::getline(fields, field, ':')) {
            d.fields.push_back(field);
        }
        d.ch = std::stoi(d.fields.front());
        // Dropping the channel makes fields[0] the time field and fields[1] the first count, which
        // the tests index directly.
        d.fields.erase(d.fields.begin());
        lines.push_back(d);
    }
    return lines;
}

// The stamp_low word of a data line's time field "sec&usec&high&low".
uint32_t stampLow(const DataLine& d)
{
    // Takes the decimal number after the last '&', so "10&20&7&89" gives 89.
    return static_cast<uint32_t>(std::stoul(d.fields[0].substr(d.fields[0].rfind('&') + 1)));
}

}  // namespace

// umcmon fed line by line, for sampling that needs time to pass.
class UmcmonSamplingTest : public UmcmonTest {
protected:
    // Must run before send(), waitSamples() and finish(), since it creates the child they use. The
    // input stays open as a pipe, so commands can be sent while the timer runs. The variant is
    // chosen by the first command line.
    void start(const Model& model, const std::string& variant = "tz100a")
    {
        am::testkit::ChildProcess::Options options;
        options.env = modelEnv(model);
        options.inputPipe = true;
        m_child = std::make_unique<am::testkit::ChildProcess>(std::vector<std::string>{umcmonPath()}, options);
        ASSERT_TRUE(m_child->start()) << m_child->error();
        send("umc common set version " + variant);
    }
    // Returns as soon as the line is written, without waiting for the answer. A failed ASSERT
    // leaves only this helper, not the calling test.
    void send(const std::string& line) { ASSERT_TRUE(m_child->writeInput(line + "\n")); }
    // Waits until the model has taken at least n samples; gives the count seen.
    uint32_t waitSamples(uint32_t n)
    {
        uint32_t seen = 0;
        am::testkit::waitUntil(
            [&] {
                send("umc regacs rd 0x1D010010");
                // Gives umcmon a moment to answer before its output is read.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const std::string out = m_child->stdoutText();
                // The read line of either output mode: the value follows the address.
                const size_t olvane = out.rfind("@olvane:regacs:read:0x1d010010:0x");
                const size_t console = out.rfind("regacs read addr:0x1d010010 data:0x");
                // npos is the largest size_t, so std::max would prefer a missing match; it's used
                // only when both output modes have left a read line, and then the later one wins.
                const size_t at = olvane == std::string::npos ? console
                                  : console == std::string::npos ? olvane
                                                                 : std::max(olvane, console);
                if (at != std::string::npos) {
                    // Both patterns contain two "0x", and the first belongs to the address. Offset
                    // 30 is past the address in either mode, so the search finds the value, at
                    // offset 31 in olvane mode and 33 in console mode. Ten characters cover "0x"
                    // and eight hex digits.
                    const size_t value = out.find("0x", at + 30);
                    seen = static_cast<uint32_t>(std::stoul(out.substr(value, 10), nullptr, 16));
                }
                return seen >= n;
            },
            std::chrono::milliseconds(60000), std::chrono::milliseconds(30));
        return seen;
    }
    // Closing the input is what lets umcmon end. The output and the model files are read only
    // after the wait for its exit, so that they hold the effects of the last command. EXPECT is
    // used because ASSERT can't return from a function that gives a value.
    Session finish()
    {
        m_child->closeInput();
        EXPECT_TRUE(m_child->waitForExit(std::chrono::milliseconds(30000)));
        Session r;
        r.out = m_child->stdoutText();
        r.err = m_child->stderrText();
        r.status = m_child->exitStatus();
        readModelFiles(&r);
        return r;
    }

    // Created by start() and kept until the fixture is destroyed, so one child serves the whole
    // test.
    std::unique_ptr<am::testkit::ChildProcess> m_child;
};

// Runs one command per case on a fresh model and compares registers and error text. Without a
// channel argument a command acts on both channels, as "reset unit" shows with 0x28828D00 and
// 0x28848D00.
TEST_F(UmcmonTest, bandwidthControlFieldsAndFilters)
{
    // The control bits are changed in place: reset is bit 1 (0x100 to 0x102), autorst bit 2 (0x119
    // to 0x11D), rd bit 3 (0xFF to 0xF7) and mode bit 8. Values too wide for their field are cut:
    // 300 for firstohcyc leaves 300 - 256 = 44, and subid 40 (0x28) leaves 8, which with the on
    // bit 0x80 gives 0x88. Switching a filter off clears just its on bit, so 0xFFFFFFFF becomes
    // 0xFFFF7FFF. The sub control register is at offset 0xE40 on tz100a and 0xE50 on tz100c.
    struct Case {
        std::string command;
        std::string variant;
        Registers before;
        Registers after;
        std::string err;
    } const cases[] = {
        {"umc bandwidth reset unit", "tz100a", {{0x28828D00, 0x100}}, {{0x28828D00, 0x102}, {0x28848D00, 0x2}}, ""},
        {"umc bandwidth reset sub 1", "tz100a", {}, {{0x28848E40, 0x2}, {0x28828E40, 0}}, ""},
        {"umc bandwidth reset sub 1", "tz100c", {}, {{0x28848E50, 0x2}, {0x28848E40, 0}}, ""},
        {"umc bandwidth set autorst sub on", "tz100a", {{0x28828E40, 0x119}},
         {{0x28828E40, 0x11D}, {0x28848E40, 0x4}}, ""},
        {"umc bandwidth set rd unit off 1", "tz100a", {{0x28848D00, 0xFF}}, {{0x28848D00, 0xF7}}, ""},
        {"umc bandwidth set mode unit 1 0", "tz100a", {}, {{0x28828D00, 0x100}}, ""},
        {"umc bandwidth set mx 5 111 0", "tz100a", {{0x2882B000, 0xFFF}}, {{0x2882B000, 0x3FFF}}, ""},
        {"umc bandwidth set mx 4 1 0", "tz100a", {}, {{0x2882B000, 0}}, "[UMC BANDWIDTH]ERROR:mx=4 is illegal.\n"},
        {"umc bandwidth set core wr on 40 0", "tz100a", {}, {{0x2882B004, 0x88}}, ""},
        {"umc bandwidth set noncore rd on 70 1", "tz100a", {}, {{0x2884B004, 0x86000000}}, ""},
        {"umc bandwidth set core rd off 0", "tz100a", {{0x2882B004, 0xFFFFFFFF}}, {{0x2882B004, 0xFFFF7FFF}}, ""},
        {"umc bandwidth set firstohcyc sp 300 1", "tz100a", {}, {{0x28848D08, 44}}, ""},
        {"umc bandwidth set firstohcyc xx 300 1", "tz100a", {}, {{0x28848D08, 0}},
         "[UMC BANDWIDTH]ERROR:param=xx is illegal.\n"},
        {"umc bandwidth on", "tz100a", {}, {{0x2882F020, 1}, {0x2884F020, 1}}, ""},
        {"umc bandwidth off 1", "tz100a", {{0x2884F020, 1}}, {{0x2884F020, 0}}, ""},
        {"umc bandwidth set autorst unit maybe", "tz100a", {}, {}, "[UMC BANDWIDTH]ERROR:maybe is an illegal argument.\n"},
        {"umc bandwidth set mode unit on", "tz100a", {}, {}, "[UMC BANDWIDTH]ERROR:on is an illegal argument.\n"},
        {"umc bandwidth set colour unit on", "tz100a", {}, {}, "[UMC BANDWIDTH]ERROR:colour is an illegal argument.\n"},
        {"umc bandwidth spin", "tz100a", {}, {}, "[UMC BANDWIDTH]ERROR:spin is an illegal argument.\n"},
        {"umc bandwidth reset unit 2", "tz100a", {}, {}, "[UMC BANDWIDTH]ERROR:ch=2 is illegal.\n"},
        {"umc bandwidth a b c d e f g", "tz100a", {}, {}, "[UMC BANDWIDTH]ERROR:There are too many arguments.\n"},
    };
    for (const auto& c : cases) {
        const Session r = run({c.command}, withRegisters(c.before), c.variant);
        expectRegisters(r, c.after, c.command);
        EXPECT_EQ(r.err, c.err) << c.command;
        EXPECT_EQ(r.outputs[0], "") << c.command;
        // An empty list would check nothing, so here it means that the rejected command must not
        // write any register.
        if (c.after.empty()) {
            EXPECT_TRUE(r.writes().empty()) << c.command;
        }
    }
}

// The same ten queries run in olvane mode and then in console mode on one model, so both formats
// are checked against the same register values.
TEST_F(UmcmonTest, bandwidthGettersInBothModes)
{
    // 0x50 holds 5 for mx 2 in bits 4 and up, 0x85 is the on bit 0x80 with subid 5, and 0x104 sets
    // autorst (bit 2) and mode (bit 8). 0x1FF reads back as 255 because only the low 8 bits count.
    // Offset 0xF0 is slot 60 of the sub counters, CORE3.
    const Model model = Model()
                            .reg(0x2884B000, 0x50)
                            .reg(0x2882B004, 0x85)
                            .reg(0x28828D00, 0x104)
                            .reg(0x28848D04, 0x1FF)
                            .reg(0x28828E60 + 0xF0, 77)
                            .reg(0x28828E20, 5);
    const std::vector<std::string> gets = {"umc bandwidth get mx 2 1",          "umc bandwidth get core wr 0",
                                           "umc bandwidth get autorst unit",     "umc bandwidth get mode unit 0",
                                           "umc bandwidth get firstohcyc nm 1",  "umc bandwidth get validdata sub CORE3 0",
                                           "umc bandwidth get transcycle 0",     "umc bandwidth get autorst foo",
                                           "umc bandwidth get noncore rd 0",     "umc bandwidth get core xx 0"};
    std::vector<std::string> commands = gets;
    commands.push_back("umc common set mode console");
    commands.insert(commands.end(), gets.begin(), gets.end());
    const Session r = run(commands, model);
    // The two empty strings are validdata and transcycle, which print only in console mode. An
    // unknown name still gets a line, with the value 0.
    const std::vector<std::string> olvane = {"@olvane:bandwidth:mx:1:2:5\n",
                                             "@olvane:bandwidth:subfilter:wr:0:core:on:5\n",
                                             "@olvane:bandwidth:autorst:0:unit:1\n@olvane:bandwidth:autorst:1:unit:0\n",
                                             "@olvane:bandwidth:mode:0:unit:1\n",
                                             "@olvane:bandwidth:firstohcyc:1:nm:255\n",
                                             "",
                                             "",
                                             "@olvane:bandwidth:autorst:0:foo:0\n@olvane:bandwidth:autorst:1:foo:0\n",
                                             "@olvane:bandwidth:subfilter:rd:0:noncore:off:0\n",
                                             "@olvane:bandwidth:subfilter:xx:0:core:off:0\n"};
    const std::vector<std::string> console = {"bandwidth mx2 filter[ch1] : 0x5\n",
                                              "bandwidth filter wr ch0 core on subid:5\n",
                                              "bandwidth ch0 autorst(unit): 1.\nbandwidth ch1 autorst(unit): 0.\n",
                                              "bandwidth ch0 mode(unit): 1.\n",
                                              "bandwidth ch1 first oh cycle(nm): 255.\n",
                                              "bandwidth ch0 master(CORE3) value(sub): 77.\n",
                                              "bandwidth ch0 transcycle: 5.\n",
                                              "bandwidth ch0 autorst(foo): 0.\nbandwidth ch1 autorst(foo): 0.\n",
                                              "bandwidth filter rd ch0 noncore off subid:0\n",
                                              "bandwidth filter xx ch0 core off subid:0\n"};
    for (size_t i = 0; i < gets.size(); i++) {
        EXPECT_EQ(r.outputs[i], olvane[i]) << gets[i];
        // The mode switch sits between the two rounds, so query 0 is answered again at index 11.
        EXPECT_EQ(r.outputs[gets.size() + 1 + i], console[i]) << gets[i];
    }
    // Two queries for foo, each covering two channels, give four errors.
    EXPECT_EQ(r.count("[UMC BANDWIDTH]ERROR:param=foo is illegal.\n"), 4);
    // The olvane query prints nothing but still reads the counter, hence one read per mode.
    EXPECT_EQ(r.reads(0x28828E60 + 0xF0), 2);
}

// The set of masters depends on the variant: 30 unit and 62 sub counters on the default one, with
// VCPU, VCM and RDMA known on tz100c. Addresses in the dump show where each bank starts.
TEST_F(UmcmonTest, bandwidthMastersAndDumpsOfEachVariant)
{
    const Session a = run({"umc bandwidth get validdata unit VCPU 0", "umc bandwidth reg", "umc bandwidth reg 2",
                           "umc common set mode console", "umc bandwidth get invaliddata ALL 1",
                           "umc bandwidth get validdata sub ALL 0", "umc bandwidth get validdata unit ALL 0",
                           "umc bandwidth reg 0"});
    EXPECT_EQ(a.err, "[UMC BANDWIDTH]ERROR:master=VCPU is illegal.\n[UMC BANDWIDTH]ERROR:ch=2 is illegal.\n");
    EXPECT_EQ(a.outputs[1], "");
    EXPECT_EQ(occurrences(a.outputs[4], "value: "), 30);
    EXPECT_TRUE(startsWith(a.outputs[4], "bandwidth ch1 master(MX10) value: 0.\n"));
    EXPECT_EQ(occurrences(a.outputs[5], "value(sub): "), 62);
    // For ALL, the unit query prints nothing even in console mode, but it does read the registers,
    // as the read count below shows. Offset 0x74 is slot 29, the last of the 30.
    EXPECT_EQ(a.outputs[6], "");
    EXPECT_EQ(a.reads(0x28828D20 + 0x74), 2);  // the ALL query and the dump
    const std::string& dump = a.outputs[7];
    EXPECT_TRUE(startsWith(dump, "- [bandwidth(main)] -----------------------------------------------\n"
                                 "  [CLKENMON         ](ch0) addr=0x2882f020 : data=0x00000000\n"
                                 "  [UMCPFMCTL        ](ch0) addr=0x28828d00 : data=0x00000000\n"));
    EXPECT_NE(dump.find("  [UMCPFMST(RB0 )   ](ch0) addr=0x28828d68 : data=0x00000000\n"), std::string::npos);
    EXPECT_NE(dump.find("  [UMCPFMSTINV(MX10)](ch0) addr=0x28828da0 : data=0x00000000\n"), std::string::npos);
    EXPECT_NE(dump.find("  [UMCPFMSTREFLESHTIME](ch0) addr=0x28828e28 : data=0x00000000\n"
                        "  [UMCPFMSTPWRDWNTIME ](ch0) addr=0x28828e2c : data=0x00000000\n"),
              std::string::npos);
    EXPECT_NE(dump.find("  [UMCMIDPFMST(OTHERS)](ch0) addr=0x28828f54 : data=0x00000000\n"
                        "  [UMC_CMON_PORTFLTR ](ch0) addr=0x2882b000 : data=0x00000000\n"
                        "  [UMC_CMON_SIDFLTR  ](ch0) addr=0x2882b004 : data=0x00000000\n"),
              std::string::npos);

    // VCPU and VCM use slots 32 and 33 (offsets 0x80 and 0x84), although the help lists VCM as 31.
    // The longer unit bank moves the invalid counters from 0x28828DA0 to 0x28828DA8, and RDMA is
    // sub slot 64 (offset 0x100).
    const Session c = run({"umc common set mode console", "umc bandwidth get validdata unit VCPU 0",
                           "umc bandwidth get invaliddata VCM 0", "umc bandwidth get validdata sub RDMA 1",
                           "umc bandwidth help"},
                          Model().reg(0x28828D20 + 0x80, 9).reg(0x28828DA8 + 0x84, 10).reg(0x28848E60 + 0x100, 11),
                          "tz100c");
    EXPECT_EQ(c.outputs[1], "bandwidth ch0 master(VCPU) value(unit): 9.\n");
    EXPECT_EQ(c.outputs[2], "bandwidth ch0 master(VCM) value: 10.\n");
    EXPECT_EQ(c.outputs[3], "bandwidth ch1 master(RDMA) value(sub): 11.\n");
    EXPECT_NE(c.outputs[4].find("[interval]\n  umc bandwidth set interval interval(dec)<msec>\n"), std::string::npos);
    EXPECT_NE(c.outputs[4].find("    31 VCM\n\n"), std::string::npos);
}

// Checks settings and refusals while no timer runs. Channels start disabled, so the first run is
// refused.
TEST_F(UmcmonTest, samplingCommandsOutsideARun)
{
    const Session r = run({"umc bandwidth run", "umc bandwidth stop", "umc bandwidth get bufsize",
                           "umc bandwidth set interval u 250", "umc bandwidth get interval",
                           "umc bandwidth set interval 250", "umc bandwidth get interval",
                           "umc bandwidth set interval s 5", "umc bandwidth set interval m 4294968",
                           "umc bandwidth get interval", "umc bandwidth set interval m 4294967",
                           "umc bandwidth get interval", "umc bandwidth set ch on 1", "umc bandwidth get ch",
                           "umc bandwidth set ch on 3", "umc bandwidth run realtime", "umc bandwidth run x"});
    EXPECT_EQ(r.outputs[2], "@olvane:bandwidth:bufsize:512\n");
    EXPECT_EQ(r.outputs[4], "@olvane:bandwidth:interval:250\n");
    // The interval is kept in microseconds and a bare number means milliseconds, so 250 becomes
    // 250000.
    EXPECT_EQ(r.outputs[6], "@olvane:bandwidth:interval:250000\n");
    // Both refused settings, the unit s and the value 4294968, leave the earlier interval in
    // place.
    EXPECT_EQ(r.outputs[9], "@olvane:bandwidth:interval:250000\n");
    // The limit is a 32-bit count of microseconds: 4294967 ms gives 4294967000, which fits below
    // 4294967295, while 4294968 ms gives 4294968000, which doesn't.
    EXPECT_EQ(r.outputs[11], "@olvane:bandwidth:interval:4294967000\n");
    EXPECT_EQ(r.outputs[13], "@olvane:bandwidth:ch:0:0\n@olvane:bandwidth:ch:1:1\n");
    // "run realtime" gives neither output nor error, and the empty write list below shows that it
    // switches no counter on.
    EXPECT_EQ(r.outputs[15], "");
    EXPECT_EQ(r.err, "ERROR:All channels are disable.\n"
                     "ERROR:The bandwidth timer has already stopped.\n"
                     "ERROR:The bandwidth interval unit=s is illegal.\n"
                     "ERROR:The bandwidth interval=4294968[msec] is illegal.\n"
                     "[UMC BANDWIDTH]ERROR:ch=3 is illegal.\n"
                     "[UMC BANDWIDTH]ERROR:x is an illegal argument.\n");
    EXPECT_TRUE(r.writes().empty());
    const Session console = run({"umc common set mode console", "umc bandwidth get bufsize", "umc bandwidth get ch 0"});
    EXPECT_EQ(console.outputs[1], "UMC bandwidth buffer size 512.\n");
    EXPECT_EQ(console.outputs[2], "bandwidth ch0: disable.\n");
}

// With the interval 0 the timer is started but no sample is taken, so the start and stop sequences
// can be checked without any dependence on time.
TEST_F(UmcmonTest, samplingWithIntervalZeroTakesNoSampleAndRunsTwice)
{
    const Session r = run({"umc bandwidth set ch on", "umc bandwidth set interval 0", "umc bandwidth run",
                           "umc bandwidth run", "umc bandwidth set interval 5", "umc bandwidth stop",
                           "umc bandwidth stop", "umc bandwidth run", "umc bandwidth stop"},
                          sampled());
    EXPECT_TRUE(startsWith(r.outputs[2], "interval sec:0,nsec:0\nThe timer started(timerid:"));
    EXPECT_EQ(r.outputs[5], "The timer stopped.\n@olvane:bandwidth:start\n@olvane:bandwidth:stop\n");
    // Still sec:0, since the interval 5 was refused while the timer was running.
    EXPECT_TRUE(startsWith(r.outputs[7], "interval sec:0,nsec:0\nThe timer started(timerid:"));
    EXPECT_EQ(r.outputs[8], "The timer stopped.\n@olvane:bandwidth:start\n@olvane:bandwidth:stop\n");
    EXPECT_EQ(r.err, "ERROR:The bandwidth timer has already started.\n"
                     "ERROR:Since the bandwidth timer has already started, the bandwidth's timer interval cannot be "
                     "setup.\n"
                     "ERROR:The bandwidth timer has already stopped.\n");
    EXPECT_EQ(r.reads(STAMP_LOW), 0);
    // The start resets and reads back automatically on both channels, then switches the counters on.
    EXPECT_EQ(r.at(0x28828D00), 0x6u);
    EXPECT_EQ(r.at(0x28848E40), 0x6u);
    const auto writes = r.writes();
    // The unit and sub control registers of two channels make four, and each steps through 0x4
    // (autorst), 0x6 (reset added) and 0x7 (on), which accounts for the 12 writes. The stop clears
    // bit 0 again and leaves the 0x6 checked above. The size is asserted because index 8 is read
    // below.
    ASSERT_GE(writes.size(), 12u);
    EXPECT_EQ(writes[0].address, 0x28828D00u);
    EXPECT_EQ(writes[0].value, 0x4u);
    EXPECT_EQ(writes[8].value, 0x7u);  // "on" after the timer is armed
}

// The buffer holds 512 samples, so from 600 on the oldest must have been overwritten and the rest
// must come out in order, without gaps, channel 0 before channel 1 for each sample.
TEST_F(UmcmonSamplingTest, sixHundredSamplesOfBothChannelsLeaveTheLast512InTheRing)
{
    start(sampled());
    send("umc bandwidth set ch on");
    send("umc bandwidth set interval u 500");
    send("umc bandwidth run");
    const uint32_t seen = waitSamples(600);
    ASSERT_GE(seen, 600u);
    send("umc bandwidth stop");
    const Session r = finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const size_t start = r.out.find("The timer stopped.\n@olvane:bandwidth:start\n");
    ASSERT_NE(start, std::string::npos);
    EXPECT_NE(r.out.find("@olvane:bandwidth:stop\n$ "), std::string::npos);
    const auto lines = dataLines(r.out.substr(start));
    // 512 samples of two channels.
    ASSERT_EQ(lines.size(), 1024u);
    const uint32_t first = stampLow(lines[0]);
    // After 600 samples the stamps 1 to 88 are gone and 89 is the oldest left. Samples taken
    // before the stop command arrives only raise this number.
    EXPECT_GE(first, 89u);
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(lines[i].ch, static_cast<int>(i % 2)) << i;
        EXPECT_EQ(stampLow(lines[i]), first + i / 2) << i;
        // One time field, 30 unit counts, 62 sub counts, 30 invalid counts and 5 further counts.
        ASSERT_EQ(lines[i].fields.size(), 1u + 30 + 62 + 30 + 5) << i;
        // Only channel 0 has a counter at MX10, so channel 1 reads 0. A count from another sample
        // would break the factor 3.
        EXPECT_EQ(lines[i].fields[1], std::to_string(lines[i].ch == 0 ? 3 * stampLow(lines[i]) : 0)) << i;
    }
    // Cuts the time field from its second '&', which drops the seconds and microseconds that vary
    // from run to run and leaves, for example, "&7&89".
    EXPECT_EQ(lines[0].fields[0].substr(lines[0].fields[0].find('&', lines[0].fields[0].find('&') + 1)),
              "&7&" + std::to_string(first));
    // No llffail bit was set, so no llffail line; the counters are switched off again.
    EXPECT_EQ(r.out.find("@olvane:llffail:data"), std::string::npos);
    EXPECT_EQ(r.at(0x28828D00) & 1u, 0u);
    EXPECT_EQ(r.at(0x28848E40) & 1u, 0u);
}

// Samples taken while channel 0 was still on mustn't show its data either, so the lines printed
// after the stop depend on which channels are on by then.
TEST_F(UmcmonSamplingTest, aChannelSwitchedOffDuringSamplingIsNeitherSampledNorPrinted)
{
    start(sampled().rule(0x28845B00, 0x5, true, 0));
    send("umc bandwidth set ch on");
    send("umc bandwidth set interval u 1000");
    send("umc bandwidth run");
    waitSamples(5);
    send("umc bandwidth set ch off 0");
    send("umc regacs rd 0x1D010010");
    const uint32_t seen = waitSamples(10);
    send("umc bandwidth stop");
    const Session r = finish();
    const auto lines = dataLines(r.out);
    ASSERT_GE(lines.size(), 10u);
    // One channel gives one line per sample, so the buffer size is also the limit for the lines.
    ASSERT_LE(lines.size(), 512u);
    for (const auto& d : lines) {
        EXPECT_EQ(d.ch, 1);
    }
    EXPECT_GE(seen, 10u);
    // Masters 0 and 2 of channel 1 report llffail in every sample.
    const auto fails = dataLines(r.out, "@olvane:llffail:data:");
    EXPECT_EQ(fails.size(), lines.size());
    for (const auto& f : fails) {
        // Field 0 is followed by 32 flags, one per master. The value 0x5 has bits 0 and 2 set, so
        // fields 1 to 3 read 1, 0, 1.
        ASSERT_EQ(f.fields.size(), 33u);
        EXPECT_EQ(f.fields[0], "1");
        EXPECT_EQ(f.fields[1], "1");
        EXPECT_EQ(f.fields[2], "0");
        EXPECT_EQ(f.fields[3], "1");
    }
    EXPECT_EQ(r.at(0x28845B00), 0u);  // cleared at the stop
}

// Two runs in one process: the first prints in console mode while sampling, the second in olvane
// mode with the llffail lines switched off although the model reports a set bit.
TEST_F(UmcmonSamplingTest, consoleModePrintsEachSampleAndTheLlffailFlagSilencesItsLines)
{
    start(sampled().rule(0x28825B00, 0x1, true, 0), "tz100c");
    send("umc common set mode console");
    send("umc bandwidth set ch on 0");
    send("umc bandwidth set interval u 2000");
    send("umc bandwidth run");
    waitSamples(2);
    send("umc bandwidth stop");
    send("umc common set mode olvane");
    send("umc common set print llffail off");
    send("umc bandwidth run");
    waitSamples(4);
    send("umc bandwidth stop");
    const Session r = finish();
    // The text before the first stop message holds only what was printed during sampling, so
    // finding counts there shows that console mode doesn't wait for the stop.
    const std::string console = r.out.substr(0, r.out.find("The timer stopped.\n"));
    // zqccycle is printed once per sample and so serves as the sample count for the next check.
    const int samples = occurrences(console, "bandwidth ch0 zqccycle: ");
    EXPECT_GE(samples, 2);
    // tz100c has 32 unit, 77 sub and 32 invalid counters, so each sample prints 141 master lines.
    EXPECT_EQ(occurrences(console, "bandwidth ch0 master("), samples * (32 + 77 + 32));
    EXPECT_EQ(occurrences(console, "bandwidth ch1 "), 0);
    EXPECT_NE(console.find("bandwidth ch0 idlecycle: 0.\nbandwidth ch0 zqccycle: 0.\nbandwidth ch0 refcycle: 0.\n"
                           "bandwidth ch0 pdcycle: 0.\n"),
              std::string::npos);
    const auto lines = dataLines(r.out);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0].fields.size(), 1u + 32 + 77 + 32 + 5);
    // The search covers the whole output, so the console run mustn't print this olvane line
    // either.
    EXPECT_EQ(r.out.find("@olvane:llffail:data"), std::string::npos);
}
