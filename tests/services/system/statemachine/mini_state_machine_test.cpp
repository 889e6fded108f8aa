// Mini state machines: entering states by event, stepping by name, the registry walk, delayed events on
// the loop and dispatches from many threads serialised.
#include "miniStateMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A machine whose states record every action run, in order.
struct Recorded {
    // The id is added before the result is returned, so an action that fails shows up here too.
    std::vector<int> runs;
    // The action keeps a pointer to this object, so the Recorded must stay in place and outlive
    // every run of its states. The id is both the state's number and the event that enters it.
    std::shared_ptr<ClMiniState> state(int id, int result = 0)
    {
        return std::make_shared<ClMiniState>(id, [this, id, result](void*) {
            runs.push_back(id);
            return result;
        });
    }
};

// Two states that list each other, added in order, starting in the first.
std::unique_ptr<ClMiniStateMachine> toggle(Recorded& rec, const std::string& name, int off, int on, int onResult = 0)
{
    // Only the second state can be given a result; the first one's action always returns 0.
    auto a = rec.state(off);
    auto b = rec.state(on, onResult);
    a->addTransition(b);
    b->addTransition(a);
    auto machine = std::make_unique<ClMiniStateMachine>(name);
    // Both states have to be added: a transition is found only in the list of an added state.
    machine->addState(a);
    machine->addState(b);
    // Makes the state current without running its action, so the record starts out empty.
    machine->setCurrentState(a);
    return machine;
}

// Machine "M", registered, in state 1, whose one transition enters 2 with the given action.
std::unique_ptr<ClMiniStateMachine> oneStep(ClMiniStateRegistry& registry, ClMiniState::Action entering2)
{
    // State 2 is only a transition target and is never added, which is enough for event 2 to enter
    // it. Its transition is then what keeps it alive.
    auto idle = std::make_shared<ClMiniState>(1, [](void*) { return 0; });
    idle->addTransition(std::make_shared<ClMiniState>(2, std::move(entering2)));
    auto machine = std::make_unique<ClMiniStateMachine>("M");
    machine->addState(idle);
    machine->setCurrentState(idle);
    // The registry gets a plain pointer while the caller receives ownership. Moving the unique_ptr
    // out does not change the address, but the machine must live as long as the registry is used.
    registerMiniStateMachine(registry, machine.get());
    return machine;
}

// Neither state lists 16 as a target, so the walk passes the machine by. The answer differs from
// -1, which means a state was found but not entered.
TEST(MiniStateMachine, AnEventNoStateNamesIsNotHandledAndRunsNothing)
{
    Recorded rec;
    ClMiniStateRegistry registry;
    auto light = toggle(rec, "STATE-LIGHTLED", 256, 512);
    registerMiniStateMachine(registry, light.get());
    EXPECT_EQ(dispatchMiniEvent(registry, 16, nullptr), MINI_EVENT_NOT_HANDLED);
    EXPECT_TRUE(rec.runs.empty());
    EXPECT_EQ(light->currentStateId(), 256);
}

// The search covers the lists of all added states, not just the current one's. That is how the
// second 512 is found: state 512 lists only 256, but state 256 lists 512. Entering the current
// state again is a full entry and runs the action again.
TEST(MiniStateMachine, AnEventEntersItsStateFromAnyStateAndRunsTheActionEveryTime)
{
    Recorded rec;
    ClMiniStateRegistry registry;
    auto light = toggle(rec, "STATE-LIGHTLED", 256, 512);
    registerMiniStateMachine(registry, light.get());
    EXPECT_EQ(getMiniStateByName(registry, "STATE-LIGHTLED"), 256);  // the initial action never ran
    EXPECT_EQ(dispatchMiniEvent(registry, 512, nullptr), 0);
    EXPECT_EQ(dispatchMiniEvent(registry, 512, nullptr), 0);
    EXPECT_EQ(dispatchMiniEvent(registry, 256, nullptr), 0);
    EXPECT_EQ(dispatchMiniEvent(registry, 256, nullptr), 0);
    EXPECT_EQ(rec.runs, (std::vector<int>{512, 512, 256, 256}));
    EXPECT_EQ(light->currentStateId(), 256);
}

