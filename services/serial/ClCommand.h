// Serial command record: one command from the port with its values, the reply frame built from them, and the
// table type of the handlers that serve the commands.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class ClCommand {
public:
    ClCommand() = default;
    virtual ~ClCommand() = default;
    ClCommand(const ClCommand&) = default;
    ClCommand& operator=(const ClCommand&) = default;

    // Replaces m_baReply with the success or the error frame of the other fields.
    void buildReply();

    bool m_bSuccess = false;
    QByteArray m_baErrorCode;  // "ERR1" to "ERR5"; empty is sent as "ERR3"
    QByteArray m_baReply;
    QByteArray m_baGroup;
    QByteArray m_baItem;
    // The parameters as received; on the way out the reply's values 1 to 4.
    QByteArray m_baParam1;
    QByteArray m_baParam2;
    QByteArray m_baParam3;
    QByteArray m_baParam4;
    QString m_strPort;  // "ttyUSI1"
};

// A command table: the key (group and item, "MNGRES") and the handler of its commands.
using CommandTable = std::unordered_map<std::string, std::function<bool(ClCommand*)>>;

// The keys of a table, sorted.
std::vector<std::string> commandTableKeys(const CommandTable& table);
