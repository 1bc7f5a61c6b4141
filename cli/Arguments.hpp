// Reading option values of the snipwright tool.
#pragma once

#include <set>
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

/** The arguments of one command, read one at a time. An option's value may follow it or be joined
    to it with '=' ("--start 5" or "--start=5"), and an option given twice is refused: the tool
    never guesses which of two values was meant. */
class CommandArguments {
public:
    CommandArguments(int argc, char** argv) : argc_(argc), argv_(argv) {}

    /** Moves to the next argument; false past the last. */
    bool next();

    /** The current argument; of "--name=value", the name alone. */
    const std::string& word() const { return word_; }

    bool isOption() const { return !word_.empty() && word_[0] == '-'; }

    /** Reads the current option's value: the joined one, else the next argument. Empty on success,
        else the problem: the option given a second time, or given no value ("--out needs a
        folder" for `needed` "a folder"). */
    std::string takeValue(std::string& value, const char* needed = "a value");

private:
    int argc_;
    char** argv_;
    int index_ = -1;
    std::string word_;
    bool joined_ = false;
    std::string joinedValue_;
    std::set<std::string> taken_;
};
