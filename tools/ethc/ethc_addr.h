// Ethernet-controller support: the IPv4 address of the controller's interface and MAC address texts.
#pragma once

#include <cstdint>

// The interface whose address the tools send from: "eth0", or the setting AM_ETHC_IFNAME.
const char* ethcInterfaceName();

// IPv4 address of the interface in network order; 0 when it has none.
uint32_t getipaddr();

// Six groups of one or two hex digits separated by ':' or '-': bytes 0-1 into high (byte 0 in bits 15-8),
// bytes 2-5 into low (byte 2 in bits 31-24).
void Ethc_parse_mac(const char* text, uint16_t* high, uint32_t* low);
