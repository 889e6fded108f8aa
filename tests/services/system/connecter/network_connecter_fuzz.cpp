// Fuzz target of the network connecter's reading and answering: any record bytes for any answering id of
// the map through the reader, the readers of the time text and the image mask, and both reply builders, for
// the network peer and the serial one. No crash, nothing read past the record, only digits for the clock,
// and every reply parses, fits its field and has exactly its kind's members.
#include "connecterReply.h"
#include "networkMessageIds.h"
#include "networkReplyTraits.h"
#include "networkSettingReaders.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace connecter_reply;

const stREPLY_PEER_t kSerial = {"serial", "port", connecter_reply::eCAUGHT_TEXT::ParseError};

[[noreturn]] void fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", what, text.c_str());
    std::abort();
}

// The record's text is NUL-terminated inside its field, as long as length says, and parses as an
// object; result 0.
Json checkedReply(const stIPCHEADER_t& record, int id)
{
    const void* nul = std::memchr(record.data, 0, sizeof(record.data));
    if (nul == nullptr) {
        fail("reply without its NUL", std::string(record.data, sizeof(record.data)));
    }
    const std::string text(record.data);
    if (record.id != id || record.result != 0 || record.length != static_cast<int32_t>(text.size())) {
        fail("reply record fields", text);
    }
    std::string error;
    const Json reply = am::json::parse(text, &error);
    if (!error.empty() || !reply.is_object()) {
        fail("reply does not parse", text);
    }
    return reply;
}

void checkError(const Json& reply, const stREPLY_PEER_t& peer, const char* key, const stNOTED_t& noted)
{
    const Json& info = am::json::member(reply, "info");
    if (reply.size() != 6 || am::json::member(reply, "dest") != peer.service || am::json::member(reply, "src") != "system" ||
        am::json::member(reply, peer.addressKey) != noted.address || am::json::member(reply, "id") != noted.requestId ||
        am::json::member(reply, key) != "error" || !info.is_object() || info.size() != 2 ||
        !am::json::member(info, "detail").is_string() || am::json::member(info, "value") != -1) {
        fail("error reply members", am::json::dump(reply));
    }
}

void checkSuccess(Json reply, const Json& readied, const stREPLY_PEER_t& peer, const char* key,
                  const stNOTED_t& noted)
{
    if (am::json::member(reply, key) == "error" && am::json::member(reply, "info").is_object() &&
        am::json::member(am::json::member(reply, "info"), "detail") == kReplyTooLong) {
        checkError(reply, peer, key, noted);
        return;
    }
    Json expected = readied;
    expected[key] = "success";
    bool same = reply.size() == expected.size() && reply["dest"] == peer.service && reply["src"] == "system" &&
                reply[key] == "success";
    for (const auto& item : expected.items()) {
        same = same && reply.contains(item.key());
    }
    if (!same) {
        fail("success reply members", am::json::dump(reply));
    }
}

bool digits(const std::string& text, std::size_t count)
{
    return text.size() == count && text.find_first_not_of("0123456789") == std::string::npos;
}

// The readers of the members that need more than a type test.
void readSettings(int id, const Json& body)
{
    if (id == IPC_NETWORK_TIMESETTING_SET) {
        if (const std::string* text = connecter_reader::stringMember(body, "datetime")) {
            const auto value = network_setting::readDateTime(*text);
            if (value && (!digits(value->date, 8) || !digits(value->time, 6))) {
                fail("clock text that is not its digits", value->date + ", " + value->time);
            }
        }
    } else if (id == IPC_NETWORK_IMAGEMASK_SET) {
        const auto mask = network_setting::readImageMask(am::json::member(body, "image mask"));
        if (mask && mask->draw != "on" && mask->draw != "off") {
            fail("mask drawing word", mask->draw);
        }
    } else if (id == IPC_NETWORK_IMAGEMASK_STATE_SET) {
        if (const auto state = connecter_reader::numberMember(body, "image mask state")) {
            network_setting::maskWord(*state);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const stREPLY_TRAITS_t& traits = network_reply::kTraits[data[0] % network_reply::kTraitsCount];
    const stREPLY_PEER_t& peer = (data[1] & 1) != 0 ? kSerial : network_reply::kPeer;
    data += 2;
    size -= 2;

    // The record on the heap at its exact size, so a read past it is caught.
    auto record = std::make_unique<stIPCHEADER_t>();
    std::memset(record.get(), 0, sizeof(stIPCHEADER_t));
    record->id = traits.id;
    std::memcpy(record->data, data, std::min(size, sizeof(record->data)));

    const connecter_reader::stMESSAGE_t message = connecter_reader::readMessage(record.get());
    if (!message.error.empty() || !connecter_reader::isWord(message.body, "dest", "system")) {
        return 0;
    }
    readSettings(traits.id, message.body);
    const stNOTED_t noted = noteRequest(message.body, peer);
    const Json readied = readyRequest(message.body, peer);

    stIPCHEADER_t reply;
    if (!successRecord(record->id, readied, peer, noted, traits.key, reply)) {
        if (noted.address.size() * 6 + 200 < kMaxReplyText) {
            fail("a reply with a short address was not made", noted.address);
        }
    } else {
        checkSuccess(checkedReply(reply, record->id), readied, peer, traits.key, noted);
    }
    // The longest detail a handler writes repeats the readied request after its source position.
    const std::string detail = std::string(__FILE__) + ":" + traits.name + "(1) [-1] " +
                               connecter_reader::irregularCommand(readied);
    if (errorRecord(record->id, peer, noted, traits.key, -1, detail, reply)) {
        const Json parsed = checkedReply(reply, record->id);
        checkError(parsed, peer, traits.key, noted);
        const std::string kept = am::json::member(am::json::member(parsed, "info"), "detail").get<std::string>();
        if (detail.compare(0, kept.size(), kept) != 0) {
            fail("detail is not a prefix", kept);
        }
    } else if (noted.address.size() * 6 + 200 < kMaxReplyText) {
        fail("an error reply with a short address was not made", noted.address);
    }
    return 0;
}
