// The Ethernet-controller tools as processes: what reaches the fake controller (PARAM, PREPARE, TABLE and
// every transmit record) for frames from the simulated RTOS, and vidloop's datagrams on the private network.
#include "fake_ethc.h"
#include "private_network.h"
#include "tool_world.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

namespace {

using namespace am::testkit;

// Runs the Ethernet-controller tools as processes between a simulated RTOS and a fake controller
// device. A test starts a tool, probes until its receiver takes notices, writes frame bytes to
// simulated memory and sends a notice that points at them. The tool programs the controller
// through requests, turns the notice into transmit records, which the fake keeps for comparison,
// and answers on a release channel. The syslog file, the pid file and the notice channel outlive a
// tool, so a daemon must be stopped and its channel closed before the next one starts.
constexpr uint32_t kParam = 0xC0546700u;
constexpr uint32_t kPrepare = 0x00006702u;
constexpr uint32_t kTable = 0x40446704u;
constexpr uint32_t kVideo = 0x40000000u;
constexpr uint32_t kAudio = 0x44000000u;
// Stream notices go out to the tools on this channel, and their answers come back on kRelease, one
// for each notice.
constexpr int kNotice = 6;
constexpr int kRelease = 7;
const std::string kMac = "00-11-22-33-44-55";

// Builds a notice of 53 words: 17 fixed ones and room for 36 unit sizes. Word 16 holds the full
// count even when the sizes do not fit, so 37 sizes give a count of 37 with 36 stored, which one
// case needs. Word 5 stays 0, which keeps ordinary notices apart from probes. Words 12 and 13 come
// back as the last word of transmit records: 0x5000 for coded video and audio, 0x6000 for YUV.
std::vector<uint32_t> notice(uint32_t type, uint32_t codec, uint32_t streamId, uint32_t address, uint32_t size,
                             const std::vector<uint32_t>& nals = {})
{
    std::vector<uint32_t> w(53, 0);
    w[0] = 0x9999EEEEu;
    w[1] = 1;
    w[2] = 0x10100;
    w[3] = type;
    w[4] = codec;
    w[6] = streamId;
    w[9] = size;
    w[10] = address;
    w[12] = 0x5000;
    w[13] = 0x6000;
    w[16] = static_cast<uint32_t>(nals.size());
    for (size_t i = 0; i < nals.size() && 17 + i < w.size(); ++i) {
        w[17 + i] = nals[i];
    }
    return w;
}

std::vector<uint32_t> words(const std::string& bytes)
{
    return bytesWords(bytes);
}

class EthcTools : public ToolWorld {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(addTestLink("eth0", "192.0.2.10/24")); }

    void SetUp() override
    {
        ToolWorld::SetUp();
        // The tests search this log for messages, and a line left by an earlier test would satisfy
        // them at once.
        root.remove("/run/syslog.log");
        ethc = std::make_unique<FakeEthc>(root.hostPath("/dev/ethc0"), root.hostPath("/dev/mem"));
        ASSERT_TRUE(ethc->ok());
    }
    void TearDown() override
    {
        // A case that failed before stopping its daemon must not leave it connected for the next one.
        if (root.exists("/run/vidxmit.pid")) {
            const std::string pid = root.readFile("/run/vidxmit.pid");
            // The pid file may be stale and its number in use by another process, so the name is
            // compared before the kill.
            std::ifstream comm("/proc/" + std::to_string(std::atoi(pid.c_str())) + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "vidxmit") {
                ::kill(std::atoi(pid.c_str()), SIGKILL);
                sim.waitForChannelClosed(kNotice);
            }
            // A daemon ended by SIGKILL cannot remove its pid file, and the next startVidxmit
            // would take the old file for the new daemon's.
            root.remove("/run/vidxmit.pid");
        }
        ethc.reset();
    }

