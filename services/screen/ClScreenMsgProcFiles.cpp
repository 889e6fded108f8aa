// Screen model and its files: language resources and translator, device profile, notices text, network configuration.
#include "ClScreenMsgProc.h"

#include "ClNetworkController.h"

#include "am_log.h"
#include "am_path.h"
#include "am_regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QResource>
#include <QTextCodec>
#include <QTextDecoder>
#include <QTranslator>

#include <memory>
#include <sstream>

namespace {

const char kConnection[] = "connection-eth0";

QString devicePath(const char* path)
{
    return QString::fromStdString(am::devicePath(path));
}

// The letter has to be the lower-case one kept in m_strLanguage: "j" gives the device path of
// /usr/share/misc/resource_screen_j.rcc. Registering and unregistering both build the name here,
// so the two always match.
QString resourceFile(const QString& letter)
{
    return devicePath("/usr/share/misc/resource_screen_") + letter + QStringLiteral(".rcc");
}

// Destination words of a freshly set-up device and the language each starts with.
struct stDestinationLanguage_t {
    const char* destination;
    const char* letter;
};
// The comparison with these words is exact and case-sensitive. A destination that is not in the
// table ends up with "J" in camerajsonExistNotify.
const stDestinationLanguage_t kDestinationLanguages[] = {
    {"JP", "J"}, {"US", "E"}, {"EU", "E"}, {"AS", "E"}, {"CH", "Z"},
};

// A profile member: its key, its default for an empty string and how the text is taken.
struct stProfileKey_t {
    const char* key;
    // A pointer to member lets one loop in readProfile fill all the fields from a table.
    QString ClScreenMsgProc::*member;
    // Used only when the key is present with an empty string; a missing key leaves the member as
    // it was.
    const char* emptyDefault;
    bool isDate;
};

// The result is a temporary, so a c_str() taken from it is valid only until the end of the
// statement, which is enough for the log calls below.
std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

}  // namespace

// After a switch this is the lower-case letter that was installed, not the one asked for: "J"
// reads back as "j".
QString ClScreenMsgProc::languageLetter() const { return m_strLanguage; }

// Resources and translator are application-wide and the engine reads them on the GUI
// thread: the switch is made there, one translator in force at a time.
void ClScreenMsgProc::changeLanguage(const QString& letter)
{
    onModelThread([this, letter] { installLanguage(letter); });
}

// The order matters: the old resource goes while m_strLanguage still names it, then the new one is
// registered, then the translator is loaded, and the signal comes last so that receivers see the
// finished state.
void ClScreenMsgProc::installLanguage(const QString& letter)
{
    QResource::unregisterResource(resourceFile(m_strLanguage), QString());
    static const QStringList kOwnLetters = {QStringLiteral("J"), QStringLiteral("D"), QStringLiteral("F"),
                                            QStringLiteral("A"), QStringLiteral("Z")};
    // The match is case-sensitive and anything not listed falls back to "e": "Z" becomes "z",
    // while "E", an unknown letter or an already lower-case "j" becomes "e".
    m_strLanguage = kOwnLetters.contains(letter) ? letter.toLower() : QStringLiteral("e");
    QResource::registerResource(resourceFile(m_strLanguage), QString());

    if (m_pTranslator != nullptr) {
        // The old translator is taken out before it is deleted, and the pointer is cleared so that
        // a failed load below does not leave it dangling.
        QCoreApplication::removeTranslator(m_pTranslator);
        delete m_pTranslator;
        m_pTranslator = nullptr;
    }
    auto* translator = new QTranslator();
    // Only "d" and "f" load a translation of their own. With "z", for example, the resource file
    // is the one for "z" but the translation is the one for "e".
    const QString translation = (m_strLanguage == QLatin1String("d") || m_strLanguage == QLatin1String("f"))
                                    ? m_strLanguage
                                    : QStringLiteral("e");
    // A ":/" path is looked up among the registered resources, so this has to come after
    // registerResource.
    if (translator->load(QStringLiteral(":/lang/translation_screen_") + translation) &&
        QCoreApplication::installTranslator(translator)) {
        m_pTranslator = translator;
    } else {
        delete translator;
    }
    // Sent even when no translator could be installed, because the letter and the resources have
    // been switched anyway.
    emit sigSendChangeLanguage();
}

