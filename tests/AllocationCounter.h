#pragma once

// Counts the allocations of a program that includes this header (include it from exactly one
// source file per program). It replaces the global allocation functions: operator new and
// delete, and with glibc malloc, calloc and realloc too, which JUCE's own containers grow
// through. Under the address or thread sanitizer, whose allocators own those functions, it hooks
// the sanitizer's allocator instead, which sees every allocation. While `counting` is set on a
// thread, that thread's allocations are tallied. A plugin loaded into the program allocates
// through the same functions, since the program's definitions take precedence over the
// libraries'.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORLANT_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORLANT_SANITIZED_ALLOCATOR 1
#endif
#if defined(__GLIBC__) && ! defined(ORLANT_SANITIZED_ALLOCATOR)
#define ORLANT_COUNT_C_ALLOCATIONS 1

// glibc's allocator under the names it keeps beside malloc and friends.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
#endif

namespace allocation_counter
{
inline std::atomic<int> allocations { 0 };
inline thread_local bool counting = false;

// Called on each counted allocation, from inside the allocation function, with the address the
// allocation function returns to (nullptr under a sanitizer) and the size asked for: it must not
// allocate.
inline void (*onCounted) (const void* caller, std::size_t size) = nullptr;

// Counts the allocations of this thread while it lives.
struct ScopedCount
{
    ScopedCount() noexcept { counting = true; }
    ~ScopedCount() { counting = false; }
    ScopedCount (const ScopedCount&) = delete;
    ScopedCount& operator= (const ScopedCount&) = delete;
};

inline void tally (const void* caller, std::size_t size) noexcept
{
    if (counting)
    {
        ++allocations;

        if (onCounted != nullptr)
            onCounted (caller, size);
    }
}

inline void* allocate (std::size_t size, std::size_t alignment, const void* caller) noexcept
{
    tally (caller, size);

    if (size == 0)
        size = 1;

#ifdef ORLANT_COUNT_C_ALLOCATIONS
    if (alignment <= alignof (std::max_align_t))
        return __libc_malloc (size); // counted once, here
#else
    if (alignment <= alignof (std::max_align_t))
        return std::malloc (size);
#endif

    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
}

inline void* allocateOrThrow (std::size_t size, std::size_t alignment, const void* caller)
{
    if (auto* p = allocate (size, alignment, caller))
        return p;

    throw std::bad_alloc();
}
} // namespace allocation_counter

// The address an allocation function returns to: the call site that allocated.
#define ORLANT_CALLER __builtin_return_address (0)

#ifdef ORLANT_SANITIZED_ALLOCATOR
// Both compilers' sanitizer runtimes have it; gcc ships no header that declares it.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace allocation_counter
{
inline void onAllocation (const volatile void*, std::size_t size)
{
    tally (nullptr, size);
}
inline void onRelease (const volatile void*) {}
inline const int hooked = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
} // namespace allocation_counter
#else
// clang-format off
void* operator new (std::size_t size) { return allocation_counter::allocateOrThrow (size, 0, ORLANT_CALLER); }
void* operator new[] (std::size_t size) { return allocation_counter::allocateOrThrow (size, 0, ORLANT_CALLER); }
void* operator new (std::size_t size, std::align_val_t a) { return allocation_counter::allocateOrThrow (size, (std::size_t) a, ORLANT_CALLER); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocation_counter::allocateOrThrow (size, (std::size_t) a, ORLANT_CALLER); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocation_counter::allocate (size, 0, ORLANT_CALLER); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocation_counter::allocate (size, 0, ORLANT_CALLER); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocation_counter::allocate (size, (std::size_t) a, ORLANT_CALLER); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocation_counter::allocate (size, (std::size_t) a, ORLANT_CALLER); }
// Out of line, as the allocation functions are (they read their caller's address): the compiler
// then pairs each delete with its new, instead of seeing free() take operator new's memory.
[[gnu::noinline]] void operator delete (void* p) noexcept { std::free (p); }
[[gnu::noinline]] void operator delete[] (void* p) noexcept { std::free (p); }
[[gnu::noinline]] void operator delete (void* p, std::size_t) noexcept { std::free (p); }
[[gnu::noinline]] void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
[[gnu::noinline]] void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
[[gnu::noinline]] void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
[[gnu::noinline]] void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
[[gnu::noinline]] void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
[[gnu::noinline]] void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
[[gnu::noinline]] void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
// clang-format on
#endif

#ifdef ORLANT_COUNT_C_ALLOCATIONS
// clang-format off
extern "C" void* malloc (std::size_t size) noexcept { allocation_counter::tally (ORLANT_CALLER, size); return __libc_malloc (size); }
extern "C" void* calloc (std::size_t count, std::size_t size) noexcept { allocation_counter::tally (ORLANT_CALLER, count * size); return __libc_calloc (count, size); }
extern "C" void* realloc (void* p, std::size_t size) noexcept { allocation_counter::tally (ORLANT_CALLER, size); return __libc_realloc (p, size); }
// clang-format on
#endif

#undef ORLANT_CALLER
