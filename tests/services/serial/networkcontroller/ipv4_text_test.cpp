// The IPv4 text helpers accept, normalise and convert addresses, netmasks and the keyfile's address/prefix form.
#include "ClNetworkController.h"

#include "ipc_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using ipc_test::LogCapture;
using Pair = std::pair<std::string, std::string>;

// An empty result means only that the text lacks the shape of four numbers. A number over 255
// comes through unchanged, so a non-empty result is not yet a valid address.
TEST(Ipv4Text, NormaliseReadsFourDecimalNumbers)
{
    // Blanks and a plus sign before a number are dropped, and so is a blank between the digits and
    // the dot. A letter in the same place refuses the whole text.
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.001.010", "192.168.1.10"},
        {"1.2.3.400", "1.2.3.400"},  // no range here: callers test the result
        {"+1. 2.3 .4", "1.2.3.4"},
        {"-1.0.0.0", "-1.0.0.0"},
        {"1.2.3", ""},
        {"1..2.3", ""},
        {"1.2.3.4.5", ""},
        {"1.2.3.x", ""},
        {"1.2.3.4a", ""},
        {"1.2.3.99999999999", ""},  // beyond 32 bits
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ClNetworkController::normalizeIpv4Address(text), expected) << text;
    }
}

// Zero-padded text that the normaliser accepts is refused here, as is a blank at either end, so
// padded input has to be normalised before this test.
TEST(Ipv4Text, StrictAddresses)
{
    EXPECT_TRUE(ClNetworkController::isValidIpv4Address("192.168.1.10"));
    EXPECT_TRUE(ClNetworkController::isValidIpv4Address("0.0.0.0"));
    for (const char* text : {"192.168.001.010", "256.1.1.1", "1.2.3", " 1.2.3.4", "1.2.3.4 ", ""}) {
        EXPECT_FALSE(ClNetworkController::isValidIpv4Address(text)) << text;
    }
}

// Prefixes 1 to 30 are accepted and anything else gives a pair of two empty strings. A prefix of
// 30 sets 24 bits in the first three numbers and 6 in the last: 128+64+32+16+8+4 = 252.
TEST(Ipv4Text, AddressAndNetmaskFromTheStoredForm)
{
    const std::pair<const char*, Pair> cases[] = {
        {"192.168.001.010/24", {"192.168.1.10", "255.255.255.0"}},
        {"10.0.0.1/1", {"10.0.0.1", "128.0.0.0"}},
        {"10.0.0.1/30", {"10.0.0.1", "255.255.255.252"}},
        {"10.0.0.1/ 16x", {"10.0.0.1", "255.255.0.0"}},  // blanks before, text after the digits
        {"10.0.0.1/0", {}},
        {"10.0.0.1/31", {}},
        {"10.0.0.1/32", {}},
        {"10.0.0.1/-8", {}},
        {"10.0.0.1/", {}},
        {"10.0.0.1/x", {}},
        {"10.0.0.1/99999999999", {}},
        {"10.0.0.1", {}},
        {"10.0.0.256/24", {}},
        {"/24", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ClNetworkController::convertIpv4MaskfromPrefix(text), expected) << text;
    }
}

TEST(Ipv4Text, NetmasksOfPrefixOneToTwentyNine)
{
    for (const char* mask : {"128.0.0.0", "255.0.0.0", "255.255.254.0", "255.255.255.0", "255.255.255.000",
                             "255.255.255.248"}) {
        EXPECT_TRUE(ClNetworkController::isValidNetMaskAddress(mask)) << mask;
    }
    for (const char* mask : {"255.255.255.252", "255.255.255.254", "255.255.255.255", "0.0.0.0", "255.255.0.255",
                             "255.255.255", ""}) {
        EXPECT_FALSE(ClNetworkController::isValidNetMaskAddress(mask)) << mask;
    }
}

TEST(Ipv4Text, StoredFormFromAddressAndNetmask)
{
    EXPECT_EQ(ClNetworkController::convertPrefixfromIpv4Mask("192.168.1.10", "255.255.255.0"), "192.168.1.10/24");
    EXPECT_EQ(ClNetworkController::convertPrefixfromIpv4Mask("10.1.2.3", "255.255.255.248"), "10.1.2.3/29");
    EXPECT_EQ(ClNetworkController::convertPrefixfromIpv4Mask("10.1.2.3", "128.000.0.0"), "10.1.2.3/1");

    const struct {
        const char* address;
        const char* netmask;
        const char* log;
    } refused[] = {
        {"192.168.001.010", "255.255.255.0", "Invalid address: 192.168.001.010"},  // tested before normalising
        {"fe80::1", "255.255.255.0", "Invalid address: fe80::1"},
        {"192.168.1.10", "255.255.255.252", "Invalid netMask: 255.255.255.252"},
        {"192.168.1.10", "", "Invalid netMask: "},
    };
    for (const auto& r : refused) {
        // The mark is taken before the call, so a line logged by an earlier row cannot satisfy
        // this one.
        const size_t mark = LogCapture::instance().mark();
        EXPECT_EQ(ClNetworkController::convertPrefixfromIpv4Mask(r.address, r.netmask), "") << r.address;
        EXPECT_NE(LogCapture::instance().since(mark).find(r.log), std::string::npos) << r.log;
    }
}

}  // namespace
