// The JSON writer writes json11's text; the reader never throws and reads as json11's accessors do.
#include "am_json.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using am::json::Json;

// Values are built in code rather than parsed, so the table can hold ones that no JSON text
// yields, such as NaN or a discarded value.
struct DumpCase {
    const char* name;
    Json value;
    std::string expected;  // as json11's Json::dump writes it
};

TEST(JsonDump, WritesJson11Text)
{
    // Doubles get 17 significant digits, so 0.1 shows as 0.10000000000000001, while
    // 9007199254740993 (2^53 + 1) has no double of its own and comes out as 9007199254740992.
    // U+2028 and U+2029, the bytes E2 80 A8 and E2 80 A9, are escaped, but E2 80 AA and a sequence
    // cut off after E2 80 pass unchanged, so the writer must know that a third byte exists before
    // testing it. NaN, the infinities and a discarded value become null.
    const std::vector<DumpCase> cases = {
        {"null", Json(), "null"},
        {"true", Json(true), "true"},
        {"false", Json(false), "false"},
        {"zero", Json(0), "0"},
        {"negative int", Json(-5), "-5"},
        {"int max", Json(INT_MAX), "2147483647"},
        {"int min", Json(INT_MIN), "-2147483648"},
        {"beyond int is a double", Json(int64_t{2147483648}), "2147483648"},
        {"below int is a double", Json(int64_t{-3000000000}), "-3000000000"},
        {"beyond 2^53 loses digits", Json(int64_t{9007199254740993}), "9007199254740992"},
        {"unsigned max", Json(std::numeric_limits<uint64_t>::max()), "1.8446744073709552e+19"},
        {"half", Json(1.5), "1.5"},
        {"tenth", Json(0.1), "0.10000000000000001"},
        {"third", Json(1.0 / 3), "0.33333333333333331"},
        {"whole double", Json(3.0), "3"},
        {"negative zero", Json(-0.0), "-0"},
        {"large", Json(1e100), "1e+100"},
        {"small", Json(1e-7), "9.9999999999999995e-08"},
        {"tiny negative", Json(-2.5e-300), "-2.5e-300"},
        {"nan", Json(std::nan("")), "null"},
        {"infinity", Json(std::numeric_limits<double>::infinity()), "null"},
        {"minus infinity", Json(-std::numeric_limits<double>::infinity()), "null"},
        {"empty string", Json(""), "\"\""},
        {"quote and backslash", Json("a\"b\\c"), "\"a\\\"b\\\\c\""},
        {"named controls", Json("\b\f\n\r\t"), "\"\\b\\f\\n\\r\\t\""},
        {"other controls", Json("\x01\x1f"), "\"\\u0001\\u001f\""},
        {"nul inside", Json(std::string("a\0b", 3)), "\"a\\u0000b\""},
        {"delete and slash raw", Json("\x7f/"), "\"\x7f/\""},
        {"utf-8 raw", Json("caf\xc3\xa9 \xe2\x82\xac"), "\"caf\xc3\xa9 \xe2\x82\xac\""},
        {"line separator", Json("a\xe2\x80\xa8z"), "\"a\\u2028z\""},
        {"paragraph separator", Json("\xe2\x80\xa9"), "\"\\u2029\""},
        {"other E2 80 sequence raw", Json("\xe2\x80\xaa"), "\"\xe2\x80\xaa\""},
        {"cut separator at the end raw", Json("x\xe2\x80"), "\"x\xe2\x80\""},
        {"empty array", Json::array(), "[]"},
        {"empty object", Json::object(), "{}"},
        {"array", Json::array({1, "a", nullptr, 2.5, false}), "[1, \"a\", null, 2.5, false]"},
        {"nested empties", Json::array({Json::array(), Json::object()}), "[[], {}]"},
        {"keys sorted", Json{{"b", 1}, {"a", Json::array({true, false})}, {"c", Json::object()}},
         "{\"a\": [true, false], \"b\": 1, \"c\": {}}"},
        {"keys sorted byte-wise", Json{{"a", 1}, {"B", 2}, {"\xc3\xa9", 3}, {"_", 4}, {"", 5}},
         "{\"\": 5, \"B\": 2, \"_\": 4, \"a\": 1, \"\xc3\xa9\": 3}"},
        {"key escaped", Json{{"a\"\n", 1}}, "{\"a\\\"\\n\": 1}"},
        {"body", Json{{"dest", "system"}, {"src", "network"}, {"zoom", Json{{"value", 5}, {"speed", -1.25}}}},
         "{\"dest\": \"system\", \"src\": \"network\", \"zoom\": {\"speed\": -1.25, \"value\": 5}}"},
        {"discarded", Json(Json::value_t::discarded), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(am::json::dump(c.value), c.expected) << c.name;
    }
}

// Covers what parsing adds to the writer's rules: -0 without a fraction is read as an integer and
// loses its sign, unlike Json(-0.0) above; 2e3 comes out as 2000; of two equal keys the later
// value stays.
TEST(JsonDump, ParsedNumbersKeepJson11Forms)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"[1, -0, 12345678901, 1.0, 2e3, -1.5e-3, 1E2]", "[1, 0, 12345678901, 1, 2000, -0.0015, 100]"},
        {"{\"z\":1,\"a\":{\"y\":\"\\u00e9\",\"x\":\"\\u2028\"}}", "{\"a\": {\"x\": \"\\u2028\", \"y\": \"\xc3\xa9\"}, \"z\": 1}"},
        {"{\"k\":1,\"k\":2}", "{\"k\": 2}"},
        {"  \"\\/\"  ", "\"/\""},
    };
    for (const auto& c : cases) {
        std::string error;
        const Json value = am::json::parse(c.text, &error);
        // Has to come before the dump check: a discarded value is dumped as null, which would hide
        // the parser's message.
        ASSERT_FALSE(value.is_discarded()) << c.text << ": " << error;
        EXPECT_EQ(am::json::dump(value), c.expected) << c.text;
    }
}