    // Keeps the order in which the controller received the requests; a test relies on it to find
    // the first header template.
    std::vector<FakeEthc::stREQUEST_t> ofKind(uint32_t request)
    {
        std::vector<FakeEthc::stREQUEST_t> out;
        for (const auto& r : ethc->requests()) {
            if (r.request == request) {
                out.push_back(r);
            }
        }
        return out;
    }
    // Stream entries (the TABLE requests whose word 1 is not the payload 1472) by stream index.
    std::map<uint32_t, std::vector<uint32_t>> streamEntries()
    {
        std::map<uint32_t, std::vector<uint32_t>> out;
        for (const auto& r : ofKind(kTable)) {
            const auto w = words(r.bytes);
            // TABLE carries two kinds of entry. A header template has its slot in word 0 and 1472
            // in word 1; a stream entry has its stream index in word 0 and the slot of its
            // template in word 1. If an index is programmed twice, the later entry replaces the
            // earlier one, so tests that start several daemons clear the requests in between.
            if (w[1] != 1472) {
                out[w[0]] = w;
            }
        }
        return out;
    }
    void sendNotice(const std::vector<uint32_t>& w)
    {
        // The log position is read before sending, so that the answer to this notice is counted
        // and older ones are not. The wait covers the release; tests that expect records wait for
        // those separately.
        const uint64_t since = sim.logNext();
        EXPECT_EQ(sim.sendFrame(kNotice, wordBytes(w)), 1);
        EXPECT_EQ(sim.waitForLog(1, since, kRelease).size(), 1u);
    }
    // A tool opens a notice channel before it sets its receiver, and a notice in between is lost: probe k
    // (from probeNotice) goes out, one each 100 ms, until one is answered on answerChannel, the answer's word
    // answerWord being kProbe + k. Answers keep the notices' order: once the last probe's is in, probing is over.
    bool waitForReceiver(int channel, int answerChannel, size_t answerWord,
                         const std::function<std::vector<uint32_t>(uint32_t)>& probeNotice)
    {
        // Sending makes sense once the channel is open. That alone does not show that the receiver
        // is set, which the probes find out.
        if (!sim.waitForChannel(channel)) {
            return false;
        }
        const uint64_t since = sim.logNext();
        // Whether a probe from low to high was answered.
        const auto answered = [&](uint32_t low, uint32_t high) {
            // An answer to any probe in the range counts, since the first ones may have been lost
            // and a slow tool may answer an earlier probe while a later one is already out.
            for (const auto& m : sim.log(since, answerChannel)) {
                const auto w = words(RtosSim::fromHex(m["hex"].get<std::string>()));
                if (w.size() > answerWord && w[answerWord] >= kProbe + low && w[answerWord] <= kProbe + high) {
                    return true;
                }
            }
            return false;
        };
        uint32_t probe = 1;
        for (;; ++probe) {
            if (sim.sendFrame(channel, wordBytes(probeNotice(kProbe + probe))) != 1) {
                return false;
            }
            // With 200 probes at 100 ms each, a tool that never answers is given up after about 20
            // seconds.
            if (waitUntil([&] { return answered(1, probe); }, std::chrono::milliseconds(100)) || probe == 200) {
                break;
            }
        }
        // Suppose probe 1 is answered while probe 2 is already out: the loop ends with probe at 2,
        // and the answer to 2 is still to come. Without this wait it could land after the next
        // sendNotice read its log position and be taken for that notice's release.
        return waitUntil([&] { return answered(probe, probe); });
    }
    // Stream notices: probes of no frame type, released (buffer word 1 echoed) and handed to no callback.
    bool waitForNoticeReceiver()
    {
        return waitForReceiver(kNotice, kRelease, 5, [](uint32_t probe) {
            // Type 0x7F00 is none of the types the tests use for video, audio or YUV, so a probe
            // leaves no transmit record behind.
            std::vector<uint32_t> w = notice(0x7F00, 0, 0, 0, 0);
            w[5] = probe;
            return w;
        });
    }
    // Lifts probe numbers far above the 0 that ordinary notices carry in the echoed word, so their
    // answers cannot pass for a probe's.
    static constexpr uint32_t kProbe = 0x7F000000u;

    // vidxmit detaches: the run ends at once, the daemon is found by its pid file.
    pid_t startVidxmit(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {toolPath("vidxmit")};
        argv.insert(argv.end(), args.begin(), args.end());
        const stTOOL_RUN_t r = runTool(argv);
        EXPECT_EQ(r.status, 0);
        // The parent's exit does not prove that the daemon has written its pid file yet, hence the
        // wait before the file is read.
        EXPECT_TRUE(waitUntil([&] { return root.exists("/run/vidxmit.pid"); }));
        EXPECT_TRUE(waitForNoticeReceiver());
        return std::stoi(root.readFile("/run/vidxmit.pid"));
    }
    void stopDaemon(pid_t pid)
    {
        // The log is emptied per test, not per daemon. When a test stops a second daemon, the
        // first one's terminate line already satisfies the log check, and the removal of the pid
        // file is the wait that counts.
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        EXPECT_TRUE(waitUntil([&] { return root.readFile("/run/syslog.log").find("main[591] terminate") != std::string::npos; }));
        EXPECT_TRUE(waitUntil([&] { return !root.exists("/run/vidxmit.pid"); }));
    }

