// Answers to the LAN's "get" requests for the wired network: stored and live addresses, host name.
#include "clNwCmdExecutor.h"

#include "clNwCmdExecutorInternal.h"

#include "ClNetworkController.h"
#include "am_log.h"

using am::json::Json;
using namespace nw_executor;

namespace {

// Each answer in this unit makes its own reader through m_NetworkReaders, reads the stored
// profile, the live connection or both, and returns the value that the common answer pattern puts
// under the request's word. The IPv4 method picks the source of the addresses: auto takes the
// lease, manual takes the keyfile. Both address answers go through stAddresses, so they carry the
// same five members whichever source was used.
const char kConnection[] = "connection-eth0";

// The device's reader: the keyfile and NetworkManager through one controller.
class ClControllerReader : public AbstNetworkReader {
public:
    ClNMConfig getConfig(const std::string& connection) override { return m_controller.getConfig(connection); }
    ClNMConnection getConnection(const std::string& connection) override
    {
        return m_controller.getConnection(connection);
    }
    std::string getHostName() override { return m_controller.getHostName(); }

private:
    // Lives as long as the reader, so a getConfig and a getConnection made for the same answer go
    // through the same controller.
    ClNetworkController m_controller;
};
const char kMethodAuto[] = "auto";
const char kMethodManual[] = "manual";

// The five addresses both network answers carry; "" where nothing is known.
struct stAddresses {
    std::string ip;
    std::string netmask;
    std::string gateway;
    std::vector<std::string> dns;

    // Sets just these five members and leaves others in place, so the "mac" and "inet" that
    // getNetworkSetting put in beforehand survive.
    void fill(Json& out) const
    {
        out["ip"] = ip;
        out["netmask"] = netmask;
        out["gateway"] = gateway;
        // The list may hold fewer than two servers, so the size is checked before indexing: one
        // server gives dns1 its text and dns2 "". Servers after the second are not answered.
        out["dns1"] = dns.size() > 0 ? dns[0] : std::string();
        out["dns2"] = dns.size() > 1 ? dns[1] : std::string();
    }
    // Logging only: an empty member still goes out as "" and the answer succeeds. DNS is not
    // reported here.
    void logEmpty() const
    {
        if (ip.empty()) {
            LOG_INFO_RUN("Could not read address");
        }
        if (netmask.empty()) {
            LOG_INFO_RUN("Could not read netmask");
        }
        if (gateway.empty()) {
            LOG_INFO_RUN("Could not read gateway");
        }
    }
};

// The addresses of the DHCP lease.
stAddresses leased(const ClNMConnection& connection)
{
    return {connection.getParam("ip_address"), connection.getParam("subnet_mask"), connection.getParam("routers"),
            connection.getDnsIpv4()};
}

// The addresses stored in the keyfile.
stAddresses stored(const ClNMConfig& config)
{
    const auto [address, netmask] = ClNetworkController::convertIpv4MaskfromPrefix(config.getAddressIpv4());
    return {address, netmask, config.getGatewayIpv4(), config.getDnsIpv4()};
}

}  // namespace

// An empty function selects the device's reader, so the answers can call m_NetworkReaders without
// checking it. The member is replaced without a lock, which is why this has to happen before the
// first request.
void ClNetworkCommandExecutor::setNetworkReaders(NetworkReaders readers)
{
    m_NetworkReaders = readers ? std::move(readers)
                               : NetworkReaders([] { return std::unique_ptr<AbstNetworkReader>(new ClControllerReader); });
}

Json ClNetworkCommandExecutor::getNetworkSetting(Json request)
{
    return answer("network setting", request, kGet, [this](const std::string&) {
        const std::unique_ptr<AbstNetworkReader> reader = m_NetworkReaders();
        const ClNMConfig config = reader->getConfig(kConnection);
        const std::string method = config.getParam("[ipv4]method");
        Json setting = {{"mac", getMacAddress()}, {"inet", ""}};
        stAddresses addresses;
        if (method == kMethodAuto) {
            setting["inet"] = "dhcp";
            // The profile alone decides "dhcp", but the lease is used only if the live connection
            // reports auto too. Otherwise the answer has inet "dhcp" and five empty addresses.
            const ClNMConnection connection = reader->getConnection(kConnection);
            if (connection.getParam("ipv4.method") == kMethodAuto) {
                addresses = leased(connection);
                addresses.logEmpty();
            }
        } else if (method == kMethodManual) {
            setting["inet"] = "static";
            addresses = stored(config);
        } else {
            // Not refused: the answer still carries the mac, with inet and the five addresses
            // empty.
            LOG_ERROR_RUN("unknown method: %s", method.c_str());
        }
        addresses.fill(setting);
        return setting;
    });
}

Json ClNetworkCommandExecutor::getNetworkSettingActual(Json request)
{
    return answer("network actual", request, kGet, [this](const std::string& value) {
        const std::unique_ptr<AbstNetworkReader> reader = m_NetworkReaders();
        const ClNMConnection connection = reader->getConnection(kConnection);
        // Here the live connection's method decides, not the profile's as in getNetworkSetting. A
        // method that is neither auto nor manual gives five empty strings without a log line.
        const std::string method = connection.getParam("ipv4.method");
        stAddresses addresses;
        if (method == kMethodAuto) {
            addresses = leased(connection);
            addresses.logEmpty();
        } else if (method == kMethodManual) {
            // A manual connection's addresses are taken from the keyfile, which is read only in
            // this branch. A profile without a method counts as unreadable, and the throw below
            // makes the whole answer an error under "network actual" instead of a set of empty
            // addresses.
            const ClNMConfig config = reader->getConfig(kConnection);
            if (config.getParam("[ipv4]method").empty()) {
                LOG_ERROR_RUN("Could not read method");
                LOG_ERROR_RUN("%s: %s", kMechanicalAbnormality, value.c_str());
                NW_ANSWER_FAIL(am::lan::LAN_ERROR_MECHANICAL_ABNORMALITY);
            }
            addresses = stored(config);
            addresses.logEmpty();
        }
        Json actual = Json::object();
        addresses.fill(actual);
        return actual;
    });
}

Json ClNetworkCommandExecutor::getHostName(Json request)
{
    return answer("hostname", request, kGet, [this](const std::string&) {
        const std::string name = m_NetworkReaders()->getHostName();
        LOG_DEBUG("getHostName: %s", name.c_str());
        return Json(name);
    });
}
