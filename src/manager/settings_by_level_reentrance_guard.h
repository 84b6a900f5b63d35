#pragma once
// The re-entrance registry of the level search: the threads that are comparing settings with
// the level presets right now. A thread that reaches the search again from inside it (a
// converter that asks for a level while the search adjusts settings) is told so and does not
// compare again. The registry's lock is held only to look at or change the set, never across a
// comparison, so threads never wait for each other's searches.
//
//   ReentranceGuard guard;
//   if (!guard.Entered()) return kLevelWhenNothingMatches;  // nested on this thread
//   ... compare ...
//   guard.Release();
#include <cstdint>
#include <set>

#include "platform/sync.h"

namespace compatibility_layer {

class ReentranceRegistry {
public:
    ReentranceRegistry();
    ~ReentranceRegistry();
    ReentranceRegistry(const ReentranceRegistry&) = delete;
    ReentranceRegistry& operator=(const ReentranceRegistry&) = delete;

    // The one registry of the process, alive from the library's load to its unload.
    static ReentranceRegistry& Process();

    // Registers threadId; false (and nothing changed) when it is registered already.
    bool TryRegister(std::uint32_t threadId);
    // Removes threadId; false when it was not registered.
    bool Unregister(std::uint32_t threadId);
    bool IsRegistered(std::uint32_t threadId) const;

private:
    mutable platform::CRITICAL_SECTION m_section;
    std::set<std::uint32_t> m_threads;
};

// Registers the current thread for its scope.
class ReentranceGuard {
public:
    explicit ReentranceGuard(ReentranceRegistry& registry = ReentranceRegistry::Process());
    // Removes the registration if Release did not. Never throws, also while an exception
    // unwinds: a registration that has gone already is reported once, as Release's check.
    ~ReentranceGuard();
    ReentranceGuard(const ReentranceGuard&) = delete;
    ReentranceGuard& operator=(const ReentranceGuard&) = delete;

    // False when the thread was registered before this guard: the guard then holds nothing.
    bool Entered() const { return m_held; }
    // Removes the registration now. A thread that is no longer registered is a failed check:
    // zul::CheckFailedException "Already unlocked", after the one-time report of 0x8000004b.
    // Does nothing when the guard holds nothing.
    void Release();

private:
    ReentranceRegistry& m_registry;
    std::uint32_t m_threadId;
    bool m_held;
};

}  // namespace compatibility_layer
