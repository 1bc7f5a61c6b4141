// A numeric locale whose decimal separator is a comma, as hosts running in many European
// languages have: numbers the plug-in writes with a point must still read back the same.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace testsupport {

/** Switches LC_NUMERIC to a locale whose decimal separator is a comma, building one with
    localedef into the test's temporary folder when the system has none. */
inline bool useCommaDecimalLocale() {
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        return true;
#if defined(_WIN32)
    // Windows names its locales by language and country, and needs nothing built.
    return std::setlocale(LC_NUMERIC, "German_Germany.1252") != nullptr ||
           std::setlocale(LC_NUMERIC, "de-DE") != nullptr;
#else
    const std::string folder = ::testing::TempDir() + "snipwright-locales";
    const std::string command = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder +
                                "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
#endif
}

/** The comma locale for its lifetime when it can be had (`active()`), then the previous one. */
class ScopedCommaDecimalLocale {
public:
    ScopedCommaDecimalLocale()
        : saved_(std::setlocale(LC_NUMERIC, nullptr)), active_(useCommaDecimalLocale()) {}
    ~ScopedCommaDecimalLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    ScopedCommaDecimalLocale(const ScopedCommaDecimalLocale&) = delete;
    ScopedCommaDecimalLocale& operator=(const ScopedCommaDecimalLocale&) = delete;

    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_;
};

} // namespace testsupport