TEST(JsonParse, RefusesBrokenTextWithoutThrowing)
{
    // The length 8 keeps the NUL after the 7 characters of {"a":1}, which a plain literal would
    // lose, so the NUL counts as trailing text. The 201 nested arrays are within the depth limit,
    // so it is the x after them that causes the refusal.
    const std::vector<std::string> texts = {
        "", " ", "{", "}", "{\"a\":}", "{\"a\" 1}", "[1,]", "[1 2]", "nul", "tru", "{} x", "'a'",
        "\"\\x\"", "\"abc", "{a: 1}", "01", "1.", "-", "[\"\x01\"]",
        std::string("{\"a\":1}\0", 8), std::string(201, '[') + std::string(201, ']') + "x",
    };
    for (const auto& text : texts) {
        std::string error;
        // Starts as null, which is not discarded, so the check below passes only if parse returned
        // a discarded value.
        Json value;
        ASSERT_NO_THROW(value = am::json::parse(text, &error)) << text;
        EXPECT_TRUE(value.is_discarded()) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_NO_THROW(am::json::parse(text)) << text;
    }
}

// 201 nested arrays are read and 202 are refused, so 200 levels are allowed below the outermost
// one.
TEST(JsonParse, NestingIsLimitedAsJson11Limits)
{
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    std::string error;
    EXPECT_FALSE(am::json::parse(nested(201), &error).is_discarded()) << error;
    EXPECT_TRUE(am::json::parse(nested(202), &error).is_discarded());
    EXPECT_EQ(error, "exceeded maximum nesting depth");
    // A recursive parser could run out of stack on 100000 levels, so the limit has to act during
    // the descent, not on the finished value.
    EXPECT_TRUE(am::json::parse(nested(100000)).is_discarded());
}

TEST(JsonReaders, FollowJson11Accessors)
{
    const Json body = am::json::parse(
        "{\"i\": 7, \"d\": 1.9, \"n\": -1.9, \"big\": 1e20, \"small\": -1e20, \"wide\": 3000000000,"
        " \"s\": \"5\", \"t\": true, \"f\": false, \"z\": null, \"a\": [1, 2], \"o\": {\"k\": \"v\"}}");
    ASSERT_TRUE(body.is_object());
    using namespace am::json;

    EXPECT_EQ(intValue(member(body, "i")), 7);
    EXPECT_EQ(intValue(member(body, "d")), 1);
    // Fractions are cut toward zero; rounding down would give -2.
    EXPECT_EQ(intValue(member(body, "n")), -1);
    EXPECT_EQ(intValue(member(body, "big")), INT_MAX);
    EXPECT_EQ(intValue(member(body, "small")), INT_MIN);
    // 3000000000 fits a 64-bit integer, so integers need the clamp as much as doubles do; plain
    // narrowing to 32 bits would give -1294967296.
    EXPECT_EQ(intValue(member(body, "wide")), INT_MAX);
    EXPECT_EQ(intValue(member(body, "s")), 0);
    EXPECT_EQ(intValue(member(body, "t")), 0);
    EXPECT_EQ(intValue(member(body, "missing")), 0);
    // NaN compares false with both int bounds, so clamping alone does not catch it.
    EXPECT_EQ(intValue(Json(std::nan(""))), 0);

    EXPECT_DOUBLE_EQ(numberValue(member(body, "i")), 7.0);
    EXPECT_DOUBLE_EQ(numberValue(member(body, "d")), 1.9);
    EXPECT_DOUBLE_EQ(numberValue(member(body, "s")), 0.0);

    EXPECT_TRUE(boolValue(member(body, "t")));
    EXPECT_FALSE(boolValue(member(body, "f")));
    EXPECT_FALSE(boolValue(member(body, "i")));
    EXPECT_FALSE(boolValue(member(body, "s")));

    EXPECT_EQ(stringValue(member(body, "s")), "5");
    EXPECT_EQ(stringValue(member(body, "i")), "");
    EXPECT_EQ(stringValue(member(body, "z")), "");

    EXPECT_EQ(arrayItems(member(body, "a")).size(), 2u);
    EXPECT_TRUE(arrayItems(member(body, "a")).is_array());
    // On a wrong type the result is an empty container of the type asked for, so callers can loop
    // over it without checking first.
    EXPECT_TRUE(arrayItems(member(body, "o")).is_array());
    EXPECT_TRUE(arrayItems(member(body, "o")).empty());
    EXPECT_EQ(stringValue(member(objectItems(member(body, "o")), "k")), "v");
    EXPECT_TRUE(objectItems(member(body, "a")).is_object());
    EXPECT_TRUE(objectItems(member(body, "a")).empty());

    // A member of anything but an object, or of a missing member, is null.
    EXPECT_TRUE(member(member(body, "a"), "k").is_null());
    // Lookups can be chained without checks, since the null from a missing member is itself
    // accepted and gives null again.
    EXPECT_TRUE(member(member(body, "missing"), "k").is_null());
    EXPECT_TRUE(member(Json(Json::value_t::discarded), "k").is_null());
    EXPECT_TRUE(member(body, "z").is_null());
}

