/*
 * Exposes one image to COM clients, both through the vtable and late-bound through Invoke, and
 * passes its events to connected sinks. Late-bound calls go from Invoke through InvokeLenient and
 * the type info back to the methods of this object. Events travel from image_ to bridge_ and on to
 * point_, which calls the sinks. Type information is loaded from the DLL's own type library on
 * first use and cached, and the connection point shares this object's reference count.
 */
#include "com/image_object.h"

#include <new>
#include <string>

#include "com/conversions.h"
#include "com/dispatch.h"
#include "com/enumerator.h"
#include "com/errors.h"
#include "platform/gdi.h"

namespace orvane::com {

ImageObject::ImageObject() : point_(*this), bridge_(point_) {
    // From here on, events raised during a load or a drawing reach the sinks. bridge_ refers to
    // point_, and point_ to this object.
    image_.Advise(bridge_);
}

HRESULT ImageObject::Create(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    ImageObject* created = new (std::nothrow) ImageObject;
    if (created == nullptr) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = created->QueryInterface(riid, object);
    // Gives up the reference held by Create, which leaves only the one QueryInterface added for
    // the caller.
    created->Release();
    return hr;
}

HRESULT ImageObject::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // IUnknown must give the same pointer on every request, as COM compares objects by it. Each
    // interface base has its own vtable, hence the explicit cast in every branch.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, ImageIid())) {
        *object = static_cast<ImageInterface*>(this);
    } else if (IsEqualIID(riid, IID_IConnectionPointContainer)) {
        *object = static_cast<IConnectionPointContainer*>(this);
    } else if (IsEqualIID(riid, IID_IProvideClassInfo) ||
               IsEqualIID(riid, IID_IProvideClassInfo2)) {
        *object = static_cast<IProvideClassInfo2*>(this);
    } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
        *object = static_cast<ISupportErrorInfo*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG ImageObject::AddRef() {
    return static_cast<ULONG>(::InterlockedIncrement(&refs_));
}

ULONG ImageObject::Release() {
    // The count is read from a local afterwards, because no member may be touched after delete.
    const LONG left = ::InterlockedDecrement(&refs_);
    if (left == 0) {
        delete this;
    }
    return static_cast<ULONG>(left);
}

// The pointer handed out is borrowed from library_: callers that pass it on must add a reference,
// and callers here must not release it. The same holds for DispatchInfo and InvokeInfo.
HRESULT ImageObject::Library(ITypeLib** library) {
    if (library_ == nullptr) {
        wchar_t path[MAX_PATH + 1] = {};
        const DWORD got = ::GetModuleFileNameW(ModuleHandle(), path, MAX_PATH);
        // A result of MAX_PATH means that the path was cut off, and a shortened path could name
        // another file.
        if (got == 0 || got >= MAX_PATH) {
            return TYPE_E_CANTLOADLIBRARY;
        }
        // REGKIND_NONE loads the library without writing to the registry.
        const HRESULT hr = ::LoadTypeLibEx(path, REGKIND_NONE, &library_);
        if (FAILED(hr)) {
            // Left empty after a failure, so the next call tries again.
            library_.Reset();
            return hr;
        }
    }
    *library = library_.Get();
    return S_OK;
}

// The dispatch side of the interface, used to answer GetTypeInfo and to look up names. Invoke
// needs the vtable side from InvokeInfo instead.
HRESULT ImageObject::DispatchInfo(ITypeInfo** info) {
    if (dispatchInfo_ == nullptr) {
        ITypeLib* library = nullptr;
        HRESULT hr = Library(&library);
        if (SUCCEEDED(hr)) {
            hr = library->GetTypeInfoOfGuid(ImageIid(), &dispatchInfo_);
        }
        if (FAILED(hr)) {
            dispatchInfo_.Reset();
            return hr;
        }
    }
    *info = dispatchInfo_.Get();
    return S_OK;
}

HRESULT ImageObject::InvokeInfo(ITypeInfo** info) {
    if (invokeInfo_ == nullptr) {
        ITypeInfo* dispatch = nullptr;
        const HRESULT hr = DispatchInfo(&dispatch);
        if (FAILED(hr)) {
            return hr;
        }
        // Attach takes over the reference that VtableTypeInfo already added; an assignment would
        // add a second one and leak it.
        invokeInfo_.Attach(VtableTypeInfo(dispatch));
        if (invokeInfo_ == nullptr) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
    }
    *info = invokeInfo_.Get();
    return S_OK;
}

HRESULT ImageObject::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = 1;
    return S_OK;
}

HRESULT ImageObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    *info = nullptr;
    if (index != 0) {
        return DISP_E_BADINDEX;
    }
    ITypeInfo* dispatch = nullptr;
    const HRESULT hr = DispatchInfo(&dispatch);
    if (FAILED(hr)) {
        return hr;
    }
    // The cached pointer is borrowed, so the caller's reference is added here.
    dispatch->AddRef();
    *info = dispatch;
    return S_OK;
}

HRESULT ImageObject::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    // COM reserves this parameter: it must be IID_NULL.
    if (!IsEqualIID(riid, IID_NULL)) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    ITypeInfo* info = nullptr;
    const HRESULT hr = DispatchInfo(&info);
    if (FAILED(hr)) {
        return hr;
    }
    return ::DispGetIDsOfNames(info, names, count, ids);
}