void ClScreenMsgProc::camerajsonExistNotify(const std::string& destination)
{
    const char* letter = nullptr;
    for (const stDestinationLanguage_t& entry : kDestinationLanguages) {
        if (destination == entry.destination) {
            letter = entry.letter;
        }
    }
    if (letter == nullptr) {
        LOG_ERROR("no parameter:%s", destination.c_str());
        letter = "J";
    }
    // The flag is set for an unknown destination too; only the language falls back.
    m_bCameraJsonExist.store(true);
    changeLanguage(QString::fromLatin1(letter));
}

// False means that the file could not be read. A parse error is logged and still returns true.
bool ClScreenMsgProc::readProfile()
{
    std::string content;
    if (!am::readSettingsFile(am::devicePath("/usr/share/setting/profile.json"), &content)) {
        return false;
    }
    std::string text;
    std::istringstream file(content);
    for (std::string line; std::getline(file, line);) {
        // getline already drops the "\n", so this takes off the "\r" of a CRLF file. The lines are
        // then joined without a separator.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        text += line;
    }
    std::string error;
    am::json::Json profile = am::json::parse(text, &error);
    if (!error.empty()) {
        LOG_ERROR("error profile.json:%s", error.c_str());
        profile = am::json::Json();
    }
    static const stProfileKey_t kKeys[] = {
        {"mac address", &ClScreenMsgProc::m_strMacAddress, "000000000000", false},
        {"model name", &ClScreenMsgProc::m_strProductName, "Document Camera", false},
        {"serial number", &ClScreenMsgProc::m_strSerialNumber, "0000000000", false},
        {"create day", &ClScreenMsgProc::m_strCreateDay, "0000-00-00", true},
    };
    for (const stProfileKey_t& key : kKeys) {
        const am::json::Json& value = am::json::member(profile, key.key);
        // A missing key or a value of another type, such as a number, leaves the member unchanged.
        if (!value.is_string()) {
            continue;
        }
        const QString word = QString::fromStdString(value.get<std::string>());
        if (word.isEmpty()) {
            this->*key.member = QString::fromLatin1(key.emptyDefault);
        } else if (key.isDate) {
            // Expects eight digits, year first: "20240315" is cut into "2024", "03" and "15" and
            // stored as "2024-03-15".
            this->*key.member = word.left(4) + QLatin1Char('-') + word.mid(4, 2) + QLatin1Char('-') + word.right(2);
        } else {
            this->*key.member = word;
        }
    }
    return true;
}

// Lines are kept with their line ends, read in text mode (a CRLF file's lines end in "\n" alone), so
// the chunks joined are the file's text.
bool ClScreenMsgProc::readLicense()
{
    const QDir folder(devicePath("/usr/share/misc/license"));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    // A folder that does not exist gives an empty list as well, so it ends here too.
    if (names.isEmpty()) {
        LOG_ERROR("License file is not found");
        return false;
    }
    // Chunks are appended in file name order, ignoring case, and the list is not cleared first. A
    // file that cannot be opened is skipped and the others are still read.
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            continue;
        }
        // The whole file through one decoder (a byte-order mark counts only at its start, a
        // character never splits), then cut after every kLicenseChunkLines-th line end.
        std::unique_ptr<QTextDecoder> decoder(QTextCodec::codecForName("UTF-8")->makeDecoder());
        const QString text = decoder->toUnicode(file.readAll());
        int start = 0;
        int lines = 0;
        for (int i = 0; i < text.size(); ++i) {
            // The line count goes up only on a line end, because && skips the increment otherwise.
            // With a chunk size of 3, a file of 7 lines gives chunks of 3, 3 and 1 lines.
            if (text[i] == QLatin1Char('\n') && ++lines == kLicenseChunkLines) {
                m_listLicense.append(text.mid(start, i + 1 - start));
                start = i + 1;
                lines = 0;
            }
        }
        // The remainder, including a last line without a line end. When the text ends exactly on a
        // chunk border, start equals the size and no empty chunk is added.
        if (start < text.size()) {
            m_listLicense.append(text.mid(start));
        }
    }
    return true;
}

// ---- network ----

void ClScreenMsgProc::set_N1_inet(int method)
{
    // 0 is static and 1 is DHCP. The choice is stored before the read, and false keeps the method
    // in the keyfile from overwriting it; the read then refills the address fields for the chosen
    // method.
    m_iInet = method;
    readNetworkSettings(false);
    emit changedSetting();
}

// The setters only change the model and signal it, even when the text is the same. The values
// reach the system through writeNetworkSetting.
#define AM_NETWORK_TEXT(getter, setter, member)                      \
    QString ClScreenMsgProc::getter() const { return member; }       \
    void ClScreenMsgProc::setter(const QString& text)                \
    {                                                                \
        member = text;                                               \
        emit changedSetting();                                       \
    }

