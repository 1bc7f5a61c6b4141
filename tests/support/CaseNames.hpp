// Names for the cases of parameterised suites. ctest lists every case under its name; without a
// name, the framework names a case by its index and shows its bytes, which hold addresses that
// change from run to run, so a case could neither be read nor picked again by name.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>

namespace testsupport {

/** `label` as a case name, which may hold only letters, digits and '_': its words joined in
    camel case ("tempo knob" -> "TempoKnob"), a '.' between digits as '_' ("0.25" -> "0_25") and
    a '-' before a digit as "Minus" ("-12" -> "Minus12"). */
inline std::string identifier(const std::string& label) {
    std::string name;
    bool wordStart = true;
    for (size_t i = 0; i < label.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(label[i]);
        const bool digitFollows =
            i + 1 < label.size() && std::isdigit(static_cast<unsigned char>(label[i + 1]));
        if (std::isalnum(c)) {
            name += wordStart ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
            wordStart = false;
        } else if (c == '.' && digitFollows && !name.empty() &&
                   std::isdigit(static_cast<unsigned char>(name.back()))) {
            name += '_';
        } else if (c == '-' && digitFollows && wordStart) {
            name += "Minus";
        } else {
            wordStart = true;
        }
    }
    return name.empty() ? "Empty" : name;
}

/** The case name of `parts` written one after another with spaces between:
    nameOf("from", 12, "by", -2.5f) -> "From12ByMinus2_5". */
template <typename... Parts> std::string nameOf(const Parts&... parts) {
    std::ostringstream text;
    ((text << parts << ' '), ...);
    return identifier(text.str());
}

/** A name generator taking each case's name from its member `label`:
    INSTANTIATE_TEST_SUITE_P(Group, Suite, Values(...), testsupport::namedBy(&Case::name)). */
template <typename Case, typename Label> auto namedBy(Label Case::*label) {
    return [label](const ::testing::TestParamInfo<Case>& info) { return identifier(info.param.*label); };
}

} // namespace testsupport
