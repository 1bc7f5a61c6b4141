// The last stretched fragment, kept on the worker so regenerating with unchanged stretch
// inputs skips the expensive time-stretch.
#pragma once

namespace ensemble {

struct StretchCache {};

} // namespace ensemble