    // Owned by the fixture for one test. Tests reset it early to make the device disappear, after
    // which it must not be used; the reset in TearDown then does nothing.
    std::unique_ptr<FakeEthc> ethc;
};

// Each failing profile still ends with status 0 and one parameter block, which then carries a
// fallback MAC. What differs is the printed reason: a pair that is not hexadecimal, no such key,
// broken JSON, or no file. Digits after the first twelve are ignored, so the 14-digit text gives
// the same address as the 12-digit one.
TEST_F(EthcTools, EthprimeSendsTheParameterBlockWithTheProfileOrFallbackMac)
{
    for (const char* image : {"/root/ethc_hm_core.bin", "/root/ethc_mh_core.bin", "/root/ethc_pk_core.bin"}) {
        root.writeFile(image, "12345");
    }
    const struct {
        std::string profile;  // "" = no profile file
        std::vector<uint8_t> mac;  // empty = the fallback (prefix 02:00:00)
        std::string line;
    } cases[] = {
        {R"({"mac address": "0011AABBCCDD"})", {0x00, 0x11, 0xAA, 0xBB, 0xCC, 0xDD}, ""},
        {R"({"mac address": "0011AABBCCDDEE"})", {0x00, 0x11, 0xAA, 0xBB, 0xCC, 0xDD}, ""},
        {R"({"mac address": "0011GGBBCCDD"})", {}, "[main:185] stoul\n"},
        {R"({"name": "x"})", {}, "[main:185] no \"mac address\" in the profile\n"},
        {"{", {}, "[main:185] Failed parse profile : "},
        {"", {}, "[main:185] Can't open profile\n"},
    };
    for (const auto& c : cases) {
        ethc->clear();
        root.remove("/usr/share/setting/profile.json");
        if (!c.profile.empty()) {
            root.writeFile("/usr/share/setting/profile.json", c.profile);
        }
        const stTOOL_RUN_t r = runTool({toolPath("ethprime")});
        EXPECT_EQ(r.status, 0);
        // Compares the start of the output; for the good profiles the expected text is empty and
        // matches anything.
        EXPECT_EQ(r.out.rfind(c.line, 0), 0u) << r.out;
        const auto params = ofKind(kParam);
        ASSERT_EQ(params.size(), 1u) << c.profile;
        const std::string& p = params[0].bytes;
        ASSERT_EQ(p.size(), 84u);
        const auto w = words(p);
        EXPECT_EQ(w[1], 2u);  // five bytes: two words
        EXPECT_EQ(w[3], 2u);
        EXPECT_EQ(w[5], 2u);
        uint16_t queue[14];
        // The 14 queue values are 16 bits wide and fill bytes 24 to 51, which is why the word
        // checks go on at word 13 (byte 52).
        std::memcpy(queue, p.data() + 24, sizeof queue);
        EXPECT_EQ(queue[5], 450);
        EXPECT_EQ(queue[9], 150);
        EXPECT_EQ(queue[13], 64);
        EXPECT_EQ(w[13], 1520u);
        EXPECT_EQ(w[16], 1520u);
        EXPECT_EQ(w[17], 8192u);
        const std::vector<uint8_t> mac(p.begin() + 76, p.begin() + 82);
        if (c.mac.empty()) {
            // Just the prefix is compared, because the test fixes no value for the last three
            // bytes of the fallback.
            EXPECT_EQ(std::vector<uint8_t>(mac.begin(), mac.begin() + 3), (std::vector<uint8_t>{0x02, 0, 0}));
        } else {
            EXPECT_EQ(mac, c.mac);
        }
    }
    ethc->clear();
    // One missing core image is enough: no parameter block is sent, yet the status stays 0. A
    // missing device, tried next, ends with 255.
    root.remove("/root/ethc_pk_core.bin");
    const stTOOL_RUN_t r = runTool({toolPath("ethprime")});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("[main:202] ETHC_CTL_PROC_NG\n"), std::string::npos);
    EXPECT_TRUE(ofKind(kParam).empty());
    ethc.reset();
    const stTOOL_RUN_t missing = runTool({toolPath("ethprime")});
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.out, "main:118\n");
}

