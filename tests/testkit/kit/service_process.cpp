// Service programs under test: started in the sandbox with a log file, polled as the hub polls them.
#include "service_process.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace am::testkit {

// Runs programs with a log file of their own, lets tests wait on that log, and plays the hub's
// side of the message exchange. ServiceProcess hands the child its log target and level through
// the environment, and each log query reads the file afresh. TwinProcess runs a copy of sleep at a
// chosen path in the sandbox. FakeHub waits for a service's messages and builds its answers from
// the JSON text of the request. isQueuedMessage and blockWord let a test check a record and a word
// of the shared memory file.
bool ServiceProcess::waitForLogStill(std::size_t before, std::string& added, std::chrono::milliseconds still,
                                     std::chrono::milliseconds timeout) const
{
    std::size_t size = log().size();
    auto since = std::chrono::steady_clock::now();
    const bool stood = waitUntil([&] {
        const std::size_t now = log().size();
        // Each change of size restarts the still period, so a log that keeps changing runs into
        // the timeout and gives false.
        if (now != size) {
            size = now;
            since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since > still;
    }, timeout);
    // Read again after the wait, so added is filled on a timeout too; a log no longer than before
    // gives "".
    const std::string all = log();
    added = all.size() > before ? all.substr(before) : std::string();
    return stood;
}

stLOG_LINES_t logLines(const std::string& log)
{
    stLOG_LINES_t lines;
    std::istringstream text(log);
    for (std::string line; std::getline(text, line);) {
        // A line that sums up repeats is itself a written line, so it counts here as well as
        // through its number below.
        ++lines.written;
        const std::size_t times = line.rfind(" more times)");
        const std::size_t others = line.rfind(" more lines of other texts)");
        if (times != std::string::npos) {
            // In "x (12 more times)" the marker is at 5 and the last " (" before it at 1; 2
            // further on, atol reads 12 and stops at the space.
            lines.counted += std::atol(line.c_str() + line.rfind(" (", times) + 2);
        } else if (others != std::string::npos) {
            // Here the number follows "]: (", four characters long: "]: (7 more lines of other
            // texts)" adds 7.
            lines.counted += std::atol(line.c_str() + line.rfind("]: (", others) + 4);
        }
    }
    return lines;
}

namespace {

// Each start of a program in a test binary gets a log file of its own.
int nextLogNumber()
{
    // Counts over the whole process, not per name, so a program started again under the same name
    // does not write into its earlier log.
    static int n = 0;
    return ++n;
}

}  // namespace

ServiceProcess::ServiceProcess(const SandboxRoot& sandbox, const std::string& program, const std::string& name,
                               std::vector<std::pair<std::string, std::string>> env)
    : m_logPath(sandbox.path() + "/" + name + "." + std::to_string(nextLogNumber()) + ".log")
{
    ChildProcess::Options options;
    options.env = {{"AM_CAMERA_LOG_TARGET", "file:" + m_logPath}, {"AM_CAMERA_LOG_LEVEL", "debug"}};
    for (auto& e : env) {
        options.env.push_back(e);
    }
    m_child = std::make_unique<ChildProcess>(std::vector<std::string>{program}, options);
}

ServiceProcess::ServiceProcess(std::string logPath, const std::string& program, ChildProcess::Options options)
    : m_logPath(std::move(logPath))
{
    // The log entries go in front of the caller's, the same order as in the other constructor.
    options.env.insert(options.env.begin(), {{"AM_CAMERA_LOG_TARGET", "file:" + m_logPath},
                                             {"AM_CAMERA_LOG_LEVEL", "debug"}});
    m_child = std::make_unique<ChildProcess>(std::vector<std::string>{program}, std::move(options));
}

std::string ServiceProcess::log() const
{
    // A file that is not there yet reads as "", so waitForLog may be called before the program has
    // made its log.
    std::ifstream in(m_logPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ServiceProcess::waitForLog(const std::string& text, std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return log().find(text) != std::string::npos; }, timeout);
}

int ServiceProcess::countInLog(const std::string& text) const
{
    const std::string all = log();
    int count = 0;
    // Going on from at + 1 counts overlapping matches too: "aa" is found twice in "aaa".
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
        ++count;
    }
    return count;
}

