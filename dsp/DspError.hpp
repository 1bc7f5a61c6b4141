// What the signal processing fails with: a code, never a sentence. The engine words each code for
// the user at the edge of its jobs (engine/DspWording.hpp), so this layer holds no text a user
// reads and its callers can tell one failure from another without comparing strings.
#pragma once

#include <exception>

namespace ensemble {

enum class DspError {
    /** The caller's cancel flag was seen set. */
    Cancelled,
    /** A tempo estimate was asked of less than two seconds. */
    BpmTooShort,
    /** The fragment is too quiet to hold any onset. */
    BpmSilent,
    /** No beat period stands out (noise, or no steady pulse). */
    BpmAmbiguous,
    /** The stretch ratio lies outside 0.5..2. */
    TempoRatioOutOfRange,
    /** The stretch ratio or the transposition is not a finite number. */
    TempoOrPitchInvalid,
    /** The stretch gave no usable audio (non-finite input or output). */
    StretchFailed,
    /** A non-finite sample in the finished results. */
    InvalidResult,
    /** The stretched fragment is longer than a result may be (64 s). */
    ResultTooLong,
};

/** The one exception the signal processing throws for its own reasons (allocation failures and
    the like stay standard exceptions). */
class DspFailure : public std::exception {
public:
    explicit DspFailure(DspError error) noexcept : error_(error) {}

    DspError error() const noexcept { return error_; }
    /** The code's name, for a developer reading a stray failure; users get the engine's words. */
    const char* what() const noexcept override;

private:
    DspError error_;
};

} // namespace ensemble
