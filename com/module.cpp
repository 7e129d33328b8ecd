#include "com/module.h"

namespace orvane::com {

namespace {

HINSTANCE g_module = nullptr;
LONG g_objects = 0;
LONG g_locks = 0;

} // namespace

HINSTANCE ModuleHandle() {
    return g_module;
}
void SetModuleHandle(HINSTANCE module) {
    g_module = module;
}

void ObjectCreated() {
    ::InterlockedIncrement(&g_objects);
}
void ObjectDestroyed() {
    ::InterlockedDecrement(&g_objects);
}

void LockModule(bool lock) {
    if (lock) {
        ::InterlockedIncrement(&g_locks);
        return;
    }
    // An unlock without a lock taken is ignored: the count never goes below zero, where no
    // balanced pair of calls could bring it back.
    LONG held = ::InterlockedCompareExchange(&g_locks, 0, 0);
    while (held > 0) {
        const LONG seen = ::InterlockedCompareExchange(&g_locks, held - 1, held);
        if (seen == held) {
            return;
        }
        held = seen;
    }
}

bool CanUnload() {
    return ::InterlockedCompareExchange(&g_objects, 0, 0) == 0 &&
           ::InterlockedCompareExchange(&g_locks, 0, 0) == 0;
}

} // namespace orvane::com
