// The editor's OLE drop target under Wine, called as OLE calls it during a drag from a file
// manager: real data objects carrying CF_HDROP blocks, a real window for the points.
#include "ui/FileDropWindows.hpp"
#include "ui/CountedComObject.hpp"
#include "ui/FileDragWindows.hpp"

#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

/** A DROPFILES block naming `paths` in order, in UTF-16. */
HGLOBAL dropFilesNaming(const std::vector<std::wstring>& paths) {
    // Each path ends with its own zero and one more zero ends the list, so "a" and "b" give a, 0,
    // b, 0, 0. Without the last zero a reader would run on past the final name.
    std::wstring names;
    for (const std::wstring& path : paths)
        names += path + L'\0';
    names += L'\0';
    // GHND gives zeroed, movable memory: the header fields not set below stay zero, and the block
    // has to be locked to get a pointer to it.
    HGLOBAL block = ::GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    auto* header = static_cast<DROPFILES*>(::GlobalLock(block));
    // The offset counts bytes from the start of the block, so it must agree with header + 1, where
    // the names are copied.
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(header + 1, names.data(), names.size() * sizeof(wchar_t));
    ::GlobalUnlock(block);
    // The block is returned unlocked and the caller owns it. The tests hand it straight to
    // newFileDataObject.
    return block;
}

