/*
 * Routes the global new and delete operators through two helpers, so that a test's hooks see
 * blocks as they come and go. The throwing forms of new reach allocate() through
 * allocateOrThrow(), the nothrow forms call it directly, and the delete forms end in release().
 * The hooks are atomics read afresh on each call, so a test can set or clear them while other
 * threads allocate.
 */
#include "ReplacedAllocator.hpp"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace testalloc {

std::atomic<Hook> allocationHook{nullptr};
std::atomic<Hook> releaseHook{nullptr};

} // namespace testalloc

namespace {

void* allocate(std::size_t size, std::size_t alignment = 0) {
    // malloc(0) may return null, which allocateOrThrow() would take for exhausted memory; one byte
    // gives a zero-size new a block of its own.
    if (size == 0)
        size = 1;
    // aligned_alloc takes a size that is a multiple of the alignment, hence the rounding up: 100
    // bytes at alignment 64 become 163 / 64 * 64 = 128. The default alignment of 0 selects malloc.
    void* memory = alignment > alignof(std::max_align_t)
                       ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                       : std::malloc(size);
    // A hook that itself uses new comes back here and is called again, so it must not allocate
    // without guarding against that.
    if (memory != nullptr)
        if (testalloc::Hook hook = testalloc::allocationHook.load())
            hook(memory);
    return memory;
}

void release(void* memory) noexcept {
    // Deleting null is legal and must do nothing; returning here also keeps null from the hook.
    if (memory == nullptr)
        return;
    if (testalloc::Hook hook = testalloc::releaseHook.load())
        hook(memory);
    // free() takes blocks from both malloc and aligned_alloc, so the delete forms can ignore their
    // size and alignment arguments.
    std::free(memory);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    void* memory = allocate(size, alignment);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

} // namespace

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* memory) noexcept {
    release(memory);
}
void operator delete[](void* memory) noexcept {
    release(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    release(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    release(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    release(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    release(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    release(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    release(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    release(memory);
}
