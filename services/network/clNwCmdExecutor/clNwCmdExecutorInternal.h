// What the executor's answer files share: the request values and the failure that the common pattern catches.
#pragma once

#include "clNwCmdExecutor.h"
#include "clsvcconnection.h"
#include "nwAnswer.h"

namespace nw_executor {

inline constexpr char kGet[] = "get";
inline constexpr char kStatus[] = "status";
inline constexpr char kInvalidParameter[] = "invalid parameter";
inline constexpr char kMechanicalAbnormality[] = "mechanical abnormality";

using stField = ClNetworkCommandExecutor::stField;
using stCodeWord = ClNetworkCommandExecutor::stCodeWord;

}  // namespace nw_executor

// Ends the answer being formed with the error answer of a LAN code; caught by the
// answer pattern of the same answer function.
#define NW_ANSWER_FAIL(code) \
    throw ClSvcException(am::lan::errorText(code), code, __FILE__, __func__, __LINE__)
