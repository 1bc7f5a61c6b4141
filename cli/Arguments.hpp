// Reading option values of the snipwright tool.
#pragma once

#include <cmath>
#include <cstdlib>

/** The whole of `text` as a finite number that fits a 32-bit float; false for anything else
    (empty, trailing characters, nan, inf, out of range), which the commands treat as bad usage. */
inline bool parseNumber(const char* text, float& number) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value))
        return false;
    number = static_cast<float>(value);
    return std::isfinite(number);
}
