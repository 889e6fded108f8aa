// Control requests of the simulated RTOS: rules, faults, injected frames, the message log and memory.
#include "rtossim.h"

#include "raw_zodo.h"

#include "am_log.h"
#include "cmfwk.h"
#include "zodo_wire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <stdexcept>

namespace rtossim {

using nlohmann::json;

namespace {

// A request field that is wrong ends the request with this error's text.
struct ClBadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Numbers may be JSON numbers or texts in C notation ("0x4FE40028"), as people type them.
uint64_t number(const json& r, const char* key, uint64_t fallback, bool required = false)
{
    auto it = r.find(key);
    // An explicit null counts as an absent field: it takes the fallback, or fails if the field is
    // required.
    if (it == r.end() || it->is_null()) {
        if (required) {
            throw ClBadRequest(std::string("missing \"") + key + "\"");
        }
        return fallback;
    }
    if (it->is_number_unsigned()) {
        return it->get<uint64_t>();
    }
    if (it->is_number_integer()) {
        return static_cast<uint64_t>(it->get<int64_t>());  // -1 reads as 0xFFFFFFFF... once cut to 32 bits
    }
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        char* end = nullptr;
        errno = 0;
        // Base 0 lets the prefix choose: "0x10" is 16, "010" is 8 and "10" is 10.
        const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
        // The whole text must be used up, so "12ab" is refused, and errno catches values beyond 64
        // bits.
        if (!text.empty() && *end == '\0' && errno == 0) {
            return v;
        }
    }
    // Reached by fractions, booleans, arrays and objects as well as by texts that do not parse.
    throw ClBadRequest(std::string("\"") + key + "\" is not a number");
}

// Keeps the low 32 bits without a range check: -1 becomes 0xFFFFFFFF and 0x100000001 becomes 1. A
// caller that needs a limit must check the result itself.
uint32_t word(const json& r, const char* key, uint32_t fallback, bool required = false)
{
    return static_cast<uint32_t>(number(r, key, fallback, required));
}

// Writes only the elements given, so the caller must fill out[] beforehand: [5, 6] over zeros
// gives 5, 6, 0, 0. An absent key leaves out[] untouched.
void words(const json& r, const char* key, uint32_t out[4])
{
    auto it = r.find(key);
    if (it == r.end()) {
        return;
    }
    if (!it->is_array() || it->size() > 4) {
        throw ClBadRequest(std::string("\"") + key + "\" must be an array of at most 4 numbers");
    }
    for (size_t i = 0; i < it->size(); ++i) {
        // Each element is wrapped in a one-key object so that number() applies its rules to it, C
        // notation texts included.
        out[i] = word(json{{"v", (*it)[i]}}, "v", 0);
    }
}

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // Unsigned, because a signed char of 0x80 or more would give a negative index into the digits.
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    // The first digit of a byte waiting for its second; -1 when none waits. Separators leave it
    // alone, so "4f:a0" and "4 fa 0" both give the bytes 4F A0.
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else if (c == ' ' || c == ':') {
            continue;
        } else {
            throw ClBadRequest("\"hex\" holds a character that is not a hex digit");
        }
        if (high < 0) {
            high = v;
        } else {
            bytes += static_cast<char>(high << 4 | v);
            high = -1;
        }
    }
    if (high >= 0) {
        throw ClBadRequest("\"hex\" holds an odd number of digits");
    }
    return bytes;
}

