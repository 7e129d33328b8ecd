// The object's COM surface besides loading and drawing: connection points and enumerators,
// class info, error info support, and the conversions IDispatch makes for script hosts.
#include <olectl.h>

#include "tests/windows/suite_support.h"
#include "tests/windows/suites.h"

namespace orvane::wintest {

namespace {

// Checks the object's COM side through raw interface calls: connection points with two sinks, the
// type library reached from the class info, and late-bound calls with the argument types script
// hosts pass. Query fetches the interfaces for these checks; it records a failure and hands back
// the pointer with a reference that the caller must release. Objects runs the groups on one image
// object, reading the properties first, while nothing is loaded yet.
template <typename T>
T* Query(IUnknown* object, REFIID iid, const std::string& what) {
    T* out = nullptr;
    Check(SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&out))), what);
    return out;
}

// Walks from the container to its single point and then through a full life of two connections.
// Every interface pointer received on the way carries a reference and is released here, since the
// last check depends on the sinks' counts falling to zero.
void ConnectionPoints(ImageInterface* image) {
    auto* container = Query<IConnectionPointContainer>(image, IID_IConnectionPointContainer,
                                                       "IConnectionPointContainer");
    if (container == nullptr) {
        return;
    }
    IEnumConnectionPoints* points = nullptr;
    Check(SUCCEEDED(container->EnumConnectionPoints(&points)), "EnumConnectionPoints");
    IConnectionPoint* point = nullptr;
    ULONG fetched = 0;
    Check(points->Next(1, &point, &fetched) == S_OK && fetched == 1, "one connection point");
    IConnectionPoint* more[2] = {};
    // Asking for two with none left must give S_FALSE and a count of 0, the enumerator's way to
    // say it is at the end.
    Check(points->Next(2, more, &fetched) == S_FALSE && fetched == 0, "and no other");
    IEnumConnectionPoints* clone = nullptr;
    Check(points->Reset() == S_OK && points->Clone(&clone) == S_OK, "Reset and Clone");
    clone->Release();
    points->Release();

    IID iid{};
    Check(point->GetConnectionInterface(&iid) == S_OK && IsEqualIID(iid, com::EventsIid()),
          "the point is the event interface's");
    IConnectionPointContainer* back = nullptr;
    // The returned pointer must be the very one queried above, and it brings a reference of its
    // own, hence the Release that follows.
    Check(point->GetConnectionPointContainer(&back) == S_OK && back == container,
          "the point knows its container");
    back->Release();
    IConnectionPoint* other = nullptr;
    Check(container->FindConnectionPoint(IID_IDispatch, &other) == CONNECT_E_NOCONNECTION &&
              other == nullptr,
          "no point for another interface");

    Sink first, second;
    DWORD a = 0, b = 0;
    // The cookies must differ, because a cookie is all that Unadvise has to tell the two sinks
    // apart.
    Check(point->Advise(&first, &a) == S_OK && point->Advise(&second, &b) == S_OK && a != b,
          "two sinks with cookies of their own");
    IEnumConnections* connections = nullptr;
    Check(point->EnumConnections(&connections) == S_OK, "EnumConnections");
    CONNECTDATA data[3] = {};
    // Three are asked for and two exist, so the call gives S_FALSE while still filling two
    // entries.
    Check(connections->Next(3, data, &fetched) == S_FALSE && fetched == 2 &&
              data[0].dwCookie == a && data[1].dwCookie == b,
          "both connections, in order");
    // Next adds a reference to each sink it returns. Left in place, these would keep refs() above
    // zero at the end.
    for (ULONG i = 0; i < fetched; ++i) {
        data[i].pUnk->Release();
    }
    connections->Release();
    // The second call with the same cookie must be refused, which shows that the first one removed
    // the connection.
    Check(point->Unadvise(a) == S_OK && point->Unadvise(a) == CONNECT_E_NOCONNECTION,
          "Unadvise once");
    Check(point->Unadvise(b) == S_OK && first.refs() == 0 && second.refs() == 0,
          "the sinks are let go");
    point->Release();
    container->Release();
}

// The text of `id`'s helpstring in `type`, empty when it has none; `name` gets its name.
std::wstring HelpString(ITypeInfo* type, MEMBERID id, std::wstring& name) {
    // Both start as null so that they can be freed on every path; SysFreeString accepts null. A
    // null BSTR means an empty string, so it is mapped to one before the copy.
    BSTR nameText = nullptr;
    BSTR doc = nullptr;
    std::wstring text;
    if (SUCCEEDED(type->GetDocumentation(id, &nameText, &doc, nullptr, nullptr))) {
        name = nameText != nullptr ? nameText : L"";
        text = doc != nullptr ? doc : L"";
    }
    ::SysFreeString(nameText);
    ::SysFreeString(doc);
    return text;
}

