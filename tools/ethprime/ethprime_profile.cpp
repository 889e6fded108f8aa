/*
 * Provides the six MAC address bytes for the parameter block, either from the JSON profile or made
 * up. A caller tries the profile first and turns to the fallback when that returns false with a
 * reason in error.
 */
#include "ethprime_profile.h"

#include "ethc_addr.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace ethprime {

bool macFromProfile(const std::string& text, uint8_t mac[6], std::string& error)
{
    nlohmann::json profile;
    try {
        profile = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        error = std::string("Failed parse profile : ") + e.what();
        return false;
    }
    // The object test comes first, since valid JSON can also be a list or a plain value.
    if (!profile.is_object() || !profile.contains("mac address") || !profile["mac address"].is_string()) {
        error = "no \"mac address\" in the profile";
        return false;
    }
    const std::string value = profile["mac address"].get<std::string>();
    int byte = 0;
    // Takes hex digits in pairs without separators: "02000A0B0C0D" gives 02 00 0A 0B 0C 0D. Text
    // after the sixth pair is ignored, and short text leaves the remaining bytes as the caller set
    // them.
    for (size_t at = 0; at < value.size() && byte < 6; at += 2, ++byte) {
        try {
            mac[byte] = static_cast<uint8_t>(std::stoul(value.substr(at, 2), nullptr, 16));
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
    }
    return true;
}

void fallbackMac(uint8_t mac[6])
{
    const char* prefix = std::getenv("AM_ETHC_MAC_PREFIX");
    uint16_t high = 0;
    uint32_t low = 0;
    Ethc_parse_mac(prefix != nullptr && prefix[0] != '\0' ? prefix : "02:00:00", &high, &low);
    mac[0] = static_cast<uint8_t>(high >> 8);
    mac[1] = static_cast<uint8_t>(high);
    mac[2] = static_cast<uint8_t>(low >> 24);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int i = 3; i < 6; ++i) {
        const double r = std::rand();
        // Scales the number to 0-255; the largest, 2147483647, comes out as 256, which the
        // remainder turns into 0.
        mac[i] = static_cast<uint8_t>(static_cast<long long>((r + 1) * 256 / 2147483647.0) % 256);
    }
}

}  // namespace ethprime
