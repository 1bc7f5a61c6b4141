// snipwright: the engine of the plug-in on the command line.
#include "Commands.hpp"
#include "Usage.hpp"
#include "Utf8Arguments.hpp"

#include "engine/Version.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int systemArgc, char** systemArgv) {
    // Owns the characters that the pointers below refer to, so it must stay unchanged and alive
    // until the command returns.
    std::vector<std::string> arguments = utf8Arguments(systemArgc, systemArgv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    // Ends the array with a null pointer as in a standard argv; argc is taken from the strings and
    // does not count it.
    pointers.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());
    char** argv = pointers.data();
    if (argc < 2)
        return usageError("no command given");
    const char* command = argv[1];
    if (std::strcmp(command, "-h") == 0 || std::strcmp(command, "--help") == 0) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    if (std::strcmp(command, "-V") == 0 || std::strcmp(command, "--version") == 0) {
        std::printf("snipwright %s\n", SNIPWRIGHT_VERSION);
        return 0;
    }
    // "snipwright COMMAND --help" asks for the same text.
    for (int i = 2; i < argc; ++i) {
        // Any later argument counts, even one standing where an option expects its value, so this
        // runs before the command parses anything.
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(helpText().c_str(), stdout);
            return 0;
        }
    }
    // The commands receive only what follows the program and command names.
    if (std::strcmp(command, "info") == 0)
        return runInfoCommand(argc - 2, argv + 2);
    if (std::strcmp(command, "bpm") == 0)
        return runBpmCommand(argc - 2, argv + 2);
    if (std::strcmp(command, "render") == 0)
        return runRenderCommand(argc - 2, argv + 2);
    // The leading dash only chooses the wording: "-x" is reported as an unknown option, "mix" as
    // an unknown command.
    return usageError(std::string(command[0] == '-' ? "unknown option '" : "unknown command '") + command +
                      "'");
}
