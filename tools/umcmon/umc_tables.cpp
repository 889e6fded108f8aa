// Memory-controller monitor: the tables of the two chip variants.
#include "umc_variant.h"

namespace {

// The 24 rows both chips share, at offsets 0x00 to 0x5C in steps of 4. A macro, because an array
// initialiser cannot take in another array; the last row has no comma, so the user adds it.
#define UMC_MX_MASTERS                                                                                        \
    {"MX10", 0x00}, {"MX11", 0x04}, {"MX12", 0x08}, {"MX13", 0x0C}, {"MX20", 0x10}, {"MX21", 0x14},            \
        {"MX22", 0x18}, {"MX23", 0x1C}, {"MX30", 0x20}, {"MX31", 0x24}, {"MX32", 0x28}, {"MX33", 0x2C},        \
        {"MX40", 0x30}, {"MX50", 0x34}, {"MX51", 0x38}, {"MX00", 0x3C}, {"MX01", 0x40}, {"MX60", 0x44},        \
        {"RB0", 0x48}, {"RB1", 0x4C}, {"RB2", 0x50}, {"DS0", 0x54}, {"DS1", 0x58}, {"SDM", 0x5C}

const stUmcMaster MAIN_A[] = {UMC_MX_MASTERS,         {"VE0", 0x60}, {"VE1", 0x64}, {"VE2", 0x68},
                              {"VD0", 0x6C},          {"VD1", 0x70}, {"VD2", 0x74}};
// The offset cannot be worked out from the row: VCPU is row 30 but sits at 0x80, as 0x78 and 0x7C
// are left out. It does equal four times the slot in ARB_C, here 4 * 32.
const stUmcMaster MAIN_C[] = {UMC_MX_MASTERS, {"VCW", 0x60}, {"VCR0", 0x64}, {"VCR1", 0x68}, {"VD0", 0x6C},
                              {"VD1", 0x70},  {"VD2", 0x74}, {"VCPU", 0x80}, {"VCM", 0x84}};

// 48 rows, 0x00 to 0xBC in steps of 4. bandwidth_count_master() takes a table position, so a row
// put in the middle shifts the index of those after it.
#define UMC_SUB_MASTERS_TO_DW                                                                                  \
    {"SR01", 0x00}, {"B2B1", 0x04}, {"B2RA1", 0x08}, {"B2RB1", 0x0C}, {"B2RC1", 0x10}, {"LTM11", 0x14},         \
        {"LTM21", 0x18}, {"LTM31", 0x1C}, {"LTM41", 0x20}, {"R2YA1", 0x24}, {"R2YB1", 0x28}, {"R2YC1", 0x2C},   \
        {"R2YD1", 0x30}, {"CNRA1", 0x34}, {"CNRB1", 0x38}, {"SR02", 0x3C}, {"B2B2", 0x40}, {"B2RA2", 0x44},     \
        {"B2RB2", 0x48}, {"B2RC2", 0x4C}, {"LTM12", 0x50}, {"LTM22", 0x54}, {"LTM32", 0x58}, {"LTM42", 0x5C},   \
        {"R2YA2", 0x60}, {"R2YB2", 0x64}, {"R2YC2", 0x68}, {"R2YD2", 0x6C}, {"CNRA2", 0x70}, {"CNRB2", 0x74},   \
        {"STAT", 0x78}, {"IIPA", 0x7C}, {"IIPB", 0x80}, {"IIPC", 0x84}, {"SHDRA", 0x88}, {"SHDRB", 0x8C},       \
        {"SHDRC", 0x90}, {"SHDRD", 0x94}, {"ME", 0x98}, {"IPUA", 0x9C}, {"IPUB", 0xA0}, {"IPUC", 0xA4},         \
        {"IPUD", 0xA8}, {"IPUE", 0xAC}, {"DSPA", 0xB0}, {"DSPB", 0xB4}, {"GPU", 0xB8}, {"DW", 0xBC}

// 14 rows, from base to base + 0x34. Both chips pass 0xC0, the word after DW.
#define UMC_SUB_MASTERS_ELA(base)                                                                              \
    {"ELA", (base) + 0x00}, {"XCH", (base) + 0x04}, {"FPT0", (base) + 0x08}, {"FPT1", (base) + 0x0C},          \
        {"EXS0", (base) + 0x10}, {"EXS1", (base) + 0x14}, {"NIC", (base) + 0x18}, {"BMH0", (base) + 0x1C},     \
        {"BMH1", (base) + 0x20}, {"CORE0", (base) + 0x24}, {"CORE1", (base) + 0x28}, {"CORE2", (base) + 0x2C}, \
        {"CORE3", (base) + 0x30}, {"OTHERS", (base) + 0x34}

const stUmcMaster SUB_A[] = {UMC_SUB_MASTERS_TO_DW, UMC_SUB_MASTERS_ELA(0xC0)};
// Rows are not in address order: JPEG, RAW and RDMA come before the ELA group but lie behind its
// last word at 0xF4. ELA is row 51 here and row 48 in SUB_A, so a row number from one chip does
// not fit the other.
const stUmcMaster SUB_C[] = {UMC_SUB_MASTERS_TO_DW,
                             {"JPEG", 0xF8},
                             {"RAW", 0xFC},
                             {"RDMA", 0x100},
                             UMC_SUB_MASTERS_ELA(0xC0),
                             {"VCPU0", 0x104},
                             {"VCPU1", 0x108},
                             {"VCPU2", 0x10C},
                             {"VCPU3", 0x110},
                             {"VC0V", 0x114},
                             {"VC1V", 0x118},
                             {"VC0W", 0x11C},
                             {"VC1W", 0x120},
                             {"VC0R0", 0x124},
                             {"VC1R0", 0x128},
                             {"VC0R1", 0x12C},
                             {"VC1R1", 0x130}};

// The number is a slot, not a byte offset: SDM has 23 here and 4 * 23 = 0x5C in UMC_MX_MASTERS.
#define UMC_ARB_MX_MASTERS                                                                                     \
    {"MX10", 0}, {"MX11", 1}, {"MX12", 2}, {"MX13", 3}, {"MX20", 4}, {"MX21", 5}, {"MX22", 6}, {"MX23", 7},     \
        {"MX30", 8}, {"MX31", 9}, {"MX32", 10}, {"MX33", 11}, {"MX40", 12}, {"MX50", 13}, {"MX51", 14},         \
        {"MX00", 15}, {"MX01", 16}, {"MX60", 17}, {"RB0", 18}, {"RB1", 19}, {"RB2", 20}, {"DS0", 21},           \
        {"DS1", 22}, {"SDM", 23}

// Position and slot agree in all 32 rows here. In ARB_C they part at row 30, which has slot 32, so
// one must not stand in for the other.
const stUmcArbMaster ARB_A[] = {UMC_ARB_MX_MASTERS, {"VE0", 24}, {"VE1", 25}, {"VE2", 26}, {"VD0", 27},
                                {"VD1", 28},        {"VD2", 29}, {"ZQC", 30}, {"REF", 31}};
// VCPU and VCM are named before ZQC and REF, but their registers sit behind them.
const stUmcArbMaster ARB_C[] = {UMC_ARB_MX_MASTERS, {"VCW", 24},  {"VCR0", 25}, {"VCR1", 26},
                                {"VD0", 27},        {"VD1", 28},  {"VD2", 29},  {"VCPU", 32},
                                {"VCM", 33},        {"ZQC", 30},  {"REF", 31}};

// Derives the offset from the position, such as 4 * 17 = 0x44 for MX60; widths, size exponent and
// port kind are the same for each MX master.
#define UMC_DMY_MX(name, pos) {name, 4 * (pos), 64, 64, 0, 2}
#define UMC_DMY_COMMON                                                                                         \
    UMC_DMY_MX("MX10", 0), UMC_DMY_MX("MX11", 1), UMC_DMY_MX("MX12", 2), UMC_DMY_MX("MX13", 3),                \
        UMC_DMY_MX("MX20", 4), UMC_DMY_MX("MX21", 5), UMC_DMY_MX("MX22", 6), UMC_DMY_MX("MX23", 7),            \
        UMC_DMY_MX("MX30", 8), UMC_DMY_MX("MX31", 9), UMC_DMY_MX("MX32", 10), UMC_DMY_MX("MX33", 11),          \
        UMC_DMY_MX("MX40", 12), UMC_DMY_MX("MX50", 13), UMC_DMY_MX("MX51", 14), UMC_DMY_MX("MX00", 15),        \
        UMC_DMY_MX("MX01", 16), UMC_DMY_MX("MX60", 17), {"RB0", 0x48, 128, 128, 4, 1},                        \
        {"RB1", 0x4C, 128, 128, 4, 1}, {"RB2", 0x50, 128, 128, 4, 1}, {"DS0", 0x54, 128, 128, 0, 2},           \
        {"DS1", 0x58, 128, 128, 0, 2}, { "SDM", 0x5C, 64, 64, 6, 0 }
// VD1 has read width 0 and VD2 write width 0; no row of the dummy-access tables has both at 0.
#define UMC_DMY_VD                                                                                             \
    {"VD0", 0x6C, 64, 64, 6, 0}, {"VD1", 0x70, 0, 64, 5, 1}, { "VD2", 0x74, 128, 0, 5, 1 }

// Names and offsets match MAIN_A row for row, as those of DMY_C match MAIN_C.
const stUmcDmyMaster DMY_A[] = {UMC_DMY_COMMON, {"VE0", 0x60, 64, 64, 5, 1}, {"VE1", 0x64, 0, 64, 5, 1},
                                {"VE2", 0x68, 64, 0, 5, 1}, UMC_DMY_VD};
const stUmcDmyMaster DMY_C[] = {UMC_DMY_COMMON,
                                {"VCW", 0x60, 0, 128, 0, 2},
                                {"VCR0", 0x64, 128, 0, 0, 2},
                                {"VCR1", 0x68, 128, 0, 0, 2},
                                UMC_DMY_VD,
                                {"VCPU", 0x80, 0, 128, 0, 2},
                                {"VCM", 0x84, 64, 0, 6, 1}};

// Takes the array by reference, so N is deduced and a plain pointer fails to compile instead of
// giving a wrong count.
template <typename T, int N>
constexpr int countOf(const T (&)[N])
{
    return N;
}

// A lost or extra row stops the build: 24 shared and 6 own rows make 30, 24 and 8 make 32. The
// larger counts equal UMC_MAX_MAIN, UMC_MAX_SUB and UMC_MAX_ARB, so a longer table means raising
// those too.
static_assert(countOf(MAIN_A) == 30 && countOf(MAIN_C) == 32, "main masters");
static_assert(countOf(SUB_A) == 62 && countOf(SUB_C) == 77, "sub-masters");
static_assert(countOf(ARB_A) == 32 && countOf(ARB_C) == 34, "arbitration masters");
static_assert(countOf(DMY_A) == 30 && countOf(DMY_C) == 32, "dummy-access masters");

}  // namespace

