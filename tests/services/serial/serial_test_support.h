// Serial command tests: a command record as the parser fills it from a frame.
#pragma once

#include "ClCommand.h"

#include <string>
#include <vector>

namespace serialtest {

// key: group and item ("MNGRES"); parameters 1 to 4 in order, the rest left empty.
inline ClCommand makeCommand(const std::string& key, const std::vector<std::string>& parameters = {})
{
    ClCommand command;
    command.m_baGroup = QByteArray::fromStdString(key.substr(0, 3));
    command.m_baItem = QByteArray::fromStdString(key.size() > 3 ? key.substr(3) : std::string());
    QByteArray* slots[] = {&command.m_baParam1, &command.m_baParam2, &command.m_baParam3, &command.m_baParam4};
    for (std::size_t i = 0; i < parameters.size() && i < 4; ++i) {
        *slots[i] = QByteArray::fromStdString(parameters[i]);
    }
    command.m_strPort = "ttyUSI1";
    return command;
}

}  // namespace serialtest
