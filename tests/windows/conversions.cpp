// Strings and arrays between automation types and the component's bytes.
#include "com/conversions.h"

#include <cstdint>

#include "tests/windows/suite_support.h"
#include "tests/windows/suites.h"

namespace orvane::wintest {

void Conversions() {
    using namespace orvane::com;
    std::string all;
    // An int counter, since an unsigned char would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    {
        BstrHolder name(ChunkNameToBstr(all));
        // The string starts with a zero character, so only the stored length can be compared. A
        // wrong length also keeps the loop from indexing past the end.
        bool perByte = ::SysStringLen(name.get()) == 256;
        for (UINT i = 0; perByte && i < 256; ++i) {
            perByte = name.get()[i] == static_cast<wchar_t>(i);
        }
        Check(perByte, "one character per byte, 0 to 255");
        Check(BstrToChunkName(name.get()) == all, "and back");
    }
    // Characters above 0xFF become UTF-8. U+0149 gives C5 89, while cutting it to its low byte
    // 0x49 would give "I". Literals are split where a following letter would be read as another
    // hex digit.
    const struct {
        const wchar_t* text;
        std::string bytes;
    } names[] = {
        {L"\x0149"
         L"END",
         "\xC5\x89"
         "END"},                               // never narrowed to "IEND"
        {L"ab\x00E9", "ab\xE9"},               // up to 255: the byte itself
        {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"}, // a surrogate pair: one code point
        {L"\xD800x", "\xED\xA0\x80x"},         // a lone surrogate keeps its code
    };
    for (const auto& n : names) {
        BstrHolder text(::SysAllocString(n.text));
        Check(BstrToChunkName(text.get()) == n.bytes, "chunk name " + Narrow(n.text));
    }
    Check(BstrToChunkName(nullptr).empty() && BstrToUtf8(nullptr).empty(),
          "a NULL BSTR is the empty string");
    {
        // A handle with its top bit set, as 64-bit Windows hands out, sign-extended there.
        const auto wide =
            static_cast<std::uintptr_t>(DeviceFromLong(static_cast<LONG>(0x80000010)));
        // 0x80000010 as a signed 32-bit value is -0x7FFFFFF0, which widens to 0xFFFFFFFF80000010.
        const std::uintptr_t want =
            sizeof(void*) == 8 ? static_cast<std::uintptr_t>(-0x7FFFFFF0LL) : 0x80000010u;
        Check(wide == want, "a device context Long sign-extended to the pointer's width");
        Check(static_cast<std::uintptr_t>(DeviceFromLong(0x00A1B2C3)) == 0x00A1B2C3u,
              "a small device context handle kept as it is");
    }
    {
        // Unlike in a chunk name, U+00FC becomes two bytes here, C3 BC, and not the single byte
        // FC.
        BstrHolder file(::SysAllocString(L"C:\\\x00FC\x65E5.png"));
        Check(BstrToUtf8(file.get()) == "C:\\\xC3\xBC\xE6\x97\xA5.png", "file names to UTF-8");
    }
    // 0xFF can't occur in UTF-8; it turns into one U+FFFD and decoding resumes at "b".
    Check(Utf8ToWide("a\xC3\xBC\xFF"
                     "b") == L"a\x00FC\xFFFD"
                             L"b",
          "UTF-8 to UTF-16");

    Check(SafeArrayToBytes(nullptr).empty(), "a NULL array is empty data");
    {
        ArrayHolder empty(BytesToSafeArray({}));
        // Start values that differ from the expected 0 and -1, so bounds that were never written
        // fail the check.
        LONG low = -1, high = 0;
        ::SafeArrayGetLBound(empty.get(), 1, &low);
        ::SafeArrayGetUBound(empty.get(), 1, &high);
        Check(low == 0 && high == -1, "no bytes make an empty array from 0");
        ArrayHolder three(BytesToSafeArray({7, 8, 9}));
        Check(SafeArrayToBytes(three.get()) == Bytes{7, 8, 9}, "bytes round trip");
    }
    {
        // Three elements from index 5, so indices 5 to 7 hold 50, 60 and 70.
        SAFEARRAYBOUND bound{3, 5};
        ArrayHolder moved(::SafeArrayCreate(VT_UI1, 1, &bound));
        for (LONG i = 5; i < 8; ++i) {
            unsigned char b = static_cast<unsigned char>(i * 10);
            ::SafeArrayPutElement(moved.get(), &i, &b);
        }
        Check(SafeArrayToBytes(moved.get()) == Bytes{50, 60, 70},
              "another lower bound gives the elements in order");
    }
    {
        // Elements are converted by value: the long 200 and the string "17" become the bytes 200
        // and 17.
        ArrayHolder variants(::SafeArrayCreateVector(VT_VARIANT, 0, 2));
        VARIANT v;
        ::VariantInit(&v);
        V_VT(&v) = VT_I4;
        V_I4(&v) = 200;
        LONG i = 0;
        ::SafeArrayPutElement(variants.get(), &i, &v);
        V_VT(&v) = VT_BSTR;
        // SafeArrayPutElement stores a copy, so `v` still owns this string and has to be cleared
        // afterwards.
        V_BSTR(&v) = ::SysAllocString(L"17");
        i = 1;
        ::SafeArrayPutElement(variants.get(), &i, &v);
        ::VariantClear(&v);
        Check(SafeArrayToBytes(variants.get()) == Bytes{200, 17}, "an array of VARIANTs");
    }
}

} // namespace orvane::wintest
