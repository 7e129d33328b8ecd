// The read-only file's buffered sequential reads, shared by the POSIX and Windows builds; each
// platform file supplies the handle, Open, the constructor and ReadSome.
#include <algorithm>
#include <cstring>

#include "platform/file.h"

namespace orvane::platform {

void ReadOnlyFile::Read(std::uint8_t* dst, std::size_t n) {
    position_ += static_cast<std::int64_t>(n);
    while (n > 0) {
        if (bufferBegin_ < bufferEnd_) {
            const std::size_t take = std::min(n, bufferEnd_ - bufferBegin_);
            std::memcpy(dst, buffer_.get() + bufferBegin_, take);
            bufferBegin_ += take;
            dst += take;
            n -= take;
            continue;
        }
        if (atEnd_) {
            std::fill(dst, dst + n, std::uint8_t{0});
            return;
        }
        std::size_t got = 0;
        if (n >= kBufferSize) {
            got = ReadSome(dst, n);
            dst += got;
            n -= got;
        } else {
            got = ReadSome(buffer_.get(), kBufferSize);
            bufferBegin_ = 0;
            bufferEnd_ = got;
        }
        if (got == 0) {
            atEnd_ = true;
        }
    }
}

} // namespace orvane::platform
