// The connection point of the event interface: the sinks connected to one object.
#pragma once

#include <windows.h>

#include <ocidl.h>
#include <wrl/client.h>

#include <vector>

namespace orvane::com {

class EventConnectionPoint final : public IConnectionPoint {
public:
    /// A part of `container`'s object: its reference count is the container's.
    explicit EventConnectionPoint(IConnectionPointContainer& container) : container_(container) {}
    EventConnectionPoint(const EventConnectionPoint&) = delete;
    EventConnectionPoint& operator=(const EventConnectionPoint&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return container_.AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return container_.Release(); }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
    HRESULT STDMETHODCALLTYPE
    GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

    /// Calls every sink connected now, in the order they connected, with a DISPATCH_METHOD
    /// Invoke of `member`; a sink that disconnected meanwhile is skipped, and one whose Invoke
    /// fails is ignored. `before` runs ahead of each call (it may reset the arguments).
    template <typename Before>
    void Raise(DISPID member, DISPPARAMS& params, Before&& before);

private:
    struct Sink {
        DWORD cookie;
        Microsoft::WRL::ComPtr<IDispatch> dispatch;
    };
    // The sinks connected now, each holding a reference of its own.
    std::vector<Sink> Snapshot() const;
    bool IsConnected(DWORD cookie) const;
    static void Call(IDispatch* sink, DISPID member, DISPPARAMS& params);

    IConnectionPointContainer& container_;
    std::vector<Sink> sinks_;
    DWORD nextCookie_ = 1;
};

template <typename Before>
void EventConnectionPoint::Raise(DISPID member, DISPPARAMS& params, Before&& before) {
    const std::vector<Sink> sinks = Snapshot();
    for (const Sink& s : sinks) {
        if (IsConnected(s.cookie)) {
            before();
            Call(s.dispatch.Get(), member, params);
        }
    }
}

} // namespace orvane::com
