#include "InfoRecord.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>

namespace ensemble {

namespace {

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

/** Reads the numbers of the text's head in order; each must end at white space or at the end of
    the head. std::from_chars never consults the locale, so a comma locale cannot misread them. */
class FieldCursor {
public:
    FieldCursor(const char* begin, const char* end) : cursor_(begin), end_(end) {}

    template <typename Integer> bool integer(Integer& value) {
        skipBlanks();
        long long read = 0;
        const auto [next, error] = std::from_chars(cursor_, end_, read);
        if (error != std::errc() || !endsField(next) ||
            read < static_cast<long long>(Limits<Integer>::lowest) ||
            read > static_cast<long long>(Limits<Integer>::highest))
            return false;
        value = static_cast<Integer>(read);
        cursor_ = next;
        return true;
    }

    /** "nan" and "inf" read as numbers; they would reach the mirrors and the host, so they are
        refused like text that is no number. */
    bool number(float& value) {
        skipBlanks();
        float read = 0.0f;
        const auto [next, error] = std::from_chars(cursor_, end_, read);
        if (error != std::errc() || !endsField(next) || !std::isfinite(read))
            return false;
        value = read;
        cursor_ = next;
        return true;
    }

    /** Everything after the numbers, leading white space skipped. */
    std::string rest() {
        skipBlanks();
        return std::string(cursor_, end_);
    }

private:
    template <typename Integer> struct Limits {
        static constexpr long long lowest = static_cast<long long>(std::numeric_limits<Integer>::min());
        static constexpr long long highest = static_cast<long long>(std::numeric_limits<Integer>::max());
    };

    bool endsField(const char* at) const { return at == end_ || isBlank(*at); }
    void skipBlanks() {
        while (cursor_ != end_ && isBlank(*cursor_))
            ++cursor_;
    }

    const char* cursor_;
    const char* end_;
};

/** The start of the last space-separated word before `end`, or nullptr when there is none. */
const char* lastWord(const char* begin, const char* end) {
    const char* space = end;
    while (space != begin && space[-1] != ' ')
        --space;
    if (space == begin || space == end)
        return nullptr;
    return space;
}

} // namespace

std::string formatFloat(float value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

std::string formatInfoRecord(const InfoRecord& r) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << r.status << ' ' << r.progress << ' ' << r.duration << ' ' << r.position << ' ' << r.dirty << ' '
        << r.start << ' ' << r.end << ' ' << r.sourceBpm << ' ' << r.estimateCounter << ' '
        << r.estimateApplied << ' ' << r.message << ' ' << r.requestSerial << ' '
        << static_cast<int32_t>(r.outcome);
    return out.str();
}

bool parseInfoRecord(const char* text, InfoRecord& record) {
    if (text == nullptr)
        return false;
    const char* const begin = text;
    const char* const end = text + std::strlen(text);

    // The two trailing numbers first: the message between them and the head may hold anything.
    const char* outcomeWord = lastWord(begin, end);
    if (outcomeWord == nullptr)
        return false;
    const char* serialWord = lastWord(begin, outcomeWord - 1);
    if (serialWord == nullptr)
        return false;
    InfoRecord read;
    int32_t outcome = 0;
    FieldCursor tail(serialWord, end);
    if (!tail.integer(read.requestSerial) || !tail.integer(outcome) || !tail.rest().empty() ||
        !isOutcome(outcome))
        return false;
    read.outcome = static_cast<Outcome>(outcome);

    FieldCursor head(begin, serialWord - 1);
    if (!(head.integer(read.status) && head.number(read.progress) && head.number(read.duration) &&
          head.number(read.position) && head.integer(read.dirty) && head.number(read.start) &&
          head.number(read.end) && head.number(read.sourceBpm) && head.integer(read.estimateCounter) &&
          head.integer(read.estimateApplied)))
        return false;
    read.message = head.rest();
    record = std::move(read);
    return true;
}

} // namespace ensemble
