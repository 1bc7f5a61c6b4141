/*
 * Checks what a host reads about the plug-in before using it: its identity, its parameter table
 * and its list of states. Each test creates its own PluginHost and compares the answers with
 * literals written out here, so the tests share nothing and can run in any order. The version is
 * the exception, built from the engine's constants. Changing a name, symbol, index or hint in the
 * plug-in therefore fails a test until the literal here is changed as well.
 */
#include "PluginHost.hpp"

#include "engine/Version.hpp"

#include <gtest/gtest.h>

using testhost::PluginHost;

TEST(Descriptor, IdentityAsTheHostSeesIt) {
    PluginHost host;
    EXPECT_EQ(host.name(), "Velmora Snipwright");
    EXPECT_EQ(host.label(), "VelmoraSnipwright");
    EXPECT_EQ(host.maker(), "Velmora");
    EXPECT_EQ(host.license(), "GPL-3.0-or-later");
    // The release the build was made for, packed as hosts read it: one byte each for minor and patch.
    EXPECT_EQ(host.version(), (uint32_t(ensemble::kVersionMajor) << 16) |
                                  (uint32_t(ensemble::kVersionMinor) << 8) |
                                  uint32_t(ensemble::kVersionPatch));
    // The first letter goes in the top byte, so the four characters make 0x56657377.
    EXPECT_EQ(host.uniqueId(), ('V' << 24) | ('e' << 16) | ('s' << 8) | 'w');
    EXPECT_EQ(host.parameterCount(), 23u);
    EXPECT_EQ(host.stateCount(), 9u);
    EXPECT_EQ(host.programName(0), "LOOP");
    EXPECT_EQ(host.programName(1), "CORTES");
    EXPECT_EQ(host.programName(2), "CONTRATIEMPO");
}

TEST(Descriptor, ParameterTableRows) {
    struct Row {
        uint32_t index;
        const char* name;
        const char* symbol;
        const char* unit;
        uint32_t hints;
    };
    // A sample of nine of the 23 parameters; the index is the position the host uses, so inserting
    // a parameter shifts the rows after it.
    const Row rows[] = {
        {0, "Inicio", "start", "s", 0x01},          {2, "BPM del fragmento", "source_bpm", "BPM", 0x01},
        {5, "Cortes", "slices", "", 0x05},          {11, "Reversa", "reverse", "", 0x05},
        {12, "Color", "tone", "%", 0x01},           {14, "Escuchar", "play", "", 0x07},
        {16, "Seguir nota MIDI", "gate", "", 0x07}, {18, "Posicion", "position", "%", 0x10},
        {22, "Pendiente", "dirty", "", 0x10},
    };
    PluginHost host;
    for (const Row& row : rows) {
        EXPECT_EQ(host.parameterName(row.index), row.name);
        EXPECT_EQ(host.parameterSymbol(row.index), row.symbol);
        EXPECT_EQ(host.parameterUnit(row.index), row.unit);
        // The exporter may add its own bits (e.g. automatable), never drop ours.
        EXPECT_EQ(host.parameterHints(row.index) & 0x17, row.hints) << row.symbol;
    }
}

TEST(Descriptor, StatesInOrderWithHints) {
    const std::pair<const char*, uint32_t> states[] = {
        {"source", 0x07}, {"generate", 0}, {"export", 0},  {"info", 0x21},
        {"cuts", 0},      {"action", 0},   {"wave", 0x21}, {"analyze", 0},
    };
    PluginHost host;
    for (uint32_t i = 0; i < 8; ++i) {
        // Keys are matched by position, so reordering the states fails even when the set of keys
        // is the same.
        EXPECT_EQ(host.stateKey(i), states[i].first);
        EXPECT_EQ(host.stateHints(i), states[i].second) << states[i].first;
    }
}
