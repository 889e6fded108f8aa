// Register model: a stand-in for the memory controller behind the register window, for the sandbox.
#pragma once

#include "umc.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// What the model does; read from a JSON file:
// {"registers": {"0x28825A00": "0x1", ...},
//  "rules": [{"address": "0x28825A00", "mask": "0x1", "set": false, "after": 3}, ...],
//  "counters": [{"address": "0x28828D20", "step": 5, "tick": "0x1D010008"}, ...]}
// A rule sets (or clears) the mask bits on the read after the first `after` reads since the
// register was last written (or since start); "after" -1 or missing: never. A counter adds
// `step` each time its tick register (by default itself) is read, before that read.
struct stUmcModelConfig {
    struct stRule {
        uint32_t address;
        uint32_t mask;
        bool set;
        long after;
    };
    struct stCounter {
        uint32_t address;
        uint32_t step;
        uint32_t tick;
    };
    std::unordered_map<uint32_t, uint32_t> registers;  // by physical address
    std::vector<stRule> rules;
    std::vector<stCounter> counters;
};

// Parses a model file's text; false with a reason.
bool umc_model_parse(const std::string& text, stUmcModelConfig* config, std::string* error);

// The model as a back end. With an output path it keeps the access log and writes, when
// closed, the register image to "<path>.image" and the log to "<path>.log".
class ClUmcRegisterModel : public ClUmcRegisters {
public:
    ClUmcRegisterModel(stUmcModelConfig config, std::string outputPath);
    int open() override;
    void close() override;
    uint32_t load(uint32_t offset) override;
    void store(uint32_t offset, uint32_t value) override;

    uint32_t value(uint32_t address) const;
    size_t accesses() const { return m_accesses; }

private:
    struct stAccess {
        bool write;
        uint32_t address;
        uint32_t value;
    };

    void log(bool write, uint32_t address, uint32_t value);

    std::unordered_map<uint32_t, uint32_t> m_registers;
    std::unordered_map<uint32_t, std::vector<stUmcModelConfig::stRule>> m_rules;
    std::unordered_map<uint32_t, std::vector<stUmcModelConfig::stCounter>> m_ticks;
    std::unordered_map<uint32_t, long> m_readsSinceWrite;
    std::string m_outputPath;
    std::vector<stAccess> m_log;
    size_t m_accesses = 0;
};

// The model named by a file: loaded when the window opens (a file that cannot be read or
// parsed fails the open like a missing device).
std::unique_ptr<ClUmcRegisters> umc_register_model(const std::string& path);
