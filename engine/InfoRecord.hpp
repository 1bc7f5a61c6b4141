// The "info" text: the one record the engine publishes for the editor on every idle tick, with its
// writer and its reader side by side so both ends always agree on the layout.
//
// Layout, fields separated by single spaces:
//   status progress duration position dirty start end sourceBpm estimateCounter estimateApplied
//   message requestSerial outcome
// The ten leading numbers are read from the front; the message may hold any text, spaces
// included, so the two trailing integers are read from the back. Floats use the default stream
// formatting (6 significant digits, a point as decimal separator whatever the locale).
// Nothing stored in a project depends on this text: hosts save it, and it is ignored on restore.
#pragma once

#include <cstdint>
#include <string>

namespace ensemble {

/** What finished, so the editor recognises an outcome without reading its sentence. */
enum class Outcome : int32_t {
    None = 0,         // nothing finished yet: a request waits or runs, or nothing was asked
    Loaded = 1,       // a song was loaded
    Estimated = 2,    // a tempo estimate was applied to source_bpm
    Generated = 3,    // the adapted fragment and the three proposals are ready
    ExportedWav = 4,  // the result was written as one WAV file
    ExportedCuts = 5, // the slices were written into a new folder
    Failed = 6,       // the request failed; the message says why
    Cancelled = 7,    // the request was cancelled or superseded by an edit
};

/** Whether `value` names a kind above; an info text naming anything else is refused whole. The
    switch has no default, so a kind added above and not here is a -Wswitch warning instead of
    a reader that silently drops every text reporting it. */
constexpr bool isOutcome(int32_t value) {
    switch (static_cast<Outcome>(value)) {
    case Outcome::None:
    case Outcome::Loaded:
    case Outcome::Estimated:
    case Outcome::Generated:
    case Outcome::ExportedWav:
    case Outcome::ExportedCuts:
    case Outcome::Failed:
    case Outcome::Cancelled:
        return true;
    }
    return false;
}

/** The last kind. Kinds are numbered in order, so tests go through every one up to it and take the
    number after it for a kind that does not exist. */
inline constexpr Outcome kNewestOutcome = Outcome::Cancelled;
static_assert(isOutcome(static_cast<int32_t>(kNewestOutcome)) &&
                  !isOutcome(static_cast<int32_t>(kNewestOutcome) + 1),
              "kNewestOutcome must name the last outcome kind");

struct InfoRecord {
    int32_t status = 0; // StatusCode, as an integer
    float progress = 0.0f;
    float duration = 0.0f;
    float position = 0.0f;
    int32_t dirty = 1; // non-zero: results missing or out of date
    float start = 0.0f;
    float end = 0.0f;
    float sourceBpm = 0.0f;
    uint32_t estimateCounter = 0;
    int32_t estimateApplied = 0; // non-zero: the last estimate was written to source_bpm
    std::string message;
    /** Serial of the editor request that `status`, `message` and `outcome` answer (the serial
        the request carried, see CommandValue.hpp); 0 for what the host or the engine started. */
    uint32_t requestSerial = 0;
    Outcome outcome = Outcome::None;
};

/** The info text of `record`. */
std::string formatInfoRecord(const InfoRecord& record);

/** Reads an info text into `record`. False, leaving `record` untouched, unless all twelve numbers
    convert, each integer within its field's range, each float finite and the outcome a known
    kind: a damaged text changes nothing. Independent of the process's numeric locale. Leading
    white space of the message is skipped. */
bool parseInfoRecord(const char* text, InfoRecord& record);

/** A float as a default-configured output stream writes it (6 significant digits: 100, 0.25,
    184.322, 1e-05), independent of the process locale. */
std::string formatFloat(float value);

} // namespace ensemble
