// The fifteen exports other than Info allocate nothing: this program replaces the C
// allocator (and so operator new, which uses it) for the whole process and
// counts every call made while the exports run.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "every_export.h"
#include "kavlon.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<int> calls{0};
void Count() {
    if (counting.load(std::memory_order_relaxed)) calls.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
    Count();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t m) {
    Count();
    return __libc_calloc(n, m);
}
void* realloc(void* p, std::size_t n) {
    Count();
    return __libc_realloc(p, n);
}
void free(void* p) {
    if (p != nullptr) Count();
    __libc_free(p);
}
}

int main() {
    int passed = 0, failed = 0;
    auto check = [&](const char* name) {
        const int n = calls.exchange(0);
        n == 0 ? ++passed : ++failed;
        if (n != 0) std::fprintf(stderr, "failed: %s made %d allocator calls\n", name, n);
    };
    // Make sure counting itself is seen: one deliberate allocation (held in a
    // volatile, or clang drops the malloc/free pair as it may).
    counting = true;
    void* volatile probe = std::malloc(16);
    std::free(probe);
    counting = false;
    if (calls.exchange(0) != 2) {
        std::fprintf(stderr, "allocator replacement not in effect\n");
        return 1;
    }
    counting = true;
    kavlon_test::CallEveryComputingExport(check);
    counting = false;
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
