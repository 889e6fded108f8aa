// Logger: the lines each configuration writes, checked byte for byte in a fresh probe process per case.
#include "log_children.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <iterator>
#include <regex>

namespace {

using amtest::EnvVars;
using amtest::TempDir;

const char kProbe[] = AM_LOG_PROBE;

struct LevelRow {
    const char* word;
    const char* wordColour;
    const char* messageColour;
};
const LevelRow kRows[] = {
    {"ERROR", "1;31", "31"}, {"WARN", "1;33", "33"}, {"NOTICE", "1;35", "35"}, {"INFO", "1;32", "32"},
    {"DEBUG", "1;34", "34"},
};

std::string pad(const std::string& text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

struct Site {
    std::string className;
    std::string fileName;
    int line;
    std::string method;
};

std::string colouredLine(int level, const Site& s, const std::string& message)
{
    const LevelRow& r = kRows[level];
    return "[\x1b[1;32m" + pad(s.className, 20) + "\x1b[0m][\x1b[" + r.wordColour + "m" + pad(r.word, 6) +
           "\x1b[0m]\x1b[36m[" + s.fileName + ":" + std::to_string(s.line) + ": " + s.method + "]: \x1b[0m\x1b[" +
           r.messageColour + "m" + message + "\x1b[0m\n";
}

std::string fileLine(int level, const Site& s, const std::string& message)
{
    return "[" + pad(s.className, 20) + "][" + pad(kRows[level].word, 6) + "][" + s.fileName + ":" +
           std::to_string(s.line) + ": " + s.method + "]: " + message + "\n";
}

std::string syslogText(int level, const Site& s, const std::string& message)
{
    return "[" + pad(kRows[level].word, 6) + "][" + s.fileName + ":" + std::to_string(s.line) + ": " + s.method +
           "]: " + message + "\n";
}

// The probe's standard call: one line per level from one call site.
const char kSignature[] = "int ClProbe::run(int)";
const char kPath[] = "/src/probe/probe.cpp";
const Site kSite{"ClProbe", "probe.cpp", 10, "run(int)"};

std::vector<std::string> writeCmd(int level, const std::string& format = "", const std::string& a1 = "",
                                  const std::string& a2 = "", const char* signature = kSignature,
                                  const char* path = kPath, int line = 10)
{
    return {"w", std::to_string(level), signature, path, std::to_string(line),
            format.empty() && a1.empty() ? std::string("level ") + kRows[level].word : format, a1, a2};
}

std::vector<std::string> allLevels()
{
    std::vector<std::string> args;
    for (int level = 0; level <= 4; ++level) {
        auto cmd = writeCmd(level);
        args.insert(args.end(), cmd.begin(), cmd.end());
    }
    return args;
}

std::string message(int level)
{
    return std::string("level ") + kRows[level].word;
}

struct Result {
    int status;
    std::string out;
    std::string err;
};

class LoggerTest : public ::testing::Test {
protected:
    Result probe(const std::vector<std::string>& args, const EnvVars& vars)
    {
        std::vector<std::string> argv{kProbe};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = amtest::spawnChild(argv, vars, dir / "err", dir / "out");
        const int status = amtest::waitChild(pid);
        amtest::killChild(pid);
        return {status, amtest::readFile(dir / "out"), amtest::readFile(dir / "err")};
    }
    TempDir dir;
};

TEST_F(LoggerTest, LevelIsReadFromItsWordOrNumber)
{
    struct Case {
        const char* value;  // null: unset
        int level;
    };
    const Case cases[] = {
        {nullptr, 0}, {"error", 0}, {"warn", 1},  {"notice", 2}, {"info", 3},   {"debug", 4},  {"DEBUG", 4},
        {"Info", 3},  {"0", 0},     {"1", 1},     {"2", 2},      {"3", 3},      {"4", 4},      {"3abc", 3},
        {" 2", 2},    {"+4", 4},    {"5", 1},     {"-1", 1},     {"00", 1},     {"bogus", 1},  {"", 1},
        {"debugx", 1}, {"0debug", 1},
    };
    for (const auto& c : cases) {
        EnvVars vars;
        if (c.value != nullptr) {
            vars.emplace_back("AM_CAMERA_LOG_LEVEL", c.value);
        }
        const Result r = probe(allLevels(), vars);
        std::string expected;
        for (int level = 0; level <= c.level; ++level) {
            expected += colouredLine(level, kSite, message(level));
        }
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, expected) << "AM_CAMERA_LOG_LEVEL=" << (c.value ? c.value : "(unset)");
    }
}

TEST_F(LoggerTest, TargetChoosesStderrFileOrNowhere)
{
    enum Where { kStderr, kNowhere, kFile, kOpenFailure };
    struct Case {
        const char* value;  // null: unset; "@" stands for the scratch folder
        Where where;
        const char* file;  // the file the target names, relative to the scratch folder
    };
    const Case cases[] = {
        {nullptr, kStderr, nullptr},
        {"stderr", kStderr, nullptr},
        {"STDERR", kStderr, nullptr},
        {"null", kNowhere, nullptr},
        {"Null", kNowhere, nullptr},
        {"file:", kNowhere, nullptr},
        {"bogus", kNowhere, nullptr},
        {"", kNowhere, nullptr},
        {"file", kNowhere, nullptr},
        {"SysLog", kNowhere, nullptr},  // nothing on stderr; its text is checked below
        {"file:@/a.log", kFile, "a.log"},
        {"FILE:@/b.log", kFile, "b.log"},
        {"File:@/c d.log", kFile, "c d.log"},
        {"file:@/missing/d.log", kOpenFailure, "missing/d.log"},
    };
    for (const auto& c : cases) {
        EnvVars vars{{"AM_CAMERA_LOG_LEVEL", "warn"}};
        std::string value = c.value != nullptr ? c.value : "";
        const size_t at = value.find('@');
        if (at != std::string::npos) {
            value.replace(at, 1, dir.path());
        }
        if (c.value != nullptr) {
            vars.emplace_back("AM_CAMERA_LOG_TARGET", value);
        }
        SCOPED_TRACE("AM_CAMERA_LOG_TARGET=" + (c.value ? value : std::string("(unset)")));
        const Result r = probe(allLevels(), vars);
        EXPECT_EQ(r.status, 0);
        const std::string coloured = colouredLine(0, kSite, message(0)) + colouredLine(1, kSite, message(1));
        const std::string plain = fileLine(0, kSite, message(0)) + fileLine(1, kSite, message(1));
        switch (c.where) {
        case kStderr:
            EXPECT_EQ(r.err, coloured);
            break;
        case kNowhere:
            EXPECT_EQ(r.err, "");
            break;
        case kFile: {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(amtest::readFile(dir / c.file), plain);
            struct stat st;
            ASSERT_EQ(stat((dir / c.file).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            break;
        }
        case kOpenFailure:
            EXPECT_EQ(r.err, "Failed to open file " + (dir / c.file) +
                                 ": No such file or directory(Reset log target to stderr)" + coloured);
            break;
        }
    }
}

TEST_F(LoggerTest, TimeStampPrefixesConsoleAndFileLines)
{
    const std::regex stamp(R"(\[(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
                           R"([ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\])");
    struct Case {
        const char* value;
        bool on;
    };
    const Case cases[] = {
        {"Yes", true}, {"TRUE", true}, {"1", true},  {"on", true},     {"no", false},
        {"", false},   {"2", false},   {"0", false}, {"yes!", false}, {nullptr, false},
    };
    for (const auto& c : cases) {
        for (const bool toFile : {false, true}) {
            SCOPED_TRACE(std::string("AM_CAMERA_LOG_TIMESTAMP=") + (c.value ? c.value : "(unset)") +
                         (toFile ? " to a file" : " to stderr"));
            EnvVars vars;
            if (c.value != nullptr) {
                vars.emplace_back("AM_CAMERA_LOG_TIMESTAMP", c.value);
            }
            if (toFile) {
                std::remove((dir / "t.log").c_str());  // the file target appends
                vars.emplace_back("AM_CAMERA_LOG_TARGET", "file:" + (dir / "t.log"));
            }
            const Result r = probe(allLevels(), vars);
            const std::string text = toFile ? amtest::readFile(dir / "t.log") : r.err;
            const std::string line = toFile ? fileLine(0, kSite, message(0)) : colouredLine(0, kSite, message(0));
            if (!c.on) {
                EXPECT_EQ(text, line);
                continue;
            }
            // "[" + 24 characters of asctime() + "]"
            ASSERT_EQ(text.size(), 26 + line.size()) << text;
            EXPECT_TRUE(std::regex_match(text.substr(0, 26), stamp)) << text;
            EXPECT_EQ(text.substr(26), line);
        }
    }
}

TEST_F(LoggerTest, ClassNameMethodTextAndFileNameComeFromTheCallSite)
{
    const std::string longMethod(300, 'm');
    const std::string longDir(300, 'd');
    struct Case {
        std::string signature;
        std::string path;
        std::string className;
        std::string method;
        std::string fileName;
    };
    const Case cases[] = {
        {"int ClDualBootChecker::trycheck()", "/src/utilities/am_log/ClDualBootChecker.cpp", "ClDualBootChecker",
         "trycheck()", "ClDualBootChecker.cpp"},
        {"void sigStop(int)", "kelvane.cpp", "Function", "void sigStop(int)", "kelvane.cpp"},
        {"std::string am::json::dump(const Value &)", "a/b.cpp", "std", "string am::json::dump(const Value &)",
         "b.cpp"},
        {"virtual void apps_service::AbstService::run()", "/s.cpp", "apps_service", "AbstService::run()", "s.cpp"},
        {"Cl::f()", "/f.cpp", "Cl", "f()", "f.cpp"},
        {"void Cl%d::f%s()", "/p%n/x%s.cpp", "Cl%d", "f%s()", "x%s.cpp"},
        {"void ClAVeryLongClassNameIndeed::f()", "f.cpp", "ClAVeryLongClassNameIndeed", "f()", "f.cpp"},
        // The signature is cut to 255 characters before it is split.
        {"void ClLong::" + longMethod + "()", "f.cpp", "ClLong", std::string(255 - 13, 'm'), "f.cpp"},
        // The path is cut to 255 characters before its last "/".
        {"void f()", "/" + longDir + "/f.cpp", "Function", "void f()", std::string(254, 'd')},
        {"void f()", "/src/", "Function", "void f()", ""},
        {"", "", "Function", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signature + " in " + c.path);
        std::remove((dir / "o.log").c_str());  // the file target appends
        const Result r = probe(writeCmd(0, "text", "", "", c.signature.c_str(), c.path.c_str(), 7),
                               {{"AM_CAMERA_LOG_TARGET", "file:" + (dir / "o.log")}});
        EXPECT_EQ(amtest::readFile(dir / "o.log"), fileLine(0, {c.className, c.fileName, 7, c.method}, "text"));
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(LoggerTest, OneTrailingNewlineOfTheFormatIsDropped)
{
    struct Case {
        const char* format;
        const char* a1;
        const char* a2;
        const char* message;
    };
    const Case cases[] = {
        {"line\n", "", "", "line"},
        {"\n", "", "", ""},
        {"two\n\n", "", "", "two\n"},
        {"%s", "x\n", "", "x\n"},  // a newline of the arguments stays
        {"100%% %s", "done", "", "100% done"},
        {"%s and %s\n", "a", "b", "a and b"},
        {"mid\nline", "", "", "mid\nline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("format ") + c.format);
        const Result r = probe(writeCmd(0, c.format, c.a1, c.a2), {});
        EXPECT_EQ(r.err, colouredLine(0, kSite, c.message));
    }
    // An empty format gives an empty message.
    const Result empty = probe({"w", "0", kSignature, kPath, "10", "", "", ""}, {});
    EXPECT_EQ(empty.err, colouredLine(0, kSite, ""));

    const Result bt = probe({"bt"}, {});
    EXPECT_EQ(bt.err, colouredLine(0, {"Function", "kelvane.cpp", 42, "void sigSegv(int)"}, "[bt] #3 frame"));
}

TEST_F(LoggerTest, BuiltLineIsCutTo2047Characters)
{
    const Site site{"ClLong", "l.cpp", 1, "f()"};
    const std::string message = std::string(3000, 'x') + "|";
    struct Case {
        bool toFile;
        bool timestamp;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        EnvVars vars;
        if (c.toFile) {
            std::remove((dir / "l.log").c_str());  // the file target appends
            vars.emplace_back("AM_CAMERA_LOG_TARGET", "file:" + (dir / "l.log"));
        }
        if (c.timestamp) {
            vars.emplace_back("AM_CAMERA_LOG_TIMESTAMP", "yes");
        }
        const Result r = probe({"long", "3000"}, vars);
        std::string full = c.toFile ? fileLine(0, site, message) : colouredLine(0, site, message);
        full.pop_back();
        const std::string expected = full.substr(0, 2047) + "\n";
        std::string text = c.toFile ? amtest::readFile(dir / "l.log") : r.err;
        if (c.timestamp) {
            ASSERT_GE(text.size(), 26u);
            text = text.substr(26);
        }
        EXPECT_EQ(text, expected) << "file " << c.toFile << " timestamp " << c.timestamp;
    }
}

TEST_F(LoggerTest, MacrosPassTheCompilersSignatureFileAndLine)
{
    const Result r = probe({"macros"}, {{"AM_CAMERA_LOG_LEVEL", "debug"}, {"AM_CAMERA_LOG_TARGET", "file:" + (dir / "m.log")}});
    std::istringstream lines(amtest::readFile(dir / "m.log"));
    std::string line;
    int count = 0;
    int previous = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(\[ {13}ClProbe\]\[ *([A-Z]+)\]\[am_log_probe\.cpp:([0-9]+): macros\(\)\]: via macro)")))
            << line;
        EXPECT_EQ(m[1].str(), kRows[count].word);
        const int number = std::stoi(m[2].str());
        EXPECT_EQ(number, previous == 0 ? number : previous + 1);
        previous = number;
        ++count;
    }
    EXPECT_EQ(count, 5);
    EXPECT_EQ(r.err, "");
}

// The probe's two run sites as the compiler names them: clang writes "const char *", gcc "const char*".
const char kRunLine[] =
    R"((\[ {13}ClProbe\]\[ *(ERROR|INFO)\]\[am_log_probe\.cpp:[0-9]+: run\(int, const char ?\*\)\]: )(.*))";

// The probe's "marks": a plain line "@S" at each whole second S of its clock.
const char kMarkLine[] = R"(\[ {14}ClMark\]\[ ERROR\]\[mark\.cpp:1: at\(\)\]: (@[0-9]+))";

// The run lines of the probe's file, each as "SITE message", and its marks; every line of a site,
// its counts too, carries that site's place.
std::vector<std::string> runLines(const std::string& file)
{
    std::istringstream text(amtest::readFile(file));
    std::vector<std::string> lines;
    std::string sitePrefix[2];
    for (std::string line; std::getline(text, line);) {
        std::smatch m;
        if (std::regex_match(line, m, std::regex(kMarkLine))) {
            lines.push_back(m[1].str());
            continue;
        }
        EXPECT_TRUE(std::regex_match(line, m, std::regex(kRunLine))) << line;
        if (m.empty()) {
            continue;
        }
        const int site = m[2].str() == "ERROR" ? 0 : 1;
        if (sitePrefix[site].empty()) {
            sitePrefix[site] = m[1].str();
        }
        EXPECT_EQ(m[1].str(), sitePrefix[site]);
        lines.push_back(std::to_string(site) + " " + m[3].str());
    }
    return lines;
}

// Each text of a run site is a run of its own: its first line written, the rest counted in one line
// that names it once that text has been quiet for a second. A site writes the first lines of eight
// texts at once; eight further texts are held (the ones of a source that is still light, below a line
// a second), written later or at the exit, and the lines of the others, interleaved or in pulses, are
// counted as such, never as another text's. A line below the level is neither written nor counted.
TEST_F(LoggerTest, EachTextIsARunOfItsOwnAndASiteWritesAtMostEightFirstLines)
{
    const std::string quiet = "1500";
    std::vector<std::string> interleaved;
    for (int t = 0; t < 8; ++t) {
        interleaved.push_back("0 h" + std::to_string(t));
    }
    for (int t = 0; t < 8; ++t) {
        interleaved.push_back("0 h" + std::to_string(t) + " (9 more times)");
    }
    interleaved.push_back("0 h8");
    interleaved.push_back("0 h8 (9 more times)");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> lines;  // "SITE message"
    };
    const std::vector<Case> cases = {
        {"one text", {"run", "0", "1000", "x", "sleep", quiet}, {"0 x", "0 x (999 more times)"}},
        {"no repeat, no count", {"run", "0", "1", "x", "sleep", quiet}, {"0 x"}},
        {"twenty texts: eight held, written at the exit",
         {"runs", "0", "20", "t", "sleep", quiet},
         {"0 t0", "0 t1", "0 t2", "0 t3", "0 t4", "0 t5", "0 t6", "0 t7", "0 (4 more lines of other texts)", "0 t8",
          "0 t9", "0 t10", "0 t11", "0 t12", "0 t13", "0 t14", "0 t15"}},
        {"nine texts interleaved, as from nine clients: the ninth held for the next first line",
         {"clock", "cycle", "0", "90", "9", "h", "advance", "10500"},
         interleaved},
        {"two texts interleaved keep their own counts, in the order they went quiet",
         {"cycle", "0", "7", "2", "c", "sleep", quiet},
         {"0 c0", "0 c1", "0 c1 (2 more times)", "0 c0 (3 more times)"}},
        {"a text after another's run",
         {"run", "0", "3", "a", "sleep", quiet, "run", "0", "2", "b", "sleep", quiet},
         {"0 a", "0 a (2 more times)", "0 b", "0 b (1 more times)"}},
        {"pulses of new texts: eight first lines, one count in ten seconds, the rest at the exit",
         {"runs", "0", "8", "p", "sleep", quiet, "runs", "0", "8", "q", "sleep", quiet, "runs", "0", "8", "r",
          "sleep", quiet, "runs", "0", "8", "s", "sleep", quiet},
         {"0 p0", "0 p1", "0 p2", "0 p3", "0 p4", "0 p5", "0 p6", "0 p7", "0 (8 more lines of other texts)", "0 q0",
          "0 q1", "0 q2", "0 q3", "0 q4", "0 q5", "0 q6", "0 q7", "0 (8 more lines of other texts)"}},
        {"two sites between each other",
         {"run", "0", "1", "a", "run", "1", "1", "b", "run", "0", "1", "a", "run", "1", "2", "b", "sleep", quiet},
         {"0 a", "1 b", "0 a (1 more times)", "1 b (2 more times)"}},
        {"a run after the quiet",
         {"run", "0", "3", "a", "sleep", quiet, "run", "0", "2", "a", "sleep", quiet},
         {"0 a", "0 a (2 more times)", "0 a", "0 a (1 more times)"}},
        {"below the level", {"setenv", "AM_CAMERA_LOG_LEVEL", "warn", "run", "1", "5", "b", "run", "0", "2", "a",
                             "sleep", quiet},
         {"0 a", "0 a (1 more times)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / (std::string(c.name).substr(0, 40) + ".log");
        const Result r = probe(c.args, {{"AM_CAMERA_LOG_LEVEL", "info"}, {"AM_CAMERA_LOG_TARGET", "file:" + file}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(runLines(file), c.lines);
    }
}

// A first line at the line limit is cut as every line is; its count line keeps its count whole and
// the text cut before it, at every target.
TEST_F(LoggerTest, ACountLineOfALongFirstLineKeepsItsCount)
{
    const std::string text = std::string(2100, 'x') + "|";
    for (const bool toFile : {true, false}) {
        SCOPED_TRACE(toFile ? "file" : "stderr");
        const std::string file = dir / (toFile ? "long.log" : "none.log");
        EnvVars vars{{"AM_CAMERA_LOG_LEVEL", "info"}};
        if (toFile) {
            vars.emplace_back("AM_CAMERA_LOG_TARGET", "file:" + file);
        }
        const Result r = probe({"run", "0", "3", text, "sleep", "1500"}, vars);
        EXPECT_EQ(r.status, 0);
        std::istringstream lines(toFile ? amtest::readFile(file) : r.err);
        std::string first;
        std::string count;
        ASSERT_TRUE(std::getline(lines, first));
        ASSERT_TRUE(std::getline(lines, count));
        EXPECT_EQ(first.size(), 2047u);
        EXPECT_EQ(count.size(), 2047u);
        const std::string tail = " (2 more times)";
        ASSERT_NE(count.find(tail), std::string::npos) << count.substr(count.size() - 40);
        EXPECT_EQ(count.substr(0, count.find(tail)), first.substr(0, count.find(tail)));
        EXPECT_EQ(count.find(tail) + tail.size(), count.size()) << count.substr(count.size() - 40);
    }
}

// Waited out once, in the slow entry, by the runs' own thread: ten seconds after its eight first lines
// a site writes one more, and the texts it held meanwhile are settled (written: their source is light).
TEST_F(LoggerTest, SlowASiteWritesOneMoreFirstLineEachTenSeconds)
{
    const std::string file = dir / "refill.log";
    const Result r = probe({"runs", "0", "8", "a", "runs", "0", "3", "b", "sleep", "10500", "mark", "10", "runs", "0",
                            "1", "c", "sleep", "1500"},
                           {{"AM_CAMERA_LOG_LEVEL", "info"}, {"AM_CAMERA_LOG_TARGET", "file:" + file}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(runLines(file), (std::vector<std::string>{"0 a0", "0 a1", "0 a2", "0 a3", "0 a4", "0 a5", "0 a6",
                                                        "0 a7", "0 b0", "0 b1", "0 b2", "@10", "0 c0"}));
}

// What the run lines of a probe's file stand for: a line for each first line, and the lines each count
// names ("TEXT (N more times)", "(N more lines of other texts)").
long accountedFor(const std::vector<std::string>& lines)
{
    const std::regex count(R"(.*\((\d+) more (times|lines of other texts)\))");
    long total = 0;
    for (const std::string& line : lines) {
        std::smatch m;
        if (line[0] == '@') {
            continue;
        }
        total += std::regex_match(line, m, count) ? std::atol(m[1].str().c_str()) : 1;
    }
    return total;
}

// The second of the probe's clock at which a line was written: the mark after it.
int writtenAt(const std::vector<std::string>& lines, const std::string& line)
{
    const auto at = std::find(lines.begin(), lines.end(), line);
    for (auto mark = at; mark != lines.end(); ++mark) {
        if ((*mark)[0] == '@') {
            return std::atoi(mark->c_str() + 1);
        }
    }
    return at == lines.end() ? -1 : 1 << 20;
}

// A client sending five new texts (s0 to s4, from 2 s on, each 4 s or each second) while other clients
// flood the site with new texts of their own (20 lines a second each, or one a second each, from 0 to
// 22 s; the runs' clock a test's), once the site's eight first lines are gone. Behind one flooder or
// many (a site tells as many sources apart by their lines as a LAN holds, and a text of a source that
// logs less than a line a second is written within 10 s of the first held text; among light sources
// the one with fewer lines first), each of the client's texts is written within 10 s of its sending,
// also the fifth of five sent a second apart; the flood's own texts get the site's refill, one line
// each 10 s, and those of sources sending a text a second at most the held texts' eight each 10 s.
// Within 10 s of the flood's end every line is written or counted. The control: the client alone,
// its texts written at once.
TEST_F(LoggerTest, AClientsTextsAreWrittenWithinTenSecondsBehindFloodsOfNewTexts)
{
    struct Row {
        const char* name;
        int flooders;
        bool trickle;  // each flooder a text a second, not twenty
        int clientEveryMs;
    };
    const Row rows[] = {{"the client alone", 0, false, 4000},
                        {"one flooder", 1, false, 4000},
                        {"five flooders", 5, false, 4000},
                        {"sixty flooders", 60, false, 4000},
                        {"five flooders, the client's texts a second apart", 5, false, 1000},
                        {"sixteen sources of a text a second, the client's a second apart", 16, true, 1000},
                        {"two hundred sources of a text a second, the client's a second apart", 200, true, 1000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = dir / (std::string("flood") + std::to_string(row.flooders) + (row.trickle ? "t" : "") +
                                        std::to_string(row.clientEveryMs) + ".log");
        const std::string flooders = std::to_string(row.flooders);
        std::vector<std::string> args{"clock", "marks"};
        if (row.flooders > 0) {
            args.insert(args.end(), {"runs", "0", "8", "p"});
        }
        const auto flood = [&](const char* ms) {
            if (row.trickle) {
                args.insert(args.end(), {"trickle", flooders, ms, "f"});
            } else {
                args.insert(args.end(), {"flood", flooders, "2", ms, "f"});
            }
        };
        flood("2000");
        args.insert(args.end(), {"paced", "c", "5", std::to_string(row.clientEveryMs), "s"});
        flood("20000");
        args.insert(args.end(), {"advance", "12000"});
        const Result r = probe(args, {{"AM_CAMERA_LOG_LEVEL", "info"}, {"AM_CAMERA_LOG_TARGET", "file:" + file}});
        EXPECT_EQ(r.status, 0);
        const std::vector<std::string> lines = runLines(file);
        for (int n = 0; n < 5; ++n) {
            const std::string text = "0 s" + std::to_string(n);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), text), 1) << text;
            const int sent = 2 + row.clientEveryMs * n / 1000;
            const int at = writtenAt(lines, text);
            if (row.flooders == 0) {
                EXPECT_EQ(at, sent + 1) << text;  // at once: before the next second's mark
            } else {
                EXPECT_GT(at, sent) << text;
                EXPECT_LE(at, sent + 10) << text;
            }
        }
        // By 32 s, 10 s after the flood: each line written or counted.
        const auto by = std::find(lines.begin(), lines.end(), "@32");
        ASSERT_NE(by, lines.end());
        const long sent = (row.flooders > 0 ? 8 : 0) + 5 + row.flooders * (row.trickle ? 1 : 2 * 10) * 22;
        EXPECT_EQ(accountedFor({lines.begin(), by}), sent);
        EXPECT_EQ(accountedFor(lines), sent);
        // The flood's own texts: the refill's line each 10 s, no more; a text a second: the held ones too.
        const long floodFirst = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.compare(0, 3, "0 f") == 0 && line.find("more times") == std::string::npos;
        });
        std::printf("%s: %zu lines, %ld first lines of the flood\n", row.name, lines.size(), floodFirst);
        EXPECT_LE(floodFirst, row.flooders == 0 ? 0 : row.trickle ? 3 * (8 + 1) : 4)
            << ::testing::PrintToString(lines);
    }
}

// One client's stream of new texts, one each half second (the runs' clock a test's): light at first,
// then flooding. Its held texts, oldest first, get the site's refills; another client's text, sent
// during the stream or after its end, is written when the held texts are settled, within ten seconds;
// once the stream ended and its client is light again, its held texts are written then too. Every
// line is either written or counted.
TEST_F(LoggerTest, AnotherClientsTextIsWrittenWithinTenSecondsOfAStreamOfNewTexts)
{
    const std::string file = dir / "stream.log";
    // a0..a23 from t = 0 s, w of b at 12 s, z0..z15 of a until 20 s, v of c at 22 s, then 20 s quiet.
    const Result r = probe({"clock", "marks", "from", "a", "stream", "0", "24", "a", "500", "from", "b", "run", "0",
                            "1", "w", "from", "a", "stream", "0", "16", "z", "500", "advance", "2000", "from", "c",
                            "run", "0", "1", "v", "advance", "20000"},
                           {{"AM_CAMERA_LOG_LEVEL", "info"}, {"AM_CAMERA_LOG_TARGET", "file:" + file}});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = runLines(file);
    std::vector<std::string> runs;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(runs), [](const std::string& line) { return line[0] != '@'; });
    EXPECT_EQ(runs, (std::vector<std::string>{
                        "0 a0", "0 a1", "0 a2", "0 a3", "0 a4", "0 a5", "0 a6", "0 a7",
                        "0 a8",                              // held at 4 s, the first line gained at 10 s
                        "0 (4 more lines of other texts)",   // a16 to a19, at 10.5 s
                        "0 w",                               // settled at 14 s, 10 s after a8 came
                        "0 (15 more lines of other texts)",  // a9 to a15 settled then, a20 to a23, z0 to z3
                        "0 z4",                              // the first line gained at 20 s
                        "0 (4 more lines of other texts)",   // z12 to z15, at 24 s, 10 s after the count before
                        "0 v",                               // settled at 24 s, 10 s after z4 came
                        "0 z5", "0 z6", "0 z7", "0 z8", "0 z9", "0 z10", "0 z11",  // settled then too: a is light again
                    }));
    EXPECT_EQ(writtenAt(lines, "0 a8"), 10);
    EXPECT_EQ(writtenAt(lines, "0 w"), 14);
    EXPECT_EQ(writtenAt(lines, "0 (15 more lines of other texts)"), 14);
    EXPECT_EQ(writtenAt(lines, "0 z4"), 20);
    EXPECT_EQ(writtenAt(lines, "0 v"), 24);
    EXPECT_EQ(writtenAt(lines, "0 z11"), 24);
    EXPECT_EQ(accountedFor(lines), 24 + 1 + 16 + 1);
}

// However many sources flood a site for however long: with 80 flooders for two minutes, each of the
// thirty texts of a client that sends one each 4 s is written within 10 s of its sending (the site
// counts the lines of every source in its sketch; it took turns with the sources beyond the 64 it
// counted, four texts each 10 s, up to a minute a text).
TEST_F(LoggerTest, EightyFloodersForTwoMinutesHideNoneOfAClientsTexts)
{
    const std::string file = dir / "turns.log";
    const Result r = probe({"clock", "marks", "runs", "0", "8", "p", "flood", "80", "1", "2000", "f", "paced",
                            "c", "30", "4000", "s", "flood", "80", "1", "118000", "f", "advance", "12000"},
                           {{"AM_CAMERA_LOG_LEVEL", "info"}, {"AM_CAMERA_LOG_TARGET", "file:" + file}});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = runLines(file);
    std::vector<int> written;
    for (int n = 0; n < 30; ++n) {
        const std::string text = "0 s" + std::to_string(n);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), text), 1) << text;
        const int at = writtenAt(lines, text);
        written.push_back(at);
        EXPECT_GT(at, 2 + 4 * n) << text;
        EXPECT_LE(at, 2 + 4 * n + 10) << text;
    }
    std::printf("the client's texts written at %s s\n", ::testing::PrintToString(written).c_str());
    EXPECT_EQ(accountedFor(lines), 8 + 30 + 80 * 10 * 120);
}

// At a stop the counts are in the log: at a normal exit, and at a signal whose handler asks the runs'
// thread for them (as the services' handlers do) before _exit, in the middle of a flood; also when the
// signal interrupts the flooding thread itself, most likely inside the logger (five times), and when
// the flood goes on on its own thread while the handler ends the runs (its lines until the end then
// written as they come): every line begun before the handler's end is written or counted, but for the
// one the signal may have cut short. A handler that asks for the counts at the signal and serves the
// flood for 20000 more lines before it ends the runs (as a service's stop second): the flood's lines
// meanwhile are held and counted, a few lines in all (they were each written). The stops wait for the runs'
// thread as long as it takes: the check is what they write, not how soon on a busy machine.
TEST_F(LoggerTest, AtTheStopEveryLineIsWrittenOrCounted)
{
    struct Round {
        const char* name;
        const char* to;
        const char* serving;  // the lines served after the counts; nullptr: the runs ended at the signal
    };
    std::vector<Round> rounds(5, Round{"a signal to the flooding thread", "thread", nullptr});
    rounds.push_back({"a signal to another", "main", nullptr});
    rounds.push_back({"a signal to another, the flood served after the counts", "main", "20000"});
    for (std::size_t round = 0; round < rounds.size(); ++round) {
        const Round& c = rounds[round];
        SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
        const std::string file = dir / ("signalled" + std::to_string(round) + ".log");
        std::vector<std::string> args{"stopwait", "60000"};
        if (c.serving != nullptr) {
            args.insert(args.end(), {"serving", c.serving});
        }
        args.insert(args.end(), {"signalled", "5", "3000", "f", c.to});
        const Result r = probe(args, {{"AM_CAMERA_LOG_LEVEL", "info"}, {"AM_CAMERA_LOG_TARGET", "file:" + file}});
        EXPECT_EQ(r.status, 0);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("begun ([0-9]+)"))) << r.out << r.err;
        const long begun = std::atol(m[1].str().c_str());
        const std::vector<std::string> lines = runLines(file);
        const long accounted = accountedFor(lines);
        EXPECT_GE(accounted, begun - 1) << begun;
        if (std::string(c.to) == "thread") {
            EXPECT_LE(accounted, begun);
        }
        if (c.serving != nullptr) {
            std::printf("%ld lines begun, %zu written\n", begun, lines.size());
            EXPECT_GE(begun, 3000 + 20000);
            EXPECT_LE(lines.size(), 40u) << ::testing::PrintToString(lines);
        }
    }
    for (const char* stop : {"exit", "term"}) {
        SCOPED_TRACE(stop);
        const std::string file = dir / (std::string(stop) + ".log");
        std::vector<std::string> args{"stopwait", "60000", "clock", "runs", "0", "8", "p", "flood", "5", "2", "2000",
                                      "f", "paced", "c", "5", "1000", "s", "flood", "5", "2", "2500", "f"};
        if (std::string(stop) == "term") {
            args.push_back("term");
        }
        const Result r = probe(args, {{"AM_CAMERA_LOG_LEVEL", "info"}, {"AM_CAMERA_LOG_TARGET", "file:" + file}});
        EXPECT_EQ(r.status, 0);
        const std::vector<std::string> lines = runLines(file);
        EXPECT_EQ(accountedFor(lines), 8 + 3 + 5 * 2 * 10 * 2 + 5 * 2 * 25) << ::testing::PrintToString(lines);
    }
}

