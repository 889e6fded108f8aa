// Shared part of the connecter fuzz targets: any bytes as one received record, read as the handlers
// read it, with the bytes behind the data field made unreadable so that no reader can pass it.
#pragma once

#include "clsvcconnection.h"
#include "connecterReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define CONNECTER_FUZZ_POISON 1
#endif
#endif

namespace connecter_fuzz {

// A 1548-byte record from the input: its bytes in order, zeros after them. The id is taken to one of
// the map's ids (ids[id mod count]) so every input reaches a reader.
class ClFuzzRecord {
public:
    template <size_t N>
    ClFuzzRecord(const uint8_t* data, size_t size, const int (&ids)[N]) : m_record(new stIPCHEADER_t)
    {
        std::memset(m_record.get(), 0, sizeof(stIPCHEADER_t));
        std::memcpy(m_record.get(), data, size < sizeof(stIPCHEADER_t) ? size : sizeof(stIPCHEADER_t));
        m_record->id = ids[static_cast<uint32_t>(m_record->id) % N];
#ifdef CONNECTER_FUZZ_POISON
        ASAN_POISON_MEMORY_REGION(&m_record->length, 2 * sizeof(int32_t));
#endif
    }
    ~ClFuzzRecord()
    {
#ifdef CONNECTER_FUZZ_POISON
        ASAN_UNPOISON_MEMORY_REGION(&m_record->length, 2 * sizeof(int32_t));
#endif
    }
    ClFuzzRecord(const ClFuzzRecord&) = delete;
    ClFuzzRecord& operator=(const ClFuzzRecord&) = delete;

    int id() const { return m_record->id; }
    const stIPCHEADER_t* record() const { return m_record.get(); }

    // The record read as the handlers read it; aborts when the text is not the field up to its NUL.
    connecter_reader::stMESSAGE_t read() const
    {
        connecter_reader::stMESSAGE_t message = connecter_reader::readMessage(m_record.get());
        const void* nul = std::memchr(m_record->data, 0, sizeof(m_record->data));
        const size_t expected = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - m_record->data)
                                               : sizeof(m_record->data);
        if (message.text.size() != expected || std::memcmp(message.text.data(), m_record->data, expected) != 0) {
            std::abort();
        }
        if (!message.error.empty() && !message.body.is_null()) {
            std::abort();  // a text that did not parse leaves no body
        }
        return message;
    }

private:
    std::unique_ptr<stIPCHEADER_t> m_record;
};

// A connection whose queue is a vector: what an envelope queued, or a refusal. The envelope reaches it
// through recordingConnecter while it is the current one.
class ClRecordingConnection : public clSvcConnection {
public:
    ClRecordingConnection() { current() = this; }
    ~ClRecordingConnection() override { current() = nullptr; }
    int sender(stIPCHEADER_t* message) override
    {
        records.push_back(*message);
        return result;
    }
    static ClRecordingConnection*& current()
    {
        static ClRecordingConnection* s_pCurrent = nullptr;
        return s_pCurrent;
    }
    std::vector<stIPCHEADER_t> records;
    int result = 0;
};

inline clSvcConnection* recordingConnecter()
{
    return ClRecordingConnection::current();
}

// A refusal is the irregular-command line with the body written back.
inline void checkRefusal(const std::string& refusal)
{
    if (refusal.compare(0, 20, "irregular command : ") != 0) {
        std::abort();
    }
}

}  // namespace connecter_fuzz
