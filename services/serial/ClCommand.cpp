// Serial command record: the reply frame in its success and error forms.
#include "ClCommand.h"

#include <algorithm>

namespace {
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
}  // namespace

// Group "MNG", item "RES" and no values give "@MNG;RES;OK" between STX and ETX on success.
void ClCommand::buildReply()
{
    m_baReply.clear();
    m_baReply.append(STX).append('@');
    if (m_bSuccess) {
        m_baReply.append(m_baGroup).append(';').append(m_baItem).append(';');
        m_baReply.append(m_baParam1.isEmpty() ? QByteArray("OK") : m_baParam1);
        // An empty value is dropped with its separator, so later values move up: "A", "", "C" is
        // sent as "A;C".
        for (const QByteArray* value : {&m_baParam2, &m_baParam3, &m_baParam4}) {
            if (!value->isEmpty()) {
                m_baReply.append(';').append(*value);
            }
        }
    } else {
        // The item is sent only behind a three-byte group; with no group the error frame holds
        // just "@ERR4", for example.
        if (m_baGroup.size() == 3) {
            m_baReply.append(m_baGroup).append(';');
            if (m_baItem.size() == 3) {
                m_baReply.append(m_baItem).append(';');
            }
        }
        m_baReply.append(m_baErrorCode.isEmpty() ? QByteArray("ERR3") : m_baErrorCode);
    }
    m_baReply.append(ETX);
}

std::vector<std::string> commandTableKeys(const CommandTable& table)
{
    std::vector<std::string> keys;
    for (const auto& row : table) {
        keys.push_back(row.first);
    }
    // The hash map's order is unspecified; sorting makes the result repeatable.
    std::sort(keys.begin(), keys.end());
    return keys;
}