TEST(JsonField, WritesTheTextWithItsNulAndZeroesTheRest)
{
    char field[1536];
    // Non-zero filler, so a byte that writeField leaves alone shows up in the loop below.
    std::fill(std::begin(field), std::end(field), 'x');
    ASSERT_EQ(am::json::writeField(field, sizeof field, "{\"a\": 1}"), 0);
    EXPECT_STREQ(field, "{\"a\": 1}");
    // The text takes bytes 0 to 7, so byte 8 is its NUL and the rest is padding.
    for (std::size_t i = 8; i < sizeof field; i++) {
        ASSERT_EQ(field[i], 0) << "byte " << i;
    }
    EXPECT_EQ(am::json::fieldText(field, sizeof field), "{\"a\": 1}");
}

TEST(JsonField, TakesTextsUpTo1535BytesAndRefusesLonger)
{
    // The field is the last thing in a larger buffer, so a write past it shows.
    std::vector<char> buffer(1536 + 16, 'g');
    char* field = buffer.data();

    // The longest text that fits: 1535 bytes and the NUL fill all 1536.
    const std::string fits(1535, 'a');
    ASSERT_EQ(am::json::writeField(field, 1536, fits), 0);
    EXPECT_EQ(field[1534], 'a');
    EXPECT_EQ(field[1535], 0);
    EXPECT_EQ(am::json::fieldText(field, 1536), fits);

    const std::string tooLong(1536, 'b');
    // One byte more leaves no room for the NUL; the text is refused whole, not cut short.
    EXPECT_EQ(am::json::writeField(field, 1536, tooLong), -1);
    EXPECT_EQ(am::json::fieldText(field, 1536), fits) << "a refused text leaves the field as it was";
    EXPECT_EQ(am::json::writeField(field, 1536, std::string(4000, 'c')), -1);
    // A field of size 0 cannot hold even the NUL of an empty text.
    EXPECT_EQ(am::json::writeField(field, 0, ""), -1);
    for (std::size_t i = 1536; i < buffer.size(); i++) {
        ASSERT_EQ(buffer[i], 'g') << "byte " << i;
    }

    // Size 1 is the smallest that works: it holds just the NUL, which replaces the first a of the
    // earlier text.
    EXPECT_EQ(am::json::writeField(field, 1, ""), 0);
    EXPECT_EQ(field[0], 0);
}

TEST(JsonField, ReadsStopAtTheFieldEvenWithoutANul)
{
    std::vector<char> buffer(1536 + 16, 'q');
    // The field is filled to its last byte with no NUL, and a different letter follows it, so
    // reading on would add q to the result.
    std::fill(buffer.begin(), buffer.begin() + 1536, 'p');
    EXPECT_EQ(am::json::fieldText(buffer.data(), 1536), std::string(1536, 'p'));
    buffer[10] = 0;
    EXPECT_EQ(am::json::fieldText(buffer.data(), 1536), std::string(10, 'p'));
    EXPECT_EQ(am::json::fieldText(buffer.data(), 0), "");
    EXPECT_EQ(am::json::fieldText(nullptr, 1536), "");
}

}  // namespace