// Every type of the library and every method, property and event of its interfaces has a
// helpstring, which object browsers show.
void HelpStrings(ITypeInfo* classInfo) {
    // Goes from the coclass to its library and visits every type there. Types of kind dispatch or
    // interface also have their functions checked and counted; for the others, such as the
    // coclass, only the type's own helpstring is checked.
    ITypeLib* library = nullptr;
    UINT index = 0;
    if (!Check(classInfo->GetContainingTypeLib(&library, &index) == S_OK,
               "the class's type library")) {
        return;
    }
    int members = 0;
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        ITypeInfo* type = nullptr;
        if (!Check(library->GetTypeInfo(i, &type) == S_OK, "GetTypeInfo")) {
            continue;
        }
        std::wstring name;
        Check(!HelpString(type, MEMBERID_NIL, name).empty(), "a helpstring for " + Narrow(name));
        TYPEATTR* attr = nullptr;
        type->GetTypeAttr(&attr);
        // The kind and the dual flag are copied out because attr is not valid after
        // ReleaseTypeAttr.
        const TYPEKIND kind = attr->typekind;
        const bool dual = (attr->wTypeFlags & TYPEFLAG_FDUAL) != 0;
        type->ReleaseTypeAttr(attr);
        // A dual interface lists its own members on its vtable side, without IDispatch's.
        ITypeInfo* own = type;
        HREFTYPE vtable = 0;
        // Index -1 asks a dual dispinterface for its vtable twin. A plain dispinterface, such as
        // one for events, has none and is read directly.
        if (kind == TKIND_DISPATCH && dual && type->GetRefTypeOfImplType(-1, &vtable) == S_OK) {
            type->GetRefTypeInfo(vtable, &own);
        } else {
            // Both branches leave own with a reference of its own, so the one Release below fits
            // either case.
            own->AddRef();
        }
        if (kind == TKIND_DISPATCH || kind == TKIND_INTERFACE) {
            own->GetTypeAttr(&attr);
            for (UINT f = 0; f < attr->cFuncs; ++f) {
                FUNCDESC* func = nullptr;
                own->GetFuncDesc(f, &func);
                std::wstring member;
                Check(!HelpString(own, func->memid, member).empty(),
                      "a helpstring for " + Narrow(name) + "." + Narrow(member));
                own->ReleaseFuncDesc(func);
                ++members;
            }
            own->ReleaseTypeAttr(attr);
        }
        own->Release();
        type->Release();
    }
    // _cPNG's seven members and __cPNG's two events.
    Check(members == 9, "nine members with helpstrings, found " + std::to_string(members));
    library->Release();
}

// Asks the object about itself in three ways: which event interface is its default source, whether
// it supports error info, and which type info it gives. The first two need separate interfaces,
// and the last comes from IDispatch.
void ClassInfo(ImageInterface* image) {
    auto* info2 = Query<IProvideClassInfo2>(image, IID_IProvideClassInfo2, "IProvideClassInfo2");
    if (info2 == nullptr) {
        return;
    }
    GUID guid{};
    Check(info2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid) == S_OK &&
              IsEqualIID(guid, com::EventsIid()),
          "the default source is the event interface");
    ITypeInfo* info = nullptr;
    if (Check(info2->GetClassInfo(&info) == S_OK, "GetClassInfo")) {
        TYPEATTR* attr = nullptr;
        info->GetTypeAttr(&attr);
        Check(attr->typekind == TKIND_COCLASS && IsEqualCLSID(attr->guid, com::ImageClsid()),
              "the class info is the coclass");
        info->ReleaseTypeAttr(attr);
        HelpStrings(info);
        info->Release();
    }
    info2->Release();

    auto* support = Query<ISupportErrorInfo>(image, IID_ISupportErrorInfo, "ISupportErrorInfo");
    if (support != nullptr) {
        Check(support->InterfaceSupportsErrorInfo(com::ImageIid()) == S_OK,
              "the default interface gives error info");
        support->Release();
    }
    UINT count = 0;
    Check(image->GetTypeInfoCount(&count) == S_OK && count == 1, "one type info");
    // info can be reused here because the class info it held was released above.
    if (image->GetTypeInfo(0, 0, &info) == S_OK) {
        BSTR name = nullptr;
        info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
        Check(name != nullptr && std::wstring(name) == L"_cPNG", "the type info is _cPNG");
        ::SysFreeString(name);
        info->Release();
    }
}

// Calls a member by name as a script host does. The arguments go in as DISPPARAMS wants them, last
// parameter first, so args[0] is the rightmost one, and argErr is an index into that reversed
// order.
HRESULT Invoke(ImageInterface* image, const wchar_t* member, std::vector<VARIANT>& args,
               VARIANT& result, UINT& argErr) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
    image->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    ::VariantInit(&result);
    EXCEPINFO excep{};
    // Method and property-get flags go together, as late-bound hosts send them when the syntax
    // does not tell the two apart.
    return image->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result,
                         &excep, &argErr);
}

