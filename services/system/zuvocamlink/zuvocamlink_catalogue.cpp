// Camera-link command catalogue: the table of codes and packing rules, and the methods that walk it.
#include "zuvocamlink.h"

#include "am_log.h"
#include "am_log_spell.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <mutex>

namespace {

// Decides two things: packCommand sets the query bit for a Query, and by that bit
// prepareComTransmission either logs the four answer words or, for a Setting, treats a nonzero
// first word as a refusal.
enum class eKind { Setting, Query };

// How a row's arguments become the sub command and the four parameter words. The table macro
// pastes the rule column behind ePacking::, so a rule used in the .def must be spelled as it is
// here.
enum class ePacking {
    Args,
    Lead,
    WhiteBalance,
    Focus,
    PlaybackOperation,
    SubFromArg,
    // Ends in runCatalogued: a log line, CAMLINK_OK, and the caller's result words left untouched.
    NotSent,
    // As NotSent, but without the log line.
    LeftOutOnModel,
};

// One row of the table. The lead value is read only under ePacking::Lead; other rules ignore it.
struct stCAMLINK_COMMAND_t {
    const char* name;
    eKind kind;
    UINT32 mainCommand;  // bit 31 clear; a query adds it
    UINT32 subCommand;
    ePacking packing;
    UINT32 lead;
};

// Rows stand in the order of the .def, the same order that numbers eCommandId, so an id is
// directly the index of its row.
constexpr stCAMLINK_COMMAND_t kCatalogue[] = {
#define CL_ROW(kind, name, main, sub, rule, lead) {#name, eKind::kind, main, sub, ePacking::rule, lead},
#define CL_CMD0(kind, name, main, sub, rule, lead) CL_ROW(kind, name, main, sub, rule, lead)
#define CL_CMD1(kind, name, main, sub, rule, lead, ...) CL_ROW(kind, name, main, sub, rule, lead)
#define CL_CMD2(kind, name, main, sub, rule, lead, ...) CL_ROW(kind, name, main, sub, rule, lead)
#define CL_CMD3(kind, name, main, sub, rule, lead, ...) CL_ROW(kind, name, main, sub, rule, lead)
#define CL_CMD4(kind, name, main, sub, rule, lead, ...) CL_ROW(kind, name, main, sub, rule, lead)
#define CL_TEXT2(kind, name, main, sub, rule, lead, ...) CL_ROW(kind, name, main, sub, rule, lead)
#include "zuvocamlink_catalogue.def"
#undef CL_ROW
#undef CL_CMD0
#undef CL_CMD1
#undef CL_CMD2
#undef CL_CMD3
#undef CL_CMD4
#undef CL_TEXT2
};

// Checks the total only, so adding or removing a command in the .def means changing this number
// too.
static_assert(std::size(kCatalogue) == 186, "112 settings and 74 queries");

// The failure line names the method, except for these two.
struct stLOGGED_AS_t {
    const char* method;
    const char* logged;
};
// Matched against the method name as the .def spells it; renaming a method there without changing
// it here makes its failure line fall back to the method name.
constexpr stLOGGED_AS_t kLoggedAs[] = {
    {"getIsoGain", "getIso"},
    {"getZuvoHdmiCommandSignalInfo", "getZuvoHdmiComnandSignalInfo"},
};

const char* loggedName(const stCAMLINK_COMMAND_t& command)
{
    for (const auto& entry : kLoggedAs) {
        if (std::strcmp(entry.method, command.name) == 0) {
            return entry.logged;
        }
    }
    return command.name;
}

// Turns a row and its arguments into the frame's commands and words. Arguments that the row's rule
// does not use are dropped silently.
stZV_CAMLINK_PARAM_t packCommand(const stCAMLINK_COMMAND_t& command, const UINT32 (&a)[4])
{
    // Zeroed first, so any word a rule below leaves alone goes out as 0.
    stZV_CAMLINK_PARAM_t p = {};
    p.main_cmd = command.kind == eKind::Query ? (command.mainCommand | CAMLINK_QUERY_BIT) : command.mainCommand;
    p.sub_cmd = command.subCommand;
    UINT32* w = p.param;
    switch (command.packing) {
    case ePacking::Args:
        std::memcpy(w, a, sizeof(p.param));
        break;
    // The row's fixed word comes first and the arguments move up one place: a lead of 2 with
    // arguments 7 and 8 gives 2, 7, 8, 0. A fourth argument would be lost.
    case ePacking::Lead:
        w[0] = command.lead;
        w[1] = a[0];
        w[2] = a[1];
        w[3] = a[2];
        break;
    // The second and third arguments count only with a first argument of 11: 11, 50, 60 goes out
    // as is, while 3, 50, 60 becomes 3, 0, 0, 0.
    case ePacking::WhiteBalance:
        w[0] = a[0];
        if (a[0] == 11) {
            w[1] = a[1];
            w[2] = a[2];
        }
        break;
    case ePacking::Focus:
        w[0] = a[0];
        if (a[0] == 2) {
            w[1] = a[1];
        }
        break;
    // The second word is passed on only for operation 7, the third only for 5 and 6, where it
    // otherwise is 3 and not 0. So 7, 2, 9 becomes 7, 2, 3, 0, and 5, 2, 9 becomes 5, 0, 9, 0.
    case ePacking::PlaybackOperation:
        w[0] = a[0];
        w[1] = a[0] == 7 ? a[1] : 0;
        w[2] = (a[0] == 5 || a[0] == 6) ? a[2] : 3;
        break;
    // The argument replaces the row's sub command, and all four words stay 0.
    case ePacking::SubFromArg:
        p.sub_cmd = a[0];
        break;
    // runCatalogued returns before packing these two.
    case ePacking::NotSent:
    case ePacking::LeftOutOnModel:
        break;
    }
    return p;
}

// A command's failure line outside a spell: a run of the command's own (a run keeps the signature of its
// first line), made at the command's first such failure and kept for the process, as run sites are.
LogRun& failureRun(std::size_t command)
{
    // Covers only the lookup and creation of the run; the reference handed out stays valid
    // afterwards because no entry is ever deleted or replaced.
    static std::mutex lock;
    static LogRun* runs[std::size(kCatalogue)] = {};
    const std::lock_guard<std::mutex> guard(lock);
    if (runs[command] == nullptr) {
        runs[command] = new LogRun;
    }
    return *runs[command];
}

}  // namespace

