/*
 * Converts text and byte buffers between automation types and the byte strings used inside. UTF-16
 * is read one code point at a time through CodePointAt and written with AppendUtf8, while the
 * chunk name functions map bytes and characters one to one. Functions that allocate a BSTR or
 * SAFEARRAY throw std::bad_alloc on failure and give ownership to the caller, whereas those that
 * read one treat NULL as empty.
 */
#include "com/conversions.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace orvane::com {

namespace {

// The leading byte tells the length and each later byte carries six bits: U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code point that starts at text[i] (a surrogate pair makes one), and how many units it took.
std::uint32_t CodePointAt(const wchar_t* text, UINT length, UINT i, UINT& units) {
    const std::uint32_t hi = static_cast<std::uint16_t>(text[i]);
    units = 1;
    // A high surrogate at the very end has no partner to read, so it falls through and is returned
    // as its own code.
    if (hi >= 0xD800 && hi <= 0xDBFF && i + 1 < length) {
        const std::uint32_t lo = static_cast<std::uint16_t>(text[i + 1]);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
            units = 2;
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600.
            return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
        }
    }
    return hi;
}

} // namespace

BSTR ChunkNameToBstr(const std::string& name) {
    // A longer name is refused as an allocation failure before the cast to UINT could cut its
    // length short.
    if (name.size() > 0x7FFFFFF0u) {
        throw std::bad_alloc();
    }
    BSTR result = ::SysAllocStringLen(nullptr, static_cast<UINT>(name.size()));
    if (result == nullptr) {
        throw std::bad_alloc();
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Going through unsigned char keeps byte E9 at 00E9; a signed char would be extended to
        // FFE9.
        result[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    }
    return result;
}

std::string BstrToChunkName(BSTR name) {
    std::string out;
    // The length comes from the BSTR itself, so embedded null characters are kept.
    const UINT length = ::SysStringLen(name);
    for (UINT i = 0; i < length;) {
        UINT units = 1;
        const std::uint32_t cp = CodePointAt(name, length, i, units);
        // This is where it differs from BstrToUtf8: U+00E9 becomes the single byte E9, while
        // U+0100 becomes C4 80.
        if (cp <= 0xFF) {
            out += static_cast<char>(cp);
        } else {
            AppendUtf8(out, cp);
        }
        i += units;
    }
    return out;
}

std::string BstrToUtf8(BSTR text) {
    std::string out;
    const UINT length = ::SysStringLen(text);
    for (UINT i = 0; i < length;) {
        UINT units = 1;
        AppendUtf8(out, CodePointAt(text, length, i, units));
        i += units;
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            extra = 1, cp = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2, cp = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3, cp = b & 0x07u;
        } else {
            // Bytes 80 to C1 and F5 to FF cannot start a sequence.
            out += L'\xFFFD';
            ++i;
            continue;
        }
        // i + extra is the sequence's last byte, so a sequence cut off by the end of the text
        // fails here before anything past it is read.
        bool ok = i + extra < n;
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            ok = (s[i + k] & 0xC0) == 0x80;
            cp = cp << 6 | (s[i + k] & 0x3Fu);
        }
        // The smallest code point each length may carry, indexed by the number of extra bytes. It
        // rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
        const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < least[extra] || cp > 0x10FFFF) {
            out += L'\xFFFD';
            // Only the leading byte is given up, so decoding resumes at the next one: E2 82 41
            // gives U+FFFD, U+FFFD and then A.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
        i += extra + 1;
    }
    return out;
}

SAFEARRAY* BytesToSafeArray(const Bytes& bytes) {
    if (bytes.size() > 0x7FFFFFFFu) {
        throw std::bad_alloc();
    }
    SAFEARRAY* array = ::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (array == nullptr) {
        throw std::bad_alloc();
    }
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!bytes.empty()) {
        void* data = nullptr;
        if (FAILED(::SafeArrayAccessData(array, &data))) {
            ::SafeArrayDestroy(array);
            throw std::bad_alloc();
        }
        std::memcpy(data, bytes.data(), bytes.size());
        ::SafeArrayUnaccessData(array);
    }
    return array;
}

Bytes SafeArrayToBytes(SAFEARRAY* array) {
    if (array == nullptr) {
        return {};
    }
    // The product of all dimensions. Checking it after each step keeps the next multiplication
    // within 64 bits.
    std::uint64_t count = 1;
    for (USHORT d = 0; d < array->cDims; ++d) {
        count *= array->rgsabound[d].cElements;
        if (count > 0x7FFFFFFFu) {
            return {};
        }
    }
    // Without dimensions the product is still 1, which would read an element that does not exist.
    if (array->cDims == 0) {
        count = 0;
    }
    VARTYPE type = VT_EMPTY;
    if (FAILED(::SafeArrayGetVartype(array, &type))) {
        // When the array cannot name its element type, one-byte elements are taken as bytes and
        // anything else is refused.
        type = array->cbElements == 1 ? VT_UI1 : VT_EMPTY;
    }
    Bytes out;
    void* data = nullptr;
    if (count == 0 || FAILED(::SafeArrayAccessData(array, &data))) {
        return out;
    }
    // Signed bytes are copied bit for bit, so -1 arrives as 255.
    if (type == VT_UI1 || type == VT_I1) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out.assign(bytes, bytes + count);
    } else if (type == VT_VARIANT) {
        auto* items = static_cast<VARIANT*>(data);
        out.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            VARIANT byte;
            ::VariantInit(&byte);
            // One element that does not convert, such as 256, discards the bytes gathered so far:
            // the caller gets all of the array or nothing.
            if (FAILED(::VariantChangeType(&byte, &items[i], 0, VT_UI1))) {
                out.clear();
                break;
            }
            out.push_back(V_UI1(&byte));
        }
    }
    ::SafeArrayUnaccessData(array);
    return out;
}

// On 64-bit Windows the Long 0x80010001 becomes 0xFFFFFFFF80010001.
gdi::HDC DeviceFromLong(LONG handle) {
    return static_cast<gdi::HDC>(static_cast<std::uintptr_t>(static_cast<std::intptr_t>(handle)));
}

} // namespace orvane::com