TEST_F(LoggerTest, SettersGiveDefaultsOnlyBeforeTheFirstLine)
{
    const std::string file = dir / "s.log";
    std::string all;
    for (int level = 0; level <= 4; ++level) {
        all += fileLine(level, kSite, message(level));
    }
    auto withLines = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };

    // Defaults apply when the environment has none.
    Result r = probe(withLines({"setlevel", "debug", "settarget", "file:" + file}, allLevels()), {});
    EXPECT_EQ(r.out, "setLogLevel 1\nsetLogTarget 1\n");
    EXPECT_EQ(amtest::readFile(file), all);
    EXPECT_EQ(r.err, "");

    // An inherited value is kept.
    r = probe(withLines({"setlevel", "debug", "settarget", "null"}, allLevels()),
              {{"AM_CAMERA_LOG_LEVEL", "notice"}, {"AM_CAMERA_LOG_TARGET", "stderr"}});
    EXPECT_EQ(r.err, colouredLine(0, kSite, message(0)) + colouredLine(1, kSite, message(1)) +
                         colouredLine(2, kSite, message(2)));

    // After the first line neither the environment nor the setters change anything.
    std::vector<std::string> args = writeCmd(0);
    for (const auto& extra : std::vector<std::vector<std::string>>{
             {"setenv", "AM_CAMERA_LOG_LEVEL", "debug"}, {"setenv", "AM_CAMERA_LOG_TARGET", "file:" + file},
             {"setenv", "AM_CAMERA_LOG_TIMESTAMP", "yes"}, {"setlevel", "debug"}, writeCmd(4), writeCmd(1)}) {
        args.insert(args.end(), extra.begin(), extra.end());
    }
    amtest::writeFile(file, "untouched");
    r = probe(args, {});
    EXPECT_EQ(r.err, colouredLine(0, kSite, message(0)));
    EXPECT_EQ(amtest::readFile(file), "untouched");
}

