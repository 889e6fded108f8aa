// What NetworkManager reports for a connection: its IPv4 method and the options of its DHCP lease.
#include "ClNMConnection.h"

#include <utility>

// Holds a set of named values taken once by the constructor and not changed by the lookups.
// getDnsIpv4 reads its list through getParam, so an absent lease option gives an empty list.
ClNMConnection::ClNMConnection(std::unordered_map<std::string, std::string> values) : m_Values(std::move(values)) {}

ClNMConnection::~ClNMConnection() = default;

std::string ClNMConnection::getParam(const std::string& key) const
{
    const auto found = m_Values.find(key);
    return found == m_Values.end() ? std::string() : found->second;
}

std::vector<std::string> ClNMConnection::getDnsIpv4() const
{
    const std::string value = getParam("domain_name_servers");
    std::vector<std::string> servers;
    if (value.empty()) {
        return servers;
    }
    std::size_t start = 0;
    std::size_t blank;
    while ((blank = value.find(' ', start)) != std::string::npos) {
        servers.push_back(value.substr(start, blank - start));
        start = blank + 1;
    }
    servers.push_back(value.substr(start));
    return servers;
}
