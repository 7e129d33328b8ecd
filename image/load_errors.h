// How failures leave a load, written once: errors of the lower layers get the source's name in
// front, memory that runs out becomes the memory error, and what a listener throws passes
// through as it was thrown.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace orvane {

/// Carries an exception thrown by a listener through the layers under the load, so that no
/// translation on the way takes it for one of its own.
struct ListenerFault {
    std::exception_ptr thrown;
};

/// Calls `raise` (an event raised to the listeners); whatever it throws leaves as ListenerFault.
template <typename Raise>
void AsListenerCall(Raise&& raise) {
    try {
        std::forward<Raise>(raise)();
    } catch (...) {
        throw ListenerFault{std::current_exception()};
    }
}

/// The stages of a load whose failures are errors.
enum class LoadStage {
    ReadingChunks, ///< from the signature to the last record, the source open
    Decoding,      ///< building the bitmap
};

/// Rethrows the exception being handled as the load of `name` ends with it: a ListenerFault as
/// the exception the listener threw; a LoadError with the name in front (and, for image data,
/// "cannot decode the image: "); std::bad_alloc as LoadError (OutOfMemory); anything else as it
/// is. Called only from inside a handler.
[[noreturn]] void RethrowAsLoadFailure(LoadStage stage, const std::string& name);

/// Runs `step`, a stage of the load of `name`, and returns what it returns; what it throws
/// leaves through RethrowAsLoadFailure.
template <typename Step>
decltype(auto) InLoadStage(LoadStage stage, const std::string& name, Step&& step) {
    try {
        return std::forward<Step>(step)();
    } catch (...) {
        RethrowAsLoadFailure(stage, name);
    }
}

} // namespace orvane