TEST_F(LoggerTest, FileKeepsTheLinesOfEveryProcessThatWritesToIt)
{
    const std::string file = dir / "shared.log";
    amtest::writeFile(file, "earlier\n");
    const EnvVars vars{{"AM_CAMERA_LOG_TARGET", "file:" + file}};
    probe(writeCmd(0, "first"), vars);
    EXPECT_EQ(amtest::readFile(file), "earlier\n" + fileLine(0, kSite, "first"));
    probe(writeCmd(0, "second"), vars);
    EXPECT_EQ(amtest::readFile(file), "earlier\n" + fileLine(0, kSite, "first") + fileLine(0, kSite, "second"));
    // The first writer call configures the logger, even for a line below the level: the file stays as it was.
    probe(writeCmd(4, "hidden"), vars);
    EXPECT_EQ(amtest::readFile(file), "earlier\n" + fileLine(0, kSite, "first") + fileLine(0, kSite, "second"));
}

TEST_F(LoggerTest, FailedFileWriteMovesTheLogToStderr)
{
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    std::vector<std::string> args = writeCmd(0);
    const auto second = writeCmd(1);
    args.insert(args.end(), second.begin(), second.end());
    const Result r = probe(args, {{"AM_CAMERA_LOG_LEVEL", "warn"}, {"AM_CAMERA_LOG_TARGET", "file:/dev/full"}});
    const std::string warning = "\x1b[1;31mFailed writing logs to file. Redirect log to console\x1b[0m: "
                                "No space left on device: ";
    ASSERT_EQ(r.err.compare(0, warning.size(), warning), 0) << r.err;
    const size_t end = r.err.find('\n');
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(std::regex_match(r.err.substr(warning.size(), end - warning.size()), std::regex("[0-9]+")));
    // The failed line as it was built for the file, then console lines.
    EXPECT_EQ(r.err.substr(end + 1), fileLine(0, kSite, message(0)) + colouredLine(1, kSite, message(1)));
}

