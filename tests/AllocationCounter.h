#pragma once

// Replaces the global allocation functions of the program that includes this header (include it
// from exactly one source file per program). While `counting` is set on a thread, that thread's
// allocations are tallied. A plugin loaded into the program allocates through these functions
// too, since the program's definitions take precedence over the C++ library's.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace allocation_counter
{
inline std::atomic<int> allocations { 0 };
inline thread_local bool counting = false;

// Called on each counted allocation, from inside the allocation function: it must not allocate.
inline void (*onCounted)() = nullptr;

// Counts the allocations of this thread while it lives.
struct ScopedCount
{
    ScopedCount() noexcept { counting = true; }
    ~ScopedCount() { counting = false; }
    ScopedCount (const ScopedCount&) = delete;
    ScopedCount& operator= (const ScopedCount&) = delete;
};

inline void* allocate (std::size_t size, std::size_t alignment = 0) noexcept
{
    if (counting)
    {
        ++allocations;

        if (onCounted != nullptr)
            onCounted();
    }

    if (size == 0)
        size = 1;

    if (alignment <= alignof (std::max_align_t))
        return std::malloc (size);

    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
}

inline void* allocateOrThrow (std::size_t size, std::size_t alignment = 0)
{
    if (auto* p = allocate (size, alignment))
        return p;

    throw std::bad_alloc();
}
} // namespace allocation_counter

// clang-format off
void* operator new (std::size_t size) { return allocation_counter::allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocation_counter::allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocation_counter::allocateOrThrow (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocation_counter::allocateOrThrow (size, (std::size_t) a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocation_counter::allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocation_counter::allocate (size); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocation_counter::allocate (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocation_counter::allocate (size, (std::size_t) a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
// clang-format on
