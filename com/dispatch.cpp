/*
 * Prepares the arguments of a late-bound call so that ITypeInfo::Invoke accepts them.
 * InvokeLenient looks up the member with FindFunction, asks ByReferenceBase what each parameter
 * expects, and points unsuitable arguments at converted values held in Temporaries. Arguments it
 * has no rule for pass through unchanged, leaving the type info to judge them. The type info must
 * come from VtableTypeInfo, since the call goes through the object's vtable.
 */
#include "com/dispatch.h"

#include <oleauto.h>
#include <wrl/client.h>

#include <vector>

namespace orvane::com {

namespace {

// The base type that a parameter declares by reference, or VT_EMPTY when it declares none that
// a conversion can produce (by-value parameters, VARIANT*, arrays, interfaces, records).
VARTYPE ByReferenceBase(ITypeInfo* info, const TYPEDESC& type) {
    if (type.vt != VT_PTR || type.lptdesc == nullptr) {
        return VT_EMPTY;
    }
    const TYPEDESC& base = *type.lptdesc;
    switch (base.vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_BOOL:
        return base.vt;
    case VT_USERDEFINED: {
        // An enumeration travels as a 32-bit integer.
        Microsoft::WRL::ComPtr<ITypeInfo> ref;
        // Stays VT_EMPTY for any other user-defined type and when the reference cannot be
        // resolved, so such an argument passes unconverted.
        VARTYPE vt = VT_EMPTY;
        if (SUCCEEDED(info->GetRefTypeInfo(base.hreftype, &ref))) {
            TYPEATTR* attr = nullptr;
            if (SUCCEEDED(ref->GetTypeAttr(&attr))) {
                if (attr->typekind == TKIND_ENUM) {
                    vt = VT_I4;
                }
                ref->ReleaseTypeAttr(attr);
            }
        }
        return vt;
    }
    default:
        return VT_EMPTY;
    }
}

// The description of the member that Invoke with these flags reaches; caller releases it.
FUNCDESC* FindFunction(ITypeInfo* info, DISPID member, WORD flags) {
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) {
        return nullptr;
    }
    // Copied out because attr is invalid once it is released.
    const WORD count = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < count; ++i) {
        FUNCDESC* desc = nullptr;
        if (FAILED(info->GetFuncDesc(i, &desc))) {
            continue;
        }
        // The two accessors of a property share one member id, so the flags must match as well to
        // pick the right parameter list.
        if (desc->memid == member && (desc->invkind & flags) != 0) {
            return desc;
        }
        info->ReleaseFuncDesc(desc);
    }
    return nullptr;
}

// One VARIANT per argument, cleared on every way out. The vector never grows after construction,
// so pointers into its elements stay valid for the whole call.
class Temporaries {
public:
    explicit Temporaries(std::size_t n) : values_(n) {
        for (VARIANT& v : values_) {
            ::VariantInit(&v);
        }
    }
    ~Temporaries() {
        for (VARIANT& v : values_) {
            ::VariantClear(&v);
        }
    }
    Temporaries(const Temporaries&) = delete;
    Temporaries& operator=(const Temporaries&) = delete;
    VARIANT& operator[](std::size_t i) { return values_[i]; }

private:
    std::vector<VARIANT> values_;
};

} // namespace

ITypeInfo* VtableTypeInfo(ITypeInfo* info) {
    if (info == nullptr) {
        return nullptr;
    }
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) {
        return nullptr;
    }
    const bool dualDispatch =
        attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL) != 0;
    info->ReleaseTypeAttr(attr);
    if (!dualDispatch) {
        // Both branches return a reference that the caller must release.
        info->AddRef();
        return info;
    }
    HREFTYPE ref = 0;
    ITypeInfo* vtable = nullptr;
    // Index -1 asks the dispatch side of a dual interface for its vtable side.
    if (FAILED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)) ||
        FAILED(info->GetRefTypeInfo(ref, &vtable))) {
        return nullptr;
    }
    return vtable;
}

HRESULT InvokeLenient(ITypeInfo* info, void* object, DISPID member, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
    // With no arguments there is nothing to convert, and params may be null here.
    if (params == nullptr || params->cArgs == 0 || params->rgvarg == nullptr) {
        return info->Invoke(object, member, flags, params, result, excepInfo, argErr);
    }
    FUNCDESC* desc = FindFunction(info, member, flags);
    if (desc == nullptr) {
        return info->Invoke(object, member, flags, params, result, excepInfo, argErr);
    }
    const UINT count = params->cArgs;
    const UINT named = params->cNamedArgs;
    // A shallow copy: entries can be redirected without touching the caller's array, and the
    // strings and objects they refer to still belong to the caller, so they are not cleared here.
    std::vector<VARIANTARG> args(params->rgvarg, params->rgvarg + count);
    Temporaries temporaries(count);
    HRESULT hr = S_OK;
    // With three positional arguments, r = 0 is parameter 2 and r = 2 is parameter 0.
    for (UINT r = 0; r < count && SUCCEEDED(hr); ++r) {
        // rgvarg holds the named arguments first, then the positional ones in reverse order.
        const LONG position =
            r < named ? params->rgdispidNamedArgs[r] : static_cast<LONG>(count - 1 - r);
        // The value of a property put is named DISPID_PROPERTYPUT, which is negative and so no
        // parameter index. A return value is no argument of the caller's either.
        if (position < 0 || position >= desc->cParams ||
            (desc->lprgelemdescParam[position].paramdesc.wParamFlags & PARAMFLAG_FRETVAL) != 0) {
            continue;
        }
        const VARTYPE base = ByReferenceBase(info, desc->lprgelemdescParam[position].tdesc);
        VARIANTARG& arg = args[r];
        // An argument that already refers to exactly this type is left pointing at the caller's
        // variable.
        if (base == VT_EMPTY || V_VT(&arg) == (VT_BYREF | base)) {
            continue;
        }
        VARIANT plain;
        ::VariantInit(&plain);
        // Follows a by-reference argument to its value first. A 16-bit literal 5 for a
        // by-reference Long thus ends as a 32-bit 5 in temporaries[r].
        hr = ::VariantCopyInd(&plain, &arg);
        if (SUCCEEDED(hr)) {
            hr = ::VariantChangeType(&temporaries[r], &plain, 0, base);
        }
        ::VariantClear(&plain);
        if (FAILED(hr)) {
            if (argErr != nullptr) {
                *argErr = r;
            }
            // A value too large for the parameter's type is an overflow; anything else that
            // does not convert is a type mismatch.
            hr = hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
            // Leaves the loop rather than the function, so that desc is still released below.
            break;
        }
        // Every member of the VARIANT union starts at the same address.
        V_VT(&arg) = static_cast<VARTYPE>(VT_BYREF | base);
        V_BYREF(&arg) = &V_I4(&temporaries[r]);
    }
    info->ReleaseFuncDesc(desc);
    if (FAILED(hr)) {
        return hr;
    }
    // The counts and named ids are the caller's; only the argument array is replaced. args and
    // temporaries must live until Invoke returns.
    DISPPARAMS lenient = *params;
    lenient.rgvarg = args.data();
    return info->Invoke(object, member, flags, &lenient, result, excepInfo, argErr);
}

} // namespace orvane::com
