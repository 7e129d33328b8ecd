// Process-wide state of the server: the module handle and the object and lock counts that
// DllCanUnloadNow reads. These are the only globals of the DLL; COM requires them.
#pragma once

#include <windows.h>

namespace orvane::com {

/// The DLL's own module handle (set when the DLL is attached).
HINSTANCE ModuleHandle();
void SetModuleHandle(HINSTANCE module);

/// Every live COM object of the DLL (objects, class factories, enumerators) holds one count.
void ObjectCreated();
void ObjectDestroyed();

/// IClassFactory::LockServer; unlocking without a lock held changes nothing.
void LockModule(bool lock);

/// True when no object is alive and no lock is held.
bool CanUnload();

/// Counts one live object for as long as it lives; a base of every COM object of the DLL.
class CountedObject {
public:
    CountedObject() { ObjectCreated(); }
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;
    virtual ~CountedObject() { ObjectDestroyed(); }
};

} // namespace orvane::com