// Expanded from the same .def as kCatalogue. Both need every macro kind defined to yield exactly
// one entry per row, or ids would point at the wrong rows.
enum class ClZuvoZodo::eCommandId : int {
#define CL_CMD0(kind, name, ...) name,
#define CL_CMD1(kind, name, ...) name,
#define CL_CMD2(kind, name, ...) name,
#define CL_CMD3(kind, name, ...) name,
#define CL_CMD4(kind, name, ...) name,
#define CL_TEXT2(kind, name, ...) name,
#include "zuvocamlink_catalogue.def"
#undef CL_CMD0
#undef CL_CMD1
#undef CL_CMD2
#undef CL_CMD3
#undef CL_CMD4
#undef CL_TEXT2
};

// The common path of all command methods: finds the row, packs the arguments, runs the locked
// exchange and logs a failure. The function argument is the calling method's own signature, so log
// lines name that method and not this one.
int ClZuvoZodo::runCatalogued(eCommandId id, const char* function, UINT32 a1, UINT32 a2, UINT32 a3, UINT32 a4,
                              unsigned int* uiParam)
{
    const stCAMLINK_COMMAND_t& command = kCatalogue[static_cast<int>(id)];
    switch (command.packing) {
    case ePacking::NotSent:
        logError(function, __FILE__, __LINE__, "unused");
        return CAMLINK_OK;
    case ePacking::LeftOutOnModel:
        return CAMLINK_OK;
    default:
        break;
    }
    const UINT32 args[4] = {a1, a2, a3, a4};
    stZV_CAMLINK_PARAM_t param = packCommand(command, args);
    const int status = prepareComTransmission(&param, uiParam);
    // A stopped thread's command failed for nobody; under a spell the line is the spell's, otherwise a
    // run's: the requests a camera that is away fails (a LAN client's sets) repeat it once each.
    if (status != CAMLINK_OK && status != CAMLINK_STOPPED) {
        const char* name = loggedName(command);
        // The failure run is used only when the spell does not take the line, so a failure is not
        // written through both.
        if (!ClLogSpell::take(0, function, __FILE__, __LINE__, name)) {
            logRun(failureRun(static_cast<std::size_t>(id)), 0, function, __FILE__, __LINE__, "%s", name);
        }
    }
    return status;
}

