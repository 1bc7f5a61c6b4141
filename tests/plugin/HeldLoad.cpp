/*
 * Blocks a load of one chosen path in the loader's hook until the test releases it. The hook and
 * HeldLoad share the file-level state below, guarded by heldMutex.
 */
#include "HeldLoad.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

std::mutex heldMutex;
std::condition_variable heldSignal;
std::string heldPath;
bool held = false;
bool loadWaiting = false;

} // namespace

// The loader calls this at the start of every load when a program defines it.
extern "C" void snipwrightBeforeSongLoad(const char* path) {
    std::unique_lock<std::mutex> lock(heldMutex);
    if (!held || heldPath != path)
        return;
    loadWaiting = true;
    heldSignal.notify_all();
    // Waiting gives up heldMutex, without which release() could never clear the flag.
    heldSignal.wait(lock, [] { return !held; });
    loadWaiting = false;
}

namespace testhost {

HeldLoad::HeldLoad(std::string path) {
    std::lock_guard<std::mutex> lock(heldMutex);
    heldPath = std::move(path);
    held = true;
}

HeldLoad::~HeldLoad() {
    // Harmless after an explicit release, and keeps a test that ends early from leaving the worker
    // blocked.
    release();
}

bool HeldLoad::waitUntilHeld() {
    std::unique_lock<std::mutex> lock(heldMutex);
    return heldSignal.wait_for(lock, std::chrono::seconds(30), [] { return loadWaiting; });
}

void HeldLoad::release() {
    std::lock_guard<std::mutex> lock(heldMutex);
    held = false;
    heldSignal.notify_all();
}

} // namespace testhost
