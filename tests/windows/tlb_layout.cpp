// The record of a type library file as a program of this build's architecture reads it, against
// the same record compiled from include/orvane.h: a tool that lays out PNGCHUNK from the type
// library must get the layout the compiler gives it. Prints the two sizes; exits 0 when they and
// the alignments agree. Built by the zip test with each mingw-w64 against the zip's include/.
// Usage: tlb_layout.exe TLB
#include <windows.h>

#include <oleauto.h>

#include <cstddef>
#include <cstdio>

#include "orvane.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: tlb_layout TLB\n");
        return 2;
    }
    wchar_t path[MAX_PATH] = {};
    if (::MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH) == 0) {
        std::printf("the path does not convert\n");
        return 2;
    }
    ITypeLib* library = nullptr;
    HRESULT hr = ::LoadTypeLibEx(path, REGKIND_NONE, &library);
    if (FAILED(hr)) {
        std::printf("LoadTypeLibEx: hr 0x%08lx\n", hr);
        return 1;
    }
    wchar_t name[] = L"PNGCHUNK";
    ITypeInfo* info = nullptr;
    MEMBERID member = 0;
    USHORT found = 1;
    hr = library->FindName(name, 0, &info, &member, &found);
    library->Release();
    if (FAILED(hr) || found == 0) {
        std::printf("no PNGCHUNK in the type library\n");
        return 1;
    }
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) {
        info->Release();
        std::printf("no attributes of PNGCHUNK\n");
        return 1;
    }
    const unsigned long size = attr->cbSizeInstance;
    const unsigned alignment = attr->cbAlignment;
    const bool record = attr->typekind == TKIND_RECORD;
    info->ReleaseTypeAttr(attr);
    info->Release();
    std::printf("PNGCHUNK %lu bytes aligned to %u, in orvane.h %u aligned to %u\n", size, alignment,
                static_cast<unsigned>(sizeof(PNGCHUNK)), static_cast<unsigned>(alignof(PNGCHUNK)));
    return record && size == sizeof(PNGCHUNK) && alignment == alignof(PNGCHUNK) ? 0 : 1;
}
