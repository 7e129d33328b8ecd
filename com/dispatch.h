// IDispatch::Invoke through the type library, lenient with the arguments that script hosts pass.
#pragma once

#include <windows.h>

#include <oaidl.h>

namespace orvane::com {

/// The type info that ITypeInfo::Invoke needs for `info`: for the dispatch side of a dual
/// interface its vtable side, otherwise `info` itself. AddRef'd; null on failure.
ITypeInfo* VtableTypeInfo(ITypeInfo* info);

/// Invokes member `member` of `object` through `info` (a vtable type info). Each argument that
/// the member declares by reference to a base type T is accepted as a by-reference T, or as a
/// by-value or by-reference VARIANT of any type that VariantChangeType turns into T; such an
/// argument is converted into a temporary that the member sees instead. (VBScript passes
/// variables as by-reference VARIANTs and integer literals as 16-bit integers.) An argument that
/// does not convert gives DISP_E_TYPEMISMATCH, one too large for T DISP_E_OVERFLOW, with its
/// index in *argErr. The members this serves
/// never write their by-reference arguments, so nothing is copied back.
HRESULT InvokeLenient(ITypeInfo* info, void* object, DISPID member, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);

} // namespace orvane::com
