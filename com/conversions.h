// Strings and arrays between automation types and the component's byte strings and buffers.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <string>

#include "base/records.h"
#include "platform/gdi.h"

namespace orvane::com {

/// A chunk type as a BSTR: one character per byte, its code the byte's value (0 to 255).
/// Throws std::bad_alloc when the string cannot be allocated.
BSTR ChunkNameToBstr(const std::string& name);

/// A chunk type back from a BSTR that a listener may have changed: a character up to 255 is
/// that byte; any other character is kept as the UTF-8 bytes of its code point, never narrowed.
/// A NULL BSTR is the empty string.
std::string BstrToChunkName(BSTR name);

/// UTF-16 to UTF-8 (file names). A lone surrogate keeps its code as a three-byte sequence, which
/// no file name matches. A NULL BSTR is the empty string.
std::string BstrToUtf8(BSTR text);

/// UTF-8 to UTF-16 for messages; each malformed byte becomes U+FFFD.
std::wstring Utf8ToWide(const std::string& text);

/// A one-dimensional array of bytes with lower bound 0 (an empty one for no bytes).
/// Throws std::bad_alloc when it cannot be allocated.
SAFEARRAY* BytesToSafeArray(const Bytes& bytes);

/// The elements of an array of bytes in order, whatever its lower bound; a NULL array is empty.
/// An array of VARIANTs gives each element converted to a byte; an array of any other type, or
/// one whose elements do not convert, gives no bytes.
Bytes SafeArrayToBytes(SAFEARRAY* array);

/// A device context handle carried as a 32-bit Long: sign-extended to the pointer's width, as
/// 64-bit Windows extends its 32-bit GDI handles; on 32-bit Windows the Long's bits as they are.
gdi::HDC DeviceFromLong(LONG handle);

/// Owns a BSTR.
class BstrHolder {
public:
    explicit BstrHolder(BSTR value = nullptr) : value_(value) {}
    ~BstrHolder() { ::SysFreeString(value_); }
    BstrHolder(const BstrHolder&) = delete;
    BstrHolder& operator=(const BstrHolder&) = delete;
    BSTR& get() noexcept { return value_; }

private:
    BSTR value_;
};

/// Owns a SAFEARRAY.
class ArrayHolder {
public:
    explicit ArrayHolder(SAFEARRAY* value = nullptr) : value_(value) {}
    ~ArrayHolder() {
        if (value_ != nullptr) {
            ::SafeArrayDestroy(value_);
        }
    }
    ArrayHolder(const ArrayHolder&) = delete;
    ArrayHolder& operator=(const ArrayHolder&) = delete;
    SAFEARRAY*& get() noexcept { return value_; }

private:
    SAFEARRAY* value_;
};

} // namespace orvane::com
