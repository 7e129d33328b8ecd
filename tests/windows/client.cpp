/*
 * Drives the image object from the client's side and counts what goes wrong. CreateImage yields
 * the interface pointer, a Caller sends it the same requests through either of two routes, and a
 * Sink joined with Connect receives events until Disconnect. Failed expectations add to one
 * process-wide counter that Failures reads back, so a failure is recorded without ending the run.
 * DibSurface offers a drawing target whose pixels can be read back. COM must be initialised on the
 * thread before CreateImage is called.
 */
#include "tests/windows/client.h"

#include <wrl/client.h>

#include <cstdio>
#include <fstream>

#include "tests/windows/expectation_format.h"

namespace orvane::wintest {

namespace {
// A plain int with no lock, so checks made on two threads at once could lose counts.
int g_failures = 0;
} // namespace

// Hands the condition back, so a caller can guard its next step with it, as CreateImage does
// before using the CLSID.
bool Check(bool condition, const std::string& what) {
    if (!condition) {
        ++g_failures;
        std::printf("FAIL: %s\n", what.c_str());
        // Flushed at once, so the line is not lost if a later call brings the process down.
        std::fflush(stdout);
    }
    return condition;
}

int Failures() {
    return g_failures;
}

std::string Hex(HRESULT hr) {
    // "0x", eight digits and the terminator take 11 of the 16 characters.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lx", static_cast<unsigned long>(hr));
    return buf;
}

std::wstring WinPath(const std::string& path) {
    std::wstring out = path.size() > 0 && path[0] == '/' ? L"Z:" : L"";
    for (const char c : path) {
        // The step through unsigned char stops sign extension: byte 0xE9 becomes U+00E9, not
        // U+FFE9.
        out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return out;
}

// Lossy above 0x7F: L"ab\x00E9" comes out as "ab?".
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

ImageInterface* CreateImage() {
    CLSID clsid{};
    if (!Check(SUCCEEDED(::CLSIDFromProgID(L"Orvane.cPNG", &clsid)), "ProgID Orvane.cPNG known")) {
        return nullptr;
    }
    // A mismatch is only counted; creation goes on with the CLSID the registry gave.
    Check(IsEqualCLSID(clsid, com::ImageClsid()), "the ProgID names the class");
    ImageInterface* image = nullptr;
    const HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, com::ImageIid(),
                                          reinterpret_cast<void**>(&image));
    Check(SUCCEEDED(hr) && image != nullptr, "CoCreateInstance " + Hex(hr));
    // The pointer carries one reference, which the receiver has to release.
    return SUCCEEDED(hr) ? image : nullptr;
}

// Looks the name up afresh on each call. `result` must be initialised by the caller, who also
// clears it, and the arguments in `params` stay the caller's.
HRESULT Caller::InvokeByName(const wchar_t* name, WORD flags, DISPPARAMS& params, VARIANT& result,
                             std::wstring* description) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = image_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (!Check(SUCCEEDED(hr), "GetIDsOfNames " + Narrow(name) + " " + Hex(hr))) {
        return hr;
    }
    // Zeroed because the three strings are freed below whatever Invoke returned; SysFreeString
    // ignores NULL, so an untouched structure does no harm.
    EXCEPINFO excep{};
    UINT argErr = 0;
    hr =
        image_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &excep, &argErr);
    // DISP_E_EXCEPTION says only that the details are in `excep`. Its scode replaces it, so
    // callers compare the underlying error and not the generic one.
    if (hr == DISP_E_EXCEPTION) {
        hr = excep.scode;
        if (description != nullptr && excep.bstrDescription != nullptr) {
            *description = excep.bstrDescription;
        }
    }
    ::SysFreeString(excep.bstrSource);
    ::SysFreeString(excep.bstrDescription);
    ::SysFreeString(excep.bstrHelpFile);
    return hr;
}

// On the vtable route `result` is written even when the call fails; by name it keeps its old value
// unless Invoke succeeds.
HRESULT Caller::LoadFile(const std::wstring& name, LONG& result, std::wstring* description) {
    BSTR file = ::SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    HRESULT hr = S_OK;
    if (!byName_) {
        ::PNGErrorContants r = pngeSucceeded;
        hr = image_->LoadFile(&file, &r);
        result = r;
        if (FAILED(hr) && description != nullptr) {
            Microsoft::WRL::ComPtr<IErrorInfo> info;
            // GetErrorInfo takes the error object off the current thread and clears it, so it has
            // to follow the failed call directly, on the same thread.
            if (::GetErrorInfo(0, &info) == S_OK && info != nullptr) {
                BSTR text = nullptr;
                info->GetDescription(&text);
                *description = text != nullptr ? text : L"";
                ::SysFreeString(text);
            }
        }
    } else {
        VARIANTARG arg;
        ::VariantInit(&arg);
        // By reference, the VARIANT only borrows `file`. It is therefore never cleared, and the
        // string is freed once, at the end.
        V_VT(&arg) = VT_BYREF | VT_BSTR;
        V_BSTRREF(&arg) = &file;
        DISPPARAMS params{&arg, nullptr, 1, 0};
        VARIANT out;
        ::VariantInit(&out);
        hr = InvokeByName(L"LoadFile", DISPATCH_METHOD, params, out, description);
        if (SUCCEEDED(hr)) {
            Check(V_VT(&out) == VT_I4, "LoadFile gives a 32-bit result");
            result = V_I4(&out);
        }
        ::VariantClear(&out);
    }
    ::SysFreeString(file);
    return hr;
}

