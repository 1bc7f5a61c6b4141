// snipwright: the engine of the plug-in on the command line.
#include "Commands.hpp"
#include "Utf8Arguments.hpp"

#include "audiofile/SystemFiles.hpp"
#include "engine/Version.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* kUsage = "Usage: snipwright COMMAND [ARGS]\n"
                     "\n"
                     "Commands:\n"
                     "  info SONG                          print rate, frames, seconds and peak as JSON\n"
                     "  bpm SONG --start S --end E         estimate the tempo of a fragment\n"
                     "  render SONG --out DIR [options]    write the adapted fragment, proposals and slices\n"
                     "\n"
                     "Render options (defaults as in the plug-in; values are clamped to its ranges):\n"
                     "  --start S --end E      fragment in seconds (0, 8)\n"
                     "  --source_bpm B         fragment tempo; estimated from the fragment when absent\n"
                     "  --tempo B              target tempo (100)\n"
                     "  --pitch ST             transposition in semitones, -12..12 (0)\n"
                     "  --slices N             0: 4 slices, 1: 8, 2: 16 (1)\n"
                     "  --mode M               0 LOOP, 1 CORTES, 2 CONTRATIEMPO (0)\n"
                     "  --seed N               0..9999 (1)\n"
                     "  --fade MS              slice fades, 1..40 ms (5)\n"
                     "  --length PCT           slice length, 25..100 % (100)\n"
                     "  --reverse 0|1          play the fragment backwards (0)\n"
                     "  --tone PCT             -100 darker .. 100 brighter (0)\n"
                     "  --output DB            gain of the written files, -36..0 dB (-12)\n"
                     "\n"
                     "Options:\n"
                     "  -h, --help     show this help and exit\n"
                     "  -V, --version  show the version and exit\n";

} // namespace

int usageError() {
    std::fputs(kUsage, stderr);
    return 2;
}

/** A render holds many large buffers (the stretch, four results and the slices). The other
    commands hold one, the song, whose loaders ask for huge pages for it themselves, so for them
    the restart would only add its own cost. */
bool wantsLargePages(char** argv) {
    return std::strcmp(argv[1], "render") == 0;
}

int main(int systemArgc, char** systemArgv) {
    if (systemArgc < 2)
        return usageError();
    if (wantsLargePages(systemArgv))
        ensemble::restartWithLargePages(systemArgv);
    std::vector<std::string> arguments = utf8Arguments(systemArgc, systemArgv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());
    char** argv = pointers.data();
    if (argc < 2)
        return usageError();
    const char* command = argv[1];
    if (std::strcmp(command, "-h") == 0 || std::strcmp(command, "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::strcmp(command, "-V") == 0 || std::strcmp(command, "--version") == 0) {
        std::printf("snipwright %s\n", SNIPWRIGHT_VERSION);
        return 0;
    }
    // "snipwright COMMAND --help" asks for the same text.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (std::strcmp(command, "info") == 0)
        return runInfoCommand(argc - 2, argv + 2);
    if (std::strcmp(command, "bpm") == 0)
        return runBpmCommand(argc - 2, argv + 2);
    if (std::strcmp(command, "render") == 0)
        return runRenderCommand(argc - 2, argv + 2);
    return usageError();
}
