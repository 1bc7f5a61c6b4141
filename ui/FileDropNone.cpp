// Systems without a drop target for songs yet (macOS): the editor takes no drops there.
#include "FileDrop.hpp"

namespace editor {

bool startFileDrop(uintptr_t, FileDropHandlers) {
    return false;
}

void continueFileDrop() {}

void endFileDrop(uintptr_t) {}

} // namespace editor
