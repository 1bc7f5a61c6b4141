/*
 * Holds the wording for help and for mistakes in the command line. helpText() walks the parameter
 * table and adds one optionLine() for each render option, so the ranges and defaults shown follow
 * the table. usageError() prints a problem with the short usage and hands back the exit code,
 * which a command can return directly.
 */
#include "Usage.hpp"

#include "Arguments.hpp"

#include "engine/Messages.hpp"
#include "engine/Parameters.hpp"

#include <cstdio>

namespace {

const char* const kShortUsage = "Usage: snipwright info SONG\n"
                                "       snipwright bpm SONG --start S --end E\n"
                                "       snipwright render SONG --out DIR [options]\n"
                                "Run 'snipwright --help' for the options.\n";

/** The help's line for a render option: the meaning its row gives, then the row's range and
    default. */
std::string optionLine(const ensemble::ParameterInfo& info) {
    std::string left = std::string("  --") + info.symbol + " " + info.cli.value;
    // Pads to 25 characters but leaves at least one space: 11 characters become 25, while 30
    // become 31 and push the meaning to the right.
    left.resize(std::max<size_t>(left.size() + 1, 25), ' ');
    // The space belongs to the unit, so a parameter without one shows no gap before the default.
    const std::string unit = info.unit[0] != '\0' ? std::string(" ") + info.unit : std::string();
    return left + info.cli.meaning + ", " + numberText(info.min) + ".." + numberText(info.max) + unit +
           " (default " + numberText(info.def) + ")\n";
}

} // namespace

std::string helpText() {
    std::string text =
        "Usage: snipwright COMMAND [ARGS]\n"
        "\n"
        "Commands:\n"
        "  info SONG                          print rate, frames, seconds, channels, sample\n"
        "                                     format and peak as JSON\n"
        "  bpm SONG --start S --end E         estimate the tempo of a fragment\n"
        "  render SONG --out DIR [options]    write the adapted fragment, proposals and slices\n"
        "\n"
        "Render options (as the plug-in's parameters; a value outside its range is refused):\n";
    // Rows without a render option are skipped; the others appear in table order.
    for (const ensemble::ParameterInfo& info : ensemble::kParameterTable)
        if (ensemble::hasRenderOption(info))
            text += optionLine(info);
    text += "Without --end the fragment ends at 8 s, or at the song's end if it is shorter.\n"
            "A value may follow its option or be joined to it: --start 5 or --start=5. Each option\n"
            "is given at most once.\n"
            "\n"
            "Options:\n"
            "  -h, --help     show this help and exit\n"
            "  -V, --version  show the version and exit\n"
            "\n"
            "Mistakes in the command line are reported in English, as in this help. What goes wrong\n"
            "with a song or a folder is reported with the plug-in's own messages, which are in Spanish\n"
            "(for example \"" +
            std::string(ensemble::kMsgSelectionTooShort) + "\").\n";
    return text;
}

// takeValue() returns this text as its problem, so it takes the same path as a missing value.
std::string repeatedOptionProblem(const std::string& option) {
    return option + " is given more than once";
}

// The problem is passed through %s, so a '%' typed by the user is printed as it is. Writing to
// stderr keeps the message out of the JSON on stdout.
int usageError(const std::string& problem) {
    std::fprintf(stderr, "snipwright: %s\n%s", problem.c_str(), kShortUsage);
    return 2;
}
