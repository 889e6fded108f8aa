// make-root lays out a sandbox as a factory leaves a device: the profile with a MAC address of its own.
#include "am_testkit.h"

#include "am_json.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using am::testkit::SandboxRoot;

constexpr const char* kProfile = "/usr/share/setting/profile.json";

std::string macOf(const SandboxRoot& root)
{
    const am::json::Json profile = am::json::parse(root.readFile(kProfile));
    return profile.is_object() ? profile.value("mac address", std::string("-")) : std::string("-");
}

int makeRoot(const SandboxRoot& root)
{
    return am::testkit::runToEnd({SandboxRoot::sourceDir() + "/platform/sandbox/make-root", root.path()});
}

TEST(MakeRoot, GivesEverySandboxALocallyAdministeredMacOfItsOwnAndKeepsOneThatIsThere)
{
    SandboxRoot first;
    const std::string mac = macOf(first);
    // Twelve upper-case digits, first byte 02: locally administered, unicast.
    EXPECT_TRUE(std::regex_match(mac, std::regex("02[0-9A-F]{10}"))) << mac;
    // The rest is the factory's default profile; the factory file keeps its empty field.
    am::json::Json profile = am::json::parse(first.readFile(kProfile));
    profile["mac address"] = "";
    EXPECT_EQ(profile, am::json::parse(first.readFile("/usr/share/factorysettings/default_profile.json")));
    EXPECT_EQ(macOf(first), mac);
    {
        SandboxRoot second;
        EXPECT_NE(macOf(second), mac) << "each sandbox has its own";
    }

    struct Case {
        std::string profile;
        std::string mac;  // after make-root: "*" a new one
    };
    const Case cases[] = {
        {R"({"destination": "US", "mac address": "0A1B2C3D4E5F"})", "0A1B2C3D4E5F"},  // set by @ADS;MAC or by hand
        {R"({"destination": "US", "mac address": "0a:1b"})", "0a:1b"},              // a text of its own is kept
        {R"({"destination": "US", "mac address": ""})", "*"},
        {R"({"destination": "US", "mac address" : ""})", "*"},
        {R"({"destination": "US"})", "-"},  // a profile without the field stays as it is
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(first.writeFile(kProfile, c.profile + "\n"));
        ASSERT_EQ(makeRoot(first), 0) << c.profile;
        const am::json::Json after = am::json::parse(first.readFile(kProfile));
        ASSERT_TRUE(after.is_object()) << c.profile;
        EXPECT_EQ(after.value("destination", ""), "US") << c.profile;
        if (c.mac == "*") {
            EXPECT_TRUE(std::regex_match(macOf(first), std::regex("02[0-9A-F]{10}"))) << c.profile;
        } else {
            EXPECT_EQ(macOf(first), c.mac) << c.profile;
        }
    }
}

}  // namespace