// The bytes of a request: "hex", "words" (little-endian 32-bit words) or "text" (with its zero byte).
std::string payload(const json& r)
{
    // The first form present wins: "hex" before "words" before "text". The contains() checks are
    // needed because operator[] on a const object must not be given a missing key.
    if (r.contains("hex")) {
        if (!r["hex"].is_string()) {
            throw ClBadRequest("\"hex\" must be a text");
        }
        return fromHex(r["hex"].get<std::string>());
    }
    if (r.contains("words")) {
        if (!r["words"].is_array()) {
            throw ClBadRequest("\"words\" must be an array");
        }
        std::string bytes;
        for (const auto& w : r["words"]) {
            const uint32_t v = word(json{{"v", w}}, "v", 0);
            bytes.append(reinterpret_cast<const char*>(&v), 4);
        }
        return bytes;
    }
    if (r.contains("text")) {
        if (!r["text"].is_string()) {
            throw ClBadRequest("\"text\" must be a text");
        }
        // With the zero byte even an empty text yields one byte, so it passes the callers' checks
        // for an empty message.
        return r["text"].get<std::string>() + std::string(1, '\0');
    }
    throw ClBadRequest("give \"hex\", \"words\" or \"text\"");
}

std::string text(const json& r, const char* key, const std::string& fallback)
{
    auto it = r.find(key);
    if (it == r.end()) {
        return fallback;
    }
    // A null is refused here, unlike in number(), where it counts as absent.
    if (!it->is_string()) {
        throw ClBadRequest(std::string("\"") + key + "\" must be a text");
    }
    return it->get<std::string>();
}

bool flag(const json& r, const char* key, bool fallback)
{
    auto it = r.find(key);
    if (it == r.end()) {
        return fallback;
    }
    if (!it->is_boolean()) {
        throw ClBadRequest(std::string("\"") + key + "\" must be true or false");
    }
    return it->get<bool>();
}

int channelOf(const json& r)
{
    const uint64_t ch = number(r, "channel", 0, true);
    // Compared as 64 bits before the cast, so -1 arrives as a huge number and is refused instead
    // of becoming a negative channel.
    if (ch >= CM_ZODO_CHANNEL_MAX) {
        throw ClBadRequest("\"channel\" must be 0 to 15");
    }
    return static_cast<int>(ch);
}

// A word a request may give and the value it stands for.
template <class T>
struct stNAMED_t {
    const char* name;
    T value;
};

// The value of the word in the table; nullptr for a word it does not have.
template <class T, size_t N>
const T* named(const stNAMED_t<T> (&table)[N], const std::string& name)
{
    for (const auto& row : table) {
        if (name == row.name) {
            // Points into the caller's table, so the result lives as long as that table does.
            return &row.value;
        }
    }
    return nullptr;
}

// opRule() spells these words out again in its error text, so a new action has to be added in both
// places. The same holds for kForms.
const stNAMED_t<eRULE_ACTION> kActions[] = {
    {"answer", RULE_ANSWER}, {"refuse", RULE_REFUSE},       {"drop", RULE_DROP},   {"other", RULE_OTHER},
    {"malformed", RULE_MALFORMED}, {"send_fail", RULE_SEND_FAIL}, {"delay", RULE_DELAY},
    {"hold", RULE_HOLD},
};

const stNAMED_t<eMALFORMED_FORM> kForms[] = {
    {"long", FORM_LONG}, {"cont", FORM_CONT}, {"magic", FORM_MAGIC}, {"version", FORM_VERSION}};

}  // namespace

