// IEnumConnectionPoints and IEnumConnections: a snapshot of items that holds a reference to each.
#pragma once

#include <windows.h>

#include <ocidl.h>

#include <new>
#include <vector>

#include "com/module.h"

namespace orvane::com {

// These overloads let Enumerator count references the same way for both item types: on the pointer
// itself, or on the pUnk inside a CONNECTDATA.
inline void AddRefItem(IConnectionPoint* point) {
    point->AddRef();
}
inline void ReleaseItem(IConnectionPoint* point) {
    point->Release();
}
inline void AddRefItem(const CONNECTDATA& data) {
    data.pUnk->AddRef();
}
inline void ReleaseItem(const CONNECTDATA& data) {
    data.pUnk->Release();
}

/// `Enum` is the enumerator interface, `Item` what it hands out; each item handed out carries a
/// reference of its own that the caller releases.
template <typename Enum, typename Item>
class Enumerator final : public Enum, private CountedObject {
public:
    /// Takes a reference to each item.
    Enumerator(const IID& iid, std::vector<Item> items, std::size_t position = 0)
        : iid_(iid), items_(std::move(items)), position_(position) {
        // The items arrive as plain copies without references of their own. The caller must keep
        // them alive until this loop has run.
        for (const Item& item : items_) {
            AddRefItem(item);
        }
    }
    ~Enumerator() override {
        // Releases the whole snapshot, whatever the position: items already handed out carry
        // separate references.
        for (const Item& item : items_) {
            ReleaseItem(item);
        }
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *object = static_cast<Enum*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(::InterlockedIncrement(&refs_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because refs_ is gone once the object has deleted itself.
        const LONG left = ::InterlockedDecrement(&refs_);
        if (left == 0) {
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* out, ULONG* fetched) override {
        // Only a request for a single item may omit fetched, since there the return value alone
        // tells whether it came.
        if (out == nullptr || (fetched == nullptr && count != 1)) {
            return E_POINTER;
        }
        ULONG got = 0;
        while (got < count && position_ < items_.size()) {
            // With three items and the position at 2, Next(2) writes one item, sets *fetched to 1
            // and returns S_FALSE. Entries of out past that number are not written.
            out[got] = items_[position_++];
            AddRefItem(out[got]);
            ++got;
        }
        if (fetched != nullptr) {
            *fetched = got;
        }
        // A count of 0 returns S_OK, even at the end.
        return got == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        // The position never passes the end, so this cannot wrap. Comparing count with what is
        // left also avoids a sum that could overflow.
        const std::size_t left = items_.size() - position_;
        if (count > left) {
            position_ = items_.size();
            return S_FALSE;
        }
        position_ += count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(Enum** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        // The clone starts at the current position with its own copy of the items, and its
        // constructor takes a second reference to each. From then on the two move independently.
        try {
            *out = new Enumerator(iid_, items_, position_);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

private:
    // Starts at 1 for whoever created the enumerator, so it is handed out without another AddRef.
    LONG refs_ = 1;
    const IID iid_;
    std::vector<Item> items_;
    // Index of the next item to hand out; equal to the size once all are taken.
    std::size_t position_;
};

using ConnectionPointsEnumerator = Enumerator<IEnumConnectionPoints, IConnectionPoint*>;
using ConnectionsEnumerator = Enumerator<IEnumConnections, CONNECTDATA>;

} // namespace orvane::com
