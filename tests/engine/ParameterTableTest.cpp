// The parameter rules read each row alone: a row added at the end of the table brings its own
// rules (the host may write it or not, an edit makes results or exports stale or not, the tool
// takes it as an option or not) and changes nothing for the rows before it.
#include "engine/Parameters.hpp"
#include "support/CaseNames.hpp"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

using namespace ensemble;

namespace {

/** The plug-in's table with `extra` added at the end, as the next parameter would be. */
struct ExtendedTable {
    // Holds one slot more than the plug-in's table, so the built-in rows keep their indexes and
    // the extra row has a place of its own.
    std::array<ParameterInfo, kParameterCount + 1> rows{};

    // Copies the built-in rows to indexes 0 to kParameterCount - 1, then puts `extra` at
    // kParameterCount, the first index past the built-in table.
    explicit ExtendedTable(const ParameterInfo& extra) {
        for (int i = 0; i < kParameterCount; ++i)
            rows[static_cast<size_t>(i)] = kParameters[i];
        rows[kParameterCount] = extra;
    }
    // The table is given a pointer into this object's rows, so the tests keep the ExtendedTable in
    // a local for as long as they query the table.
    ParameterTable table() const { return {rows.data(), static_cast<int>(rows.size())}; }
};

// A row to add and the answers expected for it: `input` for isInputParameter, `invalidates` for
// isInvalidatingParameter, `changesExport` for changesExportedSound. With `renderOption` true the
// option lookup must give the row's index, otherwise -1.
struct AddedRowCase {
    const char* label;
    ParameterInfo row;
    bool input;
    bool invalidates;
    bool changesExport;
    bool renderOption;
};

// A boolean row has to carry the integer hint too: the "boolean not whole" case below leaves it
// out and makes the table ill-formed.
constexpr uint32_t kSwitch = kHintAutomatable | kHintBoolean | kHintInteger;

// The expected answers nest: kEditInvalidates counts as changing exports as well, while
// kEditChangesExport leaves the results valid. Rows with an empty last field are not options of
// the tool.
const AddedRowCase kAddedRows[] = {
    {"input that reshapes the results",
     {"Swing", "trial_swing", "%", 0.0f, 100.0f, 0.0f, kHintAutomatable, kEditInvalidates, {"PCT", "swing"}},
     true,
     true,
     true,
     true},
    {"input that only changes exports",
     {"Ancho",
      "trial_width",
      "%",
      0.0f,
      100.0f,
      100.0f,
      kHintAutomatable,
      kEditChangesExport,
      {"PCT", "width"}},
     true,
     false,
     true,
     true},
    {"preview switch",
     {"Metronomo", "trial_click", "", 0.0f, 1.0f, 0.0f, kSwitch, kEditNone, {}},
     true,
     false,
     false,
     false},
    {"output",
     {"Nivel", "trial_meter", "dB", -60.0f, 0.0f, -60.0f, kHintOutput, kEditNone, {}},
     false,
     false,
     false,
     false},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AddedRowCase; failures then show the label instead of the raw bytes of the struct.
void PrintTo(const AddedRowCase& c, std::ostream* out) {
    *out << c.label;
}

class AddedParameterRow : public ::testing::TestWithParam<AddedRowCase> {};

// Asks each rule twice: with the extended table, where the row must answer as its case says, and
// without a table argument, where the same index and option must be unknown.
TEST_P(AddedParameterRow, BringsItsOwnRules) {
    const AddedRowCase& c = GetParam();
    const ExtendedTable extended(c.row);
    const ParameterTable table = extended.table();
    const int added = kParameterCount;
    // The option is the row's symbol after two dashes, for example "--trial_swing".
    const std::string option = std::string("--") + c.row.symbol;

    EXPECT_TRUE(isWellFormedTable(table));
    EXPECT_EQ(isInputParameter(added, table), c.input);
    EXPECT_EQ(isInvalidatingParameter(added, table), c.invalidates);
    EXPECT_EQ(changesExportedSound(added, table), c.changesExport);
    EXPECT_EQ(renderOptionParameter(option, table), c.renderOption ? added : -1);

    // Before the row exists, its index is past the table: nothing may write it.
    EXPECT_FALSE(isInputParameter(added));
    EXPECT_FALSE(isInvalidatingParameter(added));
    EXPECT_FALSE(changesExportedSound(added));
    EXPECT_EQ(renderOptionParameter(option), -1);
}

// Compares the answers with and without the added row for each built-in index, so no expected
// values need updating when the plug-in's own table changes.
TEST_P(AddedParameterRow, LeavesTheRowsBeforeItAlone) {
    const ExtendedTable extended(GetParam().row);
    const ParameterTable table = extended.table();
    for (int index = 0; index < kParameterCount; ++index) {
        const std::string option = std::string("--") + kParameters[index].symbol;
        // Names the parameter in any failure of this pass, since the expectations print only the
        // differing values.
        SCOPED_TRACE(kParameters[index].symbol);
        EXPECT_EQ(isInputParameter(index, table), isInputParameter(index));
        EXPECT_EQ(isInvalidatingParameter(index, table), isInvalidatingParameter(index));
        EXPECT_EQ(changesExportedSound(index, table), changesExportedSound(index));
        EXPECT_EQ(renderOptionParameter(option, table), renderOptionParameter(option));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AddedParameterRow, ::testing::ValuesIn(kAddedRows),
                         [](const ::testing::TestParamInfo<AddedRowCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and the labels contain spaces.
                             return testsupport::identifier(info.param.label);
                         });

// There is no expected answer here, because every one of these rows must make the table
// ill-formed.
struct BrokenRowCase {
    const char* label;
    ParameterInfo row;
};

// Each breaks one promise the code builds on; the rest of the row is a good input's.
const BrokenRowCase kBrokenRows[] = {
    {"default below the range",
     {"Swing", "trial_swing", "%", 0.0f, 100.0f, -1.0f, kHintAutomatable, kEditNone, {}}},
    {"default above the range",
     {"Swing", "trial_swing", "%", 0.0f, 100.0f, 101.0f, kHintAutomatable, kEditNone, {}}},
    {"no symbol", {"Swing", "", "%", 0.0f, 100.0f, 0.0f, kHintAutomatable, kEditNone, {}}},
    {"symbol taken", {"Swing", "tempo", "%", 0.0f, 100.0f, 0.0f, kHintAutomatable, kEditNone, {}}},
    {"boolean not whole",
     {"Swing", "trial_swing", "", 0.0f, 1.0f, 0.0f, kHintAutomatable | kHintBoolean, kEditNone, {}}},
    {"boolean beyond one",
     {"Swing",
      "trial_swing",
      "",
      0.0f,
      2.0f,
      0.0f,
      kHintAutomatable | kHintBoolean | kHintInteger,
      kEditNone,
      {}}},
    {"automatable output",
     {"Nivel", "trial_meter", "dB", -60.0f, 0.0f, -60.0f, kHintOutput | kHintAutomatable, kEditNone, {}}},
    {"output an edit makes stale",
     {"Nivel", "trial_meter", "dB", -60.0f, 0.0f, -60.0f, kHintOutput, kEditInvalidates, {}}},
    {"output the tool takes",
     {"Nivel", "trial_meter", "dB", -60.0f, 0.0f, -60.0f, kHintOutput, kEditNone, {"DB", "meter"}}},
    {"option without its meaning",
     {"Swing", "trial_swing", "%", 0.0f, 100.0f, 0.0f, kHintAutomatable, kEditInvalidates, {"PCT", nullptr}}},
};

void PrintTo(const BrokenRowCase& c, std::ostream* out) {
    *out << c.label;
}

class BrokenParameterRow : public ::testing::TestWithParam<BrokenRowCase> {};

// The rows of kAddedRows pass the same check in the same position, so a refusal here comes from
// the broken row. "symbol taken" needs the built-in rows as well: it fails because `tempo` is
// already among them.
TEST_P(BrokenParameterRow, MakesTheTableIllFormed) {
    const ExtendedTable extended(GetParam().row);
    EXPECT_FALSE(isWellFormedTable(extended.table()));
}

INSTANTIATE_TEST_SUITE_P(Rows, BrokenParameterRow, ::testing::ValuesIn(kBrokenRows),
                         [](const ::testing::TestParamInfo<BrokenRowCase>& info) {
                             return testsupport::identifier(info.param.label);
                         });

// The match is exact: "--temp" is too short, "--tempos" too long, and "--" leaves no symbol at
// all. "--variation" and "--dirty" have the right form and still give -1, as they are not options.
TEST(RenderOptionParameter, NeedsTheWholeSymbolAfterTwoDashes) {
    const std::pair<const char*, int> cases[] = {
        {"--tempo", kTempo}, {"--source_bpm", kSourceBpm},
        {"tempo", -1},       {"-tempo", -1},
        {"--temp", -1},      {"--tempos", -1},
        {"--", -1},          {"--variation", -1},
        {"--dirty", -1},
    };
    for (const auto& [word, index] : cases)
        EXPECT_EQ(renderOptionParameter(word), index) << word;
}

} // namespace
