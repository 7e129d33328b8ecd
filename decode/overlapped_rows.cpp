#include "decode/overlapped_rows.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "decode/filter_rows.h"

namespace orvane {

namespace {

// The rows handed from the unfiltering thread to the converting one.
class Handover {
public:
    // Rows [0, rows) are unfiltered.
    void Publish(std::size_t rows) {
        {
            const std::lock_guard lock(mutex_);
            ready_ = rows;
        }
        changed_.notify_one();
    }
    // No more rows come: all published, or the work is abandoned.
    void Close() {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_one();
    }
    // Waits for rows beyond `done`; their end, or `done` once closed with none left.
    std::size_t Wait(std::size_t done) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ready_ > done || closed_; });
        return ready_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t ready_ = 0;
    bool closed_ = false;
};

} // namespace

void UnfilterAndConvertOverlapped(const RowWork& work, std::uint8_t* scanlines, BitmapBytes& bits,
                                  std::size_t batchBytes, const std::function<void()>& unfiltered) {
    const std::uint8_t* const samples = scanlines + 1;
    Handover handover;
    std::thread converter;
    try {
        converter = std::thread([&] {
            for (std::size_t done = 0;;) {
                const std::size_t ready = handover.Wait(done);
                if (ready == done) {
                    return;
                }
                ConvertRowRun(work, done, ready - done, samples + done * work.length, work.length,
                              bits.data());
                done = ready;
            }
        });
    } catch (const std::system_error&) {
        // No thread: the caller converts every row after unfiltering them.
    }
    // The worker is closed and waited for however this ends.
    struct Joiner {
        Handover& handover;
        std::thread& thread;
        ~Joiner() {
            handover.Close();
            if (thread.joinable()) {
                thread.join();
            }
        }
    } joiner{handover, converter};

    const std::size_t batchRows = std::max<std::size_t>(1, batchBytes / work.length);
    const std::uint8_t* prior = nullptr;
    for (std::size_t first = 0; first < work.height; first += batchRows) {
        const std::size_t count = std::min(batchRows, work.height - first);
        std::uint8_t* const rows = scanlines + first * work.length;
        UnfilterInPlace(work.kernels, rows, count, work.length, work.unit, prior);
        prior = rows + (count - 1) * work.length + 1;
        if (converter.joinable()) {
            handover.Publish(first + count);
        }
    }
    unfiltered();
    if (!converter.joinable()) {
        ConvertRowRun(work, 0, work.height, samples, work.length, bits.data());
    }
    handover.Close();
    if (converter.joinable()) {
        converter.join();
    }
}

} // namespace orvane