// Machines are offered an event in the order of their registration. MINI_EVENT_NOT_HANDLED lets
// the walk go on to the next one, while a negative action result ends it there and becomes the
// answer.
TEST(MiniStateMachine, AFailedActionLeavesTheMachineAndEndsTheWalk)
{
    Recorded rec;
    ClMiniStateRegistry registry;
    auto first = toggle(rec, "FIRST", 1, 2, -1);
    // A second machine that also knows 2 is never offered it after the failure.
    auto second = toggle(rec, "SECOND", 4, 2);
    registerMiniStateMachine(registry, first.get());
    registerMiniStateMachine(registry, second.get());
    EXPECT_EQ(dispatchMiniEvent(registry, 2, nullptr), -1);
    EXPECT_EQ(first->currentStateId(), 1);
    EXPECT_EQ(second->currentStateId(), 4);
    // A single run: FIRST's action ran and failed, and SECOND's action for the same id was not
    // reached.
    EXPECT_EQ(rec.runs, (std::vector<int>{2}));
}

// Only a negative result keeps a state from being entered. Callers should therefore test for a
// value below zero rather than for anything other than 0.
TEST(MiniStateMachine, ResultsAboveZeroEnterAndAreReturned)
{
    Recorded rec;
    ClMiniStateRegistry registry;
    auto machine = toggle(rec, "M", 1, 2, 7);
    registerMiniStateMachine(registry, machine.get());
    EXPECT_EQ(dispatchMiniEvent(registry, 2, nullptr), 7);
    EXPECT_EQ(machine->currentStateId(), 2);
}

// A target that exists but has no action fails with -1, for the event and for the step alike,
// instead of counting as not handled.
TEST(MiniStateMachine, AStateWithoutActionIsNotEntered)
{
    auto idle = std::make_shared<ClMiniState>(1, nullptr);
    auto work = std::make_shared<ClMiniState>(2, nullptr);
    idle->addTransition(work);
    // A null target may sit in the list without disturbing the calls below.
    idle->addTransition(nullptr);
    ClMiniStateMachine machine("M");
    machine.addState(idle);
    machine.setCurrentState(idle);
    EXPECT_EQ(machine.dispatchEvent(2, nullptr), -1);
    EXPECT_EQ(machine.dispatchEvent(nullptr), -1);
    EXPECT_EQ(machine.currentStateId(), 1);
    // The transition shares the state object, so an action set after the machine was built takes
    // effect at the next dispatch.
    work->setAction([](void*) { return 0; });
    EXPECT_EQ(machine.dispatchEvent(nullptr), 0);
    EXPECT_EQ(machine.currentStateId(), 2);
}

// Event 3 stays unhandled even once state 2 is current, although 2 lists 3, because 2 was never
// added. A state meant to be left again has to be added, not just be named as a target.
TEST(MiniStateMachine, OnlyAddedStatesAreSearchedForTransitions)
{
    Recorded rec;
    auto a = rec.state(1);
    auto b = rec.state(2);
    auto c = rec.state(3);
    a->addTransition(b);
    b->addTransition(c);  // b is a target only: its list is never searched
    ClMiniStateMachine machine("M");
    machine.addState(a);
    machine.setCurrentState(a);
    EXPECT_EQ(machine.dispatchEvent(3, nullptr), MINI_EVENT_NOT_HANDLED);
    EXPECT_EQ(machine.dispatchEvent(2, nullptr), 0);
    EXPECT_EQ(machine.dispatchEvent(3, nullptr), MINI_EVENT_NOT_HANDLED);
    EXPECT_EQ(rec.runs, (std::vector<int>{2}));
}

