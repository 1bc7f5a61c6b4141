/*
 * Checks the one-line text form of InfoRecord by writing a record with formatInfoRecord and
 * reading it back with parseInfoRecord. The message sits unquoted between ten leading numbers and
 * two trailing ones, so the tests concentrate on messages that look like numbers or contain
 * blanks. Floats are written with limited precision, and the comparison helper allows for that.
 * The rest covers the full range of outcomes, a locale with a decimal comma, and damaged texts,
 * which must be refused without altering the caller's record.
 */
#include "engine/InfoRecord.hpp"

#include "support/CommaLocale.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <iterator>
#include <string>
#include <vector>

using namespace ensemble;

namespace {

// The values strain the format: 184.3217 has more digits than are written, 0.00001 comes out as
// 1e-05, and 4294967295 is the largest 32-bit counter.
InfoRecord sampleRecord(const std::string& message) {
    InfoRecord r;
    r.status = 5;
    r.progress = 37.5f;
    r.duration = 184.3217f;
    r.position = 0.00001f;
    r.dirty = 0;
    r.start = 1.25f;
    r.end = 9.0f;
    r.sourceBpm = 123.456f;
    r.estimateCounter = 4294967295u;
    r.estimateApplied = 1;
    r.message = message;
    r.requestSerial = 77;
    r.outcome = Outcome::ExportedWav;
    return r;
}

// Most floats are compared as text, since writing rounds them: 184.3217 becomes 184.322 and does
// not read back as the same float. `start` and `end` are compared exactly, which works because
// 1.25 and 9 lose nothing in the text.
void expectSame(const InfoRecord& a, const InfoRecord& b, const std::string& context) {
    EXPECT_EQ(a.status, b.status) << context;
    EXPECT_EQ(formatFloat(a.progress), formatFloat(b.progress)) << context;
    EXPECT_EQ(formatFloat(a.duration), formatFloat(b.duration)) << context;
    EXPECT_EQ(formatFloat(a.position), formatFloat(b.position)) << context;
    EXPECT_EQ(a.dirty, b.dirty) << context;
    EXPECT_EQ(a.start, b.start) << context;
    EXPECT_EQ(a.end, b.end) << context;
    EXPECT_EQ(formatFloat(a.sourceBpm), formatFloat(b.sourceBpm)) << context;
    EXPECT_EQ(a.estimateCounter, b.estimateCounter) << context;
    EXPECT_EQ(a.estimateApplied, b.estimateApplied) << context;
    EXPECT_EQ(a.message, b.message) << context;
    EXPECT_EQ(a.requestSerial, b.requestSerial) << context;
    EXPECT_EQ(a.outcome, b.outcome) << context;
}

} // namespace

// Pins the exact text, so a change in field order or number format shows here even when writer and
// reader change together and the round trips still pass.
TEST(InfoRecord, LayoutKeepsTheTenNumbersThenTheMessageThenSerialAndOutcome) {
    EXPECT_EQ(
        formatInfoRecord(sampleRecord("WAV exportado. Arrastralo a tu proyecto.")),
        "5 37.5 184.322 1e-05 0 1.25 9 123.456 4294967295 1 WAV exportado. Arrastralo a tu proyecto. 77 4");
}

// Messages may hold anything a path can: spaces, digits at the end, several blanks.
TEST(InfoRecord, EveryMessageSurvivesTheRoundTrip) {
    // A message such as "1 2 3 ... 12" survives only if the reader takes exactly ten numbers from
    // the front and the serial and outcome from the very end.
    for (const std::string message :
         {"", "Audio listo.", "No se encuentra /home/u/My Song 2 3.wav", "ends in numbers 12 5",
          "  two  blanks ", "tab\there", "1 2 3 4 5 6 7 8 9 10 11 12"}) {
        const InfoRecord written = sampleRecord(message);
        InfoRecord read;
        ASSERT_TRUE(parseInfoRecord(formatInfoRecord(written).c_str(), read)) << '"' << message << '"';
        // Blanks at the start of a message are indistinguishable from the separator.
        InfoRecord expected = written;
        // For "  two  blanks " this leaves "two  blanks ": the inner and trailing blanks must come
        // back unchanged.
        expected.message.erase(0, expected.message.find_first_not_of(" \t"));
        if (expected.message.find_first_not_of(" \t") == std::string::npos)
            expected.message.clear();
        expectSame(read, expected, message);
    }
}