// Fills a local rule and stores it only after the last field was read. A wrong field throws before
// m_rules and m_nextRule change, so a refused request leaves no partial rule and uses up no id.
json ClRtosSim::opRule(const json& r)
{
    stRULE_t rule;
    rule.id = m_nextRule;
    rule.anyCommand = flag(r, "any", false);
    // With "any" the command fields are not read and stay 0, which also makes the defaults below 0
    // for other_main and 0x100 for other_sub.
    if (!rule.anyCommand) {
        rule.mainCommand = word(r, "main", 0, true);
        rule.subCommand = word(r, "sub", 0, true);
    }
    const std::string action = text(r, "action", "");
    const eRULE_ACTION* ruleAction = named(kActions, action);
    if (ruleAction == nullptr) {
        throw ClBadRequest("\"action\" must be answer, refuse, drop, other, malformed, send_fail, delay or hold");
    }
    rule.action = *ruleAction;
    rule.delayMs = word(r, "delay_ms", 0);
    words(r, "result", rule.result);
    rule.code = word(r, "code", 1);
    const std::string form = text(r, "form", "long");
    const eMALFORMED_FORM* ruleForm = named(kForms, form);
    if (ruleForm == nullptr) {
        throw ClBadRequest("\"form\" must be long, cont, magic or version");
    }
    rule.form = *ruleForm;
    rule.otherMain = word(r, "other_main", rule.mainCommand);
    // The default differs from the matched command only in the sub command: a rule for sub 0x12
    // echoes 0x112.
    rule.otherSub = word(r, "other_sub", rule.subCommand + 0x100);
    rule.thenAnswer = flag(r, "then_answer", false);
    if (r.contains("param0")) {
        // Widened from 32 unsigned bits to int64_t, so a wanted value of 0xFFFFFFFF stays apart
        // from -1, which means any parameter.
        rule.param0 = word(r, "param0", 0);
    }
    const uint64_t count = number(r, "count", 0);
    // A count of 0, or none, lasts until the rules are cleared. The cap of 2^30 keeps the cast to
    // int from turning negative, which would read as unlimited.
    rule.remaining = count == 0 ? -1 : static_cast<int>(std::min<uint64_t>(count, 1u << 30));
    if (r.contains("for_ms")) {
        // Turns a duration into a point on the elapsedMs() clock: 500 given at 2000 ms gives 2500.
        // The cap of 2^40 keeps the sum within int64_t.
        rule.untilMs = elapsedMs() + static_cast<int64_t>(std::min<uint64_t>(number(r, "for_ms", 0), 1ull << 40));
    }
    m_rules.push_back(rule);
    ++m_nextRule;
    LOG_INFO("rule %d: %s for main 0x%x sub 0x%x", rule.id, action.c_str(), rule.mainCommand, rule.subCommand);
    return {{"ok", true}, {"id", rule.id}};
}

// A caller polls by passing the "next" of one reply as the "since" of the following request, and
// so gets each kept entry once. Entries already dropped from m_log show up as a gap in the
// indices.
json ClRtosSim::opLog(const json& r) const
{
    const uint64_t since = number(r, "since", 0);
    const bool anyChannel = !r.contains("channel");
    const int channel = anyChannel ? -1 : channelOf(r);
    json entries = json::array();
    for (const auto& e : m_log) {
        if (e.index < since || (!anyChannel && e.channel != channel)) {
            continue;
        }
        // "length" and "hex" may disagree: the kept data ends at kLogDataMax bytes.
        json j = {{"index", e.index},   {"time_ms", e.timeMs},    {"wall_ms", e.wallMs},   {"client", e.client},
                  {"pid", e.pid},       {"process", e.process},   {"channel", e.channel}, {"length", e.length},
                  {"hex", toHex(e.data)}, {"status", e.status}};
        // A camera-link command is eight words: main and sub are words 2 and 3, the parameters
        // words 4 to 7. The size check also keeps the copy inside the data. "main" is shown as
        // received, so a query still has kQueryBit set.
        if (e.channel == kChannelCamlinkCommand && e.data.size() == 32) {
            uint32_t w[8];
            std::memcpy(w, e.data.data(), 32);
            j["main"] = w[2];
            j["sub"] = w[3];
            j["params"] = {w[4], w[5], w[6], w[7]};
        }
        entries.push_back(std::move(j));
    }
    return {{"ok", true}, {"entries", entries}, {"next", m_nextLogIndex}};
}

