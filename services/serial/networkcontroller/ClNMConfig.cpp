// NetworkManager keyfile: one connection file in memory, read and changed by entry, written back whole.
#include "ClNMConfig.h"

#include "am_file.h"
#include "am_log.h"
#include "am_path.h"
#include "am_regular_file.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace {

// Keeps a connection's entries in one flat hash map, where the section header and the entry name
// together form the key. loadConfig parses the file's lines into that map, and text() takes the
// keys apart again through sectionOf to group them under their headers. saveConfig passes that
// text to replaceFileWhole. The IPv4 getters and setters work on two of the entries and change
// parts of their comma or semicolon separated values, so nothing reaches the disk until saveConfig
// runs.
const char kAddressKey[] = "[ipv4]address1";
const char kDnsKey[] = "[ipv4]dns";

// The section a key belongs to: its text through the first ']', when a '[' with at
// least one character after it comes before. That is the header text the loader
// formed, so a header with blanks before it and a name holding ']' both survive.
std::string sectionOf(const std::string& key)
{
    const std::size_t close = key.find(']');
    if (close == std::string::npos) {
        return {};
    }
    const std::size_t open = key.find('[');
    // The order test comes first because the subtraction is unsigned and would wrap if '[' stood
    // after ']'. "[a]x" gives a distance of 2 and passes; "[]x" gives 1 and has no section.
    if (open == std::string::npos || open > close || close - open < 2) {
        return {};
    }
    return key.substr(0, close + 1);
}

}  // namespace

// A failed load is only logged and leaves the object without entries, so callers test empty()
// before they change and save it.
ClNMConfig::ClNMConfig(const std::string& path)
{
    if (!loadConfig(path)) {
        LOG_WARN_RUN("Couldn't load file: %s", path.c_str());
    }
}

ClNMConfig::~ClNMConfig() = default;

bool ClNMConfig::loadConfig(const std::string& path)
{
    std::string bytes;
    if (!am::readSettingsFile(am::devicePath(path), &bytes)) {
        LOG_ERROR_RUN("Failed to open config file: %s", path.c_str());
        return false;
    }
    std::istringstream in(bytes);
    std::string section;
    std::string line;
    while (std::getline(in, line)) {
        // Files with CRLF line ends would otherwise leave a '\r' at the end of each value.
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        if (line.find('[') != std::string::npos) {
            const std::size_t close = line.find(']');
            if (close != std::string::npos) {
                // The header is kept from the start of the line through its ']', and text after it
                // is dropped. sectionOf cuts keys by the same rule, so the two must change
                // together.
                section = line.substr(0, close + 1);
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        m_Params.emplace(section + line.substr(0, equals), line.substr(equals + 1));
    }
    return true;
}

std::string ClNMConfig::text() const
{
    // Sorted, so the same entries always give the same file.
    std::map<std::string, std::map<std::string, std::string>> sections;
    for (const auto& [key, value] : m_Params) {
        const std::string section = sectionOf(key);
        // An entry without a section, such as one read before the first header, has no place in
        // the output and is left out.
        if (section.empty()) {
            continue;
        }
        auto& entries = sections[section];
        // A key that is a bare header still creates its section above, but adds no entry line to
        // it.
        if (key.size() > section.size()) {
            entries.emplace(key.substr(section.size()), value);
        }
    }
    std::string text;
    for (const auto& [section, entries] : sections) {
        text += section + '\n';
        for (const auto& [name, value] : entries) {
            text += name + '=' + value + '\n';
        }
        text += '\n';
    }
    return text;
}

bool replaceFileWhole(const std::string& path, const std::string& text, mode_t mode)
{
    // NetworkManager skips hidden files: the temporary beside the keyfile is never read as one.
    return am::writeWhole(am::devicePath(path), text, mode) == am::eWHOLE_WRITE::DONE;
}

bool ClNMConfig::saveConfig(const std::string& path) const
{
    // NetworkManager wants its keyfiles readable by their owner only.
    if (!replaceFileWhole(path, text(), 0600)) {
        LOG_ERROR_RUN("Failed to save connection file: %s", path.c_str());
        return false;
    }
    return true;
}

// An absent key and an entry with an empty value give the same result here.
std::string ClNMConfig::getParam(const std::string& key) const
{
    const auto found = m_Params.find(key);
    return found == m_Params.end() ? std::string() : found->second;
}

void ClNMConfig::setParam(const std::string& key, const std::string& value)
{
    if (m_Params.find(key) == m_Params.end()) {
        LOG_INFO_RUN("setting key not found, make new key: \"%s\"", key.c_str());
    }
    m_Params[key] = value;
}

std::string ClNMConfig::getAddressIpv4() const
{
    const std::string value = getParam(kAddressKey);
    return value.substr(0, value.find(','));
}

std::string ClNMConfig::getGatewayIpv4() const
{
    const std::string value = getParam(kAddressKey);
    const std::size_t comma = value.find(',');
    return comma == std::string::npos ? std::string() : value.substr(comma + 1);
}

std::vector<std::string> ClNMConfig::getDnsIpv4() const
{
    const std::string value = getParam(kDnsKey);
    std::vector<std::string> servers;
    if (value.empty()) {
        return servers;
    }
    if (value.find(';') == std::string::npos) {
        servers.push_back(value);
        return servers;
    }
    std::size_t start = 0;
    std::size_t semicolon;
    while ((semicolon = value.find(';', start)) != std::string::npos) {
        servers.push_back(value.substr(start, semicolon - start));
        start = semicolon + 1;
    }
    // "a;b;" leaves start at 4, the size of the value, so the closing semicolon adds no empty
    // server. "a;b" leaves start at 2 and "b" is added here.
    if (start < value.size()) {
        servers.push_back(value.substr(start));
    }
    return servers;
}

void ClNMConfig::setAddressIpv4(const std::string& address)
{
    const std::string value = getParam(kAddressKey);
    if (value.empty()) {
        LOG_INFO_RUN("setting key not found, make new key: \"%s\"", kAddressKey);
        m_Params[kAddressKey] = address;
        return;
    }
    const std::size_t comma = value.find(',');
    m_Params[kAddressKey] = comma == std::string::npos ? address : address + value.substr(comma);
}

// The gateway shares its entry with the address, so an address has to be set first. Without one
// the call logs an error and changes nothing.
void ClNMConfig::setGatewayIpv4(const std::string& gateway)
{
    const std::string address = getAddressIpv4();
    if (address.empty()) {
        LOG_ERROR_RUN("address not set");
        return;
    }
    m_Params[kAddressKey] = address + "," + gateway;
}

void ClNMConfig::setDnsIpv4(const std::vector<std::string>& servers)
{
    std::string value;
    // One server is stored bare and several each end in ';', the two forms getDnsIpv4 reads. An
    // empty list stores an empty value and the entry itself stays.
    if (servers.size() == 1) {
        value = servers.front();
    } else {
        for (const auto& server : servers) {
            value += server + ";";
        }
    }
    m_Params[kDnsKey] = value;
}
