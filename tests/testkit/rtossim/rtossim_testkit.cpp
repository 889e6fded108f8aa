// Test side of the simulated RTOS: process start and stop, typed control requests.
#include "rtossim_testkit.h"

#include "am_path.h"
#include "cmfwk_memory.h"

#include <cstring>
#include <stdexcept>

namespace am::testkit {

using nlohmann::json;

// Starts the simulator as a child process and drives it with JSON requests over its control
// socket. Both constructors end in start(), which launches the process and polls until the control
// client connects; stop() drops that client before it ends the process. The typed helpers build a
// JSON object, send it through call(), which throws on a refusal, and pick the field they need
// from the reply. The waiting helpers repeat such requests through waitUntil(). Free functions
// convert between words and bytes, and a test environment holds one sandbox and simulator for the
// whole program.
RtosSim::RtosSim() : program_(AM_RTOSSIM_PATH)
{
    options_.env.push_back({"AM_CAMERA_LOG_TARGET", "stderr"});
    // A level already set in the test's own environment is left alone.
    if (std::getenv("AM_CAMERA_LOG_LEVEL") == nullptr) {
        options_.env.push_back({"AM_CAMERA_LOG_LEVEL", "info"});
    }
    start();
}

RtosSim::RtosSim(std::string program, ChildProcess::Options options)
    : program_(std::move(program)), options_(std::move(options))
{
    start();
}

RtosSim::~RtosSim()
{
    stop();
}

void RtosSim::start()
{
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{program_}, options_);
    if (!process_->start()) {
        throw std::runtime_error("rtossim: " + process_->error());
    }
    control_ = std::make_unique<rtossim::ClControlClient>();
    const std::string path = am::devicePath(cmfwk::kControlSocket);
    std::string error;
    // A process that has exited also ends the wait, so an early failure is reported at once
    // instead of after ten seconds; that is why running() is checked again below.
    const bool up = waitUntil([&] { return !process_->running() ? true : control_->connect(path, &error); },
                              std::chrono::milliseconds(10000));
    if (!up || !process_->running()) {
        throw std::runtime_error("rtossim did not come up: " + error + "\n" + process_->stderrText());
    }
}

void RtosSim::stop()
{
    // Without a client, request() answers "not running" from here on. The process object is kept,
    // so output() can still be read after a stop.
    control_.reset();
    if (process_) {
        process_->stop(SIGTERM, std::chrono::milliseconds(10000));
    }
}

void RtosSim::restart()
{
    stop();
    start();
}

bool RtosSim::running()
{
    return process_ && process_->running();
}

std::string RtosSim::output() const
{
    return process_ ? process_->stderrText() : std::string();
}

json RtosSim::request(const json& request)
{
    if (!control_) {
        return {{"ok", false}, {"error", "rtossim not running"}};
    }
    return control_->request(request);
}

json RtosSim::call(const json& r)
{
    json reply = request(r);
    // A reply without an "ok" member counts as a refusal.
    if (!reply.value("ok", false)) {
        throw std::runtime_error("rtossim refused " + r.dump() + ": " + reply.value("error", std::string("?")));
    }
    return reply;
}

int RtosSim::addRule(json rule)
{
    rule["op"] = "rule";
    return call(rule)["id"].get<int>();
}

void RtosSim::clearRules()
{
    call({{"op", "clear_rules"}});
}

void RtosSim::reset()
{
    call({{"op", "reset"}});
}

void RtosSim::setFault(const std::string& name, bool on, json extra)
{
    // Set after the caller's members, so these three win over entries of the same name in extra.
    extra["op"] = "fault";
    extra["name"] = name;
    extra["on"] = on;
    call(extra);
}

int RtosSim::sendEvent(uint32_t cmdSet, uint32_t cmd, uint32_t n1, uint32_t n2, uint32_t n3, uint32_t n4)
{
    return call({{"op", "event"}, {"cmd_set", cmdSet}, {"cmd", cmd}, {"notify", {n1, n2, n3, n4}}})["delivered"]
        .get<int>();
}

int RtosSim::sendFrame(int channel, const std::string& bytes, json options)
{
    options["op"] = "frame";
    options["channel"] = channel;
    options["hex"] = toHex(bytes);
    const json reply = call(options);
    // -1 tells a reply without a numeric count apart from a frame that reached 0 processes.
    return reply["delivered"].is_number() ? reply["delivered"].get<int>() : -1;
}