// Serves both "event", which builds the frame from named fields, and "frame", which sends the
// given bytes unchanged on the chosen channel. control() has already made sure that "op" is a
// text.
json ClRtosSim::opFrame(const json& r)
{
    const std::string op = r["op"].get<std::string>();
    std::string message;
    int channel;
    if (op == "event") {
        uint32_t notify[4] = {0, 0, 0, 0};
        words(r, "notify", notify);
        // Eight words, 32 bytes: magic, version, command set, command, then the four notify words,
        // which are 0 where the request gives none.
        const uint32_t frame[8] = {kEventMagic,           word(r, "version", 1), word(r, "cmd_set", 0, true),
                                   word(r, "cmd", 0, true), notify[0],           notify[1],
                                   notify[2],             notify[3]};
        message.assign(reinterpret_cast<const char*>(frame), sizeof frame);
        channel = kChannelEvent;
    } else {
        channel = channelOf(r);
        message = payload(r);
        if (message.empty() || message.size() > CM_ZODO_MESSAGE_MAX) {
            throw ClBadRequest("a frame holds 1 to 4 MiB");
        }
    }
    const uint32_t flags = flag(r, "cont", false) ? cmfwk::wire::kDeliverContinuation : 0;
    const uint32_t total = word(r, "total", 0);
    const uint32_t piece = word(r, "piece", 0);
    const uint32_t delay = word(r, "delay_ms", 0);
    if (delay != 0) {
        // Captures by value, because the request and these locals are gone when the timer fires.
        after(delay, [this, channel, message, flags, total, piece] {
            if (channel == kChannelEvent) {
                // Noted when the event leaves, not when it is requested, so one cancelled by
                // "reset" before its time is never noted.
                noteEventSent(message);
            }
            deliver(channel, message, flags, total, piece);
        });
        // null, as the number of clients reached is not known until the frame goes out.
        return {{"ok", true}, {"delivered", nullptr}};
    }
    if (channel == kChannelEvent) {
        noteEventSent(message);
    }
    return {{"ok", true}, {"delivered", deliver(channel, message, flags, total, piece)}};
}

// Addresses are physical ones in m_memory. A read or write that m_memory refuses fails the
// request.
json ClRtosSim::opMemory(const json& r)
{
    const std::string op = r["op"].get<std::string>();
    const uint64_t address = number(r, "addr", 0, true);
    if (op == "mem_write") {
        // A "text" payload includes its zero byte, so the length reported for "abc" is 4.
        const std::string bytes = payload(r);
        if (!m_memory.write(address, bytes.data(), bytes.size())) {
            throw ClBadRequest("outside physical memory");
        }
        return {{"ok", true}, {"length", bytes.size()}};
    }
    // Only a text read may leave the length out.
    const uint64_t length = number(r, "length", 0, !flag(r, "text", false));
    if (flag(r, "text", false)) {
        // For a text the length is just an upper limit, so too large a value is cut to the message
        // maximum, while the hex read below refuses it. Without a length the limit is 4096.
        const size_t max = length == 0 ? 4096 : static_cast<size_t>(std::min<uint64_t>(length, CM_ZODO_MESSAGE_MAX));
        return {{"ok", true}, {"text", m_memory.readText(address, max)}};
    }
    // Checked before the buffer is allocated, so a mistyped length cannot ask for gigabytes.
    if (length > CM_ZODO_MESSAGE_MAX) {
        throw ClBadRequest("read at most 4 MiB at once");
    }
    std::string bytes(length, '\0');
    if (!m_memory.read(address, bytes.data(), bytes.size())) {
        throw ClBadRequest("outside physical memory");
    }
    return {{"ok", true}, {"hex", toHex(bytes)}};
}

