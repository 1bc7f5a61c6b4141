// OLE drop target for Windows. The framework's view takes no drops of its own, so the view is
// registered with RegisterDragDrop; OLE then calls the target on the main thread, from the
// message loop the host already runs, and nothing is left for the idle tick to do.
#include "FileDropWindows.hpp"
#include "CountedComObject.hpp"

#include <shellapi.h>

#include <map>
#include <new>
#include <string>
#include <utility>

namespace editor {

namespace {

std::string utf8(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

FORMATETC fileListFormat() {
    return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

class FileDropTarget final : public CountedComObject<IDropTarget> {
public:
    FileDropTarget(HWND view, FileDropHandlers handlers) : view_(view), handlers_(std::move(handlers)) {}

    /** The editor is closing: a reference OLE still holds must not reach it any more. */
    void detach() { handlers_ = FileDropHandlers(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == IID_IUnknown || id == IID_IDropTarget) {
            *out = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
        FORMATETC format = fileListFormat();
        carriesFiles_ = data != nullptr && data->QueryGetData(&format) == S_OK;
        *effect = effectAt(point, *effect);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL point, DWORD* effect) override {
        *effect = effectAt(point, *effect);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE DragLeave() override {
        carriesFiles_ = false;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
        *effect = effectAt(point, *effect);
        carriesFiles_ = false;
        if (*effect == DROPEFFECT_NONE)
            return S_OK;
        std::string path;
        FORMATETC format = fileListFormat();
        STGMEDIUM medium = {};
        if (data->GetData(&format, &medium) == S_OK) {
            if (medium.tymed == TYMED_HGLOBAL)
                path = firstFileOfDrop(static_cast<HDROP>(medium.hGlobal));
            ::ReleaseStgMedium(&medium);
        }
        if (path.empty()) {
            *effect = DROPEFFECT_NONE;
            return S_OK;
        }
        // Kept in a local: loading may close the editor, which detaches this target.
        const auto dropped = handlers_.dropped;
        if (dropped)
            dropped(path);
        return S_OK;
    }

private:
    /** Copy where a file may land (the song is read, never moved), nothing elsewhere. */
    DWORD effectAt(POINTL point, DWORD allowed) const {
        if (!carriesFiles_ || !(allowed & DROPEFFECT_COPY) || !handlers_.accepts)
            return DROPEFFECT_NONE;
        POINT client = {point.x, point.y};
        if (!::ScreenToClient(view_, &client))
            return DROPEFFECT_NONE;
        return handlers_.accepts(client.x, client.y) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }

    HWND view_;
    FileDropHandlers handlers_;
    bool carriesFiles_ = false;
};

/** The registered targets by view: a host may show the editors of several instances at once. */
std::map<HWND, FileDropTarget*> gTargets;

} // namespace

std::string firstFileOfDrop(HDROP files) {
    if (files == nullptr || ::DragQueryFileW(files, 0xFFFFFFFF, nullptr, 0) == 0)
        return std::string();
    const UINT length = ::DragQueryFileW(files, 0, nullptr, 0);
    if (length == 0)
        return std::string();
    std::wstring name(static_cast<size_t>(length) + 1, L'\0');
    const UINT copied = ::DragQueryFileW(files, 0, &name[0], length + 1);
    name.resize(copied);
    return utf8(name);
}

IDropTarget* newFileDropTarget(HWND view, FileDropHandlers handlers) {
    return new (std::nothrow) FileDropTarget(view, std::move(handlers));
}

bool startFileDrop(uintptr_t nativeView, FileDropHandlers handlers) {
    const HWND view = reinterpret_cast<HWND>(nativeView);
    if (view == nullptr || !::IsWindow(view) || gTargets.count(view) != 0)
        return false;
    // As for the drag-out: the host's main thread is normally a single-threaded apartment with
    // OLE running already, and one that chose the multi-threaded kind takes no drops.
    if (FAILED(::OleInitialize(nullptr)))
        return false;
    auto* target = static_cast<FileDropTarget*>(newFileDropTarget(view, std::move(handlers)));
    if (target == nullptr || FAILED(::RegisterDragDrop(view, target))) {
        if (target != nullptr)
            target->Release();
        ::OleUninitialize();
        return false;
    }
    gTargets[view] = target;
    return true;
}

void continueFileDrop() {}

void endFileDrop(uintptr_t nativeView) {
    const HWND view = reinterpret_cast<HWND>(nativeView);
    const auto found = gTargets.find(view);
    if (found == gTargets.end())
        return;
    FileDropTarget* target = found->second;
    gTargets.erase(found);
    target->detach();
    // Fails harmlessly when the view is gone already, and its registration with it.
    ::RevokeDragDrop(view);
    target->Release();
    ::OleUninitialize();
}

} // namespace editor
