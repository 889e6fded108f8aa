// What NetworkManager reports for a connection: its IPv4 method and the options of its DHCP lease.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class ClNMConnection {
public:
    explicit ClNMConnection(std::unordered_map<std::string, std::string> values = {});
    virtual ~ClNMConnection();
    ClNMConnection(const ClNMConnection&) = default;
    ClNMConnection& operator=(const ClNMConnection&) = default;

    // "ipv4.method", or a DHCP option such as "ip_address"; "" when absent.
    std::string getParam(const std::string& key) const;
    // "domain_name_servers" split at every blank.
    std::vector<std::string> getDnsIpv4() const;

private:
    std::unordered_map<std::string, std::string> m_Values;
};
