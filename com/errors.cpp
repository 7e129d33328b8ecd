/*
 * Maps load failures to HRESULTs and publishes a message for them as the calling thread's COM
 * error info. Guarded in the header clears the old info first and calls ReportError for each
 * exception.
 */
#include "com/errors.h"

#include <oleauto.h>
#include <wrl/client.h>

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
    Microsoft::WRL::ComPtr<ICreateErrorInfo> create;
    if (FAILED(::CreateErrorInfo(&create))) {
        // Error info is an extra: when it cannot be made, the caller still gets the original hr.
        return hr;
    }
    std::wstring description;
    try {
        description = Utf8ToWide(message);
    } catch (const std::bad_alloc&) {
        // Without memory for the text, the error goes out with an empty description.
        description.clear();
    }
    create->SetGUID(ImageIid());
    create->SetSource(const_cast<LPOLESTR>(L"Orvane.cPNG"));
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    Microsoft::WRL::ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, &info))) {
        ::SetErrorInfo(0, info.Get());
    }
    return hr;
}

void ClearError() {
    ::SetErrorInfo(0, nullptr);
}

} // namespace orvane::com
