// fsprobe: checks the RTOS-side SD-card file system against Linux's own view of the same card.
#include "am_command.h"
#include "am_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <glob.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Mounts zodofs on the mount point and runs a fixed table of tests that do the same file
// operations through that mount and through Linux's own directory for the card, then compare the
// results. The tests build on each other's files: the base file and its Linux copy feed the read
// tests, and the numbered files of the direct-I/O test are what the rename and remove tests work
// on. Caches are dropped between steps so that reads reach the card. Constants hold device paths:
// direct system calls map them with dev(), while commands get them unmapped because the runner
// does that itself.
constexpr const char* kMountPoint = "/mnt/sdcard";
constexpr const char* kTestDir = "/mnt/sdcard/zodo";
constexpr const char* kRenamedDir = "/mnt/sdcard/rename";
constexpr const char* kBase = "/mnt/sdcard/zodo/base.dat";
constexpr const char* kLinuxDir = "/run/SD/mmcblk0p1";
constexpr const char* kCopy = "/run/SD/mmcblk0p1/copy.dat";
constexpr const char* kDropCaches = "/proc/sys/vm/drop_caches";
constexpr const char* kDashes = "----------------------------------";
// Unit of the buffered seeks, in bytes. It ties in with the size of the base file, see
// testStreamRead.
constexpr long kStride = 5200;
constexpr int kRecords = 100000;
constexpr unsigned kBaseSeed = 1024;
constexpr size_t kDirectBlock = 16384;
// Relative seeks in 512-byte sectors, since O_DIRECT needs aligned offsets. Each 16384-byte read
// also moves the position by 32 sectors, so the first read starts at sector 5000 and the second at
// 5000 + 32 - 2000 = 3032.
constexpr long kDirectSteps[10] = {5000, -2000, -300, 7000, 200, -1000, 700, -1200, 100, -700};

bool g_upperCase = false;  // argument "s": listings and removals with short upper-case names

std::string dev(const std::string& path)
{
    return am::devicePath(path);
}

void line(const char* text)
{
    std::printf("%s\n", text);
}

// Commands print straight to our standard output, after what we printed.
int run(const std::vector<std::string>& argv)
{
    // The child writes to the descriptor directly, so text still in our stdio buffer would
    // otherwise appear after the command's output.
    std::fflush(stdout);
    return am::runCommand(argv);
}

// "echo 3 > /proc/sys/vm/drop_caches", without a shell.
void dropCaches()
{
    // Writing 3 asks the kernel to drop clean page cache plus dentries and inodes. Failure to
    // open, for example without root rights, is ignored and the tests then run with warm caches.
    const int fd = ::open(dev(kDropCaches).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::write(fd, "3", 1);
        ::close(fd);
    }
}

// The names a pattern matches, as the shell would pass them (the pattern itself when none).
std::vector<std::string> expand(const std::string& pattern)
{
    std::vector<std::string> names;
    // glob needs the mapped path, but its results go to run(), which maps again. With a root of
    // /tmp/box, the match /tmp/box/mnt/sdcard/re_00 is therefore handed on as /mnt/sdcard/re_00.
    const std::string root = am::deviceRoot();
    glob_t g{};
    if (::glob(dev(pattern).c_str(), 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            std::string name = g.gl_pathv[i];
            if (!root.empty() && name.compare(0, root.size(), root) == 0) {
                name.erase(0, root.size());  // back to the device path; the runner maps it again
            }
            names.push_back(name);
        }
    } else {
        // A pattern without a match is passed on literally, so ls or rm reports the missing name
        // itself.
        names.push_back(pattern);
    }
    ::globfree(&g);
    return names;
}

void list(const std::string& pattern)
{
    std::vector<std::string> argv{"/bin/ls", "-lha"};
    for (const auto& name : expand(pattern)) {
        argv.push_back(name);
    }
    run(argv);
}

void removeMatching(const std::string& pattern)
{
    std::vector<std::string> argv{"/bin/rm"};
    for (const auto& name : expand(pattern)) {
        argv.push_back(name);
    }
    run(argv);
}

