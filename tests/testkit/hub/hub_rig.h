// The hub in one test process: the real connecters and request words, the settings block mapped from the
// sandbox's "/run/shm/camera.conf", the function library and camera link against rtossim, a test state of
// a chosen id, and scripted fake services on the fixed ports of a private network namespace.
#pragma once

#include "AbstState.h"
#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "clsvcconnection.h"
#include "function_fixture.h"
#include "functionLinks.h"
#include "ipc_peer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hubrig {

using am::testkit::ScriptedServicePeer;
using am::testkit::stRECEIVED_RECORD_t;
using hubtest::Json;
using hubtest::LogCapture;

// For setState: a state that has not stored its id yet (the recording and still capture states until
// their initialize() has), so its id reads 0 although it is current.
constexpr int kStartingState = -1;

// A state of a chosen id that the handlers and the library see as current; it stays where it is.
class ClTestState : public AbstState {
public:
    explicit ClTestState(int id) { m_iStateId = id; }
    AbstState* execute() override { return nullptr; }
};

// The links the function library and the connecters reach: every call recorded, then answered by
// the hub's own links (so the mini machines act once the hub has them). A test may fix the state a
// mini machine answers to getMiniStateByName.
class ClRecordingHubLinks : public AbstFunctionLinks {
public:
    int dispatchMiniEvent(int id, int param) override;
    int dispatchMiniEventByName(const std::string& name, int param) override;
    int getMiniStateByName(const std::string& name) override;
    int currentStateId() override;
    int sendToScreen(const stIPCHEADER_t& message) override;
    int sendToService(const std::string& service, int id) override;

    // Mini events offered (id, param) and machines stepped by name, oldest first.
    std::vector<std::pair<int, int>> miniEvents();
    std::vector<std::string> miniSteps();
    void fixMiniState(const std::string& name, int state);
    void clear();

private:
    std::mutex m_mutex;  // the connecters' threads and the test's thread record here
    std::vector<std::pair<int, int>> m_events;
    std::vector<std::string> m_steps;
    std::map<std::string, int> m_fixedStates;
};

// The whole program's part: root, simulator, state machine with its block (hubtest::HubEnvironment),
// the function library on the recording links, and the five services of the hub as scripted peers
// bound on 2002 to 2006 (2007, the test service, stays free: the hub never connects to it). The
// wake-up's tick and polling threads are stopped: each exchange is the test's.
// Register once: ::testing::AddGlobalTestEnvironment(new hubrig::HubRigEnvironment);
class HubRigEnvironment : public hubtest::HubEnvironment {
public:
    void SetUp() override;
    void TearDown() override;

    // The fake service of a word ("serial", "screen", "event", "network", "stream").
    static ScriptedServicePeer& service(const std::string& word);
    static ClRecordingHubLinks& links();

private:
    static std::map<std::string, std::unique_ptr<ScriptedServicePeer>>& peers();
    static ClStateMachine& machine();
};

// One test of the rig: factory settings loaded into the block, request words clear, the fake
// services without script or record, no test state, nothing mounted, the stand-ins' log and the
// log marked.
class HubRigTest : public fetest::FunctionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // --- Preset ---
    // A test state of the id becomes current (STATE_NONE: none; kStartingState: one whose id reads 0).
    void setState(int id);
    // One word of the block by its byte offset; the requested resolution (iTargetResolution).
    static void setWord(std::size_t offset, int32_t value);
    static int32_t wordAt(std::size_t offset);
    static void setTargetResolution(int32_t code) { machine().m_iResolutionRequest = code; }
    static uint32_t requestWord(int word) { return machine().m_uiRequest[word].load(); }

    // --- Exchanges, as a polling thread makes them ---
    // One tick of the connecter T: its poll queued through sender, then one receiver() exchange
    // with its service, whose answer runs the handler here. The dispatch's result.
    template <typename T>
    static int exchange();
    // The service of T answers the next poll with the record (as a service queues it: length
    // 1536) and one tick runs; the handler's result.
    template <typename T>
    static int deliver(int id, const std::string& text);
    template <typename T>
    static int deliverRecord(const stIPCHEADER_t& record);
    // Every message the hub queued for the screen service so far taken to the fake screen, then
    // the records it received that are no polls, oldest first.
    static std::vector<stIPCHEADER_t> screenMessages();
    // The same for any connecter T and its service.
    template <typename T>
    static std::vector<stIPCHEADER_t> messagesTo();

    // --- What came out ---
    static std::vector<std::pair<int, int>> miniEvents() { return HubRigEnvironment::links().miniEvents(); }
    static std::vector<std::string> standInCalls() { return root().commandLog(); }
    // The levels written to sysfs GPIO ports ("452 1"), oldest first, from the sandbox's log.
    static std::vector<std::string> gpioWrites();
    static ScriptedServicePeer& service(const std::string& word) { return HubRigEnvironment::service(word); }
    static ClRecordingHubLinks& hubLinks() { return HubRigEnvironment::links(); }

private:
    static int pollIdOf(const char* endpoint);
    static const char* serviceOf(const char* endpoint);
    static int flush(clSvcConnection& connecter, ScriptedServicePeer& peer);

    std::unique_ptr<ClTestState> m_pState;
};

template <typename T>
int HubRigTest::exchange()
{
    T* connecter = T::getInstance();
    if (connecter == nullptr) {
        ADD_FAILURE() << "no connecter for " << T::kEndpoint;
        return -1;
    }
    stIPCHEADER_t poll;
    std::memset(&poll, 0, sizeof(poll));
    poll.id = pollIdOf(T::kEndpoint);
    if (connecter->sender(&poll) < 0) {
        ADD_FAILURE() << "the poll could not be queued for " << T::kEndpoint;
        return -1;
    }
    // A polling thread would try again at its next tick; the test's one tick waits for the link.
    if (!am::testkit::waitUntil([&] { return connecter->serviceConnected(); })) {
        ADD_FAILURE() << "no service connected on " << T::kEndpoint;
        return -1;
    }
    return connecter->receiver();
}

template <typename T>
int HubRigTest::deliver(int id, const std::string& text)
{
    return deliverRecord<T>(am::testkit::makeServiceRecord(id, text));
}

template <typename T>
int HubRigTest::deliverRecord(const stIPCHEADER_t& record)
{
    service(serviceOf(T::kEndpoint)).queue(record);
    return exchange<T>();
}

template <typename T>
std::vector<stIPCHEADER_t> HubRigTest::messagesTo()
{
    ScriptedServicePeer& peer = service(serviceOf(T::kEndpoint));
    T* connecter = T::getInstance();
    if (connecter != nullptr) {
        flush(*connecter, peer);
    }
    std::vector<stIPCHEADER_t> records;
    for (const auto& entry : peer.receivedMessages()) {
        records.push_back(entry.record);
    }
    return records;
}

}  // namespace hubrig
