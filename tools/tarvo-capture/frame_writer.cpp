/*
 * Encodes frames to PNG on a worker thread and passes a ring of pixel slots between that thread
 * and the caller. nextBuffer hands out slot head_ while a slot is free. submit moves head_ on and
 * counts the slot as queued. run encodes slot tail_ and then frees it. Both threads share the
 * counters and the failure state under mutex_ and wake each other through changed_.
 */
#include "tools/tarvo-capture/frame_writer.h"

#include "tools/writers/writers.h"

#include <cstdio>

namespace tarvo::capture {

// Frame 42 gives DIR/frame-000042.png; the 32 bytes hold "frame-", any 64-bit number, ".png" and
// the terminator.
std::string framePath(const std::string& dir, std::int64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(frame));
    return dir + "/" + name;
}

// A count of 0 becomes 1, so the modulo in submit and run always has a slot count to divide by.
FrameWriter::FrameWriter(int width, int height, std::size_t buffers)
    : width_(width), height_(height), slots_(buffers < 1 ? 1 : buffers) {
    for (Slot& s : slots_) s.pixels.resize(static_cast<std::size_t>(width) * height);
    thread_ = std::thread([this] { run(); });
}

FrameWriter::~FrameWriter() {
    if (thread_.joinable()) finish();
}

std::vector<std::uint32_t>& FrameWriter::nextBuffer() {
    std::unique_lock lock(mutex_);
    // Waits until at least one slot is free: with 2 slots and 2 queued it blocks until run frees
    // one. The slot is not marked as taken here; submit does that.
    changed_.wait(lock, [this] { return queued_ < slots_.size(); });
    return slots_[head_].pixels;
}

void FrameWriter::submit(std::string path) {
    {
        std::lock_guard lock(mutex_);
        // The path is stored before queued_ rises, so run never picks up a slot without its path.
        slots_[head_].path = std::move(path);
        head_ = (head_ + 1) % slots_.size();
        ++queued_;
    }
    changed_.notify_all();
}

bool FrameWriter::failed() {
    std::lock_guard lock(mutex_);
    return failed_;
}

bool FrameWriter::finish() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    // failed_ is read after the join, once the writer thread has ended.
    return !failed_;
}

void FrameWriter::run() {
    writers::PngEncoder encoder; // Up filter, fastest deflate: see bench/gfx
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return queued_ > 0 || stopping_; });
        // stopping_ alone does not end the loop: every frame already queued is written or dropped
        // first.
        if (queued_ == 0) return; // stopping with nothing left
        Slot& slot = slots_[tail_];
        // Once a write has failed, later frames are dropped without encoding but still freed, so
        // nextBuffer does not wait forever.
        const bool drop = failed_;
        // Encoding runs unlocked; nextBuffer cannot hand out this slot meanwhile, because head_
        // only meets tail_ when every slot is queued.
        lock.unlock();
        const bool written =
            drop || encoder.write(slot.path,
                                  {.width = width_, .height = height_, .argb = slot.pixels.data()});
        lock.lock();
        // Only the first failing path is kept for failedPath().
        if (!written && !failed_) {
            failed_ = true;
            failedPath_ = slot.path;
        }
        tail_ = (tail_ + 1) % slots_.size();
        --queued_;
        changed_.notify_all();
    }
}

} // namespace tarvo::capture