// The methods: each hands its arguments, as words, to its row.
#define CL_W(a) static_cast<UINT32>(a)
// Each method passes zeros for the arguments it lacks, so every row reaches packCommand with four
// words. Signed arguments are converted modulo 2^32: -1 travels as 0xFFFFFFFF.
#define CL_CMD0(kind, name, ...)                                                                   \
    int ClZuvoZodo::name(unsigned int* uiParam)                                                    \
    {                                                                                              \
        return runCatalogued(eCommandId::name, __PRETTY_FUNCTION__, 0, 0, 0, 0, uiParam);          \
    }
#define CL_CMD1(kind, name, main, sub, rule, lead, T1)                                             \
    int ClZuvoZodo::name(T1 a1, unsigned int* uiParam)                                             \
    {                                                                                              \
        return runCatalogued(eCommandId::name, __PRETTY_FUNCTION__, CL_W(a1), 0, 0, 0, uiParam);   \
    }
#define CL_CMD2(kind, name, main, sub, rule, lead, T1, T2)                                         \
    int ClZuvoZodo::name(T1 a1, T2 a2, unsigned int* uiParam)                                      \
    {                                                                                              \
        return runCatalogued(eCommandId::name, __PRETTY_FUNCTION__, CL_W(a1), CL_W(a2), 0, 0,      \
                             uiParam);                                                             \
    }
#define CL_CMD3(kind, name, main, sub, rule, lead, T1, T2, T3)                                     \
    int ClZuvoZodo::name(T1 a1, T2 a2, T3 a3, unsigned int* uiParam)                               \
    {                                                                                              \
        return runCatalogued(eCommandId::name, __PRETTY_FUNCTION__, CL_W(a1), CL_W(a2), CL_W(a3),  \
                             0, uiParam);                                                          \
    }
#define CL_CMD4(kind, name, main, sub, rule, lead, T1, T2, T3, T4)                                 \
    int ClZuvoZodo::name(T1 a1, T2 a2, T3 a3, T4 a4, unsigned int* uiParam)                        \
    {                                                                                              \
        return runCatalogued(eCommandId::name, __PRETTY_FUNCTION__, CL_W(a1), CL_W(a2), CL_W(a3),  \
                             CL_W(a4), uiParam);                                                   \
    }
// Expands to nothing because a text argument cannot be cast to a word; a CL_TEXT2 row needs a
// handwritten method, as below.
#define CL_TEXT2(...)
#include "zuvocamlink_catalogue.def"
#undef CL_W
#undef CL_CMD0
#undef CL_CMD1
#undef CL_CMD2
#undef CL_CMD3
#undef CL_CMD4
#undef CL_TEXT2

// The kind of file names the playback: only the exact word "jpeg" sets parameter 3.
int ClZuvoZodo::setPlaybackFilePath(unsigned int a1, const char* a2, unsigned int* uiParam)
{
    // The comparison is case-sensitive, so "JPEG", a null pointer and any other text give 0. The
    // text itself is not sent, only this flag.
    const UINT32 isJpeg = (a2 != nullptr && std::strcmp(a2, "jpeg") == 0) ? 1 : 0;
    return runCatalogued(eCommandId::setPlaybackFilePath, __PRETTY_FUNCTION__, a1, isJpeg, 0, 0, uiParam);
}
