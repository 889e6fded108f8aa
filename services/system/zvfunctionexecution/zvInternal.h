// Shared helpers of the function library's units: the block, the document, the links, the tables.
#pragma once

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_json.h"
#include "am_log.h"
#include "connecterMessage.h"
#include "hubMessageIds.h"
#include "miniStateEvents.h"
#include "stAllSettingValue.h"
#include "zuvocamlink.h"

#include <cstdint>
#include <string>

namespace zvfe {

using Json = am::json::Json;

inline ClStateMachine& machine() { return *ClStateMachine::s_pInstance; }
inline stAllSettingValue_t& block() { return *ClStateMachine::s_pInstance->m_pSettingBlock; }
inline ClZuvoZodo& camera() { return *ClZuvoZodo::getInstance(); }
AbstFunctionLinks& links();

// The RTOS's four result words after a failure.
void logResultWords(const unsigned int* uiParam);

// One value of "camera", then the save.
void writeSetting(const std::string& key, const Json& value);
// A stored value out of its step's range: the default written and saved, its code stored.
void repair(const std::string& key, const Json& value, int32_t& word, int32_t code);

// A message to the screen service: {"dest": "screen", "src": "system", key: value}; a failed
// send logs "Failed sender". The sender's result.
int sendToScreen(int id, const std::string& key, const Json& value);

// The 1 s and 3 s waits, scaled in tests.
void waitMs(int ms);

// The picture use cases by resolution and aspect; the output resolution stands in for auto.
int previewUsecase();
int stillCaptureSize();
// The resolution that counts for the tables: iOutputResolution for the settings 0 and 9.
int effectiveResolution();

// Words of a setting by code; the code of a word. -1 when not listed.
struct stWORDS_t {
    const char* const* words;
    int count;
};
int codeOf(const stWORDS_t& list, const std::string& word);


// State ids the library tests.
constexpr int STATE_MOVIE_RECORDING = 5;
constexpr int STATE_MOVIE_PLAYBACK_SD = 6;
constexpr int STATE_STILL_CAPTURE = 13;
constexpr int STATE_CONTINUE_MOVIE_RECORDING = 14;
constexpr int STATE_RESOLUTION_SWITCHING = 16;
constexpr int STATE_CAMERA_WITHOUT_IDLE = 21;

}  // namespace zvfe
