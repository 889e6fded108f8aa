// NetworkManager keyfile: one connection file in memory, read and changed by entry, written back whole.
#pragma once

#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

// Entries are keyed by their section header and name: "[ipv4]address1".
class ClNMConfig {
public:
    explicit ClNMConfig(const std::string& path);
    virtual ~ClNMConfig();
    ClNMConfig(const ClNMConfig&) = default;
    ClNMConfig& operator=(const ClNMConfig&) = default;

    // Adds the file's entries to those held; false when it cannot be opened.
    bool loadConfig(const std::string& path);
    // Replaces the file with all entries; false when it is not written whole.
    bool saveConfig(const std::string& path) const;

    // "" for an absent key.
    std::string getParam(const std::string& key) const;
    void setParam(const std::string& key, const std::string& value);
    bool empty() const { return m_Params.empty(); }

    // "[ipv4]address1" is "address/prefix[,gateway]"; "[ipv4]dns" is "a" or "a;b;".
    std::string getAddressIpv4() const;
    std::string getGatewayIpv4() const;
    std::vector<std::string> getDnsIpv4() const;
    void setAddressIpv4(const std::string& address);
    void setGatewayIpv4(const std::string& gateway);
    void setDnsIpv4(const std::vector<std::string>& servers);

    // The file's text as saveConfig writes it.
    std::string text() const;

private:
    std::unordered_map<std::string, std::string> m_Params;
};

// Writes text to the file at the device path through a new file in its folder, synced and renamed over
// it, with the given mode: false, and the old file kept, when it is not written whole.
bool replaceFileWhole(const std::string& path, const std::string& text, mode_t mode);
