#pragma once

// Animated WebP files through libwebp's animation encoder (libwebpmux). The
// gallery's moving pictures are written this way: Chromium and Firefox both
// play animated WebP, and the encoder stores only the rectangle that changed
// from one frame to the next, which keeps a mostly still scene small. Frames
// are encoded at one fixed setting on one thread, so the same frames always
// give the same bytes.

#include <memory>
#include <string>
#include <vector>

#include "kafx/kafx.h"

class WebpMovie {
 public:
  // The movie takes the size of its first frame.
  WebpMovie();
  ~WebpMovie();
  WebpMovie(const WebpMovie&) = delete;
  WebpMovie& operator=(const WebpMovie&) = delete;

  // Appends a frame shown for durationMs. False (the movie then refuses
  // every further call) when the frame's size differs from the movie's or
  // the encoder fails; Error() says why.
  bool Add(const KaSurface& frame, int durationMs);

  // Finishes the movie (it loops forever) and writes it to path. False, with
  // a message in error, when there are no frames or the file cannot be written.
  bool Write(const std::string& path, std::string& error);

  // Keeps a copy of frame index (0 first) when it is added, for Kept().
  void KeepFrame(int index) { keep_ = index; }
  // The kept frame; empty until it was added.
  const KaSurface& Kept() const { return kept_; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Frames added, and frames in the file: the encoder merges a frame that
  // repeats the one before into it, shown for both durations.
  int Frames() const { return frames_; }
  int StoredFrames() const { return stored_; }
  int DurationMs() const { return timestamp_; }
  const std::string& Error() const { return error_; }

 private:
  struct Encoder;
  int width_ = 0;
  int height_ = 0;
  int frames_ = 0;
  int stored_ = 0;
  int timestamp_ = 0;
  int keep_ = -1;
  KaSurface kept_;
  std::string error_;
  std::vector<unsigned char> rgb_;
  std::unique_ptr<Encoder> encoder_;
};
