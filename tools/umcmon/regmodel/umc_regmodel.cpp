// Register model: a plain register store with the few behaviours of the controller the commands wait for.
#include "umc_regmodel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Accepts a JSON number or a string, because object keys such as register addresses always arrive
// as strings. A negative number wraps to a huge 64-bit value, which the callers' check against
// 0xFFFFFFFF then rejects.
bool number(const nlohmann::json& value, uint64_t* out)
{
    if (value.is_number_unsigned() || value.is_number_integer()) {
        *out = value.get<uint64_t>();
        return true;
    }
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        try {
            size_t used = 0;
            *out = std::stoull(text, &used, 0);
            // Trailing characters make the whole text invalid, so "12z" fails although 12 has
            // already been put in *out. Use *out only after a true result.
            return used == text.size();
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

bool word(const nlohmann::json& object, const char* key, uint32_t* out, bool required = true)
{
    // A missing optional key counts as success and leaves *out alone, so the caller must put the
    // default there first.
    if (!object.contains(key)) {
        return !required;
    }
    uint64_t value = 0;
    if (!number(object[key], &value) || value > 0xFFFFFFFFull) {
        return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

// Loads a model file when the window opens.
class ClModelFile : public ClUmcRegisters {
public:
    explicit ClModelFile(std::string path) : m_path(std::move(path)) {}

    int open() override
    {
        std::ifstream in(m_path);
        std::stringstream text;
        text << in.rdbuf();
        stUmcModelConfig config;
        // The message is preset because a failed stream skips umc_model_parse, which would
        // otherwise supply it. An empty but readable file does reach the parser and fails there as
        // not being a JSON object.
        std::string error = in ? "" : "cannot be read";
        if (!in || !umc_model_parse(text.str(), &config, &error)) {
            std::fprintf(stderr, "open device: register model %s: %s\n", m_path.c_str(), error.c_str());
            return -1;
        }
        // The model file's own path doubles as the output path, so "m.json" produces
        // "m.json.image" and "m.json.log" beside it. Opening again builds a new model from the
        // file and drops the earlier state.
        m_model = std::make_unique<ClUmcRegisterModel>(std::move(config), m_path);
        return m_model->open();
    }
    void close() override
    {
        // There is no model before a successful open, so closing must tolerate null. load and
        // store have no such test and need open to have returned 0 first.
        if (m_model) {
            m_model->close();
        }
    }
    uint32_t load(uint32_t offset) override { return m_model->load(offset); }
    void store(uint32_t offset, uint32_t value) override { m_model->store(offset, value); }

private:
    std::string m_path;
    std::unique_ptr<ClUmcRegisterModel> m_model;
};

}  // namespace

bool umc_model_parse(const std::string& text, stUmcModelConfig* config, std::string* error)
{
    // The false argument turns off parse exceptions; bad text comes back as a discarded value
    // instead.
    const nlohmann::json model = nlohmann::json::parse(text, nullptr, false);
    if (model.is_discarded() || !model.is_object()) {
        *error = "not a JSON object";
        return false;
    }
    if (model.contains("registers")) {
        if (!model["registers"].is_object()) {
            *error = "registers is not an object";
            return false;
        }
        for (const auto& [key, value] : model["registers"].items()) {
            uint64_t address = 0;
            uint64_t content = 0;
            if (!number(key, &address) || !number(value, &content) || address > 0xFFFFFFFFull ||
                content > 0xFFFFFFFFull) {
                *error = "bad register " + key;
                return false;
            }
            // Entries go into config as they are read, so a later failure leaves it partly filled.
            // Two spellings of one address, such as "0x10" and "16", share one entry and the one
            // visited last wins.
            config->registers[static_cast<uint32_t>(address)] = static_cast<uint32_t>(content);
        }
    }
    for (const auto& rule : model.value("rules", nlohmann::json::array())) {
        stUmcModelConfig::stRule r{0, 0, false, -1};
        if (!rule.is_object() || !word(rule, "address", &r.address) || !word(rule, "mask", &r.mask)) {
            *error = "bad rule " + rule.dump();
            return false;
        }
        r.set = rule.value("set", false);
        // An "after" that is not an integer is ignored like a missing one: the rule stays at -1
        // and never fires.
        if (rule.contains("after") && rule["after"].is_number_integer()) {
            r.after = rule["after"].get<long>();
        }
        config->rules.push_back(r);
    }
    for (const auto& counter : model.value("counters", nlohmann::json::array())) {
        // The step defaults to 1. The tick can only take its default once the address is known,
        // hence the separate assignment below.
        stUmcModelConfig::stCounter c{0, 1, 0};
        if (!counter.is_object() || !word(counter, "address", &c.address) || !word(counter, "step", &c.step, false)) {
            *error = "bad counter " + counter.dump();
            return false;
        }
        c.tick = c.address;
        if (!word(counter, "tick", &c.tick, false)) {
            *error = "bad counter " + counter.dump();
            return false;
        }
        config->counters.push_back(c);
    }
    return true;
}

ClUmcRegisterModel::ClUmcRegisterModel(stUmcModelConfig config, std::string outputPath)
    : m_registers(std::move(config.registers)), m_outputPath(std::move(outputPath))
{
    // Rules for one address keep their file order, so where masks overlap the later rule decides
    // the bit.
    for (const auto& rule : config.rules) {
        m_rules[rule.address].push_back(rule);
    }
    // Counters are keyed by the register whose read advances them, not by the one they change, so
    // load needs a single lookup per read.
    for (const auto& counter : config.counters) {
        m_ticks[counter.tick].push_back(counter);
    }
}

int ClUmcRegisterModel::open()
{
    return 0;
}

void ClUmcRegisterModel::close()
{
    if (m_outputPath.empty()) {
        return;
    }
    // The hash map has no fixed order; sorting by address makes images of equal contents identical
    // and easy to compare.
    std::vector<std::pair<uint32_t, uint32_t>> image(m_registers.begin(), m_registers.end());
    std::sort(image.begin(), image.end());
    if (FILE* out = std::fopen((m_outputPath + ".image").c_str(), "w")) {
        for (const auto& [address, value] : image) {
            std::fprintf(out, "0x%08x 0x%08x\n", address, value);
        }
        std::fclose(out);
    }
    if (FILE* out = std::fopen((m_outputPath + ".log").c_str(), "w")) {
        for (const auto& access : m_log) {
            std::fprintf(out, "%c 0x%08x 0x%08x\n", access.write ? 'W' : 'R', access.address, access.value);
        }
        std::fclose(out);
    }
}

void ClUmcRegisterModel::log(bool write, uint32_t address, uint32_t value)
{
    // Counted even when no output path is set and the log itself stays empty.
    m_accesses++;
    if (!m_outputPath.empty()) {
        m_log.push_back({write, address, value});
    }
}

uint32_t ClUmcRegisterModel::load(uint32_t offset)
{
    if (offset > UMC_ACCESS_LIMIT || (offset & 3u) != 0) {
        std::abort();  // the window's bounds are checked before every access
    }
    const uint32_t address = UMC_WINDOW_BASE + offset;
    // Counters advance before the value is fetched, so a counter that ticks on itself with step 5
    // from 0 returns 5 on its first read. The sum wraps at 32 bits.
    if (const auto ticking = m_ticks.find(address); ticking != m_ticks.end()) {
        for (const auto& counter : ticking->second) {
            m_registers[counter.address] += counter.step;
        }
    }
    // A register never set before is created here with 0, and therefore also appears in the image.
    uint32_t& stored = m_registers[address];
    if (const auto rules = m_rules.find(address); rules != m_rules.end()) {
        const long reads = ++m_readsSinceWrite[address];
        for (const auto& rule : rules->second) {
            // With after 3, reads 1 to 3 return the stored value and read 4 is the first to change
            // it. The change is kept in the register and reapplied on later reads until a write
            // restarts the count.
            if (rule.after >= 0 && reads > rule.after) {
                stored = rule.set ? stored | rule.mask : stored & ~rule.mask;
            }
        }
    }
    log(false, address, stored);
    return stored;
}

void ClUmcRegisterModel::store(uint32_t offset, uint32_t value)
{
    if (offset > UMC_ACCESS_LIMIT || (offset & 3u) != 0) {
        std::abort();
    }
    const uint32_t address = UMC_WINDOW_BASE + offset;
    m_registers[address] = value;
    // Restarting the count makes a polled bit hold its written value again for the next `after`
    // reads.
    m_readsSinceWrite[address] = 0;
    log(true, address, value);
}

uint32_t ClUmcRegisterModel::value(uint32_t address) const
{
    // Looks up without inserting, ticking counters, applying rules or logging, so inspecting a
    // register does not disturb the model.
    const auto found = m_registers.find(address);
    return found == m_registers.end() ? 0 : found->second;
}

std::unique_ptr<ClUmcRegisters> umc_register_model(const std::string& path)
{
    // The file is not touched yet; a bad path only shows when open is called.
    return std::make_unique<ClModelFile>(path);
}
