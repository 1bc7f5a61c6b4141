// Subcommands of the snipwright tool. Each gets the arguments after its own name and returns
// the process exit code: 0 success, 1 the operation failed (message on stderr), 2 bad usage.
#pragma once

int runInfoCommand(int argc, char** argv);
int runBpmCommand(int argc, char** argv);
int runRenderCommand(int argc, char** argv);
