#pragma once
// The capture's MP4 file, encoded by ffmpeg from the frames and the soundtrack.
#include <string>

namespace tarvo::capture {

// Encodes DIR/frame-%06d.png and DIR/soundtrack.wav into `video` (H.264, AAC) with ffmpeg;
// false with a message when ffmpeg is not on the PATH or fails.
bool encodeVideo(const std::string& dir, int fps, const std::string& video);

} // namespace tarvo::capture