HRESULT Caller::DrawToDC(LONG hdc, LONG x, LONG y) {
    if (!byName_) {
        return image_->DrawToDC(&hdc, &x, &y);
    }
    // DISPPARAMS lists arguments from last to first, so hdc, the first parameter, sits at index 2.
    VARIANTARG args[3];
    LONG* values[3] = {&y, &x, &hdc}; // reverse order
    for (int i = 0; i < 3; ++i) {
        ::VariantInit(&args[i]);
        V_VT(&args[i]) = VT_BYREF | VT_I4;
        V_I4REF(&args[i]) = values[i];
    }
    DISPPARAMS params{args, nullptr, 3, 0};
    VARIANT out;
    ::VariantInit(&out);
    const HRESULT hr = InvokeByName(L"DrawToDC", DISPATCH_METHOD, params, out, nullptr);
    ::VariantClear(&out);
    return hr;
}

LONG Caller::Long(const wchar_t* name) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT out;
    ::VariantInit(&out);
    const HRESULT hr = InvokeByName(name, DISPATCH_PROPERTYGET, none, out, nullptr);
    // Stays in place when the call or the type check fails, so a broken property shows up as
    // -12345 in the text from Properties.
    LONG value = -12345;
    if (Check(SUCCEEDED(hr), "property " + Narrow(name) + " " + Hex(hr))) {
        if (V_VT(&out) == VT_BOOL) {
            // VARIANT_TRUE is -1, so a true property is returned as -1, and Properties casts it
            // back unchanged.
            value = V_BOOL(&out);
        } else if (Check(V_VT(&out) == VT_I4, "property " + Narrow(name) + " is a long")) {
            value = V_I4(&out);
        }
    }
    ::VariantClear(&out);
    return value;
}

std::string Caller::Properties() {
    LONG w = 0, h = 0, bd = 0;
    ::PNGColorTypes ct = pngeGrayscale;
    VARIANT_BOOL il = VARIANT_FALSE;
    if (!byName_) {
        image_->get_Width(&w);
        image_->get_Height(&h);
        image_->get_BitDepth(&bd);
        image_->get_ColorType(&ct);
        image_->get_Interlaced(&il);
    } else {
        w = Long(L"Width");
        h = Long(L"Height");
        bd = Long(L"BitDepth");
        ct = static_cast<::PNGColorTypes>(Long(L"ColorType"));
        il = static_cast<VARIANT_BOOL>(Long(L"Interlaced"));
    }
    // A server answering 1 for true is caught here; the comparison in the next line alone would
    // quietly read it as false.
    Check(il == VARIANT_TRUE || il == VARIANT_FALSE, "Interlaced is VARIANT_TRUE or FALSE");
    return win::PropertiesText(w, h, bd, ct, il == VARIANT_TRUE);
}

HRESULT Sink::QueryInterface(REFIID riid, void** object) {
    // Events arrive through Invoke, so the one IDispatch pointer can answer for the event
    // interface too.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, com::EventsIid())) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT Sink::GetTypeInfoCount(UINT* count) {
    *count = 0;
    return S_OK;
}
HRESULT Sink::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return E_NOTIMPL;
}
HRESULT Sink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT Sink::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*,
                     EXCEPINFO*, UINT*) {
    Check(flags == DISPATCH_METHOD, "events are method calls");
    if (member == 1) {
        VARIANTARG* a = params->rgvarg;
        // The count is tested first, so a[3] is not read from a shorter list. The order is
        // reversed: a[3] is the name and a[0] the crc.
        const bool typed = params->cArgs == 4 && V_VT(&a[3]) == (VT_BYREF | VT_BSTR) &&
                           V_VT(&a[2]) == (VT_BYREF | VT_I4) &&
                           V_VT(&a[1]) == (VT_BYREF | VT_ARRAY | VT_UI1) &&
                           V_VT(&a[0]) == (VT_BYREF | VT_I4);
        // Check stands before the handler test, so wrong types are counted even when onChunk is
        // unset.
        if (Check(typed, "ChunkFound takes BSTR*, long*, SAFEARRAY(byte)*, long*") && onChunk) {
            // The handler gets references to the sender's own variables, so what it assigns is
            // written there.
            onChunk(*V_BSTRREF(&a[3]), *V_I4REF(&a[2]), *V_ARRAYREF(&a[1]), *V_I4REF(&a[0]));
        }
    } else if (member == 2) {
        VARIANTARG* a = params->rgvarg;
        const bool typed = params->cArgs == 2 && V_VT(&a[1]) == (VT_BYREF | VT_I4) &&
                           V_VT(&a[0]) == (VT_BYREF | VT_I4);
        if (Check(typed, "LoadProgress takes long*, long*") && onProgress) {
            onProgress(*V_I4REF(&a[1]), *V_I4REF(&a[0]));
        }
    } else {
        Check(false, "an event with DISPID 1 or 2");
    }
    return invokeResult;
}