HRESULT ImageObject::Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                            VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
    if (!IsEqualIID(riid, IID_NULL)) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    ITypeInfo* info = nullptr;
    HRESULT hr = InvokeInfo(&info);
    if (FAILED(hr)) {
        return hr;
    }
    // A reference for the length of the call: a sink that releases the last one from inside an
    // event cannot destroy the object under it.
    const Microsoft::WRL::ComPtr<ImageInterface> alive(this);
    // The argument copies made for the call can run out of memory, and that exception must not
    // cross the COM boundary.
    try {
        // The cast matters: the parameter is a void pointer, and the type info calls through the
        // vtable it finds there, which must be that of ImageInterface.
        return InvokeLenient(info, static_cast<ImageInterface*>(this), member, flags, params,
                             result, excepInfo, argErr);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ImageObject::get_BitDepth(LONG* Value) {
    if (Value == nullptr) {
        return E_POINTER;
    }
    *Value = image_.BitDepth();
    return S_OK;
}

// VARIANT_TRUE is -1, so the bool is mapped explicitly; a plain conversion would give 1.
HRESULT ImageObject::get_Interlaced(VARIANT_BOOL* Value) {
    if (Value == nullptr) {
        return E_POINTER;
    }
    *Value = image_.Interlaced() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ImageObject::get_ColorType(::PNGColorTypes* Value) {
    if (Value == nullptr) {
        return E_POINTER;
    }
    *Value = static_cast<::PNGColorTypes>(image_.ColorType());
    return S_OK;
}

HRESULT ImageObject::get_Height(LONG* Value) {
    if (Value == nullptr) {
        return E_POINTER;
    }
    *Value = image_.Height();
    return S_OK;
}

HRESULT ImageObject::get_Width(LONG* Value) {
    if (Value == nullptr) {
        return E_POINTER;
    }
    *Value = image_.Width();
    return S_OK;
}

HRESULT ImageObject::DrawToDC(LONG* hDC, LONG* X, LONG* Y) {
    if (hDC == nullptr || X == nullptr || Y == nullptr) {
        return E_POINTER;
    }
    // A reference for the length of the call: a sink that releases the last one from inside an
    // event cannot destroy the object under it.
    const Microsoft::WRL::ComPtr<ImageInterface> alive(this);
    // Declared after alive, so the object still exists while Guarded turns an exception into error
    // info.
    return Guarded([&] {
        const gdi::HDC device = DeviceFromLong(*hDC);
        image_.DrawToDC(device, *X, *Y);
        return S_OK;
    });
}

HRESULT ImageObject::LoadFile(BSTR* FileName, ::PNGErrorContants* Result) {
    if (FileName == nullptr || Result == nullptr) {
        return E_POINTER;
    }
    // A reference for the length of the call: a sink that releases the last one from inside an
    // event cannot destroy the object under it.
    const Microsoft::WRL::ComPtr<ImageInterface> alive(this);
    // There are two ways to fail: a code the load returns goes to *Result with S_OK, while an
    // exception becomes a failure HRESULT and leaves *Result as it was.
    return Guarded([&] {
        *Result = static_cast<::PNGErrorContants>(image_.LoadFile(BstrToUtf8(*FileName)));
        return S_OK;
    });
}

HRESULT ImageObject::EnumConnectionPoints(IEnumConnectionPoints** points) {
    if (points == nullptr) {
        return E_POINTER;
    }
    *points = nullptr;
    // A list of one. The enumerator adds a reference to point_, which counts on this object, so
    // the object lives at least as long as the enumerator.
    try {
        *points = new ConnectionPointsEnumerator(IID_IEnumConnectionPoints, {&point_});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ImageObject::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    if (point == nullptr) {
        return E_POINTER;
    }
    *point = nullptr;
    if (!IsEqualIID(riid, EventsIid())) {
        return CONNECT_E_NOCONNECTION;
    }
    // Forwards to this object's own count; the caller's Release on the point comes back the same
    // way.
    point_.AddRef();
    *point = &point_;
    return S_OK;
}

HRESULT ImageObject::GetClassInfo(ITypeInfo** info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    *info = nullptr;
    ITypeLib* library = nullptr;
    const HRESULT hr = Library(&library);
    if (FAILED(hr)) {
        return hr;
    }
    // Describes the class rather than one interface, and the reference it returns belongs to the
    // caller.
    return library->GetTypeInfoOfGuid(ImageClsid(), info);
}

HRESULT ImageObject::GetGUID(DWORD kind, GUID* guid) {
    if (guid == nullptr) {
        return E_POINTER;
    }
    // The default event interface is the only kind answered. A client can pass the result to
    // FindConnectionPoint, which accepts the same id.
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *guid = GUID_NULL;
        return E_INVALIDARG;
    }
    *guid = EventsIid();
    return S_OK;
}

HRESULT ImageObject::InterfaceSupportsErrorInfo(REFIID riid) {
    // Both ids lead to the same methods, so early-bound and late-bound callers alike may read the
    // error info. S_FALSE is a success code that means no.
    return IsEqualIID(riid, ImageIid()) || IsEqualIID(riid, IID_IDispatch) ? S_OK : S_FALSE;
}

} // namespace orvane::com
