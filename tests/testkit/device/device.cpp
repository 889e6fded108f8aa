// The whole simulated device for a test: the programs of the shared list, started as scripts/device.sh does.
#include "device.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace am::testkit {

using nlohmann::json;

namespace {

// Runs the listed programs as one device in a sandbox and gives tests a handle on each. Starting
// prepares settings, media, network link and display, launches the programs in list order and can
// wait until the hub, the serial line and the LAN service are ready. Each launch adds a log path
// to the program's entry, and most waits search those logs for fixed lines. Two simulators live in
// kit objects and the rest in ServiceProcess, a difference that process() hides. Destruction stops
// everything before it searches the error output. The list files are read here, without empty
// lines and # lines.
std::vector<std::string> listLines(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

// The folder known at run time goes before the one compiled in, which serves only when the sandbox
// names none.
std::string buildTree()
{
    const std::string dir = SandboxRoot::buildDir();
    return dir.empty() ? AM_DEVICE_BUILD_DIR : dir;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The hub's log line on each entry into the live camera.
const char* const kCameraEntry = "]: ClStateCamera\n";

// The hub's entry into the region choice, and the screen's.
const char* const kRegionChoiceEntry = "]: ClStateDestination\n";
const char* const kRegionChoiceScreen = "screen name :QML_SCENE_DESTINATION\n";

// The last lines of a log, for a failure's message.
std::string logEnd(const std::string& text)
{
    constexpr std::size_t kShown = 4000;
    // The cut moves on to the next line break, so the message begins with a whole line. If the
    // last 4000 bytes hold no line break, npos + 1 wraps to 0 and the whole text is returned.
    return text.size() <= kShown ? text : text.substr(text.find('\n', text.size() - kShown) + 1);
}

// Why a program that was sent SIGTERM fails the test.
std::string notEnded(const std::string& name, const std::string& log)
{
    return name + " did not end within " + std::to_string(kStopLimit.count()) + " ms of SIGTERM; its log ends:\n" + logEnd(log);
}

// A request of the line that portward answers from the settings block, without the hub.
const char* const kLineProbe = "@MNG;RES";

// The pause scripts/device.sh makes after each start.
constexpr std::chrono::milliseconds kStartPause{300};

}  // namespace

std::vector<stDEVICE_PROGRAM_t> devicePrograms()
{
    std::vector<stDEVICE_PROGRAM_t> programs;
    for (const std::string& path : listLines(AM_DEVICE_PROGRAMS)) {
        // The name is what follows the last slash: "a/b/prog" gives "prog". A line without a slash
        // is its own name, since npos + 1 is 0. List order is kept, and it is the order of
        // starting.
        programs.push_back({path.substr(path.rfind('/') + 1), path});
    }
    return programs;
}

Device::Device()
{
    for (auto& program : devicePrograms()) {
        stPROGRAM_t entry;
        entry.program = program;
        m_programs.push_back(std::move(entry));
    }
}

Device::~Device()
{
    // The programs must have ended before the error files are read, or a report written during
    // shutdown would be missed.
    stopAll();
    checkSanitizers();
}

Device::stPROGRAM_t* Device::find(const std::string& name)
{
    for (auto& entry : m_programs) {
        if (entry.program.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

const Device::stPROGRAM_t* Device::find(const std::string& name) const
{
    // The cast is sound because the search changes nothing; the result is const again for the
    // caller.
    return const_cast<Device*>(this)->find(name);
}

// Call this exactly once per start, because it appends the new log path that callers then read as
// entry.logs.back(). The number of earlier starts makes the names distinct: portward logs to
// portward.log first and to portward.1.log on its second start, with .out and .err files of the
// same base.
ChildProcess::Options Device::optionsFor(stPROGRAM_t& entry)
{
    const std::string& name = entry.program.name;
    const std::string base = m_sandbox.path() + "/log/" + name + (entry.logs.empty() ? "" : "." + std::to_string(entry.logs.size()));
    entry.logs.push_back(base + ".log");
    ChildProcess::Options options;
    options.stdoutPath = base + ".out";
    options.stderrPath = base + ".err";
    // Only the screen service gets the Xvfb display, which start() brings up before any program.
    if (name == "panelward") {
        options.env = {{"DISPLAY", m_display.display()}, {"QT_QPA_PLATFORM", "xcb"}, {"QT_QUICK_BACKEND", "software"}};
    } else {
        // Qt programs other than the screen service draw on the offscreen platform.
        options.env = {{"QT_QPA_PLATFORM", "offscreen"}};
    }
    return options;
}

::testing::AssertionResult Device::start(const Options& options)
{
    // Names are checked before the sandbox is touched, so a misspelt one fails at once instead of
    // quietly leaving a program out.
    for (const auto& name : options.only) {
        if (find(name) == nullptr) {
            return ::testing::AssertionFailure() << "no program " << name << " in the device's list";
        }
    }
    if (!m_sandbox.makeDirectory("/log")) {
        return ::testing::AssertionFailure() << "no log folder";
    }
    // The whole device starts as at a boot: what a hub kept under /run is gone.
    m_sandbox.remove("/run/kelvane_state.json");
    // A first start means no camera.json, and it takes precedence over a region. With neither
    // option the settings stay as an earlier start left them.
    if (options.firstStart) {
        m_sandbox.remove("/usr/share/setting/camera.json");
    } else if (!options.region.empty()) {
        const std::string factory = m_sandbox.readFile("/usr/share/factorysettings/factorysetting_" + options.region + ".json");
        if (factory.empty() || !m_sandbox.writeFile("/usr/share/setting/camera.json", factory)) {
            return ::testing::AssertionFailure() << "no factory settings of region " << options.region;
        }
    }
    // The media, as the device script lays them out the first time.
    for (const std::string& line : listLines(AM_DEVICE_MEDIA)) {
        std::istringstream words(line);
        std::vector<std::string> argv{buildTree() + "/tools/dcfmedia/dcfmedia"};
        for (std::string word; words >> word;) {
            argv.push_back(word);
        }
        // The first word of a media line names the folder under /run. Media that is already there
        // is kept, so a second start does not make it again, and a line of blanks leaves only the
        // tool's path and is skipped.
        if (argv.size() > 1 && !m_sandbox.exists("/run/" + argv[1] + "/DCIM") && runToEnd(argv) != 0) {
            return ::testing::AssertionFailure() << "dcfmedia " << line << " failed";
        }
    }
    if (options.lanLink) {
        if (auto link = lanLink(); !link) {
            return link;
        }
    }
    // The screen's output: an 800 x 480 Xvfb of its own.
    if (auto shown = m_display.start(); !shown) {
        return shown;
    }
    bool hub = false;
    // Logs of earlier starts still count, so the wait must be for one entry more than there are
    // now: after 3 entries, start() waits for the fourth.
    const int liveBefore = countInLog("kelvane", kCameraEntry);
    const int choiceBefore = countInLog("kelvane", kRegionChoiceEntry);
    for (auto& entry : m_programs) {
        const std::string& name = entry.program.name;
        // A program listed in later is marked as selected too, although this loop passes over it
        // and leaves its start to the test.
        entry.selected = options.only.empty() || contains(options.only, name);
        if (!entry.selected || contains(options.later, name)) {
            continue;
        }
        if (auto started = startProgram(name); !started) {
            return started;
        }
        hub = hub || name == "kelvane";
        std::this_thread::sleep_for(kStartPause);
    }
    // Waiting makes sense only if this call started the hub; a start of other programs alone
    // returns right after the last pause.
    if (options.waitForLive && hub) {
        return options.firstStart ? waitForRegionChoice(choiceBefore + 1) : waitForLiveCamera(liveBefore + 1);
    }
    return ::testing::AssertionSuccess();
}

int Device::liveCameraEntries() const { return countInLog("kelvane", kCameraEntry); }

::testing::AssertionResult Device::waitForLiveCamera(int count, std::chrono::milliseconds timeout, bool screen)
{
    // One deadline covers all steps below, so each later wait gets only what the earlier ones
    // left.
    const auto end = std::chrono::steady_clock::now() + timeout;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    };
    auto entries = [&] { return countInLog("kelvane", kCameraEntry); };
    // The wait also ends when the hub dies, so a crash fails the test without using up the
    // timeout. The second running check is needed because waitUntil returns true in both cases.
    if (!waitUntil([&] { return entries() >= count || !running("kelvane"); }, timeout) ||
        !running("kelvane")) {
        return ::testing::AssertionFailure() << "the hub is not in the live camera\n" << log("kelvane") << errors("kelvane");
    }
    // Only the hub's latest log is searched, as the same line from an earlier start would satisfy
    // the wait too soon.
    if (screen && running("panelward") &&
        !waitUntil([&] { return lastLog("kelvane").find("]: Init start ") != std::string::npos; }, left())) {
        return ::testing::AssertionFailure() << "the screen's start-up picture not hidden\n" << log("panelward");
    }
    return waitForLineAndLan(end);
}

// A program that is unknown or was never started has no log path; the stream then fails to open
// and the text is empty.
std::string Device::lastLog(const std::string& name) const
{
    const stPROGRAM_t* program = find(name);
    std::ifstream in(program == nullptr || program->logs.empty() ? std::string() : program->logs.back());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

::testing::AssertionResult Device::waitForLineAndLan(std::chrono::steady_clock::time_point end)
{
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    };
    // The line is probed only if a portward runs and this object holds the other end, so devices
    // started without it pass straight on.
    if (ChildProcess* port = process("portward"); port != nullptr && port->running() && m_serial && !lineAnswers(end)) {
        return ::testing::AssertionFailure() << "portward does not answer on its port\n" << log("portward");
    }
    // lanward answers busy until it has heard the hub's announcement, which a loaded machine sends late.
    if (running("lanward") &&
        !waitUntil([&] { return lastLog("lanward").find("]: ON_IPC_SYSTEM_SHARED_MEMORY") != std::string::npos; },
                   left())) {
        return ::testing::AssertionFailure() << "lanward has not heard the hub's announcement\n" << log("lanward");
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Device::waitForRegionChoice(int count, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    if (!waitUntil([&] { return countInLog("kelvane", kRegionChoiceEntry) >= count || !running("kelvane"); }, timeout) ||
        !running("kelvane")) {
        return ::testing::AssertionFailure() << "the hub does not wait for the region\n" << log("kelvane") << errors("kelvane");
    }
    // The screen reports its choice once a start; a screen started before the hub has reported it already.
    const stPROGRAM_t* screen = find("panelward");
    // One log per start means one expected report per start: a screen started twice must have
    // logged its choice twice.
    const int screens = screen != nullptr ? static_cast<int>(screen->logs.size()) : 0;
    if (running("panelward") &&
        !waitUntil([&] { return countInLog("panelward", kRegionChoiceScreen) >= screens; }, timeout)) {
        return ::testing::AssertionFailure() << "the screen shows no region choice\n" << log("panelward");
    }
    return waitForLineAndLan(end);
}

::testing::AssertionResult Device::startProgram(const std::string& name)
{
    stPROGRAM_t* entry = find(name);
    if (entry == nullptr) {
        return ::testing::AssertionFailure() << "no program " << name;
    }
    if (running(name)) {
        return ::testing::AssertionFailure() << name << " runs already";
    }
    entry->selected = true;
    if (name == "rtossim" || name == "uvchost") {
        const std::string exe = buildTree() + "/" + entry->program.path;
        // Their kits start them and hold their control sockets; they log as the services do.
        ChildProcess::Options logged = optionsFor(*entry);
        logged.env.push_back({"AM_CAMERA_LOG_TARGET", "file:" + entry->logs.back()});
        logged.env.push_back({"AM_CAMERA_LOG_LEVEL", "debug"});
        try {
            if (name == "rtossim") {
                // The old simulator is destroyed before the new one is built. A plain assignment
                // would construct the new one first, with both alive at once.
                m_rtos.reset();
                m_rtos = std::make_unique<RtosSim>(exe, logged);
            } else {
                m_uvchost.reset();
                m_uvchost = std::make_unique<UvcHost>(exe, logged);
            }
        } catch (const std::exception& e) {
            // The kit constructors report failure by throwing. The pointer was reset before, so it
            // stays empty and process() returns nullptr for this program.
            return ::testing::AssertionFailure() << e.what();
        }
        return ::testing::AssertionSuccess();
    }
    if (name == "portward") {
        // The serial line: the service's end and the controller's end of one pty pair. The pair
        // ends with the process that held its service end (a device's UART stays): each start
        // gets a new one.
        m_serial.reset();
        m_serial = std::make_unique<SerialLine>(m_sandbox);
        if (!m_serial->ok()) {
            return ::testing::AssertionFailure() << m_serial->error();
        }
    }
    return startService(*entry);
}

::testing::AssertionResult Device::startService(stPROGRAM_t& entry)
{
    const std::string exe = buildTree() + "/" + entry.program.path;
    ChildProcess::Options options = optionsFor(entry);  // adds this start's log
    // The assignment destroys the ServiceProcess held so far, so a caller that needs the old one
    // alive must move it out first, as startByHand does.
    entry.service = std::make_unique<ServiceProcess>(entry.logs.back(), exe, std::move(options));
    if (!entry.service->start()) {
        return ::testing::AssertionFailure() << entry.program.name << ": " << entry.service->child().error();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Device::startByHand(const std::string& name)
{
    stPROGRAM_t* entry = find(name);
    // The two simulators are refused because each has a single kit object, which leaves no way to
    // keep an old one beside a new one.
    if (entry == nullptr || name == "rtossim" || name == "uvchost") {
        return ::testing::AssertionFailure() << "no service " << name;
    }
    if (!running(name)) {
        return startProgram(name);
    }
    // The line stays: the new portward opens the same port once the one before has let it go.
    m_replaced.push_back(std::move(entry->service));
    return startService(*entry);
}

// The pointer belongs to the kit object or the service entry and is dangling once that program is
// started again or stopAll has reset the kits, so fetch it anew rather than keep it.
ChildProcess* Device::process(const std::string& name)
{
    if (name == "rtossim") {
        return m_rtos ? &m_rtos->process() : nullptr;
    }
    if (name == "uvchost") {
        return m_uvchost ? &m_uvchost->process() : nullptr;
    }
    stPROGRAM_t* entry = find(name);
    return entry != nullptr && entry->service ? &entry->service->child() : nullptr;
}

bool Device::running(const std::string& name)
{
    ChildProcess* child = process(name);
    return child != nullptr && child->running();
}

bool Device::signal(const std::string& name, int sig)
{
    ChildProcess* child = process(name);
    return child != nullptr && child->signal(sig);
}

bool Device::waitForExit(const std::string& name, std::chrono::milliseconds timeout)
{
    ChildProcess* child = process(name);
    return child != nullptr && child->waitForExit(timeout);
}

bool Device::stopProgram(const std::string& name, std::chrono::milliseconds timeout)
{
    ChildProcess* child = process(name);
    if (child == nullptr) {
        return false;
    }
    // A process halted by SIGSTOP does not act on SIGTERM until it is continued, so a paused
    // program would otherwise run into the timeout.
    child->signal(SIGCONT);
    return child->stop(SIGTERM, timeout);
}

::testing::AssertionResult Device::restart(const std::string& name)
{
    // A program that has already ended is simply started, so this also serves after a crash or a
    // kill.
    if (running(name) && !stopProgram(name)) {
        return ::testing::AssertionFailure() << notEnded(name, log(name));
    }
    return startProgram(name);
}

::testing::AssertionResult Device::stallWithARecordQueued(const std::string& name, const std::function<bool()>& queue,
                                                          const std::function<bool()>& queued,
                                                          std::chrono::milliseconds stall)
{
    // The order matters: the hub is held while the record is made, and it goes on only after the
    // target is stopped. So the two do not run side by side between queueing and the stall.
    if (!pause("kelvane")) {
        return ::testing::AssertionFailure() << "the hub could not be held";
    }
    const bool made = queue();
    const bool waiting = made && waitUntil(queued, std::chrono::seconds(5));
    const bool stopped = pause(name);
    // The hub is resumed before any result is looked at, so a failed queue step does not leave it
    // held.
    const bool hubOn = resume("kelvane");
    if (!made || !waiting) {
        return ::testing::AssertionFailure() << "no record waits in " << name << "; its log ends:\n" << logEnd(log(name));
    }
    if (!stopped || !hubOn) {
        return ::testing::AssertionFailure() << name << " could not be stopped or the hub not resumed";
    }
    std::this_thread::sleep_for(stall);
    if (!resume(name)) {
        return ::testing::AssertionFailure() << name << " could not be resumed";
    }
    return ::testing::AssertionSuccess();
}

void Device::stopAll()
{
    // All at once, the hub first; each has kStopLimit from its signal.
    const auto signalled = std::chrono::steady_clock::now();
    // All signals go out before the first wait, so the programs shut down in parallel and share
    // one limit instead of adding up theirs.
    for (auto it = m_programs.rbegin(); it != m_programs.rend(); ++it) {
        if (ChildProcess* child = process(it->program.name); child != nullptr && child->running()) {
            child->signal(SIGCONT);
            child->signal(SIGTERM);
        }
    }
    for (auto it = m_programs.rbegin(); it != m_programs.rend(); ++it) {
        ChildProcess* child = process(it->program.name);
        if (child == nullptr || !child->running()) {
            continue;
        }
        // The rest of the shared limit, never negative: if an earlier program used it all, this
        // one gets 0 ms and must already have ended.
        const auto left = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                     signalled + kStopLimit - std::chrono::steady_clock::now()));
        if (!child->waitForExit(left)) {
            ADD_FAILURE() << notEnded(it->program.name, log(it->program.name));
            // The failure is recorded, yet the program is killed all the same so that it does not
            // outlive the test.
            child->stop(SIGKILL, std::chrono::seconds(5));
        }
    }
    for (auto& replaced : m_replaced) {
        if (replaced->child().running() && !replaced->child().stop(SIGTERM, kStopLimit)) {
            ADD_FAILURE() << "a program replaced by hand did not end: its log ends:\n" << logEnd(replaced->log());
        }
    }
    m_replaced.clear();
    // The kits and the serial line go last, after the programs that talk through them have been
    // told to end and waited for.
    m_rtos.reset();
    m_uvchost.reset();
    m_serial.reset();
}

void Device::checkSanitizers()
{
    for (auto& entry : m_programs) {
        for (std::size_t i = 0; i < entry.logs.size(); ++i) {
            // Dropping the four characters of ".log" gives the base shared with the error file:
            // portward.1.log leads to portward.1.err. Every start is looked at, not just the
            // latest.
            const std::string base = entry.logs[i].substr(0, entry.logs[i].size() - 4);
            std::ifstream in(base + ".err");
            std::stringstream text;
            text << in.rdbuf();
            const std::string err = text.str();
            if (err.find("ERROR: AddressSanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos) {
                ADD_FAILURE() << entry.program.name << " (start " << i + 1 << ") reported a sanitizer error:\n" << err;
            }
        }
    }
}

// Joins the logs of all starts, oldest first. Counts therefore grow across restarts; lastLog is
// for text that must come from the current run.
std::string Device::log(const std::string& name) const
{
    const stPROGRAM_t* entry = find(name);
    std::string all;
    if (entry != nullptr) {
        for (const auto& path : entry->logs) {
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            all += text.str();
        }
    }
    return all;
}

// Unlike log(), this covers only the process held now and is empty when there is none.
std::string Device::errors(const std::string& name)
{
    ChildProcess* child = process(name);
    return child != nullptr ? child->stderrText() : std::string();
}

bool Device::waitForLog(const std::string& name, const std::string& text, std::chrono::milliseconds timeout) const
{
    // Text from an earlier start matches as well, so after a restart wait for a higher count or
    // use lastLog.
    return waitUntil([&] { return log(name).find(text) != std::string::npos; }, timeout);
}

int Device::countInLog(const std::string& name, const std::string& text) const
{
    const std::string all = log(name);
    int count = 0;
    // The search moves on by one character, so overlapping matches count: "aa" is found twice in
    // "aaa".
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
        ++count;
    }
    return count;
}

RtosSim& Device::rtos()
{
    if (!m_rtos) {
        throw std::runtime_error("rtossim not started");
    }
    return *m_rtos;
}

UvcHost& Device::uvchost()
{
    if (!m_uvchost) {
        throw std::runtime_error("uvchost not started");
    }
    return *m_uvchost;
}

SerialLine& Device::serial()
{
    if (!m_serial) {
        throw std::runtime_error("portward not started: no serial line");
    }
    return *m_serial;
}

std::optional<json> Device::lan(const std::string& request, std::chrono::milliseconds timeout, int host)
{
    const auto text = lanText(request, timeout, host);
    if (!text) {
        return std::nullopt;
    }
    // This cannot throw on a malformed answer, because lanText returns only text that json::accept
    // has taken.
    return json::parse(*text);
}

std::optional<std::string> Device::lanText(const std::string& request, std::chrono::milliseconds timeout, int host)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::unique_ptr<LanClient> client;
    // lanward may still be binding its port right after a start.
    waitUntil(
        [&] {
            // Each attempt needs a client of its own, since the connection is made in the
            // constructor.
            client = std::make_unique<LanClient>(host);
            return client->connected();
        },
        std::chrono::seconds(5), std::chrono::milliseconds(50));
    if (!client->connected() || !client->send(request)) {
        return std::nullopt;
    }
    // Connecting has its own limit of 5 seconds but counts against the timeout; if it used that
    // up, the answer is given 0 ms and not a negative time.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    auto answer = client->receive(std::max(left, std::chrono::milliseconds(0)));
    if (!answer || !json::accept(*answer)) {
        return std::nullopt;
    }
    return answer;
}

::testing::AssertionResult Device::lanLink()
{
    // The link is added once per Device, so later starts and direct calls find it in place and
    // succeed at once.
    if (!m_lanLink) {
        if (!addTestLink("eth0", std::string(kDeviceLanAddress) + "/24")) {
            return ::testing::AssertionFailure() << "no LAN link";
        }
        m_lanLink = true;
    }
    return ::testing::AssertionSuccess();
}

bool Device::lineAnswers(std::chrono::steady_clock::time_point end)
{
    ChildProcess* port = process("portward");
    // With no portward running there is nothing to wait for, so this counts as success, not as an
    // answer.
    if (port == nullptr || !port->running()) {
        return true;
    }
    // The process id marks which portward has answered. A restarted or replaced one has another id
    // and is probed again, while later requests to the same one skip the probe.
    if (m_lineAnswered == port->pid()) {
        return true;
    }
    // A portward just started reads no frame before it holds its end of the line, and drops what
    // came before it cleared its input there.
    auto left = [&] {
        return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          end - std::chrono::steady_clock::now()));
    };
    SerialLine& line = serial();
    if (!waitUntil([&] { return line.openedBy(port->pid()); }, left(), std::chrono::milliseconds(2)) ||
        !line.waitForAnswer(kLineProbe, left())) {
        return false;
    }
    m_lineAnswered = port->pid();
    return true;
}

std::string Device::serialAsk(const std::string& payload, std::chrono::milliseconds timeout)
{
    SerialLine& line = serial();
    const auto end = std::chrono::steady_clock::now() + timeout;
    if (!lineAnswers(end)) {
        return "";
    }
    // Bytes left from earlier traffic are dropped first, or an old frame could be read as the
    // answer to this request.
    line.drain();
    if (!line.writeFrame(payload)) {
        return "";
    }
    return line.readFrame(std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                     end - std::chrono::steady_clock::now())));
}

bool Device::key(uint16_t code, std::chrono::milliseconds hold)
{
    // The record with 0 goes out before the hold and the one with 1 after it, so 0 is the press
    // and 1 the release. If the press cannot be written, nothing is held.
    if (!writeKeyRecord(code, 0)) {
        return false;
    }
    std::this_thread::sleep_for(hold);
    return writeKeyRecord(code, 1);
}

void Device::uevent(const json& fields)
{
    // The caller's object is copied, and an "op" it already has is overwritten. rtos() throws if
    // rtossim was not started.
    json request = fields;
    request["op"] = "uevent";
    rtos().call(request);
}

json Device::cameraJson() const
{
    // Text that is not valid JSON, an empty one included, gives a discarded value instead of an
    // exception, so callers should test is_discarded() before they read fields.
    return json::parse(m_sandbox.readFile("/usr/share/setting/camera.json"), nullptr, false);
}

}  // namespace am::testkit
