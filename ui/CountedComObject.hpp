// The COM reference count shared by the editor's OLE objects (the drag-out's data object and drop
// source, the drop target). Windows only.
#pragma once

#include <windows.h>

#include <atomic>

/** The COM reference count of an object on the heap, freed by its last Release. OLE may hand
    the object to a process on the other side of a drag, whose references come and go through the
    apartment's proxies, so the count is atomic. */
template <typename Interface> class CountedComObject : public Interface {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return references_.fetch_add(1) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = references_.fetch_sub(1) - 1;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    CountedComObject() = default;
    virtual ~CountedComObject() = default;

private:
    std::atomic<ULONG> references_{1};
};
