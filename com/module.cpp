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
    } else {
        ::InterlockedDecrement(&g_locks);
    }
}

bool CanUnload() {
    return ::InterlockedCompareExchange(&g_objects, 0, 0) == 0 &&
           ::InterlockedCompareExchange(&g_locks, 0, 0) == 0;
}

} // namespace orvane::com
