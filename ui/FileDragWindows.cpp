// The Windows side of the drag-out: an OLE drag offering the exported file as CF_HDROP with the
// copy effect only, so no modifier key can turn it into a move. DoDragDrop runs its own message
// loop until the drop or the cancel, so the host's windows keep answering as drop targets.
#include "FileDragWindows.hpp"
#include "CountedComObject.hpp"
#include "FileDrag.hpp"

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <new>
#include <string>

namespace {

/** The path as Windows writes it: UTF-16 with backslashes; empty when it is not UTF-8. */
std::wstring windowsPath(const char* path) {
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (size <= 1)
        return L"";
    std::wstring out(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &out[0], size);
    out.resize(static_cast<size_t>(size - 1));
    for (wchar_t& c : out)
        if (c == L'/')
            c = L'\\';
    return out;
}

HGLOBAL copyOf(HGLOBAL block) {
    const SIZE_T bytes = ::GlobalSize(block);
    HGLOBAL copy = ::GlobalAlloc(GHND, bytes);
    if (copy == nullptr)
        return nullptr;
    std::memcpy(::GlobalLock(copy), ::GlobalLock(block), bytes);
    ::GlobalUnlock(block);
    ::GlobalUnlock(copy);
    return copy;
}

/** Offers one file as CF_HDROP, and nothing else. */
class FileDataObject final : public CountedComObject<IDataObject> {
public:
    explicit FileDataObject(HGLOBAL files) : files_(files) {}
    ~FileDataObject() override { ::GlobalFree(files_); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == IID_IUnknown || id == IID_IDataObject) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copyOf(files_);
        medium->pUnkForRelease = nullptr;
        return medium->hGlobal != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) &&
                       format->dwAspect == DVASPECT_CONTENT
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        return ::SHCreateStdEnumFmtEtc(1, &format, out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    HGLOBAL files_;
};

/** Drops on the release of the button that started the drag, cancels on Escape. */
class FileDropSource final : public CountedComObject<IDropSource> {
public:
    explicit FileDropSource(DWORD button) : button_(button) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == IID_IUnknown || id == IID_IDropSource) {
            *out = static_cast<IDropSource*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keys) override {
        if (escapePressed)
            return DRAGDROP_S_CANCEL;
        return (keys & button_) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    DWORD button_;
};

} // namespace

HGLOBAL dropFilesFor(const std::wstring& path) {
    const size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t); // two ending NULs
    HGLOBAL block = ::GlobalAlloc(GHND, bytes);
    if (block == nullptr)
        return nullptr;
    auto* header = static_cast<DROPFILES*>(::GlobalLock(block));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<uint8_t*>(header) + sizeof(DROPFILES), path.c_str(),
                (path.size() + 1) * sizeof(wchar_t));
    ::GlobalUnlock(block);
    return block;
}

IDataObject* newFileDataObject(HGLOBAL files) {
    auto* data = new (std::nothrow) FileDataObject(files);
    if (data == nullptr)
        ::GlobalFree(files);
    return data;
}

IDropSource* newFileDropSource(DWORD button) {
    return new (std::nothrow) FileDropSource(button);
}

bool startFileDrag(uintptr_t nativeView, const char* path) {
    if (nativeView == 0 || path == nullptr || !::IsWindow(reinterpret_cast<HWND>(nativeView)))
        return false;
    const std::wstring file = windowsPath(path);
    if (file.empty())
        return false;
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // The primary button, whichever physical one it is, must be held: a drag starts only from a
    // press or a motion with it down.
    const bool swapped = ::GetSystemMetrics(SM_SWAPBUTTON) != 0;
    if (!(::GetAsyncKeyState(swapped ? VK_RBUTTON : VK_LBUTTON) & 0x8000))
        return false;

    // The host's main thread is normally a single-threaded apartment with OLE running already;
    // one that chose the multi-threaded kind cannot drag.
    const HRESULT started = ::OleInitialize(nullptr);
    if (FAILED(started))
        return false;
    bool dragged = false;
    IDataObject* data = nullptr;
    if (HGLOBAL files = dropFilesFor(file))
        data = newFileDataObject(files);
    IDropSource* source = data != nullptr ? newFileDropSource(MK_LBUTTON) : nullptr;
    if (source != nullptr) {
        DWORD effect = DROPEFFECT_NONE;
        const HRESULT result = ::DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
        dragged = result == DRAGDROP_S_DROP || result == DRAGDROP_S_CANCEL;
    }
    // Only this side's references: a drop target that still holds one frees the object later.
    if (source != nullptr)
        source->Release();
    if (data != nullptr)
        data->Release();
    ::OleUninitialize();
    return dragged;
}

// OLE runs the whole drag inside DoDragDrop.
void continueFileDrag() {}

void endFileDrag(uintptr_t nativeView) {
    (void)nativeView;
}
