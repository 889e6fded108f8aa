// The hub in one test process: recording links, the fake services, the test state and the exchanges.
#include "hub_rig.h"

#include "clEventConnecter.h"
#include "clNetworkConnecter.h"
#include "clScreenConnecter.h"
#include "clSerialConnecter.h"
#include "clStreamConnecter.h"
#include "front_panel.h"
#include "hubFunctionLinks.h"
#include "private_network.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace hubrig {

int ClRecordingHubLinks::dispatchMiniEvent(int id, int param)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.emplace_back(id, param);
    }
    return HubFunctionLinks::instance().dispatchMiniEvent(id, param);
}

int ClRecordingHubLinks::dispatchMiniEventByName(const std::string& name, int param)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_steps.push_back(name);
    }
    return HubFunctionLinks::instance().dispatchMiniEventByName(name, param);
}

int ClRecordingHubLinks::getMiniStateByName(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto fixed = m_fixedStates.find(name);
        if (fixed != m_fixedStates.end()) {
            return fixed->second;
        }
    }
    return HubFunctionLinks::instance().getMiniStateByName(name);
}

int ClRecordingHubLinks::currentStateId()
{
    return HubFunctionLinks::instance().currentStateId();
}

int ClRecordingHubLinks::sendToScreen(const stIPCHEADER_t& message)
{
    return HubFunctionLinks::instance().sendToScreen(message);
}

int ClRecordingHubLinks::sendToService(const std::string& service, int id)
{
    return HubFunctionLinks::instance().sendToService(service, id);
}

std::vector<std::pair<int, int>> ClRecordingHubLinks::miniEvents()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

std::vector<std::string> ClRecordingHubLinks::miniSteps()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_steps;
}

void ClRecordingHubLinks::fixMiniState(const std::string& name, int state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fixedStates[name] = state;
}

void ClRecordingHubLinks::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
    m_steps.clear();
    m_fixedStates.clear();
}

// --- Environment ---

std::map<std::string, std::unique_ptr<ScriptedServicePeer>>& HubRigEnvironment::peers()
{
    static std::map<std::string, std::unique_ptr<ScriptedServicePeer>> all;
    return all;
}

ClRecordingHubLinks& HubRigEnvironment::links()
{
    static ClRecordingHubLinks recording;
    return recording;
}

void HubRigEnvironment::SetUp()
{
    // The fixed ports are bound only where they collide with nothing.
    ASSERT_TRUE(am::testkit::inPrivateNetwork()) << "needs the private network namespace (am_add_gtest ... NAMESPACE)";
    for (const auto& row : SERVICE_ENDPOINTS) {
        if (row.pollId != IPC_SYSTEM_TO_TEST_SOMETHING) {
            peers()[row.service] = std::make_unique<ScriptedServicePeer>(row.endpoint);
        }
    }
    HubEnvironment::SetUp();
    // The wake-up started the tick and the polling threads; here the tests make each exchange.
    machine().stopEventLoop();
    ASSERT_EQ(ClZuvoFunctionExecution::create_instance(), 0);
    ClZuvoFunctionExecution::setLinks(&links());
}

ClStateMachine& HubRigEnvironment::machine()
{
    return *ClStateMachine::s_pInstance;
}

void HubRigEnvironment::TearDown()
{
    ClZuvoFunctionExecution::setLinks(nullptr);
    peers().clear();
    HubEnvironment::TearDown();
}

ScriptedServicePeer& HubRigEnvironment::service(const std::string& word)
{
    const auto found = peers().find(word);
    if (found == peers().end()) {
        throw std::runtime_error("no fake service " + word);
    }
    return *found->second;
}

// --- One test ---

void HubRigTest::SetUp()
{
    fetest::FunctionTest::SetUp();
    ClZuvoFunctionExecution::setLinks(&hubLinks());
    hubLinks().clear();
    // What earlier tests or the wake-up left queued goes out first, then is forgotten.
    messagesTo<clScreenConnecter>();
    messagesTo<clSerialConnecter>();
    messagesTo<clEventConnecter>();
    messagesTo<clNetworkConnecter>();
    messagesTo<clStreamConnecter>();
    for (const auto& row : SERVICE_ENDPOINTS) {
        if (row.pollId != IPC_SYSTEM_TO_TEST_SOMETHING) {
            service(row.service).clear();
        }
    }
    setState(STATE_NONE);
    machine().syncMiniStatesWithBlock();
    ASSERT_TRUE(root().writeFile("/proc/mounts", ""));
    root().clearCommandLog();
    markFrames();
    LogCapture::instance().mark();
}

void HubRigTest::TearDown()
{
    setState(STATE_NONE);
    // The rig does not run the main loop: a power-off wait a state started ends with its test.
    machine().m_bWaitingPowerOff = false;
    machine().m_bSaveAfterPowerOffWait = false;
    for (const char* command : {"mount", "umount", "df"}) {
        root().clearPlants(command);
    }
    sim().clearRules();
    fetest::FunctionTest::TearDown();
}

void HubRigTest::setState(int id)
{
    // The state the wake-up made stays the machine's; the readers see the test's (or none).
    AbstState::publishCurrentState(nullptr);
    m_pState.reset();
    if (id != STATE_NONE) {
        m_pState = std::make_unique<ClTestState>(id == kStartingState ? STATE_NONE : id);
        AbstState::publishCurrentState(m_pState.get());
    }
}

void HubRigTest::setWord(std::size_t offset, int32_t value)
{
    std::memcpy(reinterpret_cast<char*>(machine().m_pSettingBlock) + offset, &value, sizeof(value));
    // The mini machines stand where the block says, as after the hub's wake-up.
    machine().syncMiniStatesWithBlock();
}

int32_t HubRigTest::wordAt(std::size_t offset)
{
    int32_t value;
    std::memcpy(&value, reinterpret_cast<const char*>(machine().m_pSettingBlock) + offset, sizeof(value));
    return value;
}

std::vector<stIPCHEADER_t> HubRigTest::screenMessages()
{
    return messagesTo<clScreenConnecter>();
}

int HubRigTest::pollIdOf(const char* endpoint)
{
    for (const auto& row : SERVICE_ENDPOINTS) {
        if (std::strcmp(row.endpoint, endpoint) == 0) {
            return row.pollId;
        }
    }
    return 0;
}

const char* HubRigTest::serviceOf(const char* endpoint)
{
    for (const auto& row : SERVICE_ENDPOINTS) {
        if (std::strcmp(row.endpoint, endpoint) == 0) {
            return row.service;
        }
    }
    return "";
}

int HubRigTest::flush(clSvcConnection& connecter, ScriptedServicePeer& peer)
{
    // Exchanges until the queue is empty: a moment without a connected service (a busy core
    // between the handshake and the look at the link) is waited out, not taken for the end.
    int sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + am::testkit::DEFAULT_TIMEOUT;
    while (connecter.queuedCount() > 0) {
        const size_t before = peer.received().size();
        connecter.receiver();
        if (peer.received().size() > before) {
            ++sent;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << connecter.queuedCount() << " messages still queued for " << peer.endpoint();
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return sent;
}

std::vector<std::string> HubRigTest::gpioWrites()
{
    return am::testkit::gpioValueWrites();
}

}  // namespace hubrig
