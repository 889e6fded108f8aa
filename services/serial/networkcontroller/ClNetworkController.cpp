// Wired network configuration: the connection's keyfile, NetworkManager through nmcli, IPv4 address texts.
#include "ClNetworkController.h"

#include "am_command.h"
#include "am_log.h"
#include "am_path.h"
#include "am_regular_file.h"

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads and changes the wired interface's settings through keyfiles, nmcli, ioctl calls and the
// output of route. A setter loads the keyfile with getConfig, checks its input, changes that copy
// and hands applyConfig to changeAllOrNothing, which puts the old bytes back if saving or
// reconnecting fails. Two member flags link these steps: one marks a change in progress, the other
// that the keyfile may have been written. The functions ending in Actual ask the running system
// instead of the keyfile, so their answers can differ from what is stored.
const char kInterface[] = "eth0";
const char kConnection[] = "connection-eth0";
const char kKeyfileFolder[] = "/usr/share/setting/system-connections/";
const char kHostNameFile[] = "/usr/share/setting/hostname";
const char kResolverFile[] = "/etc/resolv.conf";
const char kNmcli[] = "/usr/bin/nmcli";
constexpr int kInterfaceRecords = 10;

// The terse form gives one "device:connection" line per device, such as "eth0:connection-eth0",
// which getLoadedConnectionMap splits at the colon.
std::vector<std::string> deviceListing()
{
    return {kNmcli, "-terse", "-field", "DEVICE,CONNECTION", "device"};
}

std::vector<std::string> connectionCommand(const char* verb, const std::string& connection)
{
    return {kNmcli, "connection", verb, connection};
}

std::vector<std::string> deviceCommand(const char* verb, const std::string& interface)
{
    return {kNmcli, "device", verb, interface};
}

// Removes one line feed at most, so line feeds between lines stay and linesOf can still split the
// result.
std::string dropFinalLineFeed(std::string text)
{
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// What awk '{print $N}' prints: field N of every line, fields parted by runs of blanks.
std::string awkField(const std::vector<std::string>& lines, std::size_t n)
{
    std::string out;
    for (const auto& line : lines) {
        std::istringstream fields(line);
        std::string field;
        std::size_t count = 0;
        // The count decides whether field N was reached. For N = 2, "ipv4.method: auto" gives
        // "auto", while a line with one field stops at count 1 and adds an empty line, as awk
        // does.
        while (count < n && (fields >> field)) {
            ++count;
        }
        out += (count == n ? field : std::string()) + '\n';
    }
    return out;
}

// A command whose output is not needed; its exit status, -1 when it did not run.
int runQuietly(const std::vector<std::string>& argv)
{
    std::string ignored;
    return am::runCommandStatus(argv, &ignored);
}

// Takes a device or connection down and up again; false at the first command that fails.
bool downAndUp(const std::vector<std::string>& down, const std::vector<std::string>& up)
{
    // The order matters: when taking down fails, the up command is not tried and the caller gets
    // false.
    const int downStatus = runQuietly(down);
    if (downStatus != 0) {
        LOG_ERROR_RUN("Failed disconnect, status: %d", downStatus);
        return false;
    }
    const int upStatus = runQuietly(up);
    if (upStatus != 0) {
        LOG_ERROR_RUN("Failed up, status: %d", upStatus);
        return false;
    }
    return true;
}

}  // namespace

ClNetworkController::ClNetworkController()
{
    if (getInterfaceList().count(kInterface) == 0) {
        LOG_WARN_RUN("Not found Interface: %s", kInterface);
        return;
    }
    // This run only tests that nmcli answers. getLoadedConnectionMap gives an empty map when nmcli
    // fails, and ensureConnection would take that as nothing to repair.
    if (!execCommand(deviceListing()).second) {
        LOG_ERROR_RUN("Failed nmcli");
        return;
    }
    ensureConnection(kInterface, kConnection);
}

ClNetworkController::~ClNetworkController() = default;

// The bool is true only for exit status 0. A command that ran but failed still returns its output
// beside false; one that did not run returns an empty text.
std::pair<std::string, bool> ClNetworkController::execCommand(const std::vector<std::string>& argv)
{
    const std::string text = am::commandText(argv);
    std::string output;
    const int status = am::runCommandStatus(argv, &output);
    if (status < 0) {
        LOG_ERROR_RUN("Failed popen: \"%s\"", text.c_str());
        return {std::string(), false};
    }
    output = dropFinalLineFeed(output);
    if (status != 0) {
        LOG_ERROR_RUN("Failed command: \"%s\" status: %d", text.c_str(), status);
        return {output, false};
    }
    return {output, true};
}

