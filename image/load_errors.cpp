/*
 * Sorts the exception in flight by type and throws what the caller of the load should see; types
 * without a handler pass through unchanged.
 */
#include "image/load_errors.h"

#include <new>

#include "base/events.h"

namespace orvane {

void RethrowAsLoadFailure(LoadStage stage, const std::string& name) {
    try {
        // Needs an exception being handled; without one, a bare throw ends the program.
        throw;
    } catch (const ListenerFault& fault) {
        // Leaves past the sibling handlers, so a listener's own LoadError or bad_alloc is not
        // reworded.
        std::rethrow_exception(fault.thrown);
    } catch (const LoadError& error) {
        // Which source, then what failed (reading it, memory, or its image data and why).
        const char* lead =
            error.kind() == LoadError::Kind::ImageData ? "cannot decode the image: " : "";
        throw LoadError(error.kind(), "\"" + name + "\": " + lead + error.what());
    } catch (const std::bad_alloc&) {
        const char* what = stage == LoadStage::ReadingChunks
                               ? "not enough memory to read its chunks"
                               : "out of memory while decoding the image";
        throw LoadError(LoadError::Kind::OutOfMemory, "\"" + name + "\": " + what);
    }
}

} // namespace orvane