/** Text and no files, as a browser's drag of a selection offers. */
class TextDataObject final : public CountedComObject<IDataObject> {
public:
    // A refused interface leaves null in `out`; a granted one carries its own reference, which the
    // caller must release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        *out = id == IID_IUnknown || id == IID_IDataObject ? static_cast<IDataObject*>(this) : nullptr;
        if (*out == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // Formats are checked through QueryGetData, so both calls accept the same requests. With
    // pUnkForRelease null, the receiver owns the new block and frees it through ReleaseStgMedium.
    // The size counts the terminator: 7 characters and a zero take 16 bytes.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        const std::wstring text = L"Canci\u00f3n";
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = ::GlobalAlloc(GHND, (text.size() + 1) * sizeof(wchar_t));
        medium->pUnkForRelease = nullptr;
        std::memcpy(::GlobalLock(medium->hGlobal), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        ::GlobalUnlock(medium->hGlobal);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        // `tymed` is a set of bits, so a request that lists other media besides global memory is
        // accepted too.
        return format->cfFormat == CF_UNICODETEXT && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    // With no enumerator, a target can learn what is offered only by asking for a format with
    // QueryGetData or GetData.
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

/** A window at a known place of the screen standing for the editor's view, whose waveform is its
    left half (message-only: Wine makes no other window without a display), and what the drop
    target told the editor. */
class FileDropWindows : public ::testing::Test {
protected:
    static constexpr int kLeft = 100, kTop = 200, kWidth = 400, kHeight = 300;

    void SetUp() override {
        // OLE must be started on this thread before a drop target can be registered. SUCCEEDED
        // also accepts S_FALSE, the answer when it was already started.
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        view_ = ::CreateWindowExW(0, L"STATIC", L"editor", WS_POPUP, kLeft, kTop, kWidth, kHeight,
                                  HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(view_, nullptr);
    }

    // Runs even when SetUp failed, hence the null check. The window goes before OLE is shut down.
    void TearDown() override {
        if (view_ != nullptr)
            ::DestroyWindow(view_);
        ::OleUninitialize();
    }

    // Both callbacks capture the fixture, so a target holding them must not outlive the test. The
    // first records the point and accepts x below 200, whatever y is: 30 is on the waveform, 300
    // is not.
    editor::FileDropHandlers handlers() {
        return {[this](int x, int y) {
                    asked.push_back({x, y});
                    return x < kWidth / 2;
                },
                [this](const std::string& path) { dropped.push_back(path); }};
    }

    /** A point of the screen `x`, `y` pixels into the view. */
    static POINTL onView(int x, int y) { return {kLeft + x, kTop + y}; }

    HWND view_ = nullptr;
    std::vector<POINT> asked;
    std::vector<std::string> dropped;
};

const std::wstring kSong = L"C:\\M\u00fasica\\Canci\u00f3n de la ma\u00f1ana.wav";
const std::wstring kOtherSong = L"C:\\M\u00fasica\\otra.mp3";
// 3 + 300 + 4 = 307 characters, against a MAX_PATH of 260, so a fixed buffer of that size would
// cut the name.
const std::wstring kLongPath = L"C:\\" + std::wstring(300, L'a') + L".wav";
const std::string kLongPathUtf8 = "C:\\" + std::string(300, 'a') + ".wav";
// The literal is split after \xb1 because the "a" that follows is a hex digit and would be read as
// part of the escape.
const std::string kSongUtf8 = "C:\\M\xc3\xbasica\\Canci\xc3\xb3n de la ma\xc3\xb1"
                              "ana.wav";

TEST_F(FileDropWindows, TheFirstFileDroppedOnTheWaveformReachesTheEditorAndNothingElse) {
    constexpr DWORD kAny = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    struct Case {
        const char* what;
        std::vector<std::wstring> files; // none: a data object with text only
        int overX, dropX;                // where on the view (the waveform is its left half)
        DWORD allowed;                   // the effects the drag source allows
        // Kept apart from `dropped` because the two can disagree: a drag accepted at x = 30 and
        // let go at x = 350 answers copy while moving, yet delivers nothing.
        DWORD effectOver;                // the answer while the drag moves over the view
        std::string dropped;             // the path the editor gets (UTF-8); empty: none
    };
    const Case cases[] = {
        {"a song with accents", {kSong}, 30, 40, kAny, DROPEFFECT_COPY, kSongUtf8},
        {"several files: the first",
         {kSong, kOtherSong, L"C:\\notas.txt"},
         30,
         40,
         kAny,
         DROPEFFECT_COPY,
         kSongUtf8},
        {"a path longer than MAX_PATH", {kLongPath}, 30, 40, kAny, DROPEFFECT_COPY, kLongPathUtf8},
        {"text, no files", {}, 30, 40, kAny, DROPEFFECT_NONE, ""},
        {"a file outside the waveform", {kSong}, 300, 300, kAny, DROPEFFECT_NONE, ""},
        {"a file leaving the waveform before the drop", {kSong}, 30, 350, kAny, DROPEFFECT_COPY, ""},
        {"a source that only moves", {kSong}, 30, 40, DROPEFFECT_MOVE, DROPEFFECT_NONE, ""},
    };
    // Each case gets a new target, so no state of an earlier drag carries over; only the fixture's
    // lists are shared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dropped.clear();
        IDropTarget* target = editor::newFileDropTarget(view_, handlers());
        ASSERT_NE(target, nullptr);
        IDataObject* data =
            c.files.empty() ? new TextDataObject() : newFileDataObject(dropFilesNaming(c.files));
        ASSERT_NE(data, nullptr);

        // `effect` goes in as what the source allows and comes out as the target's answer. It is
        // reset before each call, or the previous answer would pass for the allowed set.
        DWORD effect = c.allowed;
        ASSERT_EQ(target->DragEnter(data, MK_LBUTTON, onView(c.overX, 60), &effect), S_OK);
        EXPECT_EQ(effect, c.effectOver) << "at the entry";
        effect = c.allowed;
        ASSERT_EQ(target->DragOver(MK_LBUTTON, onView(c.overX, 70), &effect), S_OK);
        EXPECT_EQ(effect, c.effectOver) << "moving over the view";
        effect = c.allowed;
        // The key state is 0 because the button has been released by the time of a drop.
        ASSERT_EQ(target->Drop(data, 0, onView(c.dropX, 70), &effect), S_OK);
        EXPECT_EQ(effect, static_cast<DWORD>(c.dropped.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY))
            << "at the drop: a song is read, never moved";
        // Comparing whole lists also checks the number of calls: three dropped files must give
        // exactly one path.
        EXPECT_EQ(dropped,
                  c.dropped.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.dropped});

        data->Release();
        // A count of 0 shows that the test held the last reference to the target.
        EXPECT_EQ(target->Release(), 0u);
    }
}

TEST_F(FileDropWindows, TheEditorIsAskedInTheViewsOwnPixels) {
    IDropTarget* target = editor::newFileDropTarget(view_, handlers());
    IDataObject* data = newFileDataObject(dropFilesNaming({kSong}));
    DWORD effect = DROPEFFECT_COPY;
    // onView makes this the screen point (130, 260); the handler must receive (30, 60), with the
    // window's origin at (100, 200) taken off.
    target->DragEnter(data, MK_LBUTTON, onView(30, 60), &effect);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().x, 30);
    EXPECT_EQ(asked.back().y, 60);
    // Ends the drag without a drop, before the data object is released.
    target->DragLeave();
    data->Release();
    target->Release();
}

TEST_F(FileDropWindows, TheViewIsRegisteredWhileTheEditorIsOpen) {
    // A second target used as a probe: whether OLE accepts it for the window tells if the editor's
    // own is registered.
    IDropTarget* other = editor::newFileDropTarget(view_, handlers());
    ASSERT_TRUE(editor::startFileDrop(reinterpret_cast<uintptr_t>(view_), handlers()));
    EXPECT_FALSE(editor::startFileDrop(reinterpret_cast<uintptr_t>(view_), handlers())) << "registered twice";
    // Also shows that the refused second start left the first registration in place.
    EXPECT_EQ(::RegisterDragDrop(view_, other), DRAGDROP_E_ALREADYREGISTERED);

    editor::endFileDrop(reinterpret_cast<uintptr_t>(view_));
    EXPECT_EQ(::RegisterDragDrop(view_, other), S_OK) << "the closed editor's target is still registered";
    EXPECT_EQ(::RevokeDragDrop(view_), S_OK);
    // Registering took a reference and revoking gave it back, so only the test's own is left to
    // release.
    EXPECT_EQ(other->Release(), 0u) << "OLE kept a reference after the revoke";
}

} // namespace