TEST_F(LoggerTest, LinesOfThreadsNeverInterleave)
{
    const int threads = 4;
    const int lines = 200;
    const size_t length = 1500;
    for (const bool toFile : {false, true}) {
        EnvVars vars;
        if (toFile) {
            vars.emplace_back("AM_CAMERA_LOG_TARGET", "file:" + (dir / "th.log"));
        }
        const Result r = probe({"threads", std::to_string(threads), std::to_string(lines), std::to_string(length)},
                               vars);
        std::istringstream text(toFile ? amtest::readFile(dir / "th.log") : r.err);
        std::vector<int> counts(threads, 0);
        std::string line;
        while (std::getline(text, line)) {
            bool known = false;
            for (int t = 0; t < threads; ++t) {
                const Site site{"ClThread", "t.cpp", t, "run()"};
                std::string expected = toFile ? fileLine(0, site, std::string(length, static_cast<char>('a' + t)))
                                              : colouredLine(0, site, std::string(length, static_cast<char>('a' + t)));
                expected.pop_back();
                if (line == expected) {
                    ++counts[t];
                    known = true;
                    break;
                }
            }
            ASSERT_TRUE(known) << "torn line: " << line.substr(0, 120);
        }
        for (int t = 0; t < threads; ++t) {
            EXPECT_EQ(counts[t], lines) << "thread " << t << (toFile ? " to a file" : " to stderr");
        }
    }
}