// With -z one destination is enough to program nine streams, at indexes 0 to 7 and 31. They use
// three header slots, 14 to 16.
TEST_F(EthcTools, VidxmitZProgramsNineStreamsAndSplitsH264Frames)
{
    const pid_t pid = startVidxmit({"-z", kMac + ",192.0.2.20"});
    auto entries = streamEntries();
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(ofKind(kPrepare).size(), 9u);
    const uint32_t ports[] = {5004, 6004, 7004, 8004, 5104, 6104, 7104, 8104, 5100};
    const uint32_t indexes[] = {0, 1, 2, 3, 4, 5, 6, 7, 31};
    const uint32_t slots[] = {14, 14, 14, 14, 15, 15, 15, 15, 16};
    for (int k = 0; k < 9; ++k) {
        const auto& e = entries[indexes[k]];
        EXPECT_EQ(e[1], slots[k]) << k;
        // Source port in the high half and destination port in the low half, both the same: 5004
        // is 0x138C and gives 0x138C138C.
        EXPECT_EQ(e[2], ports[k] << 16 | ports[k]) << k;
        EXPECT_EQ(e[3], 96u);
        EXPECT_EQ(e[4], 0x12345678u + k);
    }
    const auto headers = ofKind(kTable);
    const auto header = words(headers[0].bytes);
    EXPECT_EQ(header, (std::vector<uint32_t>{14, 1472, 0x0011, 0x22334455, 0x12345678, 0x91230800, 0x45FF0000,
                                             0x12340000, 0xFF110000, 0xC000020A, 0xC0000214, 0, 0, 0, 0, 0, 0}));
    // H.264 units of 10 and 20 bytes after their start codes: an SPS (type 7, no picture) and a slice.
    std::string frame(38, '\0');
    // The low five bits of the first byte are the H.264 unit type: 0x67 gives 7 and 0x65 gives 5.
    // The second unit starts at 4 + 10 + 4 = 18, and with its 20 bytes the frame is 38 long.
    frame[4] = 0x67;
    frame[18] = 0x65;
    sim.writeMemory(kVideo, frame);
    ethc->clear();
    sendNotice(notice(0x100, 2, 1, kVideo, 38, {10, 20}));
    ASSERT_TRUE(waitUntil([&] { return ethc->records().size() == 2; }));
    const auto records = ethc->records();
    // Addresses skip the four-byte start codes. The control words of the parameter set and the
    // slice differ in bit 0x10 alone.
    EXPECT_EQ(records[0], (std::vector<uint32_t>{0, 0x82200311u, kVideo + 4, 10, 0x5000}));
    EXPECT_EQ(records[1], (std::vector<uint32_t>{0, 0x82200301u, kVideo + 18, 20, 0x5000}));
    stopDaemon(pid);
}

