// Shared-settings file: creates "/run/shm/camera.conf" when missing and maps the pages that hold stAllSettingValue_t.
#pragma once

#include "stAllSettingValue.h"

#include <cstddef>

// One mapping of the block, read and write, shared with every process that maps the file.
// The owner keeps it for as long as it writes the block; the destructor unmaps and closes.
class ClSharedSettingBlock {
public:
    static constexpr const char* kDirectory = "/run/shm";
    static constexpr const char* kFile = "/run/shm/camera.conf";

    // The whole pages that hold the record: page size x (476 / page size + 1).
    static std::size_t mappingLength();

    // Creates the folder (mode 1777, so every process may create its file there but
    // none may remove another's) and the empty file (mode 0644 before the mask) when
    // missing. 0 when the file exists afterwards, -1 when it could not be created (logged).
    static int createFile();

    ClSharedSettingBlock() = default;
    ~ClSharedSettingBlock();
    ClSharedSettingBlock(const ClSharedSettingBlock&) = delete;
    ClSharedSettingBlock& operator=(const ClSharedSettingBlock&) = delete;

    // Opens the existing file without following a link, makes it exactly the mapping
    // length long and maps it from offset 0. 0, or -1 with the failure logged; a
    // mapping already made is kept and gives 0.
    int map();

    // The mapped record; null until map() succeeded.
    stAllSettingValue_t* block() const { return m_pBlock; }
    int descriptor() const { return m_iFd; }
    std::size_t size() const { return m_uiSize; }

private:
    int m_iFd = -1;
    std::size_t m_uiSize = 0;
    stAllSettingValue_t* m_pBlock = nullptr;
};