// Picks the spelling for listings and removals. The tests create their files with lower-case names
// in both modes.
std::string named(const char* lower, const char* upper)
{
    return g_upperCase ? upper : lower;
}

void openError(const char* message)
{
    std::printf("%s\n", message);
    std::printf("error %d : %s\n", errno, std::strerror(errno));
}

// Takes the first character of the line as the answer. End of input counts as no, so an unattended
// run ends at the first failure that asks.
bool question()
{
    line("Do you want to continue? (Y/N)");
    std::fflush(stdout);
    char answer[32] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
        return false;
    }
    return answer[0] == 'Y' || answer[0] == 'y';
}

bool compareFiles(const char* a, const char* b)
{
    // Without this the comparison could be served from pages still in memory and would say nothing
    // about what is on the card.
    dropCaches();
    line("File comparison start");
    FILE* fa = std::fopen(dev(a).c_str(), "r");
    FILE* fb = std::fopen(dev(b).c_str(), "r");
    // Both files must open. If one fails, the loop is skipped, the other is still closed below and
    // the result is NG.
    bool same = fa != nullptr && fb != nullptr;
    if (!same) {
        openError("File open NG");
    }
    while (same) {
        // Kept as int so that a 0xFF byte stays distinct from EOF. Files of different length need
        // no size check: the shorter one yields EOF against a byte and counts as a mismatch, while
        // EOF on both sides together ends the loop as equal.
        const int ca = std::fgetc(fa);
        const int cb = std::fgetc(fb);
        if (ca != cb) {
            same = false;
        } else if (ca == EOF) {
            break;
        }
    }
    if (fa != nullptr) {
        std::fclose(fa);
    }
    if (fb != nullptr) {
        std::fclose(fb);
    }
    line(same ? "File comparison [OK]" : "File comparison [NG]");
    return same;
}

// A step of (r + 1) x stride, forward for even r and backward for odd r.
long alternating(int r)
{
    // With the stride of 5200, r = 0 gives 5200, r = 1 gives -10400 and r = 2 gives 15600.
    return (r % 2 == 0 ? 1 : -1) * (r + 1) * kStride;
}

// Writes the base file that the later copy, read and write tests start from, so a failure here
// ends the run.
bool testCreate()
{
    line("Create File start");
    FILE* f = std::fopen(dev(kBase).c_str(), "w");
    if (f == nullptr) {
        openError("Base File open NG");
        return false;
    }
    std::srand(kBaseSeed);  // the same file on every run
    for (int i = 0; i < kRecords; ++i) {
        // Four separate statements fix the order of the draws; as printf arguments they could be
        // evaluated in any order and the file would depend on the compiler.
        const int a = std::rand();
        const int b = std::rand();
        const int c = std::rand();
        const int d = std::rand();
        // The widths are minimums: larger values print all their digits. A record has at least 16
        // characters, which makes the file at least 100000 x 16 + 1 = 1600001 bytes long.
        std::fprintf(f, "%05x%05x%05x%01x", a, b, c, d);
    }
    std::fputc('\n', f);
    // fclose writes out what is still buffered, so its result belongs to the verdict.
    const bool ok = std::fclose(f) == 0;
    line("Create File end");
    list(kBase);
    return ok;
}

// Reads the base file through the mount and writes it to Linux's directory, then compares the two.
// The copy stays in place as the reference for both buffered read tests.
bool testCopy()
{
    line("File copy start");
    FILE* in = std::fopen(dev(kBase).c_str(), "r");
    if (in == nullptr) {
        openError("Base File open NG");
        return false;
    }
    FILE* out = std::fopen(dev(kCopy).c_str(), "w");
    if (out == nullptr) {
        openError("Copy File open NG");
        std::fclose(in);
        return false;
    }
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        std::fputc(c, out);
    }
    std::fclose(in);
    // Closed before comparing, because the tail of the copy would otherwise still sit in the stdio
    // buffer and be missing from the file.
    const bool closed = std::fclose(out) == 0;
    list(kCopy);
    const bool same = closed && compareFiles(kBase, kCopy);
    std::printf("File copy end\n");
    return same;
}

