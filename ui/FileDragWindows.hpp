// The COM objects of the Windows drag-out, apart from the drag itself so that a test can hold
// them as a drop target does. Windows only.
#pragma once

#include <windows.h>

#include <ole2.h>

#include <string>

/** A DROPFILES block naming one file (`path` in UTF-16 with backslashes), as receivers of CF_HDROP
    read it; nullptr when it cannot be allocated. */
HGLOBAL dropFilesFor(const std::wstring& path);

/** A data object offering `files`, a DROPFILES block it takes over, as CF_HDROP and nothing else.
    It holds one reference, the caller's, and lives on the heap: a drop target may keep a
    reference after the drag has ended (Explorer does), and the last Release frees the object and
    the block. nullptr (the block freed) when memory runs out. */
IDataObject* newFileDataObject(HGLOBAL files);

/** A drop source that drops on the release of `button` (MK_LBUTTON and the like) and cancels on
    Escape, with one reference, freed by its last Release. nullptr when memory runs out. */
IDropSource* newFileDropSource(DWORD button);