// Adding a state does not make it current. Until setCurrentState() is called the machine takes
// neither events nor steps, even though an added state lists the target, and its id reads as
// MINI_EVENT_NOT_HANDLED.
TEST(MiniStateMachine, NoCurrentStateTakesNoEvent)
{
    Recorded rec;
    ClMiniStateRegistry registry;
    auto a = rec.state(1);
    auto b = rec.state(2);
    a->addTransition(b);
    ClMiniStateMachine machine("M");
    machine.addState(a);
    registerMiniStateMachine(registry, &machine);
    EXPECT_EQ(machine.currentStateId(), MINI_EVENT_NOT_HANDLED);
    EXPECT_EQ(dispatchMiniEvent(registry, 2, nullptr), MINI_EVENT_NOT_HANDLED);
    EXPECT_EQ(dispatchMiniEventByName(registry, "M", nullptr), MINI_EVENT_NOT_HANDLED);
    EXPECT_EQ(getMiniStateByName(registry, "M"), MINI_EVENT_NOT_HANDLED);
    EXPECT_TRUE(rec.runs.empty());
}

// A step by name takes the first target of the current state's list, so the order of the
// addTransition() calls decides where it goes. With two states listing each other this is a
// toggle; in the longer cycle the later targets can be reached by event only.
TEST(MiniStateMachine, StepByNameTogglesATwoStateCycleAndWalksALongerOne)
{
    Recorded rec;
    ClMiniStateRegistry registry;
    auto freeze = toggle(rec, "STATE-FREEZE", 4, 8);
    // 16 -> 32 -> 128 -> (64, 128, 32): the first listed target is taken each step.
    auto s16 = rec.state(16);
    auto s32 = rec.state(32);
    auto s64 = rec.state(64);
    auto s128 = rec.state(128);
    // State 128 gets 64 as its first target, so a step from there leads to 64; a step never picks
    // its other two targets, 128 and 32.
    s16->addTransition(s32);
    s32->addTransition(s128);
    s128->addTransition(s64);
    s128->addTransition(s128);
    s128->addTransition(s32);
    ClMiniStateMachine power("STATE-AUTOPOWEROFF");
    for (const auto& s : {s16, s32, s64, s128}) {
        power.addState(s);
    }
    // The walk starts at 16, so three steps give 32, 128 and 64.
    power.setCurrentState(s16);
    registerMiniStateMachine(registry, freeze.get());
    registerMiniStateMachine(registry, &power);

    EXPECT_EQ(dispatchMiniEventByName(registry, "STATE-FREEZE", nullptr), 0);
    EXPECT_EQ(getMiniStateByName(registry, "STATE-FREEZE"), 8);
    EXPECT_EQ(dispatchMiniEventByName(registry, "STATE-FREEZE", nullptr), 0);
    EXPECT_EQ(getMiniStateByName(registry, "STATE-FREEZE"), 4);

    std::vector<int> walked;
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(dispatchMiniEventByName(registry, "STATE-AUTOPOWEROFF", nullptr), 0);
        walked.push_back(getMiniStateByName(registry, "STATE-AUTOPOWEROFF"));
    }
    EXPECT_EQ(walked, (std::vector<int>{32, 128, 64}));
    // 64 lists nothing: a step from it is not handled and changes nothing; event 32 still enters.
    EXPECT_EQ(dispatchMiniEventByName(registry, "STATE-AUTOPOWEROFF", nullptr), MINI_EVENT_NOT_HANDLED);
    EXPECT_EQ(getMiniStateByName(registry, "STATE-AUTOPOWEROFF"), 64);
    EXPECT_EQ(rec.runs.back(), 64);
    // The event is found in the lists of 16 and 128, so it works from 64 too, whose own list is
    // empty.
    EXPECT_EQ(dispatchMiniEvent(registry, 32, nullptr), 0);
    EXPECT_EQ(getMiniStateByName(registry, "STATE-AUTOPOWEROFF"), 32);
}

// With no target to choose, a step is not handled. That is a different answer from the -1 of a
// target without an action.
TEST(MiniStateMachine, AStepFromAStateWithoutTransitionsIsNotHandled)
{
    Recorded rec;
    auto only = rec.state(1);
    ClMiniStateMachine machine("M");
    machine.addState(only);
    machine.setCurrentState(only);
    EXPECT_EQ(machine.dispatchEvent(nullptr), MINI_EVENT_NOT_HANDLED);
    EXPECT_EQ(machine.currentStateId(), 1);
    EXPECT_TRUE(rec.runs.empty());
}

