// The hub parts a connecter handler acts on: the state machine, its settings block, the function library.
#pragma once

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "stAllSettingValue.h"

#include <stdexcept>

namespace connecter_parts {

// A handler never runs before these exist; should one, the exception ends it through its frame.
inline ClStateMachine& machine()
{
    ClStateMachine* machine = ClStateMachine::s_pInstance;
    if (machine == nullptr || machine->m_pSettingBlock == nullptr) {
        throw std::runtime_error("no state machine");
    }
    return *machine;
}

inline stAllSettingValue_t& settings()
{
    return *machine().m_pSettingBlock;
}

inline ClZuvoFunctionExecution& library()
{
    ClZuvoFunctionExecution* library = ClZuvoFunctionExecution::getInstance();
    if (library == nullptr) {
        throw std::runtime_error("no function library");
    }
    return *library;
}

}  // namespace connecter_parts
