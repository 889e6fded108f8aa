// Memory-controller monitor: the chip variants' tables, their settings and the helpers every group shares.
#pragma once

#include "umc.h"

#include <cstdint>
#include <optional>

// A register field: rows closed by one named "end".
struct stUmcField {
    const char* name;
    uint32_t bit;
    uint32_t width;
};

// A master of the latency and bandwidth tables: its name and register offset.
struct stUmcMaster {
    const char* name;
    uint32_t offset;
};

// An entry of the arbitration master list: the master number is its position.
struct stUmcArbMaster {
    const char* name;
    int slot;
};

// A master of the dummy-access table.
struct stUmcDmyMaster {
    const char* name;
    uint32_t offset;
    uint32_t readWidth;
    uint32_t writeWidth;
    uint32_t sizeExponent;
    int portKind;
};

struct stUmcArbRegs {
    uint32_t ratecont;
    uint32_t ratecontsub;
    uint32_t masteroption;
    uint32_t masteroptionSub;
    uint32_t prioritcat;
    uint32_t prioritcatsub;
    uint32_t befratecontcycle;
    uint32_t befratecontcom;
    uint32_t ratechange;
    uint32_t ratechangesub;
    uint32_t llffail;
};

struct stUmcBwRegs {
    uint32_t clkenmon;
    uint32_t pfmctl;
    uint32_t nmfstoh;
    uint32_t spfstoh;
    uint32_t pfmst;
    uint32_t pfmstinv;
    uint32_t transtime;
    uint32_t idletime;
    uint32_t refleshtime;
    uint32_t pwrdwntime;
    uint32_t zqctime;
    uint32_t midpfmctl;
    uint32_t midpfmst;
    uint32_t portfltr;
    uint32_t sidfltr;
};

constexpr int UMC_MAX_MAIN = 32;
constexpr int UMC_MAX_SUB = 77;
constexpr int UMC_MAX_ARB = 34;

// Everything in which the two chips differ, as constant data.
struct stUmcVariant {
    const char* chipName;
    int helpBreak;  // master names per first help line (latency, dmyacs)
    const stUmcArbMaster* arbMasters;
    int arbCount;
    stUmcArbRegs arb;
    uint32_t orderWidthF;
    uint32_t orderWidthB;
    const stUmcMaster* mainMasters;  // latency and bandwidth monitors
    int mainCount;
    const stUmcMaster* subMasters;
    int subCount;
    stUmcBwRegs bw;
    const char* intervalHelp;
    const stUmcDmyMaster* dmyMasters;
    int dmyCount;
    bool loopHelp;  // the help shows "get loop"
};

extern const stUmcVariant UMC_TZ100A;
extern const stUmcVariant UMC_TZ100C;

// The settings of one variant, for the run.
struct stUmcSettings {
    int outputMode = 1;  // 0 console, 1 olvane
    int llffailPrint = 1;
    int latencyPrint = 1;
    bool regacsRecord = false;
    int rateMode = 0;  // 0 always rate-change, 1 not every time
};

// The chosen variant and its settings (valid once the chip is chosen).
const stUmcVariant& umc_variant();
stUmcSettings& umc_settings();
inline bool umc_olvane() { return umc_settings().outputMode == 1; }

// Each variant's dispatcher.
int umc_dispatch_tz100a(int count, char** words);
int umc_dispatch_tz100c(int count, char** words);
// Shared by both: the variant's tables are chosen before it is called.
int umc_dispatch(int count, char** words);

// Group commands; word 0 is "umc", word 1 the group.
int umc_common_command(int count, char** words);
int umc_regacs_command(int count, char** words);
int umc_latency_command(int count, char** words);
int umc_dmyacs_command(int count, char** words);
int umc_bandwidth_command(int count, char** words);
int umc_rate_command(int count, char** words);
int umc_arbiter_command(int count, char** words);

// Part of the rate group: arbitration order and early counts.
int rate_order_command(int count, char** words);
int rate_early_command(int count, char** words);

// Part of the bandwidth group: sampling. No channel stands for channel 0 and then 1.
bool bandwidth_run();
bool bandwidth_stop();
void bandwidth_set_ch(bool on, std::optional<int> ch);
void bandwidth_get_ch(std::optional<int> ch);
void bandwidth_set_interval(const char* unit, const char* value);
void bandwidth_get_interval();
void bandwidth_get_bufsize();
void bandwidth_sampling_reset();
void bandwidth_sampling_shutdown();
// One sample into the ring, as the timer's expiry takes it.
void bandwidth_sample();

// Part of the dummy-access group: the command words DBGCOM0 to DBGCOM2 (channel 0, master offset 0).
constexpr uint32_t UMC_DBGCOM[3] = {0x28823100, 0x28823200, 0x28823300};
bool dmyacs_words_set(int count, char** words);
bool dmyacs_show(const char* kind, const char* master, int ch);
bool dmyacs_is_kind(const char* word);
void dmyacs_words_help();
const stUmcDmyMaster* dmyacs_master_lookup(const char* name, int ch);
void dmyacs_print_block(const stUmcDmyMaster& master, int ch, bool withChannel);

// Arbiter operations used by rate and sampling.
bool umc_channel_check(int channel);
const stUmcArbMaster* arbiter_master_find(const char* name);  // no message
const stUmcArbMaster* arbiter_master_lookup(const char* name);
uint32_t arbiter_slot_address(uint32_t base, const stUmcArbMaster& master, int ch);
int arbiter_master_number(const stUmcArbMaster* master);
int arbiter_llffail_bit(int channel, int number);
void arbiter_llffail_reset(int channel);
void arbiter_master_list();

// Bandwidth operations used by sampling.
bool bandwidth_field_set(const char* unit, const char* field, int ch, uint32_t value);
bool bandwidth_valid_count(const char* unit, const char* master, int ch, uint32_t* value);
bool bandwidth_invalid_count(const char* master, int ch, uint32_t* value);
enum eUmcCycle { UMC_CYCLE_TRANS, UMC_CYCLE_IDLE, UMC_CYCLE_REF, UMC_CYCLE_PD, UMC_CYCLE_ZQC };
bool bandwidth_cycle_count(eUmcCycle kind, int ch, uint32_t* value);
// The same reads by table position, for channels already checked.
uint32_t bandwidth_count_master(bool sub, int index, int ch);
uint32_t bandwidth_count_invalid(int index, int ch);

// Helpers.
// The rule behind the title of every register dump.
#define UMC_RULE "-----------------------------------------------"
const stUmcField* umc_field_find(const stUmcField* table, const char* name);
uint32_t umc_field_value(uint32_t word, const stUmcField& field);
uint32_t umc_field_insert(uint32_t word, const stUmcField& field, uint32_t value);
inline uint32_t umc_ch_address(uint32_t base, int ch) { return base + static_cast<uint32_t>(ch) * UMC_CH_STRIDE; }
int umc_dec(const char* word);
uint32_t umc_hex(const char* word);
uint64_t umc_hex64(const char* word);
bool umc_is(const char* word, const char* keyword);
