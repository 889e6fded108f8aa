// DCF names and the mount table: which names are numbers, which are refused; which media are mounted.
#include "dcfmedium.h"
#include "dcfnames.h"

#include <gtest/gtest.h>

namespace {

using dcf::ClDcfFileMatcher;

struct stFOLDER_CASE_t {
    const char* name;
    // -1 when the name is not an own folder.
    int own;       // ownFolderNumber
    bool foreign;  // isForeignFolder
};

TEST(DcfNames, folderNamesAreOwnForeignOrNeither)
{
    // An own folder is a number from 100 to 999 followed by exactly _ZUVO. A foreign one has such
    // a number and five other letters, digits or underscores, so no name is both. The two split
    // literals keep a hex escape from swallowing the digits or the B after it.
    const stFOLDER_CASE_t cases[] = {
        {"100_ZUVO", 100, false}, {"999_ZUVO", 999, false}, {"101ABCDE", -1, true}, {"100_ZUV0", -1, true},
        {"100_zuvo", -1, true},   {"123_____", -1, true},  {"100ab_12", -1, true},  {"099_ZUVO", -1, false},
        {"1000_ZUVO", -1, false}, {"100_ZUVO ", -1, false}, {"100_ZUVO\n", -1, false}, {"100ABCD", -1, false},
        {"100ABCDEF", -1, false}, {"100-ABCD", -1, false}, {"", -1, false},          {"_ZUVO", -1, false},
        {"\xd9\xa1" "00_ZUVO", -1, false},  // an Arabic-Indic digit one
        {"100\xc3\x84" "BCDE", -1, false},
    };
    for (const auto& c : cases) {
        // Decoded first, so that length is counted in characters: both non-ASCII names have eight
        // and are refused for the character itself.
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(dcf::ownFolderNumber(name), c.own) << c.name;
        EXPECT_EQ(dcf::isForeignFolder(name), c.foreign) << c.name;
    }
}

struct stFILE_CASE_t {
    const char* name;
    // -1 when the file does not count.
    int next;    // number for the next-file count with "(MP4|JPG|JPEG)"
    int listed;  // number for the file lists with the same pattern
};

TEST(DcfNames, fileNamesAreNumbersOrRefused)
{
    // Only DSC_0003.JPG tells the two forms apart: listed as 3, ignored for the next number. The
    // name with a trailing newline guards against a pattern ended by a plain $, which in
    // Perl-style expressions also matches before a final newline.
    const stFILE_CASE_t cases[] = {
        {"IMAG0001.JPG", 1, 1},     {"MOV_0042.MP4", 42, 42},  {"imag9999.jpeg", 9999, 9999},
        {"Mov_0007.mp4", 7, 7},     {"DSC_0003.JPG", -1, 3},   {"IMAG0000.JPG", -1, -1},
        {"IMAG00001.JPG", -1, -1},  {"IMAG001.JPG", -1, -1},   {"IMAG0001.JPG.BAK", -1, -1},
        {"IMAG0001.PNG", -1, -1},   {"IMAG0001.JPG\n", -1, -1}, {"IMAG0001JPG", -1, -1},
        {"IMA-0001.JPG", -1, -1},   {"IMAG-001.JPG", -1, -1},  {" IMAG0001.JPG", -1, -1},
        {"IMAG0001.", -1, -1},      {"", -1, -1},              {"IMAG\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4.JPG", -1, -1},
    };
    const ClDcfFileMatcher next(ClDcfFileMatcher::eFORM::NEXT_FILE, QStringLiteral("(MP4|JPG|JPEG)"));
    const ClDcfFileMatcher listed(ClDcfFileMatcher::eFORM::LISTED_FILE, QStringLiteral("(MP4|JPG|JPEG)"));
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(next.fileNumber(name), c.next) << c.name;
        EXPECT_EQ(listed.fileNumber(name), c.listed) << c.name;
    }
}

TEST(DcfNames, theExtensionPatternIsAnAlternativeOfItsOwn)
{
    // Without brackets of its own the alternative still applies to the extension alone.
    const ClDcfFileMatcher movies(ClDcfFileMatcher::eFORM::LISTED_FILE, QStringLiteral("MP4|mp4"));
    EXPECT_EQ(movies.fileNumber(QStringLiteral("MOV_0002.MP4")), 2);
    EXPECT_EQ(movies.fileNumber(QStringLiteral("MOV_0002.JPG")), -1);
    // Spliced in without brackets, the alternative would split the whole expression and accept the
    // bare word mp4.
    EXPECT_EQ(movies.fileNumber(QStringLiteral("mp4")), -1);
    // An unclosed bracket makes an invalid matcher, which the caller learns from isValid.
    EXPECT_FALSE(ClDcfFileMatcher(ClDcfFileMatcher::eFORM::NEXT_FILE, QStringLiteral("(JPG")).isValid());
}

TEST(DcfNames, extensionsAreJudgedAlikeBeforeAndAfterTheTableIsFull)
{
    // One matcher serves both rounds, so whatever it remembers of the 100 unknown extensions X0 to
    // X99 must not change its later answers.
    const ClDcfFileMatcher next(ClDcfFileMatcher::eFORM::NEXT_FILE, QStringLiteral("(MP4|JPG|JPEG)"));
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(next.fileNumber(QStringLiteral("IMAG0001.X%1").arg(i)), -1) << i;
        }
        EXPECT_EQ(next.fileNumber(QStringLiteral("IMAG0001.jpg")), 1);
        EXPECT_EQ(next.fileNumber(QStringLiteral("MOV_0002.Mp4")), 2);
        // The start of a known extension is not enough.
        EXPECT_EQ(next.fileNumber(QStringLiteral("MOV_0002.MP")), -1);
    }
}

struct stMOUNT_CASE_t {
    const char* table;
    bool mounted;
    bool readOnly;
};

TEST(DcfMedium, theLastMountOnThePointDecides)
{
    // The last line for the point wins, even without a closing newline. /run/sd/ and /run/sdcard
    // are other points, errors=ro is not the option ro, and a line without options is skipped. The
    // table escapes characters in octal: \144 is 100, the letter d, so /run/s\144 is /run/sd.
    const stMOUNT_CASE_t cases[] = {
        {"zodofs /run/sd zodofs rw,relatime 0 0\n", true, false},
        {"zodofs /run/sd zodofs ro,relatime 0 0\n", true, true},
        {"zodofs /run/sd zodofs rw 0 0\nzodofs /run/sd zodofs ro 0 0\n", true, true},
        {"zodofs /run/sd zodofs ro 0 0\nzodofs /run/sd zodofs rw 0 0", true, false},
        {"zodofs /run/sd/ zodofs rw 0 0\nzodofs /run/sdcard zodofs rw 0 0\n/dev/sda1 /run/usb vfat rw 0 0\n", false,
         false},
        {"zodofs /run/sd zodofs errors=ro 0 0\n", true, false},
        {"zodofs /run/s\\144 zodofs rw 0 0\n", true, false},
        {"zodofs /run/sd\n", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        const dcf::stMEDIUM_STATE_t state = dcf::parseMediumState(c.table, "/run/sd");
        EXPECT_EQ(state.mounted, c.mounted) << c.table;
        EXPECT_EQ(state.readOnly, c.readOnly) << c.table;
    }
    // The caller passes the plain path; \040 in the table stands for the space.
    EXPECT_TRUE(dcf::parseMediumState("x /run/my\\040card t rw 0 0\n", "/run/my card").mounted);
}

}  // namespace
