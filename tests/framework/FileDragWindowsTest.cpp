// The drag-out's COM objects under Wine, held as a drop target holds them: a target may keep its
// reference after the drag has ended (Explorer does), so an object lives until its last Release,
// and then frees what it owns.
#include "ui/FileDragWindows.hpp"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>

namespace {

/** The first file a CF_HDROP block names. */
std::wstring firstFile(HGLOBAL block) {
    wchar_t name[MAX_PATH] = {};
    ::DragQueryFileW(static_cast<HDROP>(block), 0, name, MAX_PATH);
    return name;
}

TEST(FileDragWindows, TheDataObjectLivesUntilTheDropTargetReleasesIt) {
    const std::wstring path = L"C:\\Music\\Velmora-Snipwright.wav";
    HGLOBAL files = dropFilesFor(path);
    ASSERT_NE(files, nullptr);
    IDataObject* data = newFileDataObject(files);
    ASSERT_NE(data, nullptr);

    IUnknown* kept = nullptr; // the drop target's reference
    ASSERT_EQ(data->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&kept)), S_OK);
    EXPECT_EQ(data->Release(), 1u) << "the drag's own reference";
    ASSERT_NE(::GlobalSize(files), 0u) << "freed while the target still holds it";

    // The target reads the file after the drag, as Explorer does when it copies.
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    ASSERT_EQ(data->GetData(&format, &medium), S_OK);
    EXPECT_EQ(firstFile(medium.hGlobal), path);
    ::ReleaseStgMedium(&medium);

    EXPECT_EQ(kept->Release(), 0u);
    EXPECT_EQ(::GlobalSize(files), 0u) << "the last Release leaves the file block behind";
}

TEST(FileDragWindows, TheDropSourceCountsItsReferences) {
    IDropSource* source = newFileDropSource(MK_LBUTTON);
    ASSERT_NE(source, nullptr);
    IDropSource* kept = nullptr;
    ASSERT_EQ(source->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(&kept)), S_OK);
    EXPECT_EQ(kept, source);
    EXPECT_EQ(source->AddRef(), 3u);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->Release(), 2u);
    EXPECT_EQ(source->Release(), 1u);
    EXPECT_EQ(kept->Release(), 0u);
}

} // namespace