TEST_F(EthcTools, NalAacAndYuvEdgeCasesAsTransmitRecords)
{
    const pid_t pid = startVidxmit({"-1", kMac + ",192.0.2.20,5004,h,96,0", "-2", kMac + ",192.0.2.20,6004,a,97,0",
                                    "-3", kMac + ",192.0.2.20,7004,y,98,1000"});
    auto entries = streamEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.count(4), 1u);  // "h" first: index 4
    EXPECT_EQ(entries[31][1], 15u);
    EXPECT_EQ(entries[0][8], 1000u);  // UYVY line width
    std::string hevc(60, '\0');
    // HEVC keeps the unit type in bits 1 to 6 of the first byte, so the type is shifted left by
    // one.
    hevc[4] = static_cast<char>(32 << 1);  // VPS: type 32, no picture
    hevc[34] = static_cast<char>(1 << 1);
    sim.writeMemory(kVideo, hevc);
    const std::string audio(3000, 'a');
    // The 16 bytes ahead of the audio leave room for the prefix that the tool writes in place,
    // directly before the frame.
    sim.writeMemory(kAudio, std::string(16, '\0') + audio);
    // In the first case the HEVC sizes include the start codes: 30 bytes become 26 sent, from
    // offsets 4 and 34. The same sizes as H.264 exclude them and need 68 bytes, more than the 60
    // of the frame, so nothing is sent. For audio, 247 bytes get a prefix of 8 (255 from kAudio +
    // 8), while 248 need one byte more (257 from kAudio + 7).
    const struct {
        std::vector<uint32_t> notice;
        std::vector<std::vector<uint32_t>> records;
    } cases[] = {
        {notice(0x100, 1, 4, kVideo, 60, {30, 30}),
         {{0, 0x82280314u, kVideo + 4, 26, 0x5000}, {0, 0x82280304u, kVideo + 34, 26, 0x5000}}},
        {notice(0x100, 2, 4, kVideo, 60, {30, 30}), {}},        // 4 + 30 + 4 + 30 is past the frame
        {notice(0x100, 2, 4, kVideo, 60, {60, 0, 0}), {}},      // the unit overruns the frame
        {notice(0x100, 2, 4, kVideo, 60, std::vector<uint32_t>(37, 1)), {}},  // 37 sizes do not fit the notice
        {notice(0x100, 3, 4, kVideo, 60, {30, 30}), {}},        // another codec: nothing sent
        {notice(0x100, 2, 4, 0x10, 60, {30}), {}},              // unmappable
        {notice(0x200, 0, 0, kAudio + 16, 247), {{0, 0x8421030Fu, kAudio + 8, 255, 0x5000}}},
        {notice(0x200, 0, 0, kAudio + 16, 248), {{0, 0x8421030Fu, kAudio + 7, 257, 0x5000}}},
        {notice(0x200, 0, 0, kAudio + 16, 2543), {}},
        {notice(0x400, 0, 0, kVideo, 2000), {{0, 0x82240300u, kVideo, 2000, 0x6000}}},
    };
    for (const auto& c : cases) {
        ethc->clear();
        sendNotice(c.notice);
        // A case without records has nothing to wait for; the comparison then relies on the
        // release that sendNotice has seen.
        if (!c.records.empty()) {
            ASSERT_TRUE(waitUntil([&] { return ethc->records().size() >= c.records.size(); }));
        }
        EXPECT_EQ(ethc->records(), c.records) << std::hex << c.notice[3] << " " << c.notice[9];
    }
    const std::string room = sim.readMemory(kAudio + 7, 2);
    // The length field counts the frame and 7 further bytes. For 247 that is 254, which fits one
    // byte; for 248 it is 255, written as FF followed by 00. The cases after it leave these bytes
    // alone, so their order in the table matters.
    EXPECT_EQ(room, std::string("\xFF\x00", 2));  // the 248-byte frame's field, last written
    stopDaemon(pid);
}

