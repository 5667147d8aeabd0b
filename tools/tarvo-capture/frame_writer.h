#pragma once
// PNG frames written on a thread of their own, so that encoding one frame overlaps the
// rendering of the next. A few frame buffers circulate between the two threads: the
// capture loop reads a frame into a free one and queues it; the writer encodes it and
// hands it back.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::capture {

// DIR/frame-NNNNNN.png
std::string framePath(const std::string& dir, std::int64_t frame);

class FrameWriter {
  public:
    FrameWriter(int width, int height, std::size_t buffers = 2);
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // A buffer of width × height pixels (0xAARRGGBB, row 0 at the top) for the next
    // frame; waits while every buffer is queued. Its contents are left from an earlier
    // frame.
    std::vector<std::uint32_t>& nextBuffer();
    // Queues the buffer nextBuffer() gave last, to be written to `path`.
    void submit(std::string path);
    // True once a frame could not be written; later frames are then dropped.
    bool failed();
    // Waits until every queued frame is written or dropped and stops the thread; false
    // with failedPath() when a frame could not be written.
    bool finish();
    const std::string& failedPath() const { return failedPath_; }

  private:
    struct Slot {
        std::vector<std::uint32_t> pixels;
        std::string path;
    };
    void run();

    const int width_, height_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t head_ = 0;   // the slot nextBuffer() hands out
    std::size_t queued_ = 0; // slots from tail_ on that wait for the writer
    std::size_t tail_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    std::string failedPath_;
    std::thread thread_;
};

} // namespace tarvo::capture