std::unordered_map<std::string, std::string> ClNetworkController::getLoadedConnectionMap()
{
    std::unordered_map<std::string, std::string> devices;
    const auto [output, ok] = execCommand(deviceListing());
    if (!ok) {
        LOG_ERROR_RUN("Failed nmcli");
        return devices;
    }
    for (const auto& line : linesOf(output)) {
        // Split at the first colon: "eth0:connection-eth0" maps eth0 to connection-eth0, and
        // "eth1:" maps eth1 to an empty name. Lines without a colon are skipped.
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            devices.emplace(line.substr(0, colon), line.substr(colon + 1));
        }
    }
    return devices;
}

// SIOCGIFCONF lists IPv4 addresses, so an interface that has none is not in the set even when the
// device exists. A failed socket or ioctl gives an empty set, which callers treat as interface not
// found.
std::unordered_set<std::string> ClNetworkController::getInterfaceList()
{
    std::unordered_set<std::string> names;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return names;
    }
    ifreq records[kInterfaceRecords];
    std::memset(records, 0, sizeof records);
    ifconf conf{};
    // ifc_len goes in as the size of the buffer in bytes and comes back as the bytes filled in,
    // which is why the count below is taken from it. At most kInterfaceRecords records fit.
    conf.ifc_len = sizeof records;
    conf.ifc_req = records;
    if (::ioctl(fd, SIOCGIFCONF, &conf) == 0) {
        const std::size_t count = static_cast<std::size_t>(conf.ifc_len) / sizeof(ifreq);
        for (std::size_t i = 0; i < count && i < kInterfaceRecords; ++i) {
            // The length is bounded because a name may fill its field without a closing NUL.
            names.emplace(records[i].ifr_name, strnlen(records[i].ifr_name, IFNAMSIZ));
        }
    }
    ::close(fd);
    return names;
}

ClNMConfig ClNetworkController::getConfig(const std::string& name)
{
    const std::string path = kKeyfileFolder + name;
    LOG_DEBUG("Checking system-connections file: %s", path.c_str());
    ClNMConfig config(path);
    const std::string id = config.getParam("[connection]id");
    // A different id is only logged and the entries are returned all the same. An unreadable file
    // also ends up here, with an empty id and an empty config, which the setters refuse through
    // empty().
    if (id != name) {
        LOG_WARN_RUN("Did not matched id, the file's id is \"%s\", not \"%s\"", id.c_str(), name.c_str());
    }
    return config;
}

bool ClNetworkController::saveConfigFile(const std::string& name, const ClNMConfig& config)
{
    const std::string path = kKeyfileFolder + name;
    LOG_DEBUG("Saving system-connections file: %s", path.c_str());
    if (!config.saveConfig(path)) {
        LOG_ERROR_RUN("Coludn't save file: %s", name.c_str());
        return false;
    }
    return true;
}

ClNMConnection ClNetworkController::getConnection(const std::string& name)
{
    // nmcli's status does not count here: its method line may be missing.
    const std::vector<std::string> methodQuery = {"nmcli", "-field", "ipv4.method", "connection", "show", name};
    std::string listing;
    // Only a command that did not run ends the query here; with any exit status the listing is
    // read as it is.
    if (am::runCommandStatus(methodQuery, &listing) < 0) {
        LOG_ERROR_RUN("Failed popen: \"%s\"", am::commandText(methodQuery).c_str());
        return ClNMConnection();
    }
    std::unordered_map<std::string, std::string> values;
    const std::string method = dropFinalLineFeed(awkField(linesOf(listing), 2));
    values.emplace("ipv4.method", method);
    // DHCP options are asked for only under "auto". For any other method the result holds the
    // method alone.
    if (method != "auto") {
        return ClNMConnection(values);
    }
    const auto [options, ok] = execCommand({"nmcli", "-terse", "-field", "DHCP4.OPTION", "connection", "show", name});
    if (!ok) {
        // A failed option query still returns the method, so callers can tell "auto" without a
        // lease from a connection that could not be asked.
        return ClNMConnection(values);
    }
    // "DHCP4.OPTION[1]:ip_address = 192.0.2.5"
    for (const auto& line : linesOf(options)) {
        // The first colon ends the "DHCP4.OPTION[1]" label, so colons inside the value are kept.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string option = line.substr(colon + 1);
        const std::size_t equals = option.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        std::string key = option.substr(0, equals);
        std::string value = option.substr(equals + 1);
        if (!key.empty() && key.back() == ' ') {
            key.pop_back();
        }
        if (!value.empty() && value.front() == ' ') {
            value.erase(0, 1);
        }
        values.emplace(key, value);
    }
    return ClNMConnection(values);
}

