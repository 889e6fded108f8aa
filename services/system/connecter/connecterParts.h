// The hub parts a connecter handler acts on: the state machine, its settings block, the function library,
// and the user activity every request counts as.
#pragma once

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "miniStateEvents.h"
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

// A request of the screen, serial or network service is user activity: event 32 restarts the auto
// power-off period. Its answer is not used; the registry's dispatch lock keeps it apart from the main
// loop's machines.
inline void deviceInUse()
{
    ClZuvoFunctionExecution::links().dispatchMiniEvent(mini_event::DEVICE_IN_USE, 0);
}

// A peripheral's record (a USB host's stream or control, a card, a monitor) the device serves now; one it
// does not is logged and left unhandled, its sender unanswered as by a state that cannot take it.
inline bool peripheralServed(int id)
{
    const ClStateMachine* machine = ClStateMachine::s_pInstance;
    if (machine == nullptr || machine->servesNow(eREQUEST_KIND::Peripheral)) {
        return true;
    }
    LOG_INFO_RUN("in standby: message %d is not served", id);
    return false;
}

}  // namespace connecter_parts