TEST(InfoRecord, EveryOutcomeSurvivesTheRoundTrip) {
    // Relies on the outcomes being numbered from 0 without gaps up to kNewestOutcome; a new kind
    // is covered once that constant moves.
    for (int kind = 0; kind <= static_cast<int>(kNewestOutcome); ++kind) {
        InfoRecord written = sampleRecord("x");
        written.outcome = static_cast<Outcome>(kind);
        InfoRecord read;
        ASSERT_TRUE(parseInfoRecord(formatInfoRecord(written).c_str(), read)) << kind;
        EXPECT_EQ(read.outcome, written.outcome);
    }
}

TEST(InfoRecord, RoundTripIsIndependentOfACommaLocale) {
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!testsupport::useCommaDecimalLocale())
        GTEST_SKIP() << "no locale with a decimal comma, and localedef could not build one";
    const InfoRecord written = sampleRecord("BPM estimado: 123.456.");
    InfoRecord read;
    const bool parsed = parseInfoRecord(formatInfoRecord(written).c_str(), read);
    // Restored before the assertion, because ASSERT_TRUE leaves the function on failure and the
    // comma locale would then stay on for the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(parsed);
    expectSame(read, written, "comma locale");
}

// A damaged text changes nothing: the record keeps what it held.
TEST(InfoRecord, DamagedTextsAreRejectedWhole) {
    // An intact text would be "3 0 0 0 0 0 8 100 0 0 Listo. 4 3". The value 4294967296 is one more
    // than 32 bits hold, so the counter and the serial must be refused there, not wrapped to 0.
    const char* damaged[] = {
        "",
        "3 0 0 0 0 0 8 100 0 0 Listo.",      // no serial and outcome (the old layout)
        "3 0 0 0 0 0 8 100 0 0 ",            // nor a message
        "3 0 0 0 0 0 8 100 0 Listo. 4 3",    // nine numbers
        "3 0 0 0 0 0 8 100 0 0 Listo. 4 -1", // no such outcome
        "3 0 0 0 0 0 8 100 0 0 Listo. -4 3", // a serial below 0
        "3 0 0 0 0 0 8 100 0 0 Listo. 4294967296 3",
        "3 0 0 0 0 0 8 nan 0 0 Listo. 4 3",
        "3 0 0 0 0 0 8 100 4294967296 0 Listo. 4 3",
        "3 0 0 0 0 0 8 100 0 0 Listo. 4 3 ", // a blank after the outcome
        "3 0 0 0 0 0 8 100 0 0 Listo. 4 3x",
        "3 0 0 0 0 0 8 100 0 0 Listo. 4x 3",
        "4 3",
    };
    // One past the newest kind: no such outcome.
    const std::string unknownOutcome =
        "3 0 0 0 0 0 8 100 0 0 Listo. 4 " + std::to_string(static_cast<int>(kNewestOutcome) + 1);
    std::vector<std::string> texts(std::begin(damaged), std::end(damaged));
    texts.push_back(unknownOutcome);
    for (const std::string& text : texts) {
        // Filled in beforehand, so a reader that stored some fields before noticing the damage
        // would be caught: the serial must still be 77, not the 4 in the texts.
        InfoRecord read = sampleRecord("kept");
        EXPECT_FALSE(parseInfoRecord(text.c_str(), read)) << text;
        EXPECT_EQ(read.message, "kept") << text;
        EXPECT_EQ(read.requestSerial, 77u) << text;
    }
    InfoRecord read;
    // A null pointer counts as damaged text and is answered with false.
    EXPECT_FALSE(parseInfoRecord(nullptr, read));
}