std::string ClNetworkController::getHostName()
{
    std::string content;
    if (!am::readSettingsFile(am::devicePath(kHostNameFile), &content)) {
        LOG_ERROR_RUN("Failed to open hostname file: %s", kHostNameFile);
        return {};
    }
    // The content is returned as read, with no line feed removed here, and setHostName compares
    // against exactly this text.
    return content;
}

bool ClNetworkController::setHostName(const std::string& name)
{
    if (getHostName() == name) {
        LOG_INFO_RUN("Hostname has already set: %s", name.c_str());
        return true;
    }
    // Whole or not at all, like the other settings files; a name ends at its first NUL.
    if (!replaceFileWhole(kHostNameFile, std::string(name.c_str()), 0644)) {
        LOG_ERROR_RUN("Failed to write hostname file: %s", kHostNameFile);
        return false;
    }
    return true;
}

bool ClNetworkController::applyConfig(const std::string& name, const ClNMConfig& config)
{
    // Set before the save, so a failure in either step below makes changeAllOrNothing put the old
    // keyfile back. A change that returns false before reaching this point leaves the file alone.
    m_bKeyfileTouched = true;
    const bool saved = saveConfigFile(name, config);
    if (!saved) {
        LOG_ERROR_RUN("Coludn't save file: %s", name.c_str());
    }
    // The interface is reconnected even after a failed save, and the result is true only when both
    // steps worked.
    const bool reloaded = reloadInterface(kInterface);
    return saved && reloaded;
}

bool ClNetworkController::setIPv4AddressStaticSetting(const std::string& name, const std::string& address,
                                                      const std::string& gateway)
{
    ClNMConfig config = getConfig(name);
    // Nothing to change in: a keyfile of the new entries alone would be no connection.
    if (config.empty()) {
        return false;
    }
    if (address.find('/') == std::string::npos) {
        return false;
    }
    // The address reaches the keyfile only in its canonical form.
    std::string stored;
    int prefix = 0;
    if (!splitStoredAddress(address, &stored, &prefix)) {
        LOG_ERROR_RUN("Invalid address: %s", address.c_str());
        return false;
    }
    // The check runs on the normalised text, and that same text is what gets stored.
    const std::string normalisedGateway = normalizeIpv4Address(gateway);
    if (!isValidIpv4Address(normalisedGateway)) {
        LOG_ERROR_RUN("Invalid gateway address: %s", gateway.c_str());
        return false;
    }
    config.setAddressIpv4(stored + "/" + std::to_string(prefix));
    config.setGatewayIpv4(normalisedGateway);
    config.setParam("[ipv4]method", "manual");
    return changeAllOrNothing(name, [&] { return applyConfig(name, config); });
}

bool ClNetworkController::setIPv4AddressDynamicSetting(const std::string& name)
{
    ClNMConfig config = getConfig(name);
    if (config.empty()) {
        return false;
    }
    // Only the method changes; an address1 or dns entry from an earlier static setting stays in
    // the keyfile.
    config.setParam("[ipv4]method", "auto");
    return changeAllOrNothing(name, [&] { return applyConfig(name, config); });
}

bool ClNetworkController::setDNSSetting(const std::string& name, const std::string& dns1, const std::string& dns2)
{
    ClNMConfig config = getConfig(name);
    if (config.empty()) {
        return false;
    }
    std::vector<std::string> servers;
    // Pairs each server with its own log format. The text members are references to the
    // parameters, so the table is usable only within this call.
    const struct {
        const std::string& text;
        const char* refusal;
    } given[] = {{dns1, "Invalid dns1 address: %s"}, {dns2, "Invalid dns2 address: %s"}};
    for (const auto& server : given) {
        // An empty server is skipped, not refused, so either one may be given alone. With both
        // empty the stored dns value becomes empty.
        if (server.text.empty()) {
            continue;
        }
        const std::string normalised = normalizeIpv4Address(server.text);
        if (!isValidIpv4Address(normalised)) {
            LOG_ERROR_RUN(server.refusal, server.text.c_str());
            // Nothing has been written yet, as config is a local copy, so one bad server leaves
            // the keyfile as it was.
            return false;
        }
        servers.push_back(normalised);
    }
    config.setDnsIpv4(servers);
    return changeAllOrNothing(name, [&] { return applyConfig(name, config); });
}

