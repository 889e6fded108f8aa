// Fuzz target of the serial requests: any bytes as the data field of any id of the serial rows, through the
// whole frame with the hub's operations replaced by a recording fake (their result and the stored mask from
// the input). No crash, nothing read past the record, at most one answer and at most one operation, and
// the answer is whole within its field, parses, and has exactly the members of its kind.
#include "connecter_fuzz.h"
#include "serialRequests.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace connecter_reply;
using namespace serial_requests;

[[noreturn]] void fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", what, text.c_str());
    std::abort();
}

using connecter_fuzz::ClRecordingConnection;
using connecter_fuzz::recordingConnecter;

class ClRecordingOperations : public ISerialOperations {
public:
    int perform(const stCALL_t& call, Results& results) override
    {
        calls.push_back(call);
        results = answer;
        return call.operation == eOPERATION::UsbFormatNotice ? noticeResult : result;
    }
    std::array<int32_t, 5> imageMask() override { return mask; }
    int32_t recordState() override { return mask[0]; }
    // Mask word 3 picks the state: none, the camera, a still playback from SD or USB, another state.
    int currentStateId() override
    {
        static const int states[] = {0, 4, 8, 7, 21};
        return states[mask[3] + 2];
    }
    bool currentStateExists() override { return mask[3] != -2; }
    // Mask word 4 odd: standby.
    bool inStandby() override { return (mask[4] & 1) != 0; }
    int32_t rotationAngleSetting() override { return mask[4]; }
    // Mask word 4 of 2 or 3: frozen.
    int32_t freezeState() override { return (mask[4] & 2) != 0 ? 1 : 0; }

    std::vector<stCALL_t> calls;
    int result = 0;
    int noticeResult = 0;
    std::array<int32_t, 5> mask{};
    Results answer{};
};

// The ids of the rows, for the record's id.
std::vector<int> rowIds()
{
    std::vector<int> ids;
    for (std::size_t i = 0; i < kRowCount; ++i) {
        ids.push_back(kRows[i].traits.id);
    }
    return ids;
}

