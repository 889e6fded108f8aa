// The mode words a state's constructor writes into the settings block, as a table the state gives.
#pragma once

#include "ClStateMachine.h"
#include "stAllSettingValue.h"

#include <cstddef>
#include <cstdint>

struct stSETTING_WORD_t {
    int32_t stAllSettingValue_t::*field;
    int32_t value;
};

// The words in the table's order (other processes read the block; no lock guards it).
template <size_t N>
void writeSettingWords(const stSETTING_WORD_t (&words)[N])
{
    stAllSettingValue_t& block = *ClStateMachine::s_pInstance->m_pSettingBlock;
    for (const auto& word : words) {
        block.*word.field = word.value;
    }
}