// Seeks both streams by the same steps and compares 15 bytes at each stop. The second phase
// continues from where the first left the streams; the printed sum restarts at 0.
bool testStreamRead()
{
    line("fseek using file read start");
    FILE* onRtos = std::fopen(dev(kBase).c_str(), "r");
    FILE* onLinux = std::fopen(dev(kCopy).c_str(), "r");
    bool ok = onRtos != nullptr && onLinux != nullptr;
    if (!ok) {
        openError("File open NG");
    }
    for (int phase = 0; phase < 2 && ok; ++phase) {
        line(phase == 0 ? "-Sequential seek-" : "-Random seek-");
        if (phase == 0) {
            // Seeded by time, so the offsets differ between runs. The descriptor and write tests
            // do not seed again and go on drawing from the same sequence.
            std::srand(static_cast<unsigned>(std::time(nullptr)));
        }
        long sum = 0;
        for (int round = 0; round < 10 && ok; ++round) {
            // The sequential phase goes forward by 1 to 30 strides. Ten of the largest steps plus
            // ten reads come to 10 x 156000 + 150 = 1560150 bytes, still inside the smallest
            // possible base file.
            const long step = phase == 0 ? ((std::rand() % 30) + 1) * kStride : alternating(std::rand() % 35);
            std::fseek(onRtos, step, SEEK_CUR);
            std::fseek(onLinux, step, SEEK_CUR);
            // Adds up the requested steps; the 15 bytes that each full read moves on are not
            // included.
            sum += step;
            // Zeroed and one byte longer than the read, so the text is terminated for printf and
            // the unused tail compares equal after a short read.
            char a[16] = {};
            char b[16] = {};
            (void)std::fread(a, 1, 15, onRtos);
            (void)std::fread(b, 1, 15, onLinux);
            std::printf("offset %12ld : ", sum);
            if (std::memcmp(a, b, sizeof a) == 0) {
                std::printf("%s = %s\n", a, b);
            } else {
                std::printf("%s != %s\n", a, b);
                line(phase == 0 ? "fseek using file read [NG]" : "fseek using file read [NG] ");
                ok = false;
            }
        }
        dropCaches();
    }
    if (ok) {
        std::printf("fseek using file read [OK]\n");
    }
    if (onRtos != nullptr) {
        std::fclose(onRtos);
    }
    if (onLinux != nullptr) {
        std::fclose(onLinux);
    }
    return ok;
}

// Repeats the seek comparison with unbuffered descriptors, so no stdio read-ahead lies between the
// seek and the file system. The first phase goes forward by 1 to 27 strides, the second backward
// by 1 to 28 from the position reached.
bool testDescriptorRead()
{
    line("lseek using file read start");
    const int onRtos = ::open(dev(kBase).c_str(), O_RDONLY | O_CLOEXEC);
    const int onLinux = ::open(dev(kCopy).c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = onRtos >= 0 && onLinux >= 0;
    if (!ok) {
        openError("File open NG");
    }
    for (int phase = 0; phase < 2 && ok; ++phase) {
        line(phase == 0 ? "-Sequential seek-" : "-Random seek-");
        long sum = 0;
        for (int round = 0; round < 10 && ok; ++round) {
            const long step =
                phase == 0 ? ((std::rand() % 27) + 1) * kStride : -(((std::rand() % 28) + 1) * kStride);
            ::lseek(onRtos, step, SEEK_CUR);
            ::lseek(onLinux, step, SEEK_CUR);
            sum += step;
            char a[16] = {};
            char b[16] = {};
            const ssize_t na = ::read(onRtos, a, sizeof a);
            const ssize_t nb = ::read(onLinux, b, sizeof b);
            // A failed read counts as zero bytes, which keeps the printed precision from going
            // negative. All 16 bytes may be filled, leaving no terminator, hence the explicit
            // lengths in the output.
            const int la = na > 0 ? static_cast<int>(na) : 0;
            const int lb = nb > 0 ? static_cast<int>(nb) : 0;
            std::printf("offset %12ld : ", sum);
            // The lengths must agree as well as the bytes: a short read on one side is a mismatch
            // even if the missing bytes are zero.
            if (la == lb && std::memcmp(a, b, sizeof a) == 0) {
                std::printf("%.*s", la, a);
                std::printf(" = %.*s\n", lb, b);
            } else {
                std::printf("%.*s ", la, a);
                std::printf(" != %.*s\n", lb, b);
                line("lseek using file read [NG]");
                ok = false;
            }
        }
        dropCaches();
    }
    if (ok) {
        std::printf("lseek using file read [OK]\n");
    }
    if (onRtos >= 0) {
        ::close(onRtos);
    }
    if (onLinux >= 0) {
        ::close(onLinux);
    }
    return ok;
}

// For stem "re_" and i = 3 the name ends in re_03. The longest path built here has 25 characters;
// snprintf would cut a name at 63.
std::string numbered(const char* dir, const char* stem, int i)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s/%s%02d", dir, stem, i);
    return name;
}