void checkAnswer(const stIPCHEADER_t& answer, const stSERIAL_ROW_t& row, const Json& request, bool operated)
{
    const void* nul = std::memchr(answer.data, 0, sizeof(answer.data));
    if (nul == nullptr) {
        fail("answer without its NUL", std::string(answer.data, sizeof(answer.data)));
    }
    const std::string text(answer.data);
    if (answer.id != row.traits.id || answer.result != 0 || answer.length != static_cast<int32_t>(text.size())) {
        fail("answer record fields", text);
    }
    std::string error;
    const Json reply = am::json::parse(text, &error);
    if (!error.empty() || !reply.is_object()) {
        fail("answer does not parse", text);
    }
    const Json& verdict = am::json::member(reply, row.traits.key);
    if (am::json::member(reply, "dest") != "serial" || am::json::member(reply, "src") != "system") {
        fail("answer dest or src", text);
    }
    if (verdict == "error") {
        const Json& info = am::json::member(reply, "info");
        const stNOTED_t noted = noteRequest(request, kPeer);
        if (reply.size() != 6 || am::json::member(reply, "port") != noted.address ||
            am::json::member(reply, "id") != noted.requestId || !info.is_object() || info.size() != 2 ||
            !am::json::member(info, "detail").is_string() || am::json::member(info, "value") != -1) {
            fail("failure answer members", text);
        }
        return;
    }
    const bool values = verdict.is_array() && verdict.size() == 4 &&
                        std::all_of(verdict.begin(), verdict.end(), [](const Json& v) { return v.is_number_integer(); });
    if ((verdict != "success" && !values) || !operated) {
        fail("success answer without its operation", text);
    }
    for (const auto& item : request.items()) {
        if (!reply.contains(item.key())) {
            fail("success answer lost a member", text);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    return 0;
}

// Input: byte 0 the operations' result (bit 0), whether the answer can be queued (bit 1), the first
// result word (bit 2) and whether the screen's notice can be queued (bit 3); bytes 1 to 5 the stored mask
// words, -2 to 2 (word 0 also the recording state, word 3 the current state, word 4 the rotation-angle
// setting); then the record (an id without a row is taken to one).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<int> ids = rowIds();
    if (size < 6) {
        return 0;
    }
    ClRecordingOperations operations;
    operations.result = (data[0] & 1) != 0 ? -1 : 0;
    operations.answer = {(data[0] & 4) != 0 ? 1u : 0u, 0xFFFFFFFFu, 0x80000000u, data[0]};
    operations.noticeResult = (data[0] & 8) != 0 ? -1 : 0;
    for (std::size_t i = 0; i < 5; ++i) {
        operations.mask[i] = static_cast<int8_t>(data[1 + i]) % 3;
    }
    ClRecordingConnection connection;
    connection.result = (data[0] & 2) != 0 ? -1 : 0;
    data += 6;
    size -= 6;

    auto record = std::make_unique<stIPCHEADER_t>();
    std::memset(record.get(), 0, sizeof(stIPCHEADER_t));
    std::memcpy(record.get(), data, std::min(size, sizeof(stIPCHEADER_t)));
    if (rowOf(record->id) == nullptr) {
        record->id = ids[static_cast<uint32_t>(record->id) % ids.size()];
    }
    const stSERIAL_ROW_t& row = *rowOf(record->id);
    const connecter_reader::stMESSAGE_t message = connecter_reader::readMessage(record.get());

    const int result = answer(record->id, CONNECTER_SITE, record.get(), IPC_MESSAGE_SIZE, recordingConnecter, operations);

    // The factory initialisation's check and control, and the USB format and its notice, are the pairs
    // of operations.
    const std::size_t most = row.traits.id == 239 || row.traits.id == 228 ? 2 : 1;
    if (connection.records.size() > 1 || operations.calls.size() > most) {
        fail("more than one answer or operation", message.text);
    }
    const bool usable = message.error.empty() && connecter_reader::isWord(message.body, "dest", "system");
    if (!usable) {
        if (!connection.records.empty() || !operations.calls.empty() || result != -1) {
            fail("an unusable request was served", message.text);
        }
        return 0;
    }
    // Refused in standby, the request of a sender other than the serial service is dropped unanswered.
    const bool droppedInStandby = operations.inStandby() && operations.calls.empty() && result == -1 &&
                                  !connecter_reader::isWord(message.body, "src", "serial");
    if (connection.records.empty()) {
        if (droppedInStandby) {
            return 0;
        }
        // Only an error answer whose port alone nearly fills the field cannot go out.
        if (noteRequest(message.body, kPeer).address.size() * 6 + 200 < kMaxReplyText || result != -1) {
            fail("a usable request was not answered", message.text);
        }
        return 0;
    }
    // The notice goes out only after a format that succeeded and its queued success answer.
    const bool noticed = operations.calls.size() == 2 && operations.calls[1].operation == eOPERATION::UsbFormatNotice;
    if (noticed && (operations.result < 0 || connection.result < 0)) {
        fail("a notice without a queued success", message.text);
    }
    const bool noticeFailed = noticed && operations.noticeResult < 0;
    if (result != (connection.result < 0 || noticeFailed ? -1 : 0)) {
        fail("handler result", message.text);
    }
    // "power" 1 asks for nothing and is a success without an operation.
    const bool powerKept = row.traits.id == 210 && am::json::member(message.body, "power").is_number() &&
                           am::json::intValue(am::json::member(message.body, "power")) == 1;
    const bool operated = powerKept || (!operations.calls.empty() && operations.result >= 0);
    checkAnswer(connection.records[0], row, message.body, operated);
    if (row.traits.id == 228 && operated && connection.result >= 0 && !noticed) {
        fail("a USB format without its notice", message.text);
    }
    if (!operations.calls.empty()) {
        const stCALL_t& call = operations.calls[0];
        // In standby the line reaches the camera only with the power-off and the two queries.
        if (operations.inStandby() && call.operation != eOPERATION::PowerOff &&
            call.operation != eOPERATION::BackFocusQuery && call.operation != eOPERATION::TiltQuery) {
            fail("an operation in standby", message.text);
        }
        if (call.operation == eOPERATION::ImageMask && (call.numbers.size() != 4 || (call.word != "on" && call.word != "off"))) {
            fail("image mask call", message.text);
        }
    }
    return 0;
}