json ClRtosSim::opFault(const json& r)
{
    const std::string name = text(r, "name", "");
    // A request without "on" switches the fault on; clearing it takes an explicit false.
    const bool on = flag(r, "on", true);
    if (name == "probe") {
        m_probeWithdrawn = on;
    } else if (name == "memory") {
        m_memoryWithdrawn = on;
    } else if (name == "withdraw") {
        const cmfwk::stMM_RANGE_t range{word(r, "base", 0, true), word(r, "size", 0, true)};
        if (on) {
            // Keeps two of the kMaxWithdrawn places free of these ranges: with a limit of 8, the
            // sixth range is still accepted and the seventh refused.
            if (m_withdrawn.size() + 2 >= static_cast<size_t>(cmfwk::kMaxWithdrawn)) {
                throw ClBadRequest("too many withdrawn ranges");
            }
            m_withdrawn.push_back(range);
        } else {
            // Matches on the base alone, so every range starting there goes, whatever its size.
            // The request must still give a "size", since the range is read before "on" is looked
            // at.
            m_withdrawn.erase(std::remove_if(m_withdrawn.begin(), m_withdrawn.end(),
                                             [&](const cmfwk::stMM_RANGE_t& w) { return w.base == range.base; }),
                              m_withdrawn.end());
        }
    } else if (name == "open_refuse") {
        m_openRefused[channelOf(r)] = on;
    } else if (name == "send_fail") {
        m_sendFailing[channelOf(r)] = on;
    } else if (name == "still_failure") {
        m_stillFailing = on;
    } else {
        throw ClBadRequest("\"name\" must be probe, memory, withdraw, open_refuse, send_fail or still_failure");
    }
    // Runs for each fault name, but not after a wrong field, which has thrown by now.
    publishWithdrawn();
    LOG_INFO("fault %s %s", name.c_str(), on ? "on" : "off");
    return {{"ok", true}};
}

// Collects the steps in a local behaviour and touches m_behaviours only at the end. A wrong step
// therefore leaves the earlier reactions in place, even when "replace" was asked for.
json ClRtosSim::opBehaviour(const json& r)
{
    stBEHAVIOUR_t b{word(r, "main", 0, true), word(r, "sub", 0, true), "added by control", {}};
    auto steps = r.find("steps");
    if (steps == r.end() || !steps->is_array()) {
        throw ClBadRequest("\"steps\" must be an array");
    }
    for (const auto& s : *steps) {
        if (!s.is_object()) {
            throw ClBadRequest("a step is an object");
        }
        // A step with several of these keys is taken as the first that matches, in the order
        // event, file, remember_path.
        if (s.contains("event")) {
            // The delay belongs to the step and the command fields to its "event" object. If that
            // is not an object, the lookup finds nothing and the request fails with a missing
            // "cmd_set".
            stBEHAVIOUR_STEP_t step = eventStep(word(s, "delay_ms", 0), word(s["event"], "cmd_set", 0, true),
                                                word(s["event"], "cmd", 0, true));
            words(s["event"], "notify", step.notify);
            b.steps.push_back(step);
        } else if (s.contains("file")) {
            stBEHAVIOUR_STEP_t step = fileStep(text(s, "file", ""), text(s, "content", ""));
            step.delayMs = word(s, "delay_ms", 0);
            b.steps.push_back(step);
        } else if (s.contains("remember_path")) {
            const uint32_t param = word(s, "remember_path", 0);
            // word() gives an unsigned value, so this one comparison also refuses -1.
            if (param > 3) {
                throw ClBadRequest("\"remember_path\" names parameter 0 to 3");
            }
            // A "delay_ms" beside "remember_path" is not read.
            b.steps.push_back(rememberPathStep(static_cast<int>(param)));
        } else {
            throw ClBadRequest("a step holds \"event\", \"file\" or \"remember_path\"");
        }
    }
    // "replace": the command's earlier reactions, built-in ones included, are dropped first.
    if (flag(r, "replace", false)) {
        // Has to come before the push_back: the comparison reads b, which is moved from there, and
        // the new behaviour would match itself.
        m_behaviours.erase(std::remove_if(m_behaviours.begin(), m_behaviours.end(),
                                          [&b](const stBEHAVIOUR_t& old) {
                                              return old.mainCommand == b.mainCommand && old.subCommand == b.subCommand;
                                          }),
                           m_behaviours.end());
    }
    m_behaviours.push_back(std::move(b));
    return {{"ok", true}};
}