namespace {

ChildProcess::Options twinOptions(const std::string& root)
{
    ChildProcess::Options options;
    options.env = {{"AM_CAMERA_ROOT", root}};
    return options;
}

}  // namespace

// The shell ignores SIGINT and then becomes the copied sleep: an ignored signal stays ignored
// across exec, and the pid stays the same. The twin thus outlives an interrupt and ends by itself
// after 30 seconds. An empty root stands for the sandbox's own.
TwinProcess::TwinProcess(const SandboxRoot& sandbox, const std::string& name, const std::string& root)
    : m_sandbox(sandbox),
      m_path(sandbox.path() + "/twin/" + name),
      m_child({"sh", "-c", "trap '' INT; exec " + m_path + " 30"}, twinOptions(root.empty() ? sandbox.path() : root))
{
}

::testing::AssertionResult TwinProcess::start()
{
    if (!m_sandbox.makeDirectory("/twin")) {
        return ::testing::AssertionFailure() << "no folder /twin";
    }
    // It has to be a copy: /proc/<pid>/exe names the real file, so a symlink would show up as the
    // system's sleep.
    if (runToEnd({"cp", "/bin/sleep", m_path}) != 0) {
        return ::testing::AssertionFailure() << "sleep not copied to " << m_path;
    }
    if (!m_child.start()) {
        return ::testing::AssertionFailure() << "not started: " << m_child.error();
    }
    // Until the exec the pid still shows another program. Once the link names m_path the trap is
    // in place too, since the shell sets it first.
    const bool seen = waitUntil([&] {
        char link[256] = {};
        const std::string exe = "/proc/" + std::to_string(m_child.pid()) + "/exe";
        // readlink adds no terminator; the zeroed array and the byte held back supply it.
        return readlink(exe.c_str(), link, sizeof(link) - 1) > 0 && std::string(link) == m_path;
    });
    if (!seen) {
        return ::testing::AssertionFailure() << "not seen as " << m_path;
    }
    return ::testing::AssertionSuccess();
}

std::optional<stIPCHEADER_t> FakeHub::nextMessage(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        auto answer = poll();
        // No answer and nothing-to-send are treated alike: pause 5 ms and poll again. With a
        // timeout of 0 no poll is made at all.
        if (answer && answer->id != IPC_NOTHING_TO_SEND) {
            return answer;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

namespace {

// The member of a serial request that names its item.
std::string itemKey(const nlohmann::json& body)
{
    // The library keeps members sorted by key, so of several candidates the alphabetically first
    // is taken: {"dest", "id", "port", "src", "zoom"} gives "zoom".
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.key() != "dest" && it.key() != "src" && it.key() != "port" && it.key() != "id") {
            return it.key();
        }
    }
    return "";
}

nlohmann::json answerBody(const stIPCHEADER_t& request)
{
    // With exceptions off, text that is no JSON parses to a discarded value; like any other
    // non-object it is replaced by an empty object. Members of a proper request, such as port and
    // id, are carried into the answer.
    nlohmann::json body = nlohmann::json::parse(recordText(request), nullptr, false);
    if (!body.is_object()) {
        body = nlohmann::json::object();
    }
    body["dest"] = "serial";
    body["src"] = "system";
    return body;
}

}  // namespace

std::optional<stIPCHEADER_t> FakeHub::announceSettings(const std::string& word)
{
    const nlohmann::json body = {{"dest", "serial"}, {"src", "system"}, {"shared memory", word}};
    return request(IPC_SYSTEM_SHARED_MEMORY, body.dump());
}

