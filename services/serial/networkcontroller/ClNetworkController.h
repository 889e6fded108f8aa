// Wired network configuration: the connection's keyfile, NetworkManager through nmcli, IPv4 address texts.
#pragma once

#include "ClNMConfig.h"
#include "ClNMConnection.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Holds nothing between calls: every operation reads the keyfile, the kernel and
// NetworkManager anew. nmcli runs with an argument vector, never through a shell.
class ClNetworkController {
public:
    // Makes NetworkManager run "connection-eth0" on "eth0" when it runs another; never fails.
    ClNetworkController();
    virtual ~ClNetworkController();

    // Output (one final line feed dropped) and whether the command exited with 0.
    std::pair<std::string, bool> execCommand(const std::vector<std::string>& argv);
    // Device name to the connection it runs, from nmcli's device listing.
    std::unordered_map<std::string, std::string> getLoadedConnectionMap();
    // Names of the interfaces that have an IPv4 address.
    std::unordered_set<std::string> getInterfaceList();

    ClNMConfig getConfig(const std::string& name);
    bool saveConfigFile(const std::string& name, const ClNMConfig& config);
    // "ipv4.method" and, when it is "auto", the DHCP lease's options.
    ClNMConnection getConnection(const std::string& name);

    static std::string normalizeIpv4Address(const std::string& text);
    static bool isValidIpv4Address(const std::string& text);
    static std::pair<std::string, std::string> convertIpv4MaskfromPrefix(const std::string& text);
    static bool isValidNetMaskAddress(const std::string& text);
    static std::string convertPrefixfromIpv4Mask(const std::string& address, const std::string& netmask);

    std::string getHostName();
    bool setHostName(const std::string& name);

    // Each rewrites the keyfile and reconnects "eth0"; true only when both worked.
    bool setIPv4AddressStaticSetting(const std::string& name, const std::string& address, const std::string& gateway);
    bool setIPv4AddressDynamicSetting(const std::string& name);
    bool setDNSSetting(const std::string& name, const std::string& dns1, const std::string& dns2);
    bool reloadInterface(const std::string& interface);
    // Runs change, which may call the setters; when it fails after the keyfile was touched,
    // the keyfile gets back the bytes it had before and the old connection comes up again.
    // Nested calls leave that to the outermost one.
    bool changeAllOrNothing(const std::string& name, const std::function<bool()>& change);
    bool reloadConnection(const std::string& interface, const std::string& connection);

    // Values of the running interface.
    std::string getAddressIpv4Actual();
    std::string getNetmaskIpv4Actual();
    std::string getGatewayIpv4Actual();
    std::vector<std::string> getDnsIpv4Actual();

private:
    enum class eRepair { notNeeded, reloaded, broughtUp, failed };
    // When the interface runs another connection: reload the keyfiles and, when it
    // still does, bring the connection up.
    eRepair ensureConnection(const std::string& interface, const std::string& connection);
    // The stored form "address/prefix" read apart: the normalised address and a prefix of 1 to 30.
    static bool splitStoredAddress(const std::string& text, std::string* address, int* prefix);
    // The keyfile with the setter's change saved and put into effect.
    bool applyConfig(const std::string& name, const ClNMConfig& config);
    // The address of "eth0" that the kernel gives for one query.
    std::string queryInterfaceAddress(unsigned long request);
    // The keyfile's bytes as they stand; nothing when it cannot be read.
    static std::optional<std::string> keyfileBytes(const std::string& name);
    // The old bytes written back and the connection brought up on them.
    void restoreConfigFile(const std::string& name, const std::string& bytes);

    // Only while a change runs, on the one thread that uses the controller.
    bool m_bInChange = false;
    bool m_bKeyfileTouched = false;
};
