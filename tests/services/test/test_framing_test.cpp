// Test socket framing without processes: arrays taken only whole, every whole array taken, texts as message 501 holds them.
#include "testArrayFraming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds hand-built streams to a framer and checks which arrays its callback gets, with single
// bytes, several piece sizes and a declared length far beyond what is sent. The helper here puts a
// four-byte length, high byte first, before the bytes, so "abc" becomes 00 00 00 03 61 62 63.
// textsOf runs a stream through a fresh framer and keeps only the arrays that testMessageText
// turns into a text. Null arrays are written out as four FF bytes.
std::string array(const std::string& bytes)
{
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                       static_cast<char>(n)} +
           bytes;
}

// The message texts the stream gives when fed in pieces of the given size (0: in one piece).
std::vector<std::string> textsOf(const std::string& stream, std::size_t piece = 0)
{
    ClTestArrayFramer framer;
    std::vector<std::string> texts;
    auto onArray = [&](const stTEST_ARRAY_t& a) {
        if (auto text = testMessageText(a)) {
            texts.push_back(*text);
        }
    };
    if (piece == 0) {
        framer.feed(stream.data(), stream.size(), onArray);
    } else {
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            framer.feed(stream.data() + at, std::min(piece, stream.size() - at), onArray);
        }
    }
    return texts;
}

TEST(TestArrayFraming, ThePartsOfAnArrayWaitUntilItIsWhole)
{
    const std::string stream = array("abc");
    ClTestArrayFramer framer;
    int arrays = 0;
    auto count = [&](const stTEST_ARRAY_t&) { ++arrays; };
    // The bound leaves out the last byte: the first 6 of the 7 bytes, length prefix included, must
    // neither complete an array nor leave the framer between arrays.
    for (std::size_t i = 0; i + 1 < stream.size(); ++i) {
        framer.feed(&stream[i], 1, count);
        EXPECT_EQ(arrays, 0);
        EXPECT_FALSE(framer.betweenArrays());
    }
    framer.feed(&stream.back(), 1, count);
    EXPECT_EQ(arrays, 1);
    EXPECT_TRUE(framer.betweenArrays());
}

TEST(TestArrayFraming, AnySplitGivesTheSameArraysInOrder)
{
    const std::string stream = array("one") + array("") + std::string("\xFF\xFF\xFF\xFF", 4) + array("two") +
                               array(std::string(5000, 'q')) + array("three");
    // Six arrays go in and four texts come out: the empty and the null one give none, and the
    // 5000-byte one comes back cut to the kept head.
    const std::vector<std::string> expected = {"one", "two", std::string(ClTestArrayFramer::kKeptBytes, 'q'), "three"};
    for (std::size_t piece : {0, 1, 2, 3, 5, 7, 4096, 10000}) {
        EXPECT_EQ(textsOf(stream, piece), expected) << "pieces of " << piece;
    }
}

TEST(TestArrayFraming, TextsEndAtTheFirstZeroAndAreMadeValidUtf8)
{
    struct {
        std::string bytes;
        // An empty list means no text at all, which differs from one empty text.
        std::vector<std::string> texts;
    } const cases[] = {
        {std::string("ab\0cd", 5), {"ab"}},
        {std::string("\0", 1), {""}},
        {"caf\xC3\xA9", {"caf\xC3\xA9"}},
        {"\xFF" "a", {"\xEF\xBF\xBD" "a"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textsOf(array(c.bytes)), c.texts);
    }
    EXPECT_TRUE(textsOf(std::string("\xFF\xFF\xFF\xFF", 4)).empty()) << "a null array queues nothing";
}

TEST(TestArrayFraming, AHugeDeclaredArrayKeepsOnlyItsHead)
{
    ClTestArrayFramer framer;
    std::string stream = std::string("\x10\x00\x00\x00", 4);  // 256 MiB announced
    const std::string chunk(1 << 16, 'z');
    std::size_t kept = 0;
    framer.feed(stream.data(), stream.size(), [](const stTEST_ARRAY_t&) { FAIL(); });
    // Sixteen chunks of 65536 bytes make 1 MiB of the 256 announced, so the callback must not run
    // and kept stays 0.
    for (int i = 0; i < 16; ++i) {
        framer.feed(chunk.data(), chunk.size(), [&](const stTEST_ARRAY_t& a) { kept = a.head.size(); });
    }
    EXPECT_EQ(kept, 0u) << "not whole yet";
    EXPECT_FALSE(framer.betweenArrays());
}

}  // namespace
