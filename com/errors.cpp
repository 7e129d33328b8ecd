#include "com/errors.h"

#include <oleauto.h>

#include "com/conversions.h"
#include "com/interfaces.h"

namespace orvane::com {

HRESULT LoadErrorResult(LoadError::Kind kind) {
    switch (kind) {
    case LoadError::Kind::OutOfMemory:
        return E_OUTOFMEMORY;
    case LoadError::Kind::ReadFault:
        return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    case LoadError::Kind::ImageData:
        break;
    }
    return kImageDataError;
}

HRESULT ReportError(HRESULT hr, const std::string& message) {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(::CreateErrorInfo(&create))) {
        return hr;
    }
    std::wstring description;
    try {
        description = Utf8ToWide(message);
    } catch (const std::bad_alloc&) {
        description.clear();
    }
    create->SetGUID(ImageIid());
    create->SetSource(const_cast<LPOLESTR>(L"Orvane.cPNG"));
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        ::SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
    return hr;
}

void ClearError() {
    ::SetErrorInfo(0, nullptr);
}

} // namespace orvane::com
