/*
 * Maps a DspError to its fixed message through one switch, which withWordedFailures uses to
 * rethrow a DspFailure as a std::runtime_error.
 */
#include "DspWording.hpp"

#include "Messages.hpp"

namespace ensemble {

const char* messageFor(DspError error) {
    // Keep this switch without a default label: a default would silence -Wswitch, and a new
    // DspError would then quietly get the wrong text.
    switch (error) {
    case DspError::Cancelled:
        return kMsgCancelled;
    case DspError::BpmTooShort:
        return kMsgBpmTooShort;
    case DspError::BpmSilent:
        return kMsgBpmSilent;
    case DspError::BpmAmbiguous:
        return kMsgBpmAmbiguous;
    case DspError::TempoRatioOutOfRange:
        return kMsgTempoRatio;
    case DspError::TempoOrPitchInvalid:
        return kMsgTempoOrPitchInvalid;
    case DspError::StretchFailed:
        return kMsgStretchFailed;
    case DspError::InvalidResult:
        return kMsgInvalidResult;
    case DspError::ResultTooLong:
        return kMsgResultTooLong;
    }
    return kMsgStretchFailed; // not reached: -Wswitch names a code without its message
}

} // namespace ensemble