// Runs the probe in a private user and mount namespace whose /dev/log is the
// test's own socket, so the machine's system log never sees the lines.
class SyslogTest : public LoggerTest {
protected:
    void SetUp() override
    {
        socketPath = dir / "log.sock";
        sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(sock, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(socketPath.size(), sizeof(addr.sun_path));
        std::strcpy(addr.sun_path, socketPath.c_str());
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        chmod(socketPath.c_str(), 0666);
    }
    void TearDown() override
    {
        if (sock >= 0) {
            close(sock);
        }
    }

    static bool writeText(const char* path, const std::string& text)
    {
        const int fd = open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        return ok;
    }

    // Returns the wait status, or -1 when the namespace could not be made.
    int runWithSyslog(const std::vector<std::string>& args, const EnvVars& vars)
    {
        std::vector<std::string> argv{kProbe};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = amtest::childEnvironment(vars);
        std::vector<char*> cArgv = amtest::cStrings(argv);
        std::vector<char*> cEnv = amtest::cStrings(env);
        const std::string errPath = dir / "err";
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        const pid_t pid = fork();
        if (pid == 0) {
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
                _exit(77);
            }
            writeText("/proc/self/setgroups", "deny");
            if (!writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
                _exit(77);
            }
            // Private first: nothing mounted here may reach the machine's namespace.
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) {
                _exit(77);
            }
            const int f = open("/dev/log", O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            if (f < 0) {
                _exit(77);
            }
            close(f);
            if (mount(socketPath.c_str(), "/dev/log", nullptr, MS_BIND, nullptr) != 0) {
                _exit(77);
            }
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) {
                dup2(err, 2);
            }
            execve(cArgv[0], cArgv.data(), cEnv.data());
            _exit(78);
        }
        const int status = amtest::waitChild(pid);
        amtest::killChild(pid);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
            return -1;
        }
        probePid = pid;
        return status;
    }

    std::vector<std::string> received()
    {
        std::vector<std::string> out;
        char buffer[8192];
        for (;;) {
            const ssize_t n = recv(sock, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n <= 0) {
                break;
            }
            std::string text(buffer, static_cast<size_t>(n));
            if (!text.empty() && text.back() == '\0') {
                text.pop_back();
            }
            out.push_back(text);
        }
        return out;
    }

    // "<priority>" + the system log's own time + " ident[pid]: " + text
    void expectRecord(const std::string& record, int priority, const std::string& ident, const std::string& text)
    {
        const std::string head = "<" + std::to_string(priority) + ">";
        EXPECT_EQ(record.compare(0, head.size(), head), 0) << record;
        const std::string tag = " " + ident + "[" + std::to_string(probePid) + "]: ";
        const size_t at = record.find(tag);
        ASSERT_NE(at, std::string::npos) << record;
        EXPECT_EQ(record.substr(at + tag.size()), text);
    }

    std::string socketPath;
    int sock = -1;
    pid_t probePid = -1;
};