// Values go by position, so their order must follow stUmcVariant; two swapped numbers would still
// compile. The 15 names of the first help line are half of the 30 masters. The order widths of 5
// bits hold 0 to 31, just the positions in ARB_A.
const stUmcVariant UMC_TZ100A = {
    "TZ100A",
    15,
    ARB_A,
    countOf(ARB_A),
    {0x28825000, 0x28825080, 0x28825200, 0x28825280, 0x28825400, 0x28825480, 0x28825500, 0x28825600, 0x28825A00,
     0x28825A10, 0x28825B00},
    5,
    5,
    MAIN_A,
    countOf(MAIN_A),
    SUB_A,
    countOf(SUB_A),
    {0x2882F020, 0x28828D00, 0x28828D04, 0x28828D08, 0x28828D20, 0x28828DA0, 0x28828E20, 0x28828E24, 0x28828E28,
     0x28828E2C, 0x28828E30, 0x28828E40, 0x28828E60, 0x2882B000, 0x2882B004},
    "umc bandwidth set interval interval(dec)",
    DMY_A,
    countOf(DMY_A),
    false,
};

// With 34 arbitration masters the positions reach 33, which needs order widths of 6. Several
// registers move up as well: ratecontsub lies 0xA0 above ratecont instead of 0x80, and pfmstinv
// 0x88 above pfmst, one word past VCM's offset of 0x84.
const stUmcVariant UMC_TZ100C = {
    "TZ100C",
    16,
    ARB_C,
    countOf(ARB_C),
    {0x28825000, 0x288250A0, 0x28825200, 0x288252A0, 0x28825400, 0x288254A0, 0x28825540, 0x28825680, 0x28825A00,
     0x28825A10, 0x28825B00},
    6,
    6,
    MAIN_C,
    countOf(MAIN_C),
    SUB_C,
    countOf(SUB_C),
    {0x2882F020, 0x28828D00, 0x28828D04, 0x28828D08, 0x28828D20, 0x28828DA8, 0x28828E30, 0x28828E34, 0x28828E38,
     0x28828E3C, 0x28828E40, 0x28828E50, 0x28828E60, 0x2882B000, 0x2882B004},
    "umc bandwidth set interval interval(dec)<msec>",
    DMY_C,
    countOf(DMY_C),
    true,
};
