// Test side of the sandbox USB host: process start, typed host requests and the gadget's records.
#include "uvchost_testkit.h"

#include "rtossim_testkit.h"
#include "uvchost_proto.h"

#include "am_path.h"

#include <stdexcept>

namespace am::testkit {

using nlohmann::json;

// Runs the host program as a child process and drives it with JSON requests over a control socket.
// The main constructor returns only once the socket is connected, so the other methods can send at
// once. get, set, config and the record readers go through call, which throws when the reply has
// no true "ok"; waitForGadget polls with request and looks at the state itself. Records are read
// by index: take recordNext before an action and pass it as since to see only what followed.
UvcHost::UvcHost() : UvcHost(AM_UVCHOST_PATH, ChildProcess::Options{}) {}

UvcHost::UvcHost(const std::string& program, ChildProcess::Options options)
{
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{program}, std::move(options));
    if (!process_->start()) {
        throw std::runtime_error("uvchost: " + process_->error());
    }
    control_ = std::make_unique<rtossim::ClControlClient>();
    const std::string path = am::devicePath(uvchost::kControlSocket);
    std::string error;
    // A process that has ended also stops the wait, so a failed start is reported at once instead
    // of after 10 seconds; running() is therefore asked again below.
    const bool up = waitUntil([&] { return !process_->running() ? true : control_->connect(path, &error); },
                              std::chrono::milliseconds(10000));
    if (!up || !process_->running()) {
        throw std::runtime_error("uvchost did not come up: " + error + "\n" + process_->stderrText());
    }
}

UvcHost::~UvcHost()
{
    // The client goes first, so its connection is closed before the server is told to end.
    control_.reset();
    process_->stop(SIGTERM, std::chrono::milliseconds(5000));
}

json UvcHost::request(const json& r)
{
    return control_->request(r);
}

json UvcHost::call(const json& r)
{
    json reply = request(r);
    if (!reply.value("ok", false)) {
        throw std::runtime_error("uvchost " + r.dump() + ": " + reply.dump());
    }
    return reply;
}

bool UvcHost::waitForGadget(std::chrono::milliseconds timeout)
{
    return waitUntil(
        [&] {
            const json state = request({{"op", "state"}});
            // "subscribed" is looked up only once "attached" is true, since a const json must not
            // be indexed with a key it lacks.
            return state.value("attached", false) && state["subscribed"].size() == 6;
        },
        timeout);
}

UvcHost::stRESPONSE_t UvcHost::get(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, uint16_t wLength)
{
    const json reply = call({{"op", "request"}, {"type", UVC_REQUEST_GET}, {"request", bRequest},
                             {"value", wValue}, {"index", wIndex}, {"length", wLength}});
    // A GET has no data stage from the host, so dataStalled is always false here.
    return {reply["length"].get<int>(), RtosSim::fromHex(reply["hex"].get<std::string>()), false};
}

UvcHost::stRESPONSE_t UvcHost::set(uint16_t wValue, uint16_t wIndex, const std::string& data)
{
    // "length" counts the raw bytes of data, not the characters of its hex text.
    const json reply = call({{"op", "request"}, {"type", UVC_REQUEST_SET}, {"request", 0x01}, {"value", wValue},
                             {"index", wIndex}, {"length", data.size()}, {"data", RtosSim::toHex(data)}});
    return {reply["length"].get<int>(), RtosSim::fromHex(reply["hex"].get<std::string>()),
            reply.value("data_stalled", false)};
}

void UvcHost::config(const json& settings)
{
    json r = settings;
    // Set after the copy, so an "op" among the settings is replaced.
    r["op"] = "config";
    call(r);
}

std::vector<json> UvcHost::records(size_t since)
{
    const json reply = call({{"op", "records"}, {"since", since}});
    return reply["records"].get<std::vector<json>>();
}

std::vector<json> UvcHost::records(const std::string& op, size_t since)
{
    std::vector<json> out;
    for (const json& r : records(since)) {
        if (r.value("op", "") == op) {
            out.push_back(r);
        }
    }
    return out;
}

size_t UvcHost::recordNext()
{
    // Only "next" of the reply is used; the start index of 1073741824 is far above what a test
    // reaches, so old records need not be sent along.
    return call({{"op", "records"}, {"since", 1u << 30}})["next"].get<size_t>();
}

std::vector<json> UvcHost::waitForRecords(const std::string& op, size_t count, size_t since,
                                          std::chrono::milliseconds timeout)
{
    std::vector<json> found;
    waitUntil(
        [&] {
            // Fetched anew and replaced at each poll, so a record is not collected twice.
            found = records(op, since);
            return found.size() >= count;
        },
        timeout);
    // After a timeout this holds fewer than count records and nothing is thrown: callers must
    // check the size before indexing.
    return found;
}

}  // namespace am::testkit