TEST_F(EthcTools, VidxmitSharesTemplatesProgramsGivenEntriesAndLogsSetupErrors)
{
    // Streams 1 and 2 go to the same MAC and address and share slot 14 although their ports
    // differ; stream 3 has another address and takes slot 15.
    pid_t pid = startVidxmit({"-1", kMac + ",192.0.2.20,5004,v,96,0", "-2", kMac + ",192.0.2.20,6004,v,96,0", "-3",
                              kMac + ",192.0.2.30,7004,v,96,0"});
    auto entries = streamEntries();
    EXPECT_EQ(entries[0][1], 14u);
    EXPECT_EQ(entries[1][1], 14u);
    EXPECT_EQ(entries[2][1], 15u);
    stopDaemon(pid);
    // startVidxmit first waits for an open notice channel. If the old daemon still held it, that
    // wait would pass before the new one had opened its own.
    sim.waitForChannelClosed(kNotice);

    // Sharing looks only at the entries before the count so far: entry 2 given first takes 14, entry 1
    // then finds no earlier entry and takes 15.
    ethc->clear();
    pid = startVidxmit({"-2", kMac + ",192.0.2.20,6004,v,96,0", "-1", kMac + ",192.0.2.20,5004,v,96,0"});
    entries = streamEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0][2], 6004u << 16 | 6004u);  // entry 2: the first video stream
    EXPECT_EQ(entries[0][1], 14u);
    EXPECT_EQ(entries[1][1], 15u);
    stopDaemon(pid);
    sim.waitForChannelClosed(kNotice);

    ethc->clear();
    pid = startVidxmit({"-3", kMac + ",192.0.2.20,7004,v,96,0"});
    entries = streamEntries();
    ASSERT_EQ(entries.size(), 1u);
    // Indexes are given by position among the entries on the command line, so a lone -3 gets index
    // 0.
    EXPECT_EQ(entries[0][2], 7004u << 16 | 7004u);
    stopDaemon(pid);
    sim.waitForChannelClosed(kNotice);

    ethc->clear();
    pid = startVidxmit({"-1", kMac + ",192.0.2.20,70000,v,96,0", "-2", kMac + ",192.0.2.999,5004,v,96,0", "-3",
                        kMac + ",192.0.2.20,65535,v,96,0"});
    entries = streamEntries();
    ASSERT_EQ(entries.size(), 1u);
    // The two refused entries keep their indexes, so the third stream sits at 2. Port 65535 is the
    // largest allowed and fills both halves of the word.
    EXPECT_EQ(entries[2][2], 0xFFFFFFFFu);
    stopDaemon(pid);
    const std::string log = root.readFile("/run/syslog.log");
    EXPECT_NE(log.find("main[309] Start"), std::string::npos);
    EXPECT_NE(log.find("Invalid PORT# source[70000] destination[70000]"), std::string::npos) << log;
    EXPECT_NE(log.find("        0 <= PORT <= 65535"), std::string::npos);
    EXPECT_NE(log.find("Invalid IP address"), std::string::npos);
    EXPECT_NE(log.find("sigterm_handler[48]"), std::string::npos);
    EXPECT_EQ(log.find("waitpid error"), std::string::npos);
    // Under the ident "main" with the daemon facility: <29> at notice, <27> at error priority.
    const auto lineWith = [&log](const std::string& text) {
        for (const auto& line : textLines(log)) {
            if (line.find(text) != std::string::npos) {
                return line;
            }
        }
        return std::string();
    };
    EXPECT_EQ(lineWith("main[309] Start").rfind("<29>main[", 0), 0u) << log;
    EXPECT_EQ(lineWith("sigterm_handler[48]").rfind("<29>main[", 0), 0u) << log;
    EXPECT_EQ(lineWith("Invalid IP address").rfind("<27>main[", 0), 0u) << log;
}

TEST_F(EthcTools, VidxmitUsageCases)
{
    // No arguments, an unknown option, and a MAC text of 64 digits. The usage text comes with
    // status 0, so the absent pid file is what shows that no daemon was left behind.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"-x"}, {"-1", std::string(64, '0') + ",192.0.2.20,5004,v,96,0"}}) {
        std::vector<std::string> argv = {toolPath("vidxmit")};
        argv.insert(argv.end(), args.begin(), args.end());
        const stTOOL_RUN_t r = runTool(argv);
        EXPECT_EQ(r.status, 0);
        const auto lines = textLines(r.out);
        ASSERT_GE(lines.size(), 26u) << r.out;
        EXPECT_EQ(lines[0], "Usage: ");
        EXPECT_EQ(lines[1], "   vidxmit <stream ID> <MAC>,<IPv4>,<PORT>,<Format>,<pt>,<YUV width>");
    }
    EXPECT_FALSE(root.exists("/run/vidxmit.pid"));
}

