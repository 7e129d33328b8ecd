// Failures of the server's methods as HRESULTs with error info that says what failed.
#pragma once

#include <windows.h>

#include <exception>
#include <new>
#include <string>

#include "base/events.h"

namespace orvane::com {

/// The image data of a load cannot be decoded (the other two kinds use system codes).
constexpr HRESULT kImageDataError = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0201);

/// The HRESULT a load that ends with this kind of error returns.
HRESULT LoadErrorResult(LoadError::Kind kind);

/// Hands the calling thread an error info (source "Orvane.cPNG", the UTF-8 message as its
/// description, the default interface as its interface) and returns `hr`.
HRESULT ReportError(HRESULT hr, const std::string& message);

/// Clears the calling thread's error info; a method that succeeds leaves none behind.
void ClearError();

/// Runs `body`, turning every exception it throws into a failure HRESULT with error info, so
/// that no exception crosses the COM boundary.
template <typename Body>
HRESULT Guarded(Body&& body) noexcept {
    try {
        ClearError();
        return body();
    } catch (const LoadError& e) {
        return ReportError(LoadErrorResult(e.kind()), e.what());
    } catch (const std::bad_alloc&) {
        return ReportError(E_OUTOFMEMORY, "out of memory");
    } catch (const std::exception& e) {
        return ReportError(E_FAIL, e.what());
    } catch (...) {
        return ReportError(E_UNEXPECTED, "unexpected failure");
    }
}

} // namespace orvane::com
