// LAN commands carried out here: the wired network setting and the host name, through the network controller.
#include "clNwCmdConverter.h"

#include "ClNetworkController.h"
#include "clNwCmdConversion.h"

#include <QHostAddress>
#include <QString>

using Json = am::json::Json;
using stNetworkSetting_t = ClNetworkCommandConverter::stNetworkSetting_t;

namespace {

// All six must be present as strings, for "dhcp" as well as for "static"; a request that leaves
// out the addresses because it wants "dhcp" is refused.
const char* const kNetworkSettingKeys[] = {"inet", "ip", "netmask", "gateway", "dns1", "dns2"};
// "netmask" is left out because it has a stricter test of its own, and "inet" because it holds a
// word.
const char* const kAddressKeys[] = {"ip", "gateway", "dns1", "dns2"};

// Host names are RFC 1123 names: boot scripts outside this system take the file as the host name.
constexpr std::size_t kLongestHostName = 64;
// Shorter than the whole name may be, so a name of 64 characters passes only if a dot divides it.
constexpr std::size_t kLongestLabel = 63;

// A test of form: QHostAddress also parses IPv6 text, which therefore gets past this point and
// meets the controller's IPv4 tests later. The difference shows in the answer, "ng" instead of a
// refusal.
bool isHostAddress(const std::string& text)
{
    return !QHostAddress(QString::fromUtf8(text.data(), static_cast<int>(text.size()))).isNull();
}

// The netmask as the client must write it: one of the masks of the prefix lengths 1 to 29, exactly.
bool isNetmaskText(const std::string& text)
{
    return ClNetworkController::isValidNetMaskAddress(text) && ClNetworkController::normalizeIpv4Address(text) == text;
}

// What the controller's setters take as a gateway or name server.
bool isControllerAddress(const std::string& text)
{
    return ClNetworkController::isValidIpv4Address(ClNetworkController::normalizeIpv4Address(text));
}

// For "hostname" and true this gives {"hostname": {"status": "ok"}}.
Json statusAnswer(const char* word, bool ok)
{
    return Json::object({{word, Json::object({{"status", ok ? "ok" : "ng"}})}});
}

}  // namespace

// The kind starts as refused, so an early return before it is changed means a refusal. The checks
// run from form to content: strings, addresses, netmask, the "inet" word, and last what the
// controller accepts.
stNetworkSetting_t ClNetworkCommandConverter::judgeNetworkSetting(const Json& request)
{
    stNetworkSetting_t setting;
    const Json& value = am::json::member(request, "network setting");
    if (!value.is_object()) {
        return setting;
    }
    for (const char* key : kNetworkSettingKeys) {
        if (!am::json::member(value, key).is_string()) {
            return setting;
        }
    }
    // Usable only after the loop above has shown that the keys exist and hold strings. It returns
    // references into the request, so nothing is copied until the setting is filled.
    const auto text = [&value](const char* key) -> const std::string& { return value[key].get_ref<const std::string&>(); };
    for (const char* key : kAddressKeys) {
        if (!isHostAddress(text(key))) {
            return setting;
        }
    }
    if (!isNetmaskText(text("netmask"))) {
        return setting;
    }
    // The address fields stay empty for a dynamic setting; the caller does not read them in that
    // case.
    if (text("inet") == "dhcp") {
        setting.kind = stNetworkSetting_t::eKind::dynamic;
        return setting;
    }
    if (text("inet") != "static") {
        return setting;
    }
    // All four addresses are judged before anything changes, so a bad one leaves no half setting.
    setting.kind = stNetworkSetting_t::eKind::unusable;
    // The address is tested as written, whereas the gateway and the name servers are normalized
    // before their test.
    if (!ClNetworkController::isValidIpv4Address(text("ip"))) {
        return setting;
    }
    for (const char* key : {"gateway", "dns1", "dns2"}) {
        if (!isControllerAddress(text(key))) {
            return setting;
        }
    }
    setting.kind = stNetworkSetting_t::eKind::manual;
    setting.address = ClNetworkController::convertPrefixfromIpv4Mask(text("ip"), text("netmask"));
    setting.gateway = text("gateway");
    setting.dns1 = text("dns1");
    setting.dns2 = text("dns2");
    return setting;
}

// Walks the name label by label between dots. "cam-1.lab" passes; "cam_1", "-cam" and "a..b" do
// not.
bool ClNetworkCommandConverter::isAcceptedHostName(const std::string& name)
{
    if (name.size() > kLongestHostName) {
        return false;
    }
    if (name.empty()) {
        return true;  // the hub puts the factory name back
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        const std::size_t end = dot == std::string::npos ? name.size() : dot;
        const std::size_t length = end - start;
        // The test for length 0 must stay first: in ".a" the end is 0, and name[end - 1] would
        // read outside the text.
        if (length == 0 || length > kLongestLabel || name[start] == '-' || name[end - 1] == '-') {
            return false;
        }
        for (std::size_t i = start; i < end; ++i) {
            const char c = name[i];
            // Spelled out as ASCII ranges, so the result does not depend on the locale and bytes
            // of multi-byte UTF-8 characters are refused.
            const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
            if (!allowed) {
                return false;
            }
        }
        if (dot == std::string::npos) {
            return true;
        }
        // After a trailing dot, start equals the size; the next round finds a label of length 0
        // and refuses the name.
        start = dot + 1;
    }
}

int ClNetworkCommandConverter::convertNetworkSettingResponseCmd(const Json& request, Json& out)
{
    AM_CONVERSION("network setting");
    return conversion.run([&] {
        const stNetworkSetting_t setting = judgeNetworkSetting(request);
        if (setting.kind == stNetworkSetting_t::eKind::refused) {
            conversion.refuse(conversion.value());
        }
        // Stays false for an unusable setting, which is thus answered "ng" without a controller
        // being created.
        bool done = false;
        if (setting.kind != stNetworkSetting_t::eKind::unusable) {
            ClNetworkController controller;
            if (setting.kind == stNetworkSetting_t::eKind::dynamic) {
                done = controller.setIPv4AddressDynamicSetting(NETWORK_CONNECTION);
            } else {
                // Address and name servers go in together or not at all.
                done = controller.changeAllOrNothing(NETWORK_CONNECTION, [&] {
                    // The && matters: name servers are set only once the address has been taken,
                    // and a false from either call is what changeAllOrNothing is told.
                    return controller.setIPv4AddressStaticSetting(NETWORK_CONNECTION, setting.address,
                                                                  setting.gateway) &&
                           controller.setDNSSetting(NETWORK_CONNECTION, setting.dns1, setting.dns2);
                });
            }
        }
        out = statusAnswer("network setting", done);
        return ANSWERED_HERE;
    });
}

int ClNetworkCommandConverter::convertHostnameResponseCmd(const Json& request, Json& out)
{
    AM_CONVERSION("hostname");
    return conversion.run([&] {
        const Json& value = conversion.value();
        // The string test guards get_ref, which would throw on another type. An empty name passes
        // and goes on to setHostName.
        if (!value.is_string() || !isAcceptedHostName(value.get_ref<const std::string&>())) {
            conversion.refuse(value);
        }
        ClNetworkController controller;
        out = statusAnswer("hostname", controller.setHostName(value.get_ref<const std::string&>()));
        return ANSWERED_HERE;
    });
}
