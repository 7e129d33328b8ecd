/*
 * Hands out image objects through the COM class factory interface and manages its own lifetime by
 * reference count. A caller obtains an interface, calls CreateInstance, which leaves the work to
 * ImageObject::Create, and finally calls Release.
 */
#include "com/class_factory.h"

#include "com/image_object.h"

namespace orvane::com {

HRESULT ClassFactory::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *object = static_cast<IClassFactory*>(this);
        // The pointer handed out carries its own reference, which the caller must release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() {
    return static_cast<ULONG>(::InterlockedIncrement(&refs_));
}

ULONG ClassFactory::Release() {
    // The decremented value is kept in a local because refs_ no longer exists after the delete.
    const LONG left = ::InterlockedDecrement(&refs_);
    if (left == 0) {
        delete this;
    }
    return static_cast<ULONG>(left);
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (outer != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    return ImageObject::Create(riid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
    LockModule(lock != FALSE);
    return S_OK;
}

} // namespace orvane::com