bool ClNetworkController::reloadInterface(const std::string& interface)
{
    if (getInterfaceList().count(interface) == 0) {
        LOG_WARN_RUN("Not found Interface: %s", interface.c_str());
        return false;
    }
    return downAndUp(deviceCommand("disconnect", interface), deviceCommand("connect", interface));
}

bool ClNetworkController::changeAllOrNothing(const std::string& name, const std::function<bool()>& change)
{
    // A change started inside another one just runs. The outermost call holds the bytes to
    // restore, so the outer change has to pass an inner failure on as false for the restore to
    // happen.
    if (m_bInChange) {
        return change();
    }
    // Taken before the change runs, as the raw bytes and not a ClNMConfig, because parsing drops
    // lines without '=' and text() reorders the entries.
    const std::optional<std::string> before = keyfileBytes(name);
    m_bInChange = true;
    m_bKeyfileTouched = false;
    const bool done = change();
    m_bInChange = false;
    // Restores only after a failure, only when applyConfig was reached, and only when the old file
    // could be read. A refused input therefore does not interrupt the connection.
    if (!done && m_bKeyfileTouched && before) {
        restoreConfigFile(name, *before);
    }
    return done;
}

// nullopt means the file could not be read. An existing empty file gives an empty string instead,
// which counts as a state to restore.
std::optional<std::string> ClNetworkController::keyfileBytes(const std::string& name)
{
    std::string content;
    if (!am::readSettingsFile(am::devicePath(kKeyfileFolder + name), &content)) {
        return std::nullopt;
    }
    return content;
}

void ClNetworkController::restoreConfigFile(const std::string& name, const std::string& bytes)
{
    LOG_WARN_RUN("Network setting failed, putting back: %s", name.c_str());
    // A failed write is logged and does not stop the function: the connection is still brought up
    // below, so the device is not left down without a try.
    if (!replaceFileWhole(kKeyfileFolder + name, bytes, 0600)) {
        LOG_ERROR_RUN("Coludn't save file: %s", name.c_str());
    }
    // The device's own connect may be what failed: NetworkManager brings the connection up by name.
    const int up = runQuietly(connectionCommand("up", name));
    if (up != 0) {
        LOG_ERROR_RUN("Failed up, status: %d", up);
    }
}

// Repairs in steps, the lighter one first: it compares the loaded connection, has NetworkManager
// reread its files, compares again, and only then brings the wanted connection up by name. The
// result tells reloadConnection how far it went.
ClNetworkController::eRepair ClNetworkController::ensureConnection(const std::string& interface,
                                                                   const std::string& connection)
{
    const auto runsAnother = [&interface, &connection](const std::unordered_map<std::string, std::string>& devices) {
        const auto found = devices.find(interface);
        // An interface missing from the listing counts as nothing to repair. One listed with an
        // empty connection name counts as running another, since the names differ.
        if (found == devices.end() || found->second == connection) {
            return false;
        }
        LOG_WARN_RUN("NetworkManager not load %s, loaded file is: %s", interface.c_str(), found->second.c_str());
        return true;
    };
    auto devices = getLoadedConnectionMap();
    if (!runsAnother(devices)) {
        return eRepair::notNeeded;
    }
    LOG_INFO_RUN("Load NetworkManager reload");
    const int reload = runQuietly({kNmcli, "connection", "reload"});
    if (reload != 0) {
        LOG_ERROR_RUN("Failed reload, status: %d", reload);
        return eRepair::failed;
    }
    // Listed afresh because the reload itself may have switched the interface to the wanted
    // connection, and then no up command is needed.
    devices = getLoadedConnectionMap();
    if (!runsAnother(devices)) {
        return eRepair::reloaded;
    }
    LOG_INFO_RUN("Load NetworkManager connection file: %s", connection.c_str());
    const int up = runQuietly(connectionCommand("up", connection));
    if (up != 0) {
        LOG_ERROR_RUN("Failed up, status: %d", up);
        return eRepair::failed;
    }
    return eRepair::broughtUp;
}