// Names must match in case and length; a trailing space is enough to miss. Asking for the state of
// an unknown name gives 0, not MINI_EVENT_NOT_HANDLED, so a state numbered 0 could not be told
// from a missing machine.
TEST(MiniStateMachine, NamesAreExactAndUnknownNamesAnswerAsTheyShould)
{
    Recorded rec;
    ClMiniStateRegistry registry;
    EXPECT_EQ(dispatchMiniEvent(registry, 1, nullptr), MINI_EVENT_NOT_HANDLED);
    EXPECT_EQ(dispatchMiniEventByName(registry, "STATE-AF", nullptr), MINI_EVENT_NOT_HANDLED);
    EXPECT_EQ(getMiniStateByName(registry, "STATE-AF"), 0);
    auto af = toggle(rec, "STATE-AF", 1, 2);
    registerMiniStateMachine(registry, af.get());
    EXPECT_EQ(dispatchMiniEventByName(registry, "state-af", nullptr), MINI_EVENT_NOT_HANDLED);
    EXPECT_EQ(getMiniStateByName(registry, "STATE-AF "), 0);
    EXPECT_EQ(getMiniStateByName(registry, "STATE-AF"), 1);
    EXPECT_TRUE(rec.runs.empty());
}

// The pointer is passed through as it is, so the action sees the caller's own object; the test
// compares addresses.
TEST(MiniStateMachine, TheParameterReachesTheEnteredStatesAction)
{
    ClMiniStateRegistry registry;
    void* seen = nullptr;
    auto machine = oneStep(registry, [&seen](void* param) {
        seen = param;
        return 0;
    });
    int marker = 0;
    dispatchMiniEvent(registry, 2, &marker);
    EXPECT_EQ(seen, &marker);
}

// Transitions own their targets, so two states listing each other would keep themselves alive
// after everything else had let go. The machine's end has to break that cycle, and the weak
// pointers show whether it did.
TEST(MiniStateMachine, ADestroyedMachineFreesItsCyclicStates)
{
    std::weak_ptr<ClMiniState> off;
    std::weak_ptr<ClMiniState> on;
    {
        Recorded rec;
        auto machine = toggle(rec, "M", 1, 2);
        machine->dispatchEvent(2, nullptr);
        // These locals are destroyed before the machine, which was declared earlier, so the
        // machine is the last outside owner of the pair.
        auto a = rec.state(10);
        auto b = rec.state(20);
        a->addTransition(b);
        b->addTransition(a);
        machine->addState(a);
        machine->addState(b);
        off = a;
        on = b;
        // Makes sure that the weak pointers did refer to living states, or the checks after the
        // block would prove nothing.
        EXPECT_FALSE(off.expired());
    }
    EXPECT_TRUE(off.expired());
    EXPECT_TRUE(on.expired());
}

// --- Delayed events ---

struct Loop {
    uv_loop_t loop{};
    Loop() { uv_loop_init(&loop); }
    // Running the loop lets closing handles finish, since uv_loop_close() fails with UV_EBUSY
    // while any are open. The tests declare the Loop first, so it is destroyed after the registry;
    // they must run out their timers in the test body, before the registry is gone.
    ~Loop()
    {
        uv_run(&loop, UV_RUN_DEFAULT);
        uv_loop_close(&loop);
    }
};

// Every post has a timer of its own, so two posts of the same event give two runs rather than
// being merged. The 0 that comes back says that the event was posted, not that a machine will take
// it.
TEST(MiniStateMachine, APostedEventIsDispatchedOnTheLoopNoEarlierThan100ms)
{
    Loop loop;
    Recorded rec;
    ClMiniStateRegistry registry;
    setMiniEventLoop(registry, &loop.loop, nullptr);
    auto light = toggle(rec, "STATE-LIGHTLED", 256, 512);
    registerMiniStateMachine(registry, light.get());

    const auto posted = Clock::now();
    EXPECT_EQ(postMiniEventLater(registry, 512, nullptr), 0);
    EXPECT_EQ(postMiniEventLater(registry, 512, nullptr), 0);
    EXPECT_EQ(postMiniEventLater(registry, 16, nullptr), 0);  // nobody takes it; still 0
    // Posting must not dispatch inside the call; nothing runs before the loop does.
    EXPECT_TRUE(rec.runs.empty());
    uv_run(&loop.loop, UV_RUN_DEFAULT);  // ends when the three timers are closed
    // libuv keeps its time in whole milliseconds of the coarse clock, both at the start and at the
    // end: a timer may end up to 2 ms before the fine clock's 100 ms (99.2 ms seen once).
    EXPECT_GE(Clock::now() - posted, 98ms);
    EXPECT_EQ(rec.runs, (std::vector<int>{512, 512}));
    EXPECT_EQ(light->currentStateId(), 512);
}

