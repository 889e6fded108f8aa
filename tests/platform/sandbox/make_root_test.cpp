// make-root lays out a sandbox as a factory leaves a device: the profile with a MAC address of its own.
#include "am_testkit.h"

#include "am_json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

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

// What stands at the profile that is no regular file (a FIFO no one writes, a link, a folder) is read as
// the programs read it, never: make-root names it and goes on at once, opening nothing there and writing
// nothing through it. Control: a regular profile, which gets its address and no line.
TEST(MakeRoot, AProfileThatIsNoRegularFileIsNamedAndLeftAlone)
{
    using namespace std::chrono_literals;
    SandboxRoot root;
    const std::string profile = root.hostPath(kProfile);
    const std::string outside = root.hostPath("/tmp/outside.json");
    const std::string said = "make-root: " + profile +
                             " is not a regular file: left alone, no MAC address given (remove it for the factory profile)\n";
    const std::string nothing = root.hostPath("/tmp/nothing.json");
    const std::string kEmpty = R"({"destination": "US", "mac address": ""})" "\n";
    const struct {
        const char* name;
        std::function<int()> plant;  // empty: a regular profile
    } cases[] = {
        {"a regular file", nullptr},
        {"a FIFO", [&] { return ::mkfifo(profile.c_str(), 0644); }},
        {"a link to a file outside", [&] { return ::symlink(outside.c_str(), profile.c_str()); }},
        {"a link to nothing", [&] { return ::symlink(nothing.c_str(), profile.c_str()); }},
        {"a folder", [&] { return ::mkdir(profile.c_str(), 0755); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool regular = !c.plant;
        ::unlink(profile.c_str());
        if (regular) {
            ASSERT_TRUE(root.writeFile(kProfile, kEmpty));
        } else {
            ASSERT_TRUE(root.writeFile("/tmp/outside.json", kEmpty));
            ASSERT_EQ(c.plant(), 0);
        }
        std::string output;
        const auto began = std::chrono::steady_clock::now();
        ASSERT_EQ(am::testkit::runToEnd({"sh", "-c", "\"$0\" \"$1\" 2>&1", SandboxRoot::sourceDir() + "/platform/sandbox/make-root",
                                         root.path()},
                                        &output, 30s),
                  0);
        EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
        if (regular) {
            EXPECT_EQ(output, "");
            EXPECT_TRUE(std::regex_match(macOf(root), std::regex("02[0-9A-F]{10}")));
        } else {
            EXPECT_EQ(output, said);
            struct stat named {};
            ASSERT_EQ(::lstat(profile.c_str(), &named), 0) << "removed";
            EXPECT_FALSE(S_ISREG(named.st_mode)) << "replaced";
            EXPECT_EQ(root.readFile("/tmp/outside.json"), kEmpty);
            EXPECT_FALSE(root.exists("/tmp/nothing.json"));
            ::rmdir(profile.c_str());
        }
    }
    // Nor does a FIFO at the mounts file, which make-root makes only where nothing stands (control: the
    // runs above, a file there).
    ASSERT_TRUE(root.remove("/proc/mounts"));
    ASSERT_EQ(::mkfifo(root.hostPath("/proc/mounts").c_str(), 0644), 0);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(makeRoot(root), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    struct stat named {};
    EXPECT_TRUE(::lstat(root.hostPath("/proc/mounts").c_str(), &named) == 0 && S_ISFIFO(named.st_mode));
}

}  // namespace
