// A message map: the handler for each record id, as the services and the hub's connections keep it.
#pragma once

#include "ipc_header.h"

#include <cstddef>
#include <map>

using MsgMap = std::map<int, fnMSGHANDLER>;

// Adds a table's rows, a later row for an id replacing the earlier; false, adding nothing,
// for no table or an empty one.
inline bool addMsgmapRows(MsgMap& map, const stMSGHANDLER_t* table, size_t count)
{
    if (table == nullptr || count == 0) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        map[table[i].id] = table[i].handler;
    }
    return true;
}
