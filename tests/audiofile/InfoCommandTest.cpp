/*
 * Runs the info command as a user would and pins its exit code and both output streams: 0 with one
 * JSON line, 1 with a load error, 2 with the usage text. Each test works in its own scratch
 * directory.
 */
#include "support/CliRun.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

namespace {

using testsupport::Bytes;
using testsupport::runCli;
using testsupport::ScratchDir;
using testsupport::shellQuoted;

TEST(InfoCommand, PrintsRateFramesSecondsAndPeak) {
    ScratchDir dir("info-ok");
    Bytes data;
    // 1600 mono samples at 16000 Hz last exactly 0.1 s, the shortest length accepted. 0xC000 is
    // -16384 as a signed 16-bit value, and -16384 / 32768 = -0.5; the expected 0.5 shows that the
    // peak is an absolute value.
    for (int i = 0; i < 1600; ++i)
        testsupport::appendLe(data, i == 700 ? 0xC000 : 0x1000, 2); // peak -0.5 at one frame
    testsupport::writeFile(dir.file("a.wav"), testsupport::wavFile({1, 1, 16000, 16}, data));
    const auto run = runCli(dir, "info " + shellQuoted(dir.file("a.wav")));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "{\"rate\":16000,\"frames\":1600,\"seconds\":0.1,\"peak\":0.5}\n");
    EXPECT_EQ(run.err, "");
}

TEST(InfoCommand, LoadFailurePrintsOnlyTheMessage) {
    ScratchDir dir("info-fail");
    // Each file fails at a different stage: 43 bytes is one less than a plain WAV header, a run of
    // 0x55 holds no MP3 frame sync, and 1599 samples fall one short of 0.1 s.
    const struct {
        const char* name;
        Bytes content;
        const char* message;
    } cases[] = {
        {"short.wav", Bytes(43, 0), "Audio vacio o mayor de 256 MB."},
        {"noise.mp3", Bytes(5000, 0x55), "MP3 invalido o danado."},
        {"brief.wav", testsupport::wavFile({1, 1, 16000, 16}, Bytes(2 * 1599, 0)),
         "Importa una frase entre 0.1 y 600 segundos."},
    };
    for (const auto& c : cases) {
        testsupport::writeFile(dir.file(c.name), c.content);
        const auto run = runCli(dir, "info " + shellQuoted(dir.file(c.name)));
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(run.err, std::string(c.message) + "\n") << c.name;
    }
    const auto missing = runCli(dir, "info " + shellQuoted(dir.file("missing.wav")));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "No se pudo abrir el audio. Localiza el archivo de nuevo.\n");
}

TEST(InfoCommand, BadUsageExitsWith2) {
    ScratchDir dir("info-usage");
    // Neither a.wav nor b.wav is created, so 2 rather than 1 shows that the arguments are refused
    // before a load error is reported.
    for (const char* arguments : {"info", "info a.wav b.wav", "info --frames"}) {
        const auto run = runCli(dir, arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        EXPECT_NE(run.err.find("Usage"), std::string::npos) << arguments;
    }
}

} // namespace