// Returns 0 when a step before Advise fails. The local pointers release themselves, and the cookie
// is what identifies the connection afterwards.
DWORD Connect(ImageInterface* image, IDispatch* sink) {
    Microsoft::WRL::ComPtr<IConnectionPointContainer> container;
    Microsoft::WRL::ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    if (Check(SUCCEEDED(image->QueryInterface(IID_IConnectionPointContainer, &container)),
              "IConnectionPointContainer") &&
        Check(SUCCEEDED(container->FindConnectionPoint(com::EventsIid(), &point)),
              "FindConnectionPoint of the event interface")) {
        Check(SUCCEEDED(point->Advise(sink, &cookie)) && cookie != 0, "Advise");
    }
    return cookie;
}

// Needs the cookie Connect returned for this same object. Call it before the sink goes out of
// scope, since the sink's reference count does not keep it alive.
void Disconnect(ImageInterface* image, DWORD cookie) {
    Microsoft::WRL::ComPtr<IConnectionPointContainer> container;
    Microsoft::WRL::ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(image->QueryInterface(IID_IConnectionPointContainer, &container)) &&
        SUCCEEDED(container->FindConnectionPoint(com::EventsIid(), &point))) {
        Check(SUCCEEDED(point->Unadvise(cookie)), "Unadvise");
    }
}

std::vector<std::uint8_t> ArrayBytes(SAFEARRAY* array) {
    std::vector<std::uint8_t> out;
    if (array == nullptr) {
        return out;
    }
    // An empty range to start with, so the loop runs zero times if the bounds can't be read. The
    // upper bound is inclusive: 5 to 7 gives three bytes.
    LONG low = 0, high = -1;
    ::SafeArrayGetLBound(array, 1, &low);
    ::SafeArrayGetUBound(array, 1, &high);
    for (LONG i = low; i <= high; ++i) {
        // SafeArrayGetElement copies a whole element here, so the array must have one dimension
        // and one-byte elements.
        unsigned char b = 0;
        ::SafeArrayGetElement(array, &i, &b);
        out.push_back(b);
    }
    return out;
}

std::string NameBytes(BSTR name) {
    std::string out;
    // SysStringLen counts embedded zeros and gives 0 for NULL, so neither needs a special case.
    for (UINT i = 0; i < ::SysStringLen(name); ++i) {
        Check(name[i] <= 0xFF, "a chunk name character is a byte");
        out += static_cast<char>(name[i]);
    }
    return out;
}

DibSurface::DibSurface(std::int32_t width, std::int32_t height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // With row 0 at the top, and 32-bit rows needing no padding, pixel (x, y) is at y * width + x:
    // in a surface 4 wide, (1, 2) is index 9.
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dc_ = ::CreateCompatibleDC(nullptr);
    bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // bits_ is set only when both handles exist, which is what ok() reports.
    if (dc_ != nullptr && bitmap_ != nullptr) {
        previous_ = ::SelectObject(dc_, bitmap_);
        bits_ = static_cast<std::uint32_t*>(bits);
    }
}

DibSurface::~DibSurface() {
    // The old bitmap goes back first, because a bitmap should not be deleted while it is selected
    // into a device context.
    if (previous_ != nullptr) {
        ::SelectObject(dc_, previous_);
    }
    if (bitmap_ != nullptr) {
        ::DeleteObject(bitmap_);
    }
    if (dc_ != nullptr) {
        ::DeleteDC(dc_);
    }
}

std::uint32_t DibSurface::At(std::int32_t x, std::int32_t y) const {
    ::GdiFlush();
    // GDI may batch drawing, hence the flush before memory is read. The mask drops the unused top
    // byte. Coordinates are not range-checked.
    return bits_[y * width_ + x] & 0x00FFFFFFu;
}

void DibSurface::Set(std::int32_t x, std::int32_t y, std::uint32_t rgb) {
    ::GdiFlush();
    bits_[y * width_ + x] = rgb;
}

void FillChecker(DibSurface& surface) {
    for (std::int32_t y = 0; y < surface.height(); ++y) {
        for (std::int32_t x = 0; x < surface.width(); ++x) {
            surface.Set(x, y, win::CheckerPixel(x, y));
        }
    }
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    // Binary mode keeps a carriage return at the end of a line. A file that can't be opened counts
    // as a failure and gives no lines.
    std::ifstream file(path, std::ios::binary);
    Check(static_cast<bool>(file), "read " + path);
    std::string line;
    while (std::getline(file, line)) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace orvane::wintest
