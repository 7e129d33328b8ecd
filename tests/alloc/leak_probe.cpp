// Leaks image objects on purpose. The sanitizer build runs it as a test that passes only when
// LeakSanitizer reports the leak: proof that leak checking is alive in the suite's runs.
#include <cstddef>
#include <cstdio>

#include "image/cpng.h"

namespace {

// Makes objects and forgets them; the stack frame that held them is gone before the exit check.
[[gnu::noinline]] void Leak(int count) {
    for (int i = 0; i < count; ++i) {
        auto* png = new orvane::cPNG();
        std::printf("%d\n", png->Width());
    }
}

// Overwrites the stack below the caller's frame, where stale pointers could still lie.
[[gnu::noinline]] void ScrubStack() {
    volatile char scratch[16384];
    for (std::size_t i = 0; i < sizeof scratch; ++i) {
        scratch[i] = 0;
    }
}

} // namespace

int main() {
    Leak(16);
    ScrubStack();
    return 0;
}
