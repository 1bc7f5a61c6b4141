// The signal processing's failure codes as the user reads them: each has its own message of the
// engine's, and a worded call keeps whatever is not a signal-processing failure as it was.
#include "engine/DspWording.hpp"
#include "engine/Messages.hpp"

#include <gtest/gtest.h>

#include <new>
#include <set>
#include <stdexcept>
#include <string>

using namespace ensemble;

namespace {

struct Wording {
    DspError error;
    const char* message;
};

// The loop below visits only these rows, so a new code is not checked until it gets one.
const Wording kWordings[] = {
    {DspError::Cancelled, kMsgCancelled},
    {DspError::BpmTooShort, kMsgBpmTooShort},
    {DspError::BpmSilent, kMsgBpmSilent},
    {DspError::BpmAmbiguous, kMsgBpmAmbiguous},
    {DspError::TempoRatioOutOfRange, kMsgTempoRatio},
    {DspError::TempoOrPitchInvalid, kMsgTempoOrPitchInvalid},
    {DspError::StretchFailed, kMsgStretchFailed},
    {DspError::InvalidResult, kMsgInvalidResult},
    {DspError::ResultTooLong, kMsgResultTooLong},
};

} // namespace

TEST(DspWording, EachCodeFailsWithItsOwnMessage) {
    std::set<std::string> seen;
    for (const Wording& w : kWordings) {
        // The failure's own text serves only as a label in the test output.
        const std::string name = DspFailure(w.error).what();
        EXPECT_STREQ(messageFor(w.error), w.message) << name;
        try {
            withWordedFailures([&] { throw DspFailure(w.error); });
            // Reached only if the call returns normally; it records a failure without leaving the
            // loop, so the remaining codes are still checked.
            ADD_FAILURE() << name << ": nothing thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), w.message) << name;
        }
        // The set holds strings, so it compares the text and not the pointers; `second` is false
        // when an earlier code already used the same wording.
        EXPECT_TRUE(seen.insert(w.message).second) << name << " shares its message";
    }
}

TEST(DspWording, AWordedCallAnswersItsValueAndLetsOtherFailuresThrough) {
    EXPECT_EQ(withWordedFailures([] { return 42; }), 42);
    // std::bad_alloc does not derive from std::runtime_error, and its type must survive the
    // wrapper.
    EXPECT_THROW(withWordedFailures([] { throw std::bad_alloc(); }), std::bad_alloc);
    try {
        // An error that already carries one of the engine's messages must come out with that same
        // text.
        withWordedFailures([] { throw std::runtime_error(kMsgSelectionTooShort); });
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), kMsgSelectionTooShort);
    }
}
