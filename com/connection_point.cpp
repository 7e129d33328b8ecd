/*
 * Keeps the event sinks of one object and delivers calls to them. Advise stores a sink's dispatch
 * pointer under a fresh cookie and Unadvise removes it by that cookie. An event starts in Raise,
 * which copies the list with Snapshot and asks IsConnected before each Call, so a sink may connect
 * or disconnect others while an event runs. References to the connection point are counted by its
 * container, so holding one keeps the whole object alive.
 */
#include "com/connection_point.h"

#include <algorithm>
#include <new>

#include <olectl.h>

#include "com/enumerator.h"
#include "com/interfaces.h"

namespace orvane::com {

HRESULT EventConnectionPoint::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT EventConnectionPoint::GetConnectionInterface(IID* iid) {
    if (iid == nullptr) {
        return E_POINTER;
    }
    *iid = EventsIid();
    return S_OK;
}

HRESULT EventConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (container == nullptr) {
        return E_POINTER;
    }
    container_.AddRef();
    *container = &container_;
    return S_OK;
}

HRESULT EventConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie == nullptr) {
        return E_POINTER;
    }
    *cookie = 0;
    if (sink == nullptr) {
        return E_POINTER;
    }
    // A sink of the event interface, or failing that any IDispatch: events are Invoke calls.
    Microsoft::WRL::ComPtr<IDispatch> dispatch;
    if (FAILED(sink->QueryInterface(EventsIid(), &dispatch)) &&
        FAILED(sink->QueryInterface(IID_IDispatch, &dispatch))) {
        return CONNECT_E_CANNOTCONNECT;
    }
    try {
        // Stored before the cookie is handed out: if the list cannot grow, *cookie stays 0 and the
        // counter does not move.
        sinks_.push_back(Sink{nextCookie_, std::move(dispatch)});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *cookie = nextCookie_++;
    // 0 is what a failed Advise leaves in *cookie, so it must not name a connection: after
    // 0xFFFFFFFF the counter goes on at 1.
    if (nextCookie_ == 0) {
        nextCookie_ = 1;
    }
    return S_OK;
}

HRESULT EventConnectionPoint::Unadvise(DWORD cookie) {
    const auto it = std::find_if(sinks_.begin(), sinks_.end(),
                                 [cookie](const Sink& s) { return s.cookie == cookie; });
    if (it == sinks_.end()) {
        return CONNECT_E_NOCONNECTION;
    }
    // Released once the list is whole again: the sink's last release may call back.
    const Microsoft::WRL::ComPtr<IDispatch> dispatch = std::move(it->dispatch);
    sinks_.erase(it);
    return S_OK;
}

HRESULT EventConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (connections == nullptr) {
        return E_POINTER;
    }
    *connections = nullptr;
    try {
        std::vector<CONNECTDATA> items;
        items.reserve(sinks_.size());
        for (const Sink& s : sinks_) {
            // The pointers are borrowed here; the enumerator's constructor takes its own
            // references while sinks_ still holds these.
            items.push_back(CONNECTDATA{s.dispatch.Get(), s.cookie});
        }
        *connections = new ConnectionsEnumerator(IID_IEnumConnections, std::move(items));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

std::vector<EventConnectionPoint::Sink> EventConnectionPoint::Snapshot() const {
    // Copying a ComPtr adds a reference, so a sink that disconnects itself inside its own Invoke
    // outlives that call.
    return sinks_;
}

bool EventConnectionPoint::IsConnected(DWORD cookie) const {
    // Compared by cookie, not by pointer, because one sink may be connected twice under two
    // cookies.
    return std::any_of(sinks_.begin(), sinks_.end(),
                       [cookie](const Sink& s) { return s.cookie == cookie; });
}

void EventConnectionPoint::Call(IDispatch* sink, DISPID member, DISPPARAMS& params) {
    EXCEPINFO excep{};
    UINT argErr = 0;
    sink->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, &excep,
                 &argErr);
    // A failing sink is ignored, but what it handed back is freed.
    ::SysFreeString(excep.bstrSource);
    ::SysFreeString(excep.bstrDescription);
    ::SysFreeString(excep.bstrHelpFile);
}

} // namespace orvane::com