AM_NETWORK_TEXT(get_N1_ipaddress, set_N1_ipaddress, m_strIpAddress)
AM_NETWORK_TEXT(get_N1_netmask, set_N1_netmask, m_strNetmask)
AM_NETWORK_TEXT(get_N1_gateway, set_N1_gateway, m_strGateway)
AM_NETWORK_TEXT(get_N1_dns1, set_N1_dns1, m_strDns1)
AM_NETWORK_TEXT(get_N1_dns2, set_N1_dns2, m_strDns2)
AM_NETWORK_TEXT(get_N1_hostname, set_N1_hostname, m_strHostName)
#undef AM_NETWORK_TEXT

int ClScreenMsgProc::get_N1_inet() const { return m_iInet; }
// Comes from the device profile through readProfile, not from the network configuration, hence no
// setter.
QString ClScreenMsgProc::get_N1_mac_address() const { return m_strMacAddress; }
bool ClScreenMsgProc::get_write_settings() const { return m_bWriteSettings; }

void ClScreenMsgProc::set_N1_write_settings(bool write)
{
    if (write) {
        m_bWriteSettings = false;
        writeNetworkSetting();
        // Reads everything back, the method included, so that the fields show what was really
        // stored and not what was typed.
        readNetworkSettings(true);
    }
    emit changedSetting();
}

// The address, DNS and host name steps are independent: a failure is logged and the next step
// still runs. The return value is true in every case, so failures show only in the log.
bool ClScreenMsgProc::writeNetworkSetting()
{
    ClNetworkController controller;
    if (m_iInet == 0) {
        if (m_strIpAddress.isEmpty() || m_strNetmask.isEmpty()) {
            LOG_ERROR("Param is Empty :: ipaddress[%s], netmask[%s]", utf8(m_strIpAddress).c_str(),
                      utf8(m_strNetmask).c_str());
        } else {
            const std::string prefix =
                ClNetworkController::convertPrefixfromIpv4Mask(utf8(m_strIpAddress), utf8(m_strNetmask));
            // An address that does not convert would blank the keyfile's address: keep that one.
            if (prefix.empty()) {
                LOG_ERROR("Invalid address :: ipaddress[%s], netmask[%s]", utf8(m_strIpAddress).c_str(),
                          utf8(m_strNetmask).c_str());
            } else if (!controller.setIPv4AddressStaticSetting(kConnection, prefix, utf8(m_strGateway))) {
                LOG_ERROR("Failed to setIPv4AddressStaticSetting :: prefix[%s], gateway[%s]", prefix.c_str(),
                          utf8(m_strGateway).c_str());
            }
        }
        // Both servers are needed; with only one filled in, neither is written.
        if (m_strDns1.isEmpty() || m_strDns2.isEmpty()) {
            LOG_ERROR("Param is Empty :: dns1[%s], dns2[%s]", utf8(m_strDns1).c_str(), utf8(m_strDns2).c_str());
        } else if (!controller.setDNSSetting(kConnection, utf8(m_strDns1), utf8(m_strDns2))) {
            LOG_ERROR("Failed to setDNSSetting :: dns1[%s], dns2[%s]", utf8(m_strDns1).c_str(), utf8(m_strDns2).c_str());
        }
    } else if (m_iInet == 1) {
        if (!controller.setIPv4AddressDynamicSetting(kConnection)) {
            LOG_ERROR("Failed to setIPv4AddressDynamicSetting");
        }
    }
    // The host name does not depend on the method and is written for static and DHCP alike.
    if (m_strHostName.isEmpty()) {
        LOG_ERROR("Param is Empty :: hostname[%s]", utf8(m_strHostName).c_str());
    } else if (!controller.setHostName(utf8(m_strHostName))) {
        LOG_ERROR("Failed to setHostName :: hostname[%s]", utf8(m_strHostName).c_str());
    }
    return true;
}

bool ClScreenMsgProc::readNetworkSettings(bool readMethod)
{
    // On other models nothing is read and the fields keep their values, which counts as success.
    if (!get_is_kd85()) {
        return true;
    }
    return readNetworkConfiguration(readMethod);
}

