// The kinds of work the worker thread runs, one per command.
#pragma once

namespace ensemble {

enum class JobKind : int { None = 0, Load = 1, Generate = 2, Analyze = 3, ExportWav = 4, ExportCuts = 5 };

} // namespace ensemble