json ClRtosSim::opClients() const
{
    json clients = json::array();
    // Both containers are ordered maps, so clients come by rising id and their channels by rising
    // number.
    for (const auto& [id, c] : m_clients) {
        json channels = json::array();
        json opens = json::array();  // handles open on each channel, in the order of "channels"
        for (const auto& [ch, count] : c->open) {
            channels.push_back(ch);
            opens.push_back(count);
        }
        clients.push_back({{"id", id}, {"pid", c->pid}, {"process", c->process}, {"channels", channels},
                           {"opens", opens}, {"receiving", c->receiving}});
    }
    return {{"ok", true}, {"clients", clients}};
}

// Starts a stream by sending its first notice; onStreamAnswer() sends the others one at a time.
// With "status" it only reports the counters and changes nothing.
json ClRtosSim::opStream(const json& r)
{
    if (flag(r, "status", false)) {
        return {{"ok", true}, {"running", m_stream.running}, {"sent", m_stream.sent}, {"answered", m_stream.answered}};
    }
    stSTREAM_RUN_t run;
    run.channel = r.contains("channel") ? channelOf(r) : 6;
    run.answerChannel = static_cast<int>(word(r, "answer_channel", 7));
    if (run.answerChannel >= CM_ZODO_CHANNEL_MAX || run.answerChannel == run.channel) {
        throw ClBadRequest("\"answer_channel\" must be 0 to 15 and differ from \"channel\"");
    }
    run.notice = payload(r);
    if (run.notice.empty() || run.notice.size() > CM_ZODO_MESSAGE_MAX) {
        throw ClBadRequest("a notice holds 1 to 4 MiB");
    }
    run.count = number(r, "count", 1);
    // A count of 0 stores a stream that does not run, which is a way to stop the current one; a
    // valid notice is still required.
    run.running = run.count > 0;
    // Replaces any stream still running, and its counters start again at 0. This happens only
    // after all checks, so a refused request leaves the old stream going.
    m_stream = std::move(run);
    if (m_stream.running) {
        // Counted before deliver(), so the counter already covers this notice while it is being
        // handed out.
        ++m_stream.sent;
        deliver(m_stream.channel, m_stream.notice);
    }
    return {{"ok", true}};
}

// Any message on the answer channel counts as the answer to the last notice; its content is not
// looked at. With a count of 2, opStream() sends the first notice, the first answer releases the
// second, and the second answer ends the stream.
void ClRtosSim::onStreamAnswer(int channel)
{
    if (!m_stream.running || channel != m_stream.answerChannel) {
        return;
    }
    ++m_stream.answered;
    if (m_stream.sent < m_stream.count) {
        ++m_stream.sent;
        deliver(m_stream.channel, m_stream.notice);
    } else {
        // The stream ends with the answer to its last notice, not with its sending, so "running"
        // stays true while that answer is outstanding.
        m_stream.running = false;
    }
}

// Every field is optional: without "answer" and "fault" the request just reads the notices. The
// answer takes effect before the fault is checked, so it stays set even if the fault name is then
// refused.
json ClRtosSim::opRawZodo(const json& r)
{
    if (!m_rawZodo) {
        throw ClBadRequest("the raw ZODO devices are not served");
    }
    if (r.contains("answer")) {
        uint32_t answer[4] = {0, 0, 0, 0};
        words(r, "answer", answer);
        m_rawZodo->setAnswer(answer);
    }
    if (r.contains("fault")) {
        const json& f = r["fault"];
        // Without "on" the fault is switched on. Otherwise only a JSON true does that; any other
        // value, such as 1 or "true", switches it off.
        if (!f.is_string() || !m_rawZodo->setFault(f.get<std::string>(), !r.contains("on") || r["on"] == true)) {
            throw ClBadRequest("unknown raw ZODO fault");
        }
    }
    json notices = json::array();
    for (const auto& n : m_rawZodo->notices()) {
        notices.push_back({{"words", std::vector<uint32_t>(n.words, n.words + 5)}, {"command", n.command}});
    }
    return {{"ok", true}, {"notices", notices}};
}