// Fills in a payload for VT_I2, VT_I4 and VT_BSTR only; n is ignored for a string. The string is a
// new allocation that the caller frees with VariantClear, since a VARIANT in a vector has no
// destructor to do it.
VARIANT Value(VARTYPE vt, LONG n, const wchar_t* text = nullptr) {
    VARIANT v;
    ::VariantInit(&v);
    V_VT(&v) = vt;
    if (vt == VT_I2) {
        V_I2(&v) = static_cast<SHORT>(n);
    } else if (vt == VT_I4) {
        V_I4(&v) = n;
    } else if (vt == VT_BSTR) {
        V_BSTR(&v) = ::SysAllocString(text);
    }
    return v;
}

// Each block passes one argument shape to LoadFile or DrawToDC. The DrawToDC calls that should
// succeed use handle 0, so they test the conversion and paint nothing.
void Conversions(ImageInterface* image, const std::string& suite) {
    const std::wstring path = SuiteFile(suite, "basn0g08.png");
    UINT argErr = 99;
    VARIANT result;
    {
        // A by-value BSTR (a JScript or VBScript literal).
        std::vector<VARIANT> args{Value(VT_BSTR, 0, path.c_str())};
        Check(Invoke(image, L"LoadFile", args, result, argErr) == S_OK && V_VT(&result) == VT_I4 &&
                  V_I4(&result) == 0,
              "LoadFile with a BSTR by value");
        ::VariantClear(&args[0]);
    }
    {
        // A by-reference VARIANT holding a BSTR (a VBScript variable).
        VARIANT inner = Value(VT_BSTR, 0, path.c_str());
        VARIANT ref;
        ::VariantInit(&ref);
        // ref only points at inner and owns no string, so inner must outlive the call and is the
        // only one cleared.
        V_VT(&ref) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&ref) = &inner;
        std::vector<VARIANT> args{ref};
        Check(Invoke(image, L"LoadFile", args, result, argErr) == S_OK && V_I4(&result) == 0,
              "LoadFile with a by-reference VARIANT");
        Check(V_VT(&inner) == VT_BSTR && path == V_BSTR(&inner), "the variable is unchanged");
        ::VariantClear(&inner);
    }
    {
        // 16-bit integers and a numeric string, in reverse order.
        std::vector<VARIANT> args{Value(VT_I2, 0), Value(VT_BSTR, 0, L"5"), Value(VT_I2, 0)};
        Check(Invoke(image, L"DrawToDC", args, result, argErr) == S_OK,
              "DrawToDC with 16-bit integers and a numeric string");
        ::VariantClear(&args[1]);
    }
    {
        // Reversed, this is handle 0, x "five" and y 0, so the bad argument sits at index 1.
        std::vector<VARIANT> args{Value(VT_I4, 0), Value(VT_BSTR, 0, L"five"), Value(VT_I4, 0)};
        Check(Invoke(image, L"DrawToDC", args, result, argErr) == DISP_E_TYPEMISMATCH &&
                  argErr == 1,
              "a string that is no number is a type mismatch at its index");
        ::VariantClear(&args[1]);
    }
    {
        // A double beyond a Long's range (JScript's 1e12).
        VARIANT big;
        ::VariantInit(&big);
        V_VT(&big) = VT_R8;
        V_R8(&big) = 1e12;
        // The double comes last in the vector and is therefore the first parameter, at index 2.
        // 1e12 is far above the Long maximum of 2147483647.
        std::vector<VARIANT> args{Value(VT_I4, 0), Value(VT_I4, 0), big};
        // The call before left 1 here; the reset makes sure that the 2 expected below comes from
        // this call.
        argErr = 99;
        Check(Invoke(image, L"DrawToDC", args, result, argErr) == DISP_E_OVERFLOW && argErr == 2,
              "a number too large for a Long is an overflow at its index");
    }
    {
        // One argument for a method of three parameters must be refused by the count alone.
        std::vector<VARIANT> args{Value(VT_I4, 0)};
        Check(Invoke(image, L"DrawToDC", args, result, argErr) == DISP_E_BADPARAMCOUNT,
              "too few arguments");
    }
}

} // namespace

void Objects(const std::string& suite) {
    ImageInterface* image = CreateImage();
    if (image == nullptr) {
        return;
    }
    IDispatch* dispatch = Query<IDispatch>(image, IID_IDispatch, "IDispatch");
    // Compares addresses: asking for IDispatch must lead to the same pointer that the default
    // interface converts to.
    Check(dispatch == static_cast<IDispatch*>(image), "the default interface is the IDispatch");
    dispatch->Release();
    // This has to come before Conversions, which loads a file into the same object.
    Check(Caller(image, true).Properties() == "[0 0 0 0 false]", "a new object reads zeros");
    ConnectionPoints(image);
    ClassInfo(image);
    Conversions(image, suite);
    image->Release();
}

} // namespace orvane::wintest