bool ClNetworkController::reloadConnection(const std::string& interface, const std::string& connection)
{
    if (getInterfaceList().count(interface) == 0) {
        LOG_WARN_RUN("Not found Interface: %s", interface.c_str());
        return false;
    }
    const eRepair repair = ensureConnection(interface, connection);
    if (repair == eRepair::failed) {
        return false;
    }
    // The connection has just been brought up, so a second cycle would only interrupt it again.
    // After notNeeded and reloaded no up command has run here, so the down and up below follows.
    if (repair == eRepair::broughtUp) {
        return true;
    }
    return downAndUp(connectionCommand("down", connection), connectionCommand("up", connection));
}

// The request picks what is asked for, the address or the netmask. An empty text stands for every
// failure: interface not listed, no socket or a refused ioctl.
std::string ClNetworkController::queryInterfaceAddress(unsigned long request)
{
    if (getInterfaceList().count(kInterface) == 0) {
        LOG_WARN_RUN("Not found Interface: %s", kInterface);
        return {};
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LOG_ERROR_RUN("Failed to socket, fd: %d", fd);
        return {};
    }
    ifreq record{};
    // One byte less than the field is copied into a zeroed record, so the name always ends in NUL.
    std::strncpy(record.ifr_name, kInterface, IFNAMSIZ - 1);
    const int result = ::ioctl(fd, request, &record);
    ::close(fd);
    if (result != 0) {
        LOG_ERROR_RUN("Failed to ioctl, eth0 not found");
        return {};
    }
    sockaddr_in address;
    // ifr_addr shares its storage with ifr_netmask in the ifreq union, so this one read serves
    // both requests. The bytes are copied into a sockaddr_in because the field is declared as a
    // plain sockaddr.
    std::memcpy(&address, &record.ifr_addr, sizeof address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

std::string ClNetworkController::getAddressIpv4Actual()
{
    return queryInterfaceAddress(SIOCGIFADDR);
}

std::string ClNetworkController::getNetmaskIpv4Actual()
{
    return queryInterfaceAddress(SIOCGIFNETMASK);
}

std::string ClNetworkController::getGatewayIpv4Actual()
{
    // The gateway column of the routes flagged G: route -n | grep -e ' .G ' | awk '{print $2}'.
    const std::vector<std::string> routeQuery = {"route", "-n"};
    std::string table;
    if (am::runCommandStatus(routeQuery, &table) < 0) {
        LOG_ERROR_RUN("Failed popen: \"%s\"", am::commandText(routeQuery).c_str());
        return {};
    }
    std::vector<std::string> flagged;
    for (const auto& line : linesOf(table)) {
        for (std::size_t i = 0; i + 3 < line.size(); ++i) {
            // Matches a blank, one character of any kind, 'G' and a blank. The flags "UG" between
            // blanks match; "UGH" does not, because an 'H' follows the 'G'. The loop bound keeps i
            // + 3 inside the line.
            if (line[i] == ' ' && line[i + 2] == 'G' && line[i + 3] == ' ') {
                flagged.push_back(line);
                break;
            }
        }
    }
    // Several matching routes give several gateways parted by line feeds, as only the final one is
    // removed. No match gives an empty text.
    return dropFinalLineFeed(awkField(flagged, 2));
}

std::vector<std::string> ClNetworkController::getDnsIpv4Actual()
{
    std::vector<std::string> servers;
    // The result has two entries in a fixed order: the gateway first, then the resolver's second
    // name server. Either may be empty, so callers can rely on the positions.
    servers.push_back(getGatewayIpv4Actual());
    // The second name server of the resolver: grep nameserver | sed -n '2p' | awk '{print $2}'.
    std::string content;
    am::readRegularFile(am::devicePath(kResolverFile), &content);
    std::istringstream in(content);
    std::vector<std::string> nameservers;
    std::string line;
    while (std::getline(in, line)) {
        // The word counts anywhere in the line, as with grep, so the position in the list is that
        // of the matching line.
        if (line.find("nameserver") != std::string::npos) {
            nameservers.push_back(line);
        }
    }
    if (nameservers.size() >= 2) {
        servers.push_back(dropFinalLineFeed(awkField({nameservers[1]}, 2)));
    } else {
        servers.emplace_back();
    }
    return servers;
}
