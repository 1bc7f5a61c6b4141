// Faults the thread-safety analysis must reject, checked by scripts/check-thread-safety.sh with
// clang's -verify: each marked line must fail with exactly its error, and nothing else may. It
// fails when the annotations stop reaching the compiler (macros that expand to nothing under
// clang, a lock type the analysis does not know), which would let every real fault through.
#include "engine/EngineState.hpp"
#include "engine/Requests.hpp"
#include "engine/StatusText.hpp"

using namespace ensemble;

std::string readsAGuardedFieldUnlocked(EngineState& state) {
    // expected-error@+1 {{reading variable 'statusMessage' requires holding mutex 'state.stateMutex'}}
    return state.statusMessage;
}

void writesAGuardedFieldUnlocked(EngineState& state) {
    // expected-error@+1 {{writing variable 'songRequest' requires holding mutex 'state.stateMutex'}}
    state.songRequest = 1;
}

void postsACommandUnlocked(EngineState& state) {
    // expected-error@+1 {{calling function 'requestGenerate' requires holding mutex 'state.stateMutex'}}
    requestGenerate(state);
}

std::string readsTheInfoWithTheLockHeld(EngineState& state) {
    MutexLock lock(state.stateMutex);
    // expected-error@+1 {{cannot call function 'buildInfoText' while mutex 'state.stateMutex' is held}}
    return buildInfoText(state);
}

bool usesTheLockItTried(EngineState& state) {
    if (!state.stateMutex.try_lock())
        // expected-error@+1 {{reading variable 'loadWaiting' requires holding mutex 'state.stateMutex'}}
        return state.loadWaiting;
    const bool waiting = state.loadWaiting;
    state.stateMutex.unlock();
    return waiting;
}

void leavesTheLockHeld(EngineState& state) {
    state.stateMutex.lock(); // expected-note {{mutex acquired here}}
} // expected-error {{mutex 'state.stateMutex' is still held at the end of function}}
