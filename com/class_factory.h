// The class factory of cPNG.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include "com/module.h"

namespace orvane::com {

// Lives on the heap and ends itself in Release.
class ClassFactory final : public IClassFactory, private CountedObject {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    // Private, so outside code can neither delete a factory nor place one on the stack.
    ~ClassFactory() override = default;
    // Starts at 1: the creator already owns a reference and must release it.
    LONG refs_ = 1;
};

} // namespace orvane::com