bool ClScreenMsgProc::readNetworkConfiguration(bool readMethod)
{
    ClNetworkController controller;
    const ClNMConfig config = controller.getConfig(kConnection);
    bool writeBack = false;
    if (readMethod) {
        const std::string method = config.getParam("[ipv4]method");
        // Without a method in the keyfile, m_iInet stays as it was and selects the branch below.
        if (method.empty()) {
            LOG_ERROR("Failed to getMethodIpv4");
        } else if (method == "auto") {
            m_iInet = 1;
            LOG_DEBUG("inet = DHCP");
        } else if (method == "manual") {
            m_iInet = 0;
            LOG_DEBUG("inet = static");
        } else {
            LOG_ERROR("inet = %s", method.c_str());
            // Any other method is replaced by DHCP, and the write-back puts that into the keyfile
            // as well.
            m_iInet = 1;
            writeBack = true;
        }
    }
    std::vector<std::string> dns;
    if (m_iInet == 0) {
        const std::string address = config.getAddressIpv4();
        if (address.empty()) {
            LOG_ERROR("Failed to getAddressIpv4");
        } else {
            // The pair holds the address and the netmask. Each half is checked on its own, so an
            // empty one does not wipe the value already held.
            const auto split = ClNetworkController::convertIpv4MaskfromPrefix(address);
            if (!split.first.empty()) {
                m_strIpAddress = QString::fromStdString(split.first);
            }
            if (!split.second.empty()) {
                m_strNetmask = QString::fromStdString(split.second);
            }
        }
        const std::string gateway = config.getGatewayIpv4();
        if (!gateway.empty()) {
            m_strGateway = QString::fromStdString(gateway);
        }
        dns = config.getDnsIpv4();
        // A zero or empty value is no address: the default goes in and is written back.
        struct stDefault_t {
            QString* value;
            const char* fallback;
        };
        // The table points at the members and does not copy their text, so the loop below sees the
        // DNS values assigned after this point.
        const stDefault_t defaults[] = {
            {&m_strIpAddress, "192.168.1.10"}, {&m_strNetmask, "255.255.255.0"}, {&m_strGateway, "192.168.1.1"},
            {&m_strDns1, "192.168.1.1"}, {&m_strDns2, "192.168.1.2"},
        };
        if (!dns.empty()) {
            m_strDns1 = QString::fromStdString(dns[0]);
            // With a single server in the list, the second field keeps its earlier text.
            if (dns.size() >= 2) {
                m_strDns2 = QString::fromStdString(dns[1]);
            }
        }
        for (const stDefault_t& entry : defaults) {
            if (entry.value->isEmpty() || *entry.value == QLatin1String("0.0.0.0")) {
                *entry.value = QString::fromLatin1(entry.fallback);
                writeBack = true;
            }
        }
    } else {
        // Under DHCP the address, netmask and gateway come from the lease and are overwritten even
        // when empty, so that an earlier static address is not shown as the current one.
        const ClNMConnection lease = controller.getConnection(kConnection);
        m_strIpAddress = QString::fromStdString(lease.getParam("ip_address"));
        m_strNetmask = QString::fromStdString(lease.getParam("subnet_mask"));
        m_strGateway = QString::fromStdString(lease.getParam("routers"));
        dns = lease.getDnsIpv4();
        if (!dns.empty()) {
            m_strDns1 = QString::fromStdString(dns[0]);
            if (dns.size() >= 2) {
                m_strDns2 = QString::fromStdString(dns[1]);
            }
        }
        for (QString* value : {&m_strIpAddress, &m_strNetmask, &m_strGateway, &m_strDns1, &m_strDns2}) {
            if (value->isEmpty()) {
                *value = QStringLiteral("0.0.0.0");
            }
        }
    }
    if (dns.empty()) {
        LOG_ERROR("Failed to getDnsIpv4");
    }
    const std::string hostName = controller.getHostName();
    if (hostName.empty()) {
        LOG_ERROR("Failed to getHostName");
    } else {
        m_strHostName = QString::fromStdString(hostName);
    }
    // Has to come after the host name is read, because writeNetworkSetting writes that too and
    // would otherwise store the old one.
    if (writeBack) {
        writeNetworkSetting();
    }
    LOG_DEBUG("ip addess = %s", utf8(m_strIpAddress).c_str());
    LOG_DEBUG("netmask = %s", utf8(m_strNetmask).c_str());
    LOG_DEBUG("gateway = %s", utf8(m_strGateway).c_str());
    LOG_DEBUG("dns1 = %s", utf8(m_strDns1).c_str());
    LOG_DEBUG("dns2 = %s", utf8(m_strDns2).c_str());
    LOG_DEBUG("hostname = %s", utf8(m_strHostName).c_str());
    return true;
}
