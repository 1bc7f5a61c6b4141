// Reading option values of the snipwright tool.
#pragma once

#include <string>

/** The whole of `text` as a finite number that fits a 32-bit float; false for anything else
    (empty, trailing characters, nan, inf, out of range), which the commands treat as bad usage. */
bool parseNumber(const char* text, float& number);

/** Reads the value `text` given to `option` for parameter `index`. Values are never clamped or
    rounded: a value outside the parameter's range, or a fraction where it takes whole numbers,
    is refused. Empty on success, else the problem, naming the allowed values. */
std::string readParameterValue(const char* option, const char* text, int index, float& value);

/** `--start` or `--end` given as `seconds`, checked against a song of `songSeconds`: empty when
    the song reaches that far, else the problem. */
std::string checkWithinSong(const char* option, float seconds, float songSeconds);

/** A number as the help and the messages print it: the shortest text that reads back as it. */
std::string numberText(float value);
