// Holding a song load at its start, so a test can keep the worker busy for as long as it needs.
#pragma once

#include <string>

namespace testhost {

/** While this object lives, a load of `path` waits at its start until `release` (or the
    object's end). Only one load can be held at a time. */
class HeldLoad {
public:
    explicit HeldLoad(std::string path);
    ~HeldLoad();
    HeldLoad(const HeldLoad&) = delete;
    HeldLoad& operator=(const HeldLoad&) = delete;

    /** Waits (up to a generous bound) until the worker is inside the held load. */
    bool waitUntilHeld();
    /** Lets the held load go on. */
    void release();
};

} // namespace testhost
