// IPv4 address texts: dotted decimal, netmasks and the keyfile's "address/prefix" form.
#include "ClNetworkController.h"

#include "am_log.h"

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <bitset>
#include <cstdint>
#include <stdexcept>

namespace {

// A stored prefix may run from 1 to 30, so a keyfile entry with /0, /31 or /32 is refused by
// splitStoredAddress.
constexpr int kShortestPrefix = 1;
constexpr int kLongestStoredPrefix = 30;
constexpr int kLongestNetmaskPrefix = 29;

bool parsesAsIpv4(const std::string& text)
{
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

std::string netmaskText(int prefix)
{
    // Prefix 0 needs its own case, because shifting a 32-bit value by 32 is undefined. Prefix 22
    // shifts by 10 and gives 255.255.252.0.
    const uint32_t mask = prefix <= 0 ? 0 : ~uint32_t{0} << (32 - prefix);
    return std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 0xff) + "." +
           std::to_string((mask >> 8) & 0xff) + "." + std::to_string(mask & 0xff);
}

// The four numbers of a dotted text, read as Qt reads decimal integers.
bool readFourNumbers(const std::string& text, int numbers[4])
{
    const QList<QByteArray> parts = QByteArray::fromStdString(text).split('.');
    if (parts.size() != 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Base 10 is fixed, so "010" is ten and not an octal eight. An empty part, as in "1..2.3",
        // fails; the range 0 to 255 is not checked here.
        numbers[i] = parts[i].toInt(&ok, 10);
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string ClNetworkController::normalizeIpv4Address(const std::string& text)
{
    int numbers[4];
    if (!readFourNumbers(text, numbers)) {
        return {};
    }
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]) + "." +
           std::to_string(numbers[3]);
}

bool ClNetworkController::isValidIpv4Address(const std::string& text)
{
    return parsesAsIpv4(text);
}

bool ClNetworkController::splitStoredAddress(const std::string& text, std::string* address, int* prefix)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return false;
    }
    const std::string normalised = normalizeIpv4Address(text.substr(0, slash));
    if (normalised.empty() || !parsesAsIpv4(normalised)) {
        return false;
    }
    int length = 0;
    try {
        // stoi throws when no number follows the slash or when it does not fit an int; both end as
        // a refused text. The outputs are written only after every check has passed.
        length = std::stoi(text.substr(slash + 1));
    } catch (const std::exception& error) {
        LOG_ERROR_RUN("%s", error.what());
        return false;
    }
    if (length < kShortestPrefix || length > kLongestStoredPrefix) {
        return false;
    }
    *address = normalised;
    *prefix = length;
    return true;
}

std::pair<std::string, std::string> ClNetworkController::convertIpv4MaskfromPrefix(const std::string& text)
{
    std::string address;
    int prefix = 0;
    if (!splitStoredAddress(text, &address, &prefix)) {
        return {};
    }
    return {address, netmaskText(prefix)};
}

bool ClNetworkController::isValidNetMaskAddress(const std::string& text)
{
    const std::string normalised = normalizeIpv4Address(text);
    if (normalised.empty()) {
        return false;
    }
    for (int prefix = kShortestPrefix; prefix <= kLongestNetmaskPrefix; ++prefix) {
        if (normalised == netmaskText(prefix)) {
            return true;
        }
    }
    return false;
}

std::string ClNetworkController::convertPrefixfromIpv4Mask(const std::string& address, const std::string& netmask)
{
    if (!parsesAsIpv4(address)) {
        LOG_ERROR_RUN("Invalid address: %s", address.c_str());
        return {};
    }
    if (!isValidNetMaskAddress(netmask)) {
        LOG_ERROR_RUN("Invalid netMask: %s", netmask.c_str());
        return {};
    }
    int numbers[4];
    // The result needs no check, since isValidNetMaskAddress has already read the same text.
    readFourNumbers(netmask, numbers);
    std::size_t prefix = 0;
    for (const int number : numbers) {
        prefix += std::bitset<8>(static_cast<unsigned>(number) & 0xffu).count();
    }
    return normalizeIpv4Address(address) + "/" + std::to_string(prefix);
}
