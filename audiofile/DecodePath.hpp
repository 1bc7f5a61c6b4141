// How a decoder may go through a song, and which way it took, for the callers (tests,
// benchmarks) that must choose or know it.
#pragma once

namespace ensemble {

/** `automatic`: a song large enough for it is decoded as two halves at once, one per core (each
    decoder has its own threshold); `onePass`: front to back on the calling thread. Both give the
    same samples. */
enum class DecodeThreads { automatic, onePass };

/** `onePass`: front to back on the calling thread; `twoHalves`: two halves at once, one per core. */
enum class DecodePath { onePass, twoHalves };

} // namespace ensemble