// Field errors travel as exceptions from the helpers up to here and become an {"ok": false} reply,
// as do the JSON library's own errors. A missing "op", or one that is not a text, ends as an
// unknown operation.
json ClRtosSim::control(const json& request)
{
    const std::string op = request.contains("op") && request["op"].is_string() ? request["op"].get<std::string>() : "";
    try {
        if (op == "ping") {
            return {{"ok", true}};
        }
        if (op == "rule") {
            return opRule(request);
        }
        if (op == "clear_rules") {
            m_rules.clear();
            return {{"ok", true}};
        }
        if (op == "setting") {
            uint32_t params[4] = {0, 0, 0, 0};
            words(request, "params", params);
            // The query bit is stripped from the key, so a setting given with main 0x80000010 is
            // stored under 0x10. Parameters left out are stored as 0.
            m_settings[{word(request, "main", 0, true) & ~kQueryBit, word(request, "sub", 0, true)}] =
                std::vector<uint32_t>(params, params + 4);
            return {{"ok", true}};
        }
        if (op == "state") {
            json settings = json::array();
            for (const auto& [key, params] : m_settings) {
                settings.push_back({{"main", key.first}, {"sub", key.second}, {"params", params}});
            }
            return {{"ok", true}, {"settings", settings}, {"file_path", m_rememberedPath}, {"rules", m_rules.size()},
                    {"recording", m_recording}};
        }
        if (op == "reset") {
            // Otherwise a reaction still pending from before would later act on the fresh state.
            cancelTimers();  // delayed answers, events and reactions of earlier commands
            m_rules.clear();
            m_settings.clear();
            m_behaviours = builtinBehaviours();
            m_rememberedPath.clear();
            m_recording = false;
            m_openRefused.clear();
            m_sendFailing.clear();
            m_probeWithdrawn = m_memoryWithdrawn = m_stillFailing = false;
            m_withdrawn.clear();
            // Has to follow the clearing of the flags and ranges above, or the old ones would be
            // published again.
            publishWithdrawn();
            // The new run is not running, so onStreamAnswer() ignores answers to notices of the
            // old stream.
            m_stream = stSTREAM_RUN_t();
            if (m_rawZodo) {
                m_rawZodo->reset();
            }
            // The message log, its index, the rule numbering and the connected clients are left as
            // they were.
            return {{"ok", true}};
        }
        if (op == "log") {
            return opLog(request);
        }
        if (op == "clear_log") {
            m_log.clear();
            // The index runs on after clearing, so a "since" value the caller already holds stays
            // valid.
            return {{"ok", true}, {"next", m_nextLogIndex}};
        }
        if (op == "event" || op == "frame") {
            return opFrame(request);
        }
        if (op == "mem_write" || op == "mem_read") {
            return opMemory(request);
        }
        if (op == "fault") {
            return opFault(request);
        }
        if (op == "behaviour") {
            return opBehaviour(request);
        }
        if (op == "clients") {
            return opClients();
        }
        if (op == "uevent") {
            return opUevent(request);
        }
        if (op == "stream") {
            return opStream(request);
        }
        if (op == "raw_zodo") {
            return opRawZodo(request);
        }
        // Thrown inside the try block, so the handler below turns it into an ordinary error reply.
        throw ClBadRequest("unknown \"op\" \"" + op + "\"");
    } catch (const ClBadRequest& e) {
        return {{"ok", false}, {"error", e.what()}};
    } catch (const json::exception& e) {
        return {{"ok", false}, {"error", e.what()}};
    }
}

}  // namespace rtossim
