// Helpers of the Windows test client: checks, the server's object through its vtable or by name
// through IDispatch, an event sink, and a 32-bit DIB section to draw on.
#pragma once

#include <windows.h>

#include <ocidl.h>
#include <oleauto.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "com/interfaces.h"

namespace orvane::wintest {

using com::ImageInterface;

/// Counts a failed check and prints it; every check prints nothing when it holds.
bool Check(bool condition, const std::string& what);
int Failures();

std::string Hex(HRESULT hr);

/// A path as Windows programs under Wine see it: "/a/b" becomes "Z:\a\b".
std::wstring WinPath(const std::string& path);
std::string Narrow(const std::wstring& text);

/// A new object by ProgID "Orvane.cPNG" (the class must be registered).
ImageInterface* CreateImage();

/// The object's members called one way or the other: through the vtable, or by name through
/// IDispatch (GetIDsOfNames, then Invoke).
class Caller {
public:
    Caller(ImageInterface* image, bool byName) : image_(image), byName_(byName) {}

    /// S_OK with the result, or the failure: for IDispatch the EXCEPINFO's scode, with the
    /// error description in `description` when there is one.
    HRESULT LoadFile(const std::wstring& name, LONG& result, std::wstring* description = nullptr);
    HRESULT DrawToDC(LONG hdc, LONG x, LONG y);
    std::string Properties();

private:
    LONG Long(const wchar_t* name);
    HRESULT InvokeByName(const wchar_t* name, WORD flags, DISPPARAMS& params, VARIANT& result,
                         std::wstring* description);

    ImageInterface* image_;
    bool byName_;
};

/// An event sink: a plain IDispatch that hands each event to the functions set here. It checks
/// that each argument arrives by reference with its declared type.
class Sink final : public IDispatch {
public:
    std::function<void(BSTR& name, LONG& length, SAFEARRAY*& data, LONG& crc)> onChunk;
    std::function<void(LONG& max, LONG& value)> onProgress;
    /// Invoke returns this result (a failing sink must not stop a load).
    HRESULT invokeResult = S_OK;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; } // lives on the stack
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params,
                                     VARIANT*, EXCEPINFO*, UINT*) override;

    ULONG refs() const { return refs_; }

private:
    ULONG refs_ = 0;
};

/// Connects a sink to the object's event connection point; Disconnect undoes it.
DWORD Connect(ImageInterface* image, IDispatch* sink);
void Disconnect(ImageInterface* image, DWORD cookie);

/// The bytes of an array of bytes (any lower bound), and the chunk name of a BSTR (chars <= 255).
std::vector<std::uint8_t> ArrayBytes(SAFEARRAY* array);
std::string NameBytes(BSTR name);

/// A memory device context with a top-down 32-bit DIB section selected into it.
class DibSurface {
public:
    DibSurface(std::int32_t width, std::int32_t height);
    ~DibSurface();
    DibSurface(const DibSurface&) = delete;
    DibSurface& operator=(const DibSurface&) = delete;

    LONG Handle() const { return static_cast<LONG>(reinterpret_cast<std::uintptr_t>(dc_)); }
    /// Pixel (x, y) from the top-left as 0x00RRGGBB.
    std::uint32_t At(std::int32_t x, std::int32_t y) const;
    void Set(std::int32_t x, std::int32_t y, std::uint32_t rgb);
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    bool ok() const { return bits_ != nullptr; }

private:
    std::int32_t width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* bits_ = nullptr;
};

/// Fills the surface with the scenes' checkerboard.
void FillChecker(DibSurface& surface);

/// Reads a text file's lines.
std::vector<std::string> ReadLines(const std::string& path);

} // namespace orvane::wintest