// The post only queues an operation through the given function. Running that operation on the
// loop's thread starts the delay, and the dispatch follows when the loop runs, so the action ends
// up on that thread as well.
TEST(MiniStateMachine, APostFromAnotherThreadIsHandedToTheLoopsThread)
{
    Loop loop;
    ClMiniStateRegistry registry;
    // The hand-over: operations queued under a lock, run by the loop's thread below.
    std::mutex guard;
    // The hand-over function refers to this queue and its lock, so both have to outlive the posts.
    std::deque<std::function<void()>> queued;
    setMiniEventLoop(registry, &loop.loop, [&](std::function<void()> operation) {
        std::lock_guard<std::mutex> lock(guard);
        queued.push_back(std::move(operation));
    });
    // Starts as the id of no thread, so the comparison at the end also fails if the action never
    // ran.
    std::thread::id actionThread;
    auto machine = oneStep(registry, [&actionThread](void*) {
        actionThread = std::this_thread::get_id();
        return 0;
    });

    std::thread poster([&registry] { EXPECT_EQ(postMiniEventLater(registry, 2, nullptr), 0); });
    poster.join();
    // The poster has finished, yet the state is unchanged: the operation is still waiting in the
    // queue.
    EXPECT_EQ(machine->currentStateId(), 1);
    {
        std::lock_guard<std::mutex> lock(guard);
        ASSERT_EQ(queued.size(), 1u);
        // Called here on the test's own thread, which is also the one that runs the loop below.
        queued.front()();
        queued.clear();
    }
    uv_run(&loop.loop, UV_RUN_DEFAULT);
    EXPECT_EQ(actionThread, std::this_thread::get_id());
    EXPECT_EQ(machine->currentStateId(), 2);
}

// A hand-over that never runs (no hub to take it, or its queue dropped at the hub's end) leaves no
// record behind: the leak check at the end of this process would find it.
TEST(MiniStateMachine, APostWhoseHandOverNeverRunsIsFreed)
{
    Loop loop;
    ClMiniStateRegistry registry;
    std::deque<std::function<void()>> queued;
    setMiniEventLoop(registry, &loop.loop, [&queued](std::function<void()> operation) {
        queued.push_back(std::move(operation));
    });
    EXPECT_EQ(postMiniEventLater(registry, 2, nullptr), 0);
    EXPECT_EQ(postMiniEventLater(registry, 2, nullptr), 0);
    ASSERT_EQ(queued.size(), 2u);
    // Destroys the operations without calling them, so whatever they hold must be released by
    // their destruction alone.
    queued.clear();
    // Setting the loop again replaces the hand-over. This one drops its operation at once, and the
    // post still answers 0.
    setMiniEventLoop(registry, &loop.loop, [](std::function<void()>) {});
    EXPECT_EQ(postMiniEventLater(registry, 2, nullptr), 0);
    uv_run(&loop.loop, UV_RUN_DEFAULT);  // no timer was started
}

// --- Threads ---

