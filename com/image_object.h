// The creatable automation object: cPNG behind its dual default interface, with its events
// through a connection point, class info for script hosts and error info for failures.
#pragma once

#include <windows.h>

#include <olectl.h>
#include <wrl/client.h>

#include "com/connection_point.h"
#include "com/event_bridge.h"
#include "com/interfaces.h"
#include "com/module.h"
#include "image/cpng.h"

namespace orvane::com {

class ImageObject final : public ImageInterface,
                          public IConnectionPointContainer,
                          public IProvideClassInfo2,
                          public ISupportErrorInfo,
                          private CountedObject {
public:
    /// Creates an object and hands out the interface `riid` of it.
    static HRESULT Create(REFIID riid, void** object);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch, through the type library
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                     UINT* argErr) override;

    // The default interface, in its slot order
    HRESULT STDMETHODCALLTYPE get_BitDepth(LONG* Value) override;
    HRESULT STDMETHODCALLTYPE get_Interlaced(VARIANT_BOOL* Value) override;
    HRESULT STDMETHODCALLTYPE get_ColorType(::PNGColorTypes* Value) override;
    HRESULT STDMETHODCALLTYPE get_Height(LONG* Value) override;
    HRESULT STDMETHODCALLTYPE DrawToDC(LONG* hDC, LONG* X, LONG* Y) override;
    HRESULT STDMETHODCALLTYPE LoadFile(BSTR* FileName, ::PNGErrorContants* Result) override;
    HRESULT STDMETHODCALLTYPE get_Width(LONG* Value) override;

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

    // IProvideClassInfo2
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override;

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

private:
    ImageObject();
    ~ImageObject() override = default;

    // The embedded type library, loaded on first use.
    HRESULT Library(ITypeLib** library);
    // The type info of the default interface (dispatch side) and its vtable side.
    HRESULT DispatchInfo(ITypeInfo** info);
    HRESULT InvokeInfo(ITypeInfo** info);

    LONG refs_ = 1;
    EventConnectionPoint point_;
    EventBridge bridge_;
    cPNG image_;
    Microsoft::WRL::ComPtr<ITypeLib> library_;
    Microsoft::WRL::ComPtr<ITypeInfo> dispatchInfo_;
    Microsoft::WRL::ComPtr<ITypeInfo> invokeInfo_;
};

} // namespace orvane::com
