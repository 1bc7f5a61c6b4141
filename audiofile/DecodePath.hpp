// Which way a decoder took through a song, for the callers (tests) that must know it.
#pragma once

namespace ensemble {

/** `onePass`: front to back on the calling thread; `twoHalves`: two halves at once, one per core. */
enum class DecodePath { onePass, twoHalves };

} // namespace ensemble
