// Decoding a long MP3 as two halves at once, one per core.
#pragma once

#include "Audio.hpp"
#include "DecodePath.hpp"
#include "SongBytes.hpp"

#include <optional>

namespace ensemble {

/** `decodeMp3` splits songs of a minute or more into two halves decoded at once. */
using Mp3Threads = DecodeThreads;

/** `decodeMp3` with the way of decoding chosen. */
Audio decodeMp3(SongBytes& bytes, Mp3Threads threads);

/** The same, telling in `taken` which way the stream was decoded. */
Audio decodeMp3(SongBytes& bytes, Mp3Threads threads, DecodePath& taken);

/** The stream decoded as two halves on two threads, whatever its length, or nothing where the
    halves would not join into exactly what one pass gives (a change of format or a decoding
    error on the way, a length other than the frame scan's, a stream under about two seconds).
    Throws std::runtime_error for a stream `decodeMp3` refuses at its start. */
std::optional<Audio> decodeMp3InHalves(SongBytes& bytes);

} // namespace ensemble