std::vector<json> RtosSim::log(uint64_t since, int channel)
{
    json r = {{"op", "log"}, {"since", since}};
    if (channel >= 0) {
        r["channel"] = channel;
    }
    return call(r)["entries"].get<std::vector<json>>();
}

uint64_t RtosSim::logNext()
{
    // Only the reply's "next" matters here; passed later as since, it limits log() to messages
    // that arrive after this call.
    return call({{"op", "log"}, {"since", UINT64_MAX}})["next"].get<uint64_t>();
}

std::vector<json> RtosSim::waitForLog(size_t count, uint64_t since, int channel, std::chrono::milliseconds timeout)
{
    std::vector<json> entries;
    // Each try replaces entries, so after a time-out the caller gets the last, shorter list and
    // must check its size.
    waitUntil([&] { return (entries = log(since, channel)).size() >= count; }, timeout);
    return entries;
}

bool RtosSim::channelOpen(int channel)
{
    const json reply = call({{"op", "clients"}});
    for (const auto& c : reply["clients"]) {
        for (const auto& ch : c["channels"]) {
            if (ch.get<int>() == channel) {
                return true;
            }
        }
    }
    return false;
}

bool RtosSim::waitForChannel(int channel, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return channelOpen(channel); }, timeout);
}

bool RtosSim::waitForReceiver(int channel, std::chrono::milliseconds timeout)
{
    return waitUntil(
        [&] {
            const json reply = call({{"op", "clients"}});
            for (const auto& c : reply["clients"]) {
                // A client without a "receiving" list counts as having no callback yet.
                for (const auto& ch : c.value("receiving", json::array())) {
                    if (ch.get<int>() == channel) {
                        return true;
                    }
                }
            }
            return false;
        },
        timeout);
}

bool RtosSim::waitForChannelClosed(int channel, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return !channelOpen(channel); }, timeout);
}

void RtosSim::writeMemory(uint64_t address, const std::string& bytes)
{
    call({{"op", "mem_write"}, {"addr", address}, {"hex", toHex(bytes)}});
}

std::string RtosSim::readMemory(uint64_t address, size_t length)
{
    return fromHex(call({{"op", "mem_read"}, {"addr", address}, {"length", length}})["hex"].get<std::string>());
}

std::string RtosSim::readText(uint64_t address)
{
    return call({{"op", "mem_read"}, {"addr", address}, {"text", true}})["text"].get<std::string>();
}

std::string RtosSim::toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The unsigned type keeps bytes above 127 from giving a negative index: 0xAA gives 10 and 10,
    // so "aa".
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string RtosSim::fromHex(const std::string& hex)
{
    std::string bytes;
    // Takes two digits at a time and ignores a lone last one: "41f" gives the single byte 0x41.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::string wordBytes(const std::vector<uint32_t>& words)
{
    std::string bytes(words.size() * 4, '\0');
    if (!words.empty()) {
        std::memcpy(&bytes[0], words.data(), bytes.size());
    }
    return bytes;
}

std::vector<uint32_t> bytesWords(const std::string& bytes)
{
    // The division drops an incomplete last word: 10 bytes give 2 words, and the last 2 bytes are
    // left out.
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty()) {
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
    }
    return words;
}

std::string camlinkRequest(uint32_t mainCommand, uint32_t subCommand, uint32_t p1, uint32_t p2, uint32_t p3,
                           uint32_t p4)
{
    return wordBytes({0x5555AAAAu, 1, mainCommand, subCommand, p1, p2, p3, p4});
}

namespace {
// Filled between SetUp() and TearDown() only; root() and sim() dereference it unchecked, so they
// must not be called outside that span.
std::unique_ptr<stRTOS_WORLD_t> g_world;
}  // namespace

void RtosSimEnvironment::SetUp()
{
    g_world = std::make_unique<stRTOS_WORLD_t>();
}

void RtosSimEnvironment::TearDown()
{
    // Destroys the simulator before the root, in reverse order of the members, so the process is
    // stopped while its sandbox still exists.
    g_world.reset();
}

SandboxRoot& RtosSimEnvironment::root()
{
    return g_world->root;
}

RtosSim& RtosSimEnvironment::sim()
{
    return g_world->sim;
}

}  // namespace am::testkit