TEST_F(EthcTools, TagxmitProgramsIndexes29To31AndSendsTheMetaBlock)
{
    // tagxmit stays in the foreground, so it is held as a child and stopped directly instead of
    // through the pid file. The formats m and meta are both accepted.
    ChildProcess child({toolPath("tagxmit"), "-0", kMac + ",192.0.2.20,5200,m,107", "-5",
                        kMac + ",192.0.2.20,5202,m,107", "-f", kMac + ",192.0.2.21,5204,meta,107"});
    ASSERT_TRUE(child.start());
    // Meta probes of stream 1 are answered with their word 4; each is sent as a record too.
    ASSERT_TRUE(waitForReceiver(10, 11, 4, [](uint32_t probe) {
        std::vector<uint32_t> w(16, 0);
        w[0] = 0xBBBB1111u;
        w[4] = probe;
        w[5] = 1;
        return w;
    }));
    auto entries = streamEntries();
    ASSERT_EQ(entries.size(), 3u);
    for (uint32_t b = 0; b < 3; ++b) {
        // The three streams have templates of their own in slots 32 to 34, even though the first
        // two share a destination.
        EXPECT_EQ(entries[29 + b][1], 32 + b);
        EXPECT_EQ(entries[29 + b][3], 107u);
        EXPECT_EQ(entries[29 + b][4], 0x12345678u + b);
    }
    std::vector<uint32_t> meta(16, 0);
    meta[0] = 0xBBBB1111u;
    meta[5] = 1;
    ethc->clear();  // the probes' records
    const uint64_t since = sim.logNext();
    EXPECT_EQ(sim.sendFrame(10, wordBytes(meta)), 1);
    EXPECT_EQ(sim.waitForLog(1, since, 11).size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return ethc->records().size() == 1; }));
    EXPECT_EQ(ethc->records()[0], (std::vector<uint32_t>{0, 0x8D21030Eu, 0x4A050010u, 40, 0}));
    ASSERT_TRUE(child.stop(SIGTERM));
    EXPECT_EQ(child.exitStatus(), 0);

    // The failures differ in status: a wrong format or an unknown option ends with 255, while a
    // missing device prints its message and ends with 0.
    const stTOOL_RUN_t wrong = runTool({toolPath("tagxmit"), "-0", kMac + ",192.0.2.20,5200,v,107"});
    EXPECT_EQ(wrong.status, 255);
    EXPECT_EQ(wrong.out, "Wrong Format\n");
    const stTOOL_RUN_t unknown = runTool({toolPath("tagxmit"), "-z"});
    EXPECT_EQ(unknown.status, 255);
    EXPECT_EQ(textLines(unknown.out).at(1), "   vidxmit <stream ID> <MAC>,<IPv4>,<PORT>,<Format>,<pt>,<0>");
    ethc.reset();
    const stTOOL_RUN_t missing = runTool({toolPath("tagxmit"), "-0", kMac + ",192.0.2.20,5200,m,107"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, "/dev/ethc0 does not exist\n");
}