TEST(MiniStateMachine, DispatchesFromManyThreadsNeverOverlap)
{
    ClMiniStateRegistry registry;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> runs{0};
    auto action = [&](void*) {
        // fetch_add() returns the value from before, so anything but 0 means that another thread
        // is inside an action at this moment.
        if (inside.fetch_add(1) != 0) {
            overlaps.fetch_add(1);
        }
        // Gives other threads a chance to run while the counter is raised, which makes a missing
        // lock more likely to show.
        std::this_thread::yield();
        runs.fetch_add(1);
        inside.fetch_sub(1);
        return 0;
    };
    auto off = std::make_shared<ClMiniState>(1, action);
    auto on = std::make_shared<ClMiniState>(2, action);
    off->addTransition(on);
    on->addTransition(off);
    ClMiniStateMachine machine("M");
    machine.addState(off);
    machine.addState(on);
    machine.setCurrentState(off);
    registerMiniStateMachine(registry, &machine);

    std::vector<std::thread> senders;
    // Threads 0 and 3 step by name, the other four send events. All 6 * 300 = 1800 calls must run
    // an action, because each state lists the other and both ids can be entered from either state.
    for (int t = 0; t < 6; ++t) {
        senders.emplace_back([&registry, t] {
            for (int i = 0; i < 300; ++i) {
                if (t % 3 == 0) {
                    dispatchMiniEventByName(registry, "M", nullptr);
                } else {
                    // Alternates between the two ids: 1 for even i, 2 for odd i.
                    dispatchMiniEvent(registry, 1 + (i % 2), nullptr);
                }
                // Reading the state while others dispatch is part of the load; its value depends
                // on timing and is not checked.
                getMiniStateByName(registry, "M");
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(runs.load(), 1800);
}

// An action runs while the dispatch is still in progress on its thread, so the serialisation must
// let the same thread in again; a plain mutex would block here for good.
TEST(MiniStateMachine, AnActionThatDispatchesAgainNestsInsteadOfHanging)
{
    ClMiniStateRegistry registry;
    std::vector<int> order;
    auto a = std::make_shared<ClMiniState>(1, [&order](void*) {
        order.push_back(1);
        return 0;
    });
    auto b = std::make_shared<ClMiniState>(2, [&order, &registry](void*) {
        order.push_back(2);
        // State 4 is found through the list of state 1 and is entered completely before this call
        // returns. Then the outer dispatch makes 2 current, so the nested entry does not last: the
        // order is 2, 4 and the final state is 2.
        dispatchMiniEvent(registry, 4, nullptr);
        return 0;
    });
    auto c = std::make_shared<ClMiniState>(4, [&order](void*) {
        order.push_back(4);
        return 0;
    });
    a->addTransition(b);
    a->addTransition(c);
    ClMiniStateMachine machine("M");
    machine.addState(a);
    machine.setCurrentState(a);
    registerMiniStateMachine(registry, &machine);
    EXPECT_EQ(dispatchMiniEvent(registry, 2, nullptr), 0);
    EXPECT_EQ(order, (std::vector<int>{2, 4}));
    // The outer entry completes last.
    EXPECT_EQ(machine.currentStateId(), 2);
}

// Setting by name is for taking over a known condition without acting on it. An id the machine
// does not know and a name that is not registered both give MINI_EVENT_NOT_HANDLED and leave the
// state at 512.
TEST(MiniStateMachine, AStateSetByNameBecomesCurrentWithoutItsAction)
{
    Recorded rec;
    ClMiniStateRegistry registry;
    auto light = toggle(rec, "STATE-LIGHTLED", 256, 512);
    registerMiniStateMachine(registry, light.get());
    EXPECT_EQ(setMiniStateByName(registry, "STATE-LIGHTLED", 512), 0);
    EXPECT_EQ(getMiniStateByName(registry, "STATE-LIGHTLED"), 512);
    EXPECT_EQ(setMiniStateByName(registry, "STATE-LIGHTLED", 1024), MINI_EVENT_NOT_HANDLED);
    EXPECT_EQ(setMiniStateByName(registry, "STATE-FREEZE", 4), MINI_EVENT_NOT_HANDLED);
    EXPECT_EQ(getMiniStateByName(registry, "STATE-LIGHTLED"), 512);
    EXPECT_TRUE(rec.runs.empty());
    // The next step goes on from there.
    EXPECT_EQ(dispatchMiniEventByName(registry, "STATE-LIGHTLED", nullptr), 0);
    EXPECT_EQ(rec.runs, (std::vector<int>{256}));
}

// Code in different places meets the same machines only because each call returns the same object.
TEST(MiniStateMachine, TheProcessRegistryIsOneObject)
{
    EXPECT_EQ(&miniStateRegistry(), &miniStateRegistry());
    EXPECT_EQ(getMiniStateByName(miniStateRegistry(), "NONE"), 0);
}

}  // namespace