std::optional<stIPCHEADER_t> FakeHub::answerSuccess(const stIPCHEADER_t& original)
{
    nlohmann::json body = answerBody(original);
    // Only the item's value is replaced, so the answer keeps the request's other members.
    body[itemKey(body)] = "success";
    return request(original.id, body.dump());
}

std::optional<stIPCHEADER_t> FakeHub::answerError(const stIPCHEADER_t& original, int value, const std::string& detail)
{
    nlohmann::json body = answerBody(original);
    // Built anew rather than from the whole body, so other members of the request are left out. A
    // missing port becomes null and a missing id -1.
    nlohmann::json failure = {{"dest", "serial"}, {"src", "system"}, {"port", body.value("port", nlohmann::json())},
                              {"id", body.contains("id") ? body["id"] : nlohmann::json(-1)}};
    failure[itemKey(body)] = "error";
    failure["info"] = {{"value", value}, {"detail", detail}};
    return request(original.id, failure.dump());
}

std::optional<stIPCHEADER_t> FakeHub::answerQuery(const stIPCHEADER_t& original, const std::vector<int>& values)
{
    nlohmann::json body = answerBody(original);
    // The list becomes a JSON array under the item's key: values 1 and 2 give [1,2].
    body[itemKey(body)] = values;
    return request(original.id, body.dump());
}

std::optional<stIPCHEADER_t> FakeHub::sendVerdict(int id, const std::string& key, bool ok, int result)
{
    // result goes out only with "ng"; for an ok verdict it is ignored.
    nlohmann::json verdict = ok ? nlohmann::json{{"status", "ok"}}
                                : nlohmann::json{{"status", "ng"}, {"result", result}, {"detail", "busy"}};
    const nlohmann::json body = {{"dest", "serial"}, {"src", "system"}, {key, verdict}};
    return request(id, body.dump());
}

::testing::AssertionResult isQueuedMessage(const std::optional<stIPCHEADER_t>& record, int id,
                                           const std::string& text, int result)
{
    if (!record) {
        return ::testing::AssertionFailure() << "no message";
    }
    const stIPCHEADER_t expected = makeServiceRecord(id, text, result);
    // A request of a service that gives its requests a start deadline carries it instead of 0.
    const int32_t ahead = static_cast<int32_t>(static_cast<uint32_t>(record->result) - static_cast<uint32_t>(ipcMonotonicMs()));
    // The unsigned subtraction above stays right when the 32-bit clock wraps: 0x10 minus
    // 0xFFFFFFF0 is 0x20, so 32 ms ahead. A deadline passes only if the caller expects 0 and it
    // lies 1 to 600000 ms ahead; one already reached counts as a mismatch.
    const bool deadline = result == 0 && ahead > 0 && ahead <= 10 * 60 * 1000;
    // memcmp covers the whole data array, so the bytes behind the text must match a freshly made
    // record as well.
    if (record->id != id || recordText(*record) != text || record->length != expected.length ||
        (record->result != result && !deadline) || std::memcmp(record->data, expected.data, sizeof(expected.data)) != 0) {
        return ::testing::AssertionFailure()
               << "got id " << record->id << " text '" << recordText(*record) << "' length " << record->length
               << " result " << record->result << "; want id " << id << " text '" << text << "' length "
               << expected.length << " result " << result;
    }
    return ::testing::AssertionSuccess();
}

std::optional<int32_t> blockWord(const SandboxRoot& sandbox, std::size_t offset)
{
    const std::string bytes = sandbox.readFile("/run/shm/camera.conf");
    // A missing file reads as "" and ends here too. Offset 8 needs at least 12 bytes.
    if (bytes.size() < offset + 4) {
        return std::nullopt;
    }
    int32_t word;
    // Copied rather than cast, since the offset need not be aligned for an int32_t; the bytes are
    // taken in the machine's own order.
    std::memcpy(&word, bytes.data() + offset, sizeof(word));
    return word;
}

}  // namespace am::testkit
