// Mini state machines: states, machines, the registry and its dispatch at once, later and by name.
#include "miniStateMachine.h"

#include <memory>
#include <utility>

// --- ClMiniState ---

ClMiniState::ClMiniState(int id, Action action) : m_iId(id), m_action(std::move(action)) {}

// An empty action makes execute give -1, so no event can enter the state; setCurrentState still
// can.
void ClMiniState::setAction(Action action)
{
    m_action = std::move(action);
}

// Each listed state is held by a strong reference, so two states that list each other stay alive
// until clearTransitions breaks the cycle.
void ClMiniState::addTransition(std::shared_ptr<ClMiniState> state)
{
    if (state) {
        m_transitions.push_back(std::move(state));
    }
}

std::shared_ptr<ClMiniState> ClMiniState::findTransition(int id) const
{
    for (const auto& state : m_transitions) {
        if (state->getId() == id) {
            return state;
        }
    }
    return nullptr;
}

// The order of the addTransition calls decides which state the one-step advance goes to.
std::shared_ptr<ClMiniState> ClMiniState::firstTransition() const
{
    return m_transitions.empty() ? nullptr : m_transitions.front();
}

int ClMiniState::getId() const
{
    return m_iId;
}

int ClMiniState::execute(void* param)
{
    return m_action ? m_action(param) : -1;
}

void ClMiniState::clearTransitions()
{
    m_transitions.clear();
}

// --- ClMiniStateMachine ---

ClMiniStateMachine::ClMiniStateMachine(std::string name) : m_strName(std::move(name)) {}

ClMiniStateMachine::~ClMiniStateMachine()
{
    for (const auto& state : m_states) {
        state->clearTransitions();
    }
    // setCurrentState also accepts a state that was never added, which the loop above would miss.
    if (m_current) {
        m_current->clearTransitions();
    }
}

void ClMiniStateMachine::addState(std::shared_ptr<ClMiniState> state)
{
    if (state) {
        m_states.push_back(std::move(state));
    }
}

void ClMiniStateMachine::setCurrentState(std::shared_ptr<ClMiniState> state)
{
    m_current = std::move(state);
}

int ClMiniStateMachine::currentStateId() const
{
    return m_current ? m_current->getId() : MINI_EVENT_NOT_HANDLED;
}

// The action runs before m_current changes, so an action that asks for the current state still
// sees the one being left. A negative result, such as the -1 of a state without an action, leaves
// the machine where it was.
int ClMiniStateMachine::enter(const std::shared_ptr<ClMiniState>& target, void* param)
{
    const int result = target->execute(param);
    if (result >= 0) {
        m_current = target;
    }
    return result;
}

int ClMiniStateMachine::dispatchEvent(int event, void* param)
{
    if (!m_current) {
        return MINI_EVENT_NOT_HANDLED;
    }
    // The current state takes no part in the choice: any listed state that names the event decides.
    for (const auto& state : m_states) {
        // Ids are compared whole, not as bit masks: event 3 does not match states 1 and 2. If
        // state 1 lists state 2 and the machine is already in 2, event 2 runs the action of 2
        // again. The first match settles the event even when its action fails.
        if (std::shared_ptr<ClMiniState> target = state->findTransition(event)) {
            return enter(target, param);
        }
    }
    return MINI_EVENT_NOT_HANDLED;
}

int ClMiniStateMachine::dispatchEvent(void* param)
{
    if (!m_current) {
        return MINI_EVENT_NOT_HANDLED;
    }
    std::shared_ptr<ClMiniState> target = m_current->firstTransition();
    if (!target) {
        return MINI_EVENT_NOT_HANDLED;
    }
    return enter(target, param);
}

std::shared_ptr<ClMiniState> ClMiniStateMachine::findState(int id) const
{
    for (const auto& state : m_states) {
        if (state->getId() == id) {
            return state;
        }
    }
    return nullptr;
}

// --- Registry ---

namespace {

// One delayed event: what to offer, and the timer that offers it.
struct stMINI_POST_t {
    // Kept as a pointer until the timer fires, so the registry must outlive the delay.
    ClMiniStateRegistry* registry;
    int event;
    // Only the pointer is kept; what it points to must still be valid when the timer fires.
    void* param;
    uv_timer_t timer;
};

constexpr uint64_t kPostDelayMs = 100;

}  // namespace

ClMiniStateRegistry& miniStateRegistry()
{
    static ClMiniStateRegistry* registry = new ClMiniStateRegistry();  // never destroyed
    return *registry;
}

void registerMiniStateMachine(ClMiniStateRegistry& registry, ClMiniStateMachine* machine)
{
    // Keeps push_back from moving the list under another thread's walk. The lock is recursive, so
    // it does not stop an action from registering a machine in the middle of its own walk; actions
    // must not do that.
    std::lock_guard<std::recursive_mutex> lock(registry.m_mtxDispatch);
    registry.m_machines.push_back(machine);
}