// Reads blocks with O_DIRECT from a copy of the base file on both sides and writes them to ten
// numbered files per side. The files zodo_00 to zodo_09 under the mount are the input of
// testRename; those on the Linux side are removed by cleanup().
bool testDirectRead()
{
    line("lseek using file read of O_DIRECT start");
    const std::string rtosSource = std::string(kTestDir) + "/zodo.bin";
    const std::string linuxSource = std::string(kLinuxDir) + "/zodo.bin";
    run({"/bin/cp", kBase, rtosSource});
    run({"/bin/cp", kBase, linuxSource});
    const int onLinux = ::open(dev(linuxSource).c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (onLinux < 0) {
        openError("Read file open NG 1");
        return false;
    }
    const int onRtos = ::open(dev(rtosSource).c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (onRtos < 0) {
        openError("Read file open NG 2");
        ::close(onLinux);
        return false;
    }
    // Page-aligned, which is 512-aligned too, for any block size of the media.
    void* linuxBlock = nullptr;
    // O_DIRECT needs aligned memory as well as aligned offsets and lengths. Both pointers start as
    // null, so the free calls at the end also hold when an allocation did not take place.
    void* rtosBlock = nullptr;
    bool ok = ::posix_memalign(&linuxBlock, 4096, kDirectBlock) == 0 &&
              ::posix_memalign(&rtosBlock, 4096, kDirectBlock) == 0;
    if (ok) {
        // Gives the buffers defined contents before the first read, which may deliver less than a
        // full block.
        std::memset(linuxBlock, 0, kDirectBlock);
        std::memset(rtosBlock, 0, kDirectBlock);
    }
    for (int round = 0; round < 10 && ok; ++round) {
        const std::string rtosOut = numbered(kTestDir, "zodo_", round);
        const std::string linuxOut = numbered(kLinuxDir, "zodo_", round);
        const int flags = O_CREAT | O_TRUNC | O_WRONLY | O_DIRECT | O_CLOEXEC;
        const int rtosFd = ::open(dev(rtosOut).c_str(), flags, 0644);
        const int linuxFd = ::open(dev(linuxOut).c_str(), flags, 0644);
        if (rtosFd < 0 || linuxFd < 0) {
            openError("Write file open NG");
            ok = false;
        } else {
            ::lseek(onLinux, kDirectSteps[round] * 512, SEEK_CUR);
            ::lseek(onRtos, kDirectSteps[round] * 512, SEEK_CUR);
            (void)::read(onLinux, linuxBlock, kDirectBlock);
            (void)::read(onRtos, rtosBlock, kDirectBlock);
            // Prints the step in sectors as it stands in the table, not the byte offset: 5000 here
            // means 2560000 bytes.
            std::printf("offset %12ld : ", kDirectSteps[round]);
            const char* a = static_cast<const char*>(linuxBlock);
            const char* b = static_cast<const char*>(rtosBlock);
            if (std::memcmp(a, b, 16) == 0) {
                // The blocks are written crosswise: data read on the Linux side goes to the file
                // under the mount, and the other way round.
                std::printf("%.*s = %.*s\n", 16, a, 16, b);
                (void)::write(rtosFd, linuxBlock, kDirectBlock);
                (void)::write(linuxFd, rtosBlock, kDirectBlock);
            } else {
                std::printf("%.*s ", 16, a);
                std::printf(" != %.*s\n", 16, b);
                line("lseek using file read [NG]");
                ok = false;
            }
        }
        // Either descriptor may be open when the other failed, so each is checked on its own.
        if (rtosFd >= 0) {
            ::close(rtosFd);
        }
        if (linuxFd >= 0) {
            ::close(linuxFd);
        }
    }
    if (ok) {
        std::printf("lseek using file read of O_DIRECT [OK]\n");
    }
    std::free(linuxBlock);
    std::free(rtosBlock);
    ::close(onLinux);
    ::close(onRtos);
    return ok;
}

// One positioned-write pass over a fresh copy of the base file on both sides.
bool writePass(const char* name, const char* title, bool random)
{
    // The same name is used on both sides, and both copies start from the base file, so that after
    // equal writes the whole files must be equal.
    const std::string rtosFile = std::string(kTestDir) + "/" + name;
    const std::string linuxFile = std::string(kLinuxDir) + "/" + name;
    run({"/bin/cp", kBase, rtosFile});
    run({"/bin/cp", kBase, linuxFile});
    const int onRtos = ::open(dev(rtosFile).c_str(), O_WRONLY | O_CLOEXEC);
    const int onLinux = ::open(dev(linuxFile).c_str(), O_WRONLY | O_CLOEXEC);
    if (onRtos < 0 || onLinux < 0) {
        openError("Write file open NG");
        if (onRtos >= 0) {
            ::close(onRtos);
        }
        if (onLinux >= 0) {
            ::close(onLinux);
        }
        return false;
    }
    line(title);
    for (int round = 0; round < 10; ++round) {
        long step;
        if (!random) {
            // Forward by 1 to 10 strides. Ten of the largest steps plus ten marks reach byte
            // 520010, well inside the base file, so the marks overwrite and do not extend it.
            step = ((std::rand() % 10) + 1) * kStride;
        } else {
            // The first step always goes forward: from offset 0 a backward seek would be refused.
            // Later rounds may go either way by up to nine strides.
            step = round == 0 ? ((std::rand() % 9) + 1) * kStride : alternating(std::rand() % 9);
        }
        ::lseek(onRtos, step, SEEK_CUR);
        ::lseek(onLinux, step, SEEK_CUR);
        std::printf(random ? "offset %12ld\n" : "offset %12ld \n", step);
        // Writing one byte also moves the position by one, so the next step counts from just
        // behind the mark.
        const char* mark = random ? "X" : "Z";
        (void)::write(onRtos, mark, 1);
        (void)::write(onLinux, mark, 1);
    }
    ::close(onRtos);
    ::close(onLinux);
    // Checks the whole files, so a mark at the wrong place or damage to neighbouring bytes is
    // found too.
    return compareFiles(rtosFile.c_str(), linuxFile.c_str());
}

bool testPositionedWrite()
{
    line("lseek using file write start");
    // The second pass runs only when the first one succeeded.
    const bool ok = writePass("write1.bin", "-Sequential seek write-", false) &&
                    writePass("write2.bin", "-Random seek write-", true);
    if (ok) {
        std::printf("lseek using file write end\n");
    }
    return ok;
}

// Renames the ten files of testDirectRead and then their directory. Afterwards the base file's old
// path is gone, so tests that need it must run earlier.
bool testRename()
{
    line("File rename start");
    line("zodo_xx -> re_xx");
    list(std::string(kTestDir) + "/" + named("zodo_*", "ZODO_*"));
    line(kDashes);
    bool ok = true;
    for (int i = 0; i < 10; ++i) {
        // The call stands before "&& ok" so that a failed rename does not keep the remaining ones
        // from being tried.
        ok = ::rename(dev(numbered(kTestDir, "zodo_", i)).c_str(), dev(numbered(kTestDir, "re_", i)).c_str()) == 0 &&
             ok;
    }
    list(std::string(kTestDir) + "/" + named("re_*", "RE_*"));
    std::printf("File rename end\n");
    line("Dir rename start");
    line("zodo -> rename");
    list(kMountPoint);
    line(kDashes);
    ok = ::rename(dev(kTestDir).c_str(), dev(kRenamedDir).c_str()) == 0 && ok;
    list(kMountPoint);
    std::printf("Dir rename end\n");
    return ok;
}

// Expects the directory under its new name from testRename. It unlinks the ten files one by one.
bool testRemove()
{
    const std::string dir = std::string(kMountPoint) + "/" + named("rename", "RENAME");
    line("File remove start");
    list(dir);
    line(kDashes);
    bool ok = true;
    for (int i = 0; i < 10; ++i) {
        ok = ::unlink(dev(numbered(dir.c_str(), g_upperCase ? "RE_" : "re_", i)).c_str()) == 0 && ok;
    }
    list(dir);
    std::printf("File remove end\n");
    line("Dir remove start");
    list(kMountPoint);
    line(kDashes);
    // Takes the directory with whatever is left in it, such as the base file that moved along with
    // the rename.
    ok = run({"/bin/rm", "-rf", dir}) == 0 && ok;
    list(kMountPoint);
    std::printf("Dir remove end\n");
    return ok;
}

// One entry of the test table. With neither flag set, a failure is printed and the loop simply
// goes on.
struct stTEST_t {
    bool (*run)();
    const char* failure;
    bool stops;     // a failure ends the run
    bool asks;      // a failure asks whether to go on
};

// The order is part of the tests, since later entries use files that earlier ones leave behind.
// The first two stop the run because the base file and its copy are needed by what follows.
const stTEST_t kTests[] = {
    {testCreate, "[NG] Create file\n", true, false},
    {testCopy, "[NG] File Copy from RTOS\n", true, false},
    {testStreamRead, "[NG] Read seek with file pointer\n", false, true},
    {testDescriptorRead, "[NG] Read seek with file descriptor\n", false, true},
    {testDirectRead, "Read seek O_DIRECT NG\n", false, true},
    {testPositionedWrite, "[NG] Write seek with file descriptor\n", false, true},
    {testRename, "[NG] Rename File and Dir\n", false, true},
    {testRemove, "[NG] Remove File and Dir\n", false, false},
};

// Also called when the mount failed, so the commands may find nothing to do; their results are
// ignored. The pattern covers zodo.bin and the numbered files on the Linux side.
void cleanup()
{
    run({"/bin/umount", kMountPoint});
    removeMatching(std::string(kLinuxDir) + "/zodo*");
    run({"/bin/rm", kCopy});
}

}  // namespace

int main(int argc, char** argv)
{
    g_upperCase = argc > 1 && std::strcmp(argv[1], "s") == 0;
    struct stat st{};
    if (::stat(dev(kMountPoint).c_str(), &st) != 0) {
        dropCaches();
        if (::mkdir(dev(kMountPoint).c_str(), 0755) != 0) {
            line("mkdir NG");
            return -1;
        }
    }
    if (run({"/bin/mount", "-t", "zodofs", "mnt", kMountPoint, "-ofs=8"}) != 0) {
        line("[NG] Mount zodofs");
        cleanup();
        return -1;
    }
    // Can be checked only after mounting, because before that the path would refer to the bare
    // directory under the mount point.
    if (::stat(dev(kTestDir).c_str(), &st) != 0) {
        dropCaches();
        run({"/bin/mkdir", kTestDir});
    }
    line("Create a new file on SD card on RTOS side");

    int result = 0;
    for (const auto& test : kTests) {
        dropCaches();
        result = test.run() ? 0 : -1;
        if (result == 0) {
            continue;
        }
        std::printf("%s", test.failure);
        // The question is put only for entries that ask; a stopping entry ends the run without it.
        if (test.stops || (test.asks && !question())) {
            cleanup();
            return -1;
        }
    }
    cleanup();
    return result;
}
