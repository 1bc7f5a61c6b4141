// snipwright: the engine of the plug-in on the command line.
#include "Commands.hpp"

#include <cstdio>
#include <cstring>

namespace {

const char* kUsage = "Usage: snipwright COMMAND [ARGS]\n"
                     "\n"
                     "Commands:\n"
                     "  info SONG                          print rate, frames, seconds and peak as JSON\n"
                     "  bpm SONG --start S --end E         estimate the tempo of a fragment\n"
                     "  render SONG --out DIR [options]    write the adapted fragment, proposals and slices\n"
                     "\n"
                     "Options:\n"
                     "  -h, --help     show this help and exit\n"
                     "  -V, --version  show the version and exit\n";

} // namespace

int usageError() {
    std::fputs(kUsage, stderr);
    return 2;
}

int main(int argc, char** argv) {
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
    if (std::strcmp(command, "info") == 0)
        return runInfoCommand(argc - 2, argv + 2);
    if (std::strcmp(command, "bpm") == 0)
        return runBpmCommand(argc - 2, argv + 2);
    if (std::strcmp(command, "render") == 0)
        return runRenderCommand(argc - 2, argv + 2);
    return usageError();
}
