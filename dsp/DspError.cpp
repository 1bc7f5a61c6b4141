/*
 * Maps the code held by a DspFailure to a string literal spelling its enumerator, so what()
 * allocates nothing and can keep its noexcept promise.
 */
#include "DspError.hpp"

namespace ensemble {

const char* DspFailure::what() const noexcept {
    switch (error_) {
    case DspError::Cancelled:
        return "DspError::Cancelled";
    case DspError::BpmTooShort:
        return "DspError::BpmTooShort";
    case DspError::BpmSilent:
        return "DspError::BpmSilent";
    case DspError::BpmAmbiguous:
        return "DspError::BpmAmbiguous";
    case DspError::TempoRatioOutOfRange:
        return "DspError::TempoRatioOutOfRange";
    case DspError::TempoOrPitchInvalid:
        return "DspError::TempoOrPitchInvalid";
    case DspError::StretchFailed:
        return "DspError::StretchFailed";
    case DspError::InvalidResult:
        return "DspError::InvalidResult";
    case DspError::ResultTooLong:
        return "DspError::ResultTooLong";
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // about a missing case.
    return "DspError";
}

} // namespace ensemble