// A UDP socket on the loopback address that stands for vidloop's destination. Tests create it and
// check bound() before they start the tool, so that datagrams queue in the socket until take()
// reads them. It owns the descriptor and closes it at the end.
class Receiver {
public:
    explicit Receiver(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Receiver() { ::close(fd_); }
    bool bound() const { return bound_; }
    // Datagrams until count arrived or 300 ms pass without one.
    std::vector<std::string> take(size_t count)
    {
        // The result may be shorter than count. Tests use this to prove that nothing more arrives:
        // they ask for two datagrams and expect one.
        std::vector<std::string> out;
        while (out.size() < count) {
            pollfd p = {fd_, POLLIN, 0};
            if (::poll(&p, 1, 500) <= 0) {
                break;
            }
            char buffer[2048];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n >= 0) {
                out.emplace_back(buffer, static_cast<size_t>(n));
            }
        }
        return out;
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

TEST_F(EthcTools, VidloopSendsTheRingsPacketsAndWrapsAfter256)
{
    Receiver receiver(5004);
    ASSERT_TRUE(receiver.bound());
    ChildProcess::Options options;
    // Without options the tool takes its destination from this variable and sends to port 5004,
    // where the receiver listens.
    options.env.push_back({"AM_VIDLOOP_DESTINATION", "127.0.0.1"});
    ChildProcess child({toolPath("vidloop")}, options);
    ASSERT_TRUE(child.start());
    ASSERT_TRUE(waitForNoticeReceiver());
    EXPECT_TRUE(child.waitForStdout("Destination IP 127.0.0.1:5004\n"));
    const auto lpb = streamEntries();
    ASSERT_EQ(lpb.size(), 1u);
    EXPECT_EQ(lpb.begin()->second, (std::vector<uint32_t>{0, 32, 1472, 96, 0x12345678, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // vidloop sends the parameter block itself; the vidxmit and tagxmit tests look for none.
    ASSERT_EQ(ofKind(kParam).size(), 1u);
    EXPECT_EQ(words(ofKind(kParam)[0].bytes)[18], 0x4B000000u);

    // Eight frames of 36 units of 100 bytes: 288 packets, the ring wraps once.
    std::string frame;
    for (int u = 0; u < 36; ++u) {
        // Each unit is a 4-byte start code, a slice byte and 99 equal letters, 104 bytes in all.
        // The letter changes from unit to unit, so a packet out of order is noticed.
        frame += std::string(4, '\0') + std::string(1, 0x65) + std::string(99, static_cast<char>('A' + u % 26));
    }
    sim.writeMemory(kVideo, frame);
    // This stream is not the one vidloop sends. Were its units sent, the first take() would return
    // them along with the rest, and the count of 288 at the end would not hold.
    sendNotice(notice(0x100, 2, 2, kVideo, frame.size(), std::vector<uint32_t>(36, 100)));  // id 2: not ours
    std::vector<std::string> packets;
    for (int f = 0; f < 8; ++f) {  // taken per frame: the socket's buffer holds fewer than 288 datagrams
        sendNotice(notice(0x100, 2, 0, kVideo, frame.size(), std::vector<uint32_t>(36, 100)));
        const auto got = receiver.take(36);
        packets.insert(packets.end(), got.begin(), got.end());
    }
    ASSERT_EQ(packets.size(), 288u);
    for (size_t i = 0; i < packets.size(); ++i) {
        // Packet i is unit i % 36 of the frame: packet 37 is unit 1, at 1 * 104 + 4 = 108. Packets
        // from 256 on come from ring places used before, so stale contents would show here.
        ASSERT_EQ(packets[i], frame.substr((i % 36) * 104 + 4, 100)) << i;
    }
    EXPECT_EQ(ethc->packets(), 288);
    ASSERT_TRUE(child.stop(SIGTERM));
    EXPECT_EQ(child.exitStatus(), 0);
}

TEST_F(EthcTools, VidloopStreamAndAudioOptions)
{
    Receiver receiver(6000);
    ASSERT_TRUE(receiver.bound());
    {
        ChildProcess child({toolPath("vidloop"), "-v", "2", "-p", "6000", "-i", "127.0.0.1", "-t", "100"});
        ASSERT_TRUE(child.start());
        ASSERT_TRUE(waitForNoticeReceiver());
        std::string unit = std::string(4, '\0') + std::string(1, 0x41) + std::string(9, 'x');
        sim.writeMemory(kVideo, unit);
        // With -v 2 the notice for stream 0 is released but not sent. Both notices point at the
        // same unit, so it is the number of datagrams that shows it.
        sendNotice(notice(0x100, 2, 0, kVideo, 14, {10}));
        sendNotice(notice(0x100, 2, 2, kVideo, 14, {10}));
        EXPECT_EQ(receiver.take(2), (std::vector<std::string>{unit.substr(4)}));
        EXPECT_EQ(streamEntries().count(2), 1u);
        ASSERT_TRUE(child.stop(SIGTERM));
    }
    // The second child's probes must not meet the first one's channel, and its records must not
    // mix with the earlier ones, hence the wait and the clear.
    sim.waitForChannelClosed(kNotice);
    ethc->clear();
    {
        ChildProcess child({toolPath("vidloop"), "-a", "-p", "6000", "-i", "127.0.0.1"});
        ASSERT_TRUE(child.start());
        ASSERT_TRUE(waitForNoticeReceiver());
        sim.writeMemory(kAudio, std::string(16, '\0') + "seven..aac-data");
        sendNotice(notice(0x100, 2, 0, kVideo, 14, {10}));  // no video callback in audio mode
        sendNotice(notice(0x200, 0, 1, kAudio + 16, 15));
        const auto got = receiver.take(2);
        ASSERT_EQ(got.size(), 1u);
        // The prefix is 8 bytes: the length 15 + 7 = 22 in the first and seven zeros after it. The
        // frame's own 15 bytes follow unchanged.
        EXPECT_EQ(got[0], std::string(1, static_cast<char>(22)) + std::string(7, '\0') + "seven..aac-data");
        ASSERT_EQ(ethc->records().size(), 1u);
        EXPECT_EQ(ethc->records()[0][1], 0x84300301u);
        ASSERT_TRUE(child.stop(SIGTERM));
    }
    const stTOOL_RUN_t help = runTool({toolPath("vidloop"), "-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(textLines(help.out).at(1), "  vidxmitloop");
    // An address text of 32 characters is refused with the usage text.
    const stTOOL_RUN_t tooLong = runTool({toolPath("vidloop"), "-i", std::string(32, '1')});
    EXPECT_EQ(textLines(tooLong.out).at(0), "Usage:");
}

}  // namespace
