/*
 * Turns the words of a command line into option names, values and checked numbers. A command loops
 * on next() and, for an option, calls takeValue(), then readParameterValue() if the value is a
 * number. Problems travel as strings, empty meaning none, and the first one found ends up in
 * usageError().
 */
#include "Arguments.hpp"

#include "Usage.hpp"

#include "engine/Parameters.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

bool parseNumber(const char* text, float& number) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // "12s" is refused because strtod stops at the s, and empty text because it reads nothing.
    if (end == text || *end != '\0' || !std::isfinite(value))
        return false;
    number = static_cast<float>(value);
    // 1e39 fits a double but not a float, so the narrowed number is checked again.
    return std::isfinite(number);
}

std::string numberText(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string readParameterValue(const char* option, const char* text, int index, float& value) {
    if (!parseNumber(text, value))
        return std::string(option) + " needs a number, not '" + text + "'";
    const ensemble::ParameterInfo& info = ensemble::kParameters[index];
    const bool whole = (info.hints & ensemble::kHintInteger) != 0;
    // Both bounds are allowed. A refused number stays in `value`, so callers must stop on a
    // problem.
    if (value >= info.min && value <= info.max && (!whole || value == std::round(value)))
        return {};
    const std::string unit = info.unit[0] != '\0' ? std::string(" ") + info.unit : std::string();
    return std::string(option) + " " + text + " is not allowed: " + (whole ? "a whole number " : "") +
           "from " + numberText(info.min) + " to " + numberText(info.max) + unit;
}

std::string checkWithinSong(const char* option, float seconds, float songSeconds) {
    if (seconds <= songSeconds)
        return {};
    return std::string(option) + " " + numberText(seconds) + " is past the end of the song: from 0 to " +
           numberText(songSeconds) + " s";
}

bool CommandArguments::next() {
    if (++index_ >= argc_)
        return false;
    word_ = argv_[index_];
    // Only a long option joins its value: a plain argument such as a song named "a=b.wav" is
    // taken whole.
    const size_t equals = word_.rfind("--", 0) == 0 ? word_.find('=') : std::string::npos;
    joined_ = equals != std::string::npos;
    if (joined_) {
        // The split is at the first '=', so "--out=a=b" gives the value "a=b".
        joinedValue_ = word_.substr(equals + 1);
        word_.resize(equals);
    }
    return true;
}

std::string CommandArguments::takeValue(std::string& value, const char* needed) {
    // The name is recorded without its joined value, so "--start 5 --start=6" is caught.
    if (!taken_.insert(word_).second)
        return repeatedOptionProblem(word_);
    if (joined_) {
        value = joinedValue_;
        return {};
    }
    if (index_ + 1 >= argc_)
        return word_ + " needs " + needed;
    // Taken as it stands, even with a leading '-': "--start -5" gives "-5". Moving the index keeps
    // next() from reading the value as an argument.
    value = argv_[++index_];
    return {};
}