TEST_F(SyslogTest, LinesGoToTheSystemLogWithTheClassNameAsIdent)
{
    std::vector<std::string> args = writeCmd(0, "first %s", "one");
    for (const auto& cmd : {writeCmd(3, "second", "", "", "void ClOther::g(int)", "/x/other.cpp", 5),
                            writeCmd(4, "dropped"), std::vector<std::string>{"trace"}}) {
        args.insert(args.end(), cmd.begin(), cmd.end());
    }
    const int status = runWithSyslog(
        args, {{"AM_CAMERA_LOG_LEVEL", "info"}, {"AM_CAMERA_LOG_TARGET", "sYsLoG"}, {"AM_CAMERA_LOG_TIMESTAMP", "on"}});
    if (status == -1) {
        GTEST_SKIP() << "no private user and mount namespace here";
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(amtest::readFile(dir / "err"), "");
    const auto records = received();
    ASSERT_EQ(records.size(), 3u);
    // LOG_USER | LOG_ERR, LOG_USER | LOG_INFO; no time stamp of the logger in the text.
    expectRecord(records[0], 8 | 3, "ClProbe", syslogText(0, kSite, "first one"));
    expectRecord(records[1], 8 | 6, "ClOther", syslogText(3, {"ClOther", "other.cpp", 5, "g(int)"}, "second"));
    // A later syslog() call of the process keeps the ident of the last logger line.
    expectRecord(records[2], (17 << 3) | 6, "ClOther", "trace line");
}

}  // namespace
