// The 476-byte camera-settings record kept in "/run/shm/camera.conf".
#pragma once

#include <cstdint>

// Placeholder layout: the named fields replace the word array.
typedef struct stAllSettingValue_s {
    int32_t words[119];
} stAllSettingValue_t;

static_assert(sizeof(stAllSettingValue_t) == 476, "stAllSettingValue_t is 476 bytes");
