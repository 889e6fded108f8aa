// The controller's MAC address from the profile text: "mac address" as hexadecimal pairs.
#pragma once

#include <cstdint>
#include <string>

namespace ethprime {

// Parses the joined profile text. true with mac filled (bytes not given stay 0); false with error set
// to the line to print ("Can't open profile" is the caller's), the fallback then applies.
bool macFromProfile(const std::string& text, uint8_t mac[6], std::string& error);

// The fallback: the manufacturer prefix (the setting AM_ETHC_MAC_PREFIX, "xx:xx:xx", default 02:00:00)
// and three pseudo-random bytes.
void fallbackMac(uint8_t mac[6]);

}  // namespace ethprime
