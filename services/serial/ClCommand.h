// Serial command record: one command from the port with its values, and the reply frame built from them.
#pragma once

#include <QByteArray>
#include <QString>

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
