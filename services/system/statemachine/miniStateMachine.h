// Mini state machines: small named machines whose states run an action on entry, fed by events through one registry.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <uv.h>

// No machine took the event (no state names it, no current state, no machine of the name).
constexpr int MINI_EVENT_NOT_HANDLED = -999;

// One state: its id is also the event that enters it.
class ClMiniState {
public:
    // Gets the event's parameter; the machine enters the state on a result of 0 or more.
    using Action = std::function<int(void*)>;

    ClMiniState(int id, Action action);
    virtual ~ClMiniState() = default;

    virtual void setAction(Action action);
    // Appended in order; a state added twice is listed twice; an empty pointer is ignored.
    virtual void addTransition(std::shared_ptr<ClMiniState> state);
    // The first listed state of that id; empty when none.
    virtual std::shared_ptr<ClMiniState> findTransition(int id) const;
    virtual std::shared_ptr<ClMiniState> firstTransition() const;
    virtual int getId() const;
    // The action's result; -1 when no action is set.
    virtual int execute(void* param);

    // Drops the transition list; a machine being destroyed frees the cycles its states form.
    void clearTransitions();

private:
    const int m_iId;
    std::vector<std::shared_ptr<ClMiniState>> m_transitions;
    Action m_action;
};

// One named machine. Its dispatches are not serialised by themselves: the registry functions
// hold the registry's lock around each whole dispatch.
class ClMiniStateMachine {
public:
    explicit ClMiniStateMachine(std::string name);
    // Breaks the transition cycles of its states; the hub's machines are never destroyed.
    virtual ~ClMiniStateMachine();

    void addState(std::shared_ptr<ClMiniState> state);
    // The state's action does not run.
    void setCurrentState(std::shared_ptr<ClMiniState> state);
    // MINI_EVENT_NOT_HANDLED without a current state.
    int currentStateId() const;
    const std::string& name() const { return m_strName; }

    // Enters the state named by event from whatever state the machine is in, as long as a
    // listed state names it as a transition; the action's result (negative: the machine stays).
    int dispatchEvent(int event, void* param);
    // Advances along the current state's first transition.
    int dispatchEvent(void* param);
    // The added state of that id; empty when none.
    std::shared_ptr<ClMiniState> findState(int id) const;

    ClMiniStateMachine(const ClMiniStateMachine&) = delete;
    ClMiniStateMachine& operator=(const ClMiniStateMachine&) = delete;

private:
    int enter(const std::shared_ptr<ClMiniState>& target, void* param);

    std::shared_ptr<ClMiniState> m_current;
    std::vector<std::shared_ptr<ClMiniState>> m_states;
    const std::string m_strName;
};

// Machines in registration order (borrowed: a registered machine must outlive the registry's
// use), with the lock that serialises whole dispatches from every thread.
class ClMiniStateRegistry {
public:
    // Hands an operation to the loop's thread, in the order asked. Unset: the caller is on it.
    using LoopRunner = std::function<void(std::function<void()>)>;

    ClMiniStateRegistry() = default;
    ClMiniStateRegistry(const ClMiniStateRegistry&) = delete;
    ClMiniStateRegistry& operator=(const ClMiniStateRegistry&) = delete;

private:
    friend void registerMiniStateMachine(ClMiniStateRegistry&, ClMiniStateMachine*);
    friend int dispatchMiniEvent(ClMiniStateRegistry&, int, void*);
    friend int postMiniEventLater(ClMiniStateRegistry&, int, void*);
    friend int dispatchMiniEventByName(ClMiniStateRegistry&, const std::string&, void*);
    friend int getMiniStateByName(ClMiniStateRegistry&, const std::string&);
    friend void setMiniEventLoop(ClMiniStateRegistry&, uv_loop_t*, LoopRunner);
    friend int setMiniStateByName(ClMiniStateRegistry&, const std::string&, int);
    int walk(int event, void* param);

    // Held for a whole dispatch with the action it runs. Recursive, so that an action which
    // dispatches again on its own thread nests instead of hanging the hub.
    std::recursive_mutex m_mtxDispatch;
    std::vector<ClMiniStateMachine*> m_machines;  // guarded by m_mtxDispatch
    // The loop of the delayed events and how operations reach its thread; guarded by m_mtxDispatch.
    uv_loop_t* m_pLoop = nullptr;
    LoopRunner m_runOnLoop;
};

// The process-wide registry, made empty on first use; lives until the process ends.
ClMiniStateRegistry& miniStateRegistry();
void registerMiniStateMachine(ClMiniStateRegistry& registry, ClMiniStateMachine* machine);
// Offers the event to every machine in registration order; the first result other than
// MINI_EVENT_NOT_HANDLED ends the walk and is returned.
int dispatchMiniEvent(ClMiniStateRegistry& registry, int event, void* param);
// Returns 0 at once; 100 ms later the same walk runs on the loop's thread, its result discarded.
int postMiniEventLater(ClMiniStateRegistry& registry, int event, void* param);
// The one-step advance of the machines of that name, in registration order.
int dispatchMiniEventByName(ClMiniStateRegistry& registry, const std::string& name, void* param);
// The current state's id of the first machine of that name; 0 when no machine bears it.
int getMiniStateByName(ClMiniStateRegistry& registry, const std::string& name);
// Makes the added state of that id the current state of the first machine of that name, without
// running its action; 0, or MINI_EVENT_NOT_HANDLED when there is no such machine or state.
int setMiniStateByName(ClMiniStateRegistry& registry, const std::string& name, int id);
// The loop whose thread runs the delayed events (the default loop until set) and the hand-over
// to that thread for callers on other threads; the hub sets its main loop at start.
void setMiniEventLoop(ClMiniStateRegistry& registry, uv_loop_t* loop, ClMiniStateRegistry::LoopRunner runOnLoop);