int ClMiniStateRegistry::walk(int event, void* param)
{
    std::lock_guard<std::recursive_mutex> lock(m_mtxDispatch);
    for (ClMiniStateMachine* machine : m_machines) {
        const int result = machine->dispatchEvent(event, param);
        // A failed action's -1 also ends the walk; only -999 passes the event on, even when an
        // action itself returned it.
        if (result != MINI_EVENT_NOT_HANDLED) {
            return result;
        }
    }
    return MINI_EVENT_NOT_HANDLED;
}

int dispatchMiniEvent(ClMiniStateRegistry& registry, int event, void* param)
{
    return registry.walk(event, param);
}

int postMiniEventLater(ClMiniStateRegistry& registry, int event, void* param)
{
    uv_loop_t* loop = nullptr;
    ClMiniStateRegistry::LoopRunner runOnLoop;
    {
        // The lock covers only the copying, so this function does not hold it during the
        // hand-over.
        std::lock_guard<std::recursive_mutex> lock(registry.m_mtxDispatch);
        loop = registry.m_pLoop != nullptr ? registry.m_pLoop : uv_default_loop();
        runOnLoop = registry.m_runOnLoop;
    }
    // The record belongs to the hand-over until its timer starts: a hand-over dropped unrun (no
    // instance to take it, or its queue gone with the hub) frees it.
    auto pending = std::make_shared<std::unique_ptr<stMINI_POST_t>>(new stMINI_POST_t{&registry, event, param, {}});
    // The timer is a handle of the loop: it is made and started on the loop's thread.
    auto start = [loop, pending] {
        // Copies of this operation share one record: the first run takes it, and a later run finds
        // null and does nothing.
        stMINI_POST_t* post = pending->release();
        if (post == nullptr) {
            return;
        }
        uv_timer_init(loop, &post->timer);
        post->timer.data = post;
        uv_update_time(loop);  // the delay counts from now, not from the loop's last pass
        uv_timer_start(
            &post->timer,
            [](uv_timer_t* timer) {
                auto* fired = static_cast<stMINI_POST_t*>(timer->data);
                // The walk takes the registry's lock on the loop's thread, so it waits for a
                // dispatch running on another thread.
                fired->registry->walk(fired->event, fired->param);
                uv_timer_stop(timer);
                // libuv uses the handle until its close callback runs, so the record that contains
                // the timer is freed only there.
                uv_close(reinterpret_cast<uv_handle_t*>(timer),
                         [](uv_handle_t* closed) { delete static_cast<stMINI_POST_t*>(closed->data); });
            },
            kPostDelayMs, 0);
    };
    if (runOnLoop) {
        runOnLoop(start);
    } else {
        start();
    }
    // Says only that the event was handed over, not that a machine will take it.
    return 0;
}

int dispatchMiniEventByName(ClMiniStateRegistry& registry, const std::string& name, void* param)
{
    std::lock_guard<std::recursive_mutex> lock(registry.m_mtxDispatch);
    for (ClMiniStateMachine* machine : registry.m_machines) {
        if (machine->name() != name) {
            continue;
        }
        const int result = machine->dispatchEvent(param);
        // A machine of the name without a current state or a transition lets the next one of that
        // name try.
        if (result != MINI_EVENT_NOT_HANDLED) {
            return result;
        }
    }
    return MINI_EVENT_NOT_HANDLED;
}

int getMiniStateByName(ClMiniStateRegistry& registry, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(registry.m_mtxDispatch);
    for (ClMiniStateMachine* machine : registry.m_machines) {
        if (machine->name() == name) {
            // Gives -999 when the machine has no current state, unlike the 0 for an unknown name.
            return machine->currentStateId();
        }
    }
    return 0;
}

void setMiniEventLoop(ClMiniStateRegistry& registry, uv_loop_t* loop, ClMiniStateRegistry::LoopRunner runOnLoop)
{
    std::lock_guard<std::recursive_mutex> lock(registry.m_mtxDispatch);
    // Events already posted keep the loop and hand-over they copied; the change applies to later
    // posts.
    registry.m_pLoop = loop;
    registry.m_runOnLoop = std::move(runOnLoop);
}

int setMiniStateByName(ClMiniStateRegistry& registry, const std::string& name, int id)
{
    std::lock_guard<std::recursive_mutex> lock(registry.m_mtxDispatch);
    for (ClMiniStateMachine* machine : registry.m_machines) {
        if (machine->name() != name) {
            continue;
        }
        std::shared_ptr<ClMiniState> state = machine->findState(id);
        // The search ends at the first machine of the name, even if a later one of the same name
        // has the state.
        if (!state) {
            return MINI_EVENT_NOT_HANDLED;
        }
        machine->setCurrentState(std::move(state));
        return 0;
    }
    return MINI_EVENT_NOT_HANDLED;
}
