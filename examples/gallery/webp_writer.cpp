/*
 * Turns a run of equally sized surfaces into one animated WebP file. Add starts the encoder on the
 * first frame, repacks each frame as RGB bytes and submits it at the running timestamp; Write
 * closes the timeline, assembles the data and saves it. Both share error_, which latches the first
 * encoding failure: later Add calls return at once, and Write reports it instead of producing a
 * file.
 */
#include "webp_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <cstring>

struct WebpMovie::Encoder {
  WebPAnimEncoder* handle = nullptr;
  ~Encoder() {
    if (handle) WebPAnimEncoderDelete(handle);
  }
};

WebpMovie::WebpMovie() : encoder_(new Encoder) {}

// Defaulted here and not in the header, because unique_ptr can delete an Encoder only where the
// struct is complete.
WebpMovie::~WebpMovie() = default;

bool WebpMovie::Add(const KaSurface& frame, int durationMs) {
  if (!error_.empty()) return false;
  if (!encoder_->handle) {
    WebPAnimEncoderOptions options;
    if (frame.IsEmpty() || !WebPAnimEncoderOptionsInit(&options)) {
      error_ = "cannot start the WebP encoder";
      return false;
    }
    options.anim_params.loop_count = 0;  // forever
    width_ = frame.Width();
    height_ = frame.Height();
    encoder_->handle = WebPAnimEncoderNew(width_, height_, &options);
    if (!encoder_->handle) {
      error_ = "cannot start the WebP encoder";
      return false;
    }
  }
  if (frame.Width() != width_ || frame.Height() != height_) {
    error_ = "a frame of " + std::to_string(frame.Width()) + " x " + std::to_string(frame.Height()) +
             " in a movie of " + std::to_string(width_) + " x " + std::to_string(height_);
    return false;
  }
  rgb_.resize(std::size_t(width_) * height_ * 3);
  for (int y = 0; y < height_; ++y) {
    unsigned char* row = rgb_.data() + std::size_t(y) * width_ * 3;
    for (int x = 0; x < width_; ++x) {
      // Red sits in the lowest byte, so 0x0060C0FF is stored as 255, 192, 96.
      const DWORD color = frame.GetColor(x, y);  // 0x00BBGGRR
      row[3 * x + 0] = static_cast<unsigned char>(color);
      row[3 * x + 1] = static_cast<unsigned char>(color >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(color >> 16);
    }
  }
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
    error_ = "the WebP library does not match its headers";
    return false;
  }
  // Lossless, so that a changed pixel is always stored: lossy frames let
  // small changes (a light fading in) lag behind in blocks. Near-lossless
  // preprocessing (60: a channel off by a level or two where it does not
  // show) takes a third off the size.
  config.lossless = 1;
  config.near_lossless = 60;
  config.quality = 75;  // effort: a fair size for the time
  config.method = 4;
  config.thread_level = 0;  // one thread: the same bytes on every run
  picture.use_argb = 1;
  picture.width = width_;
  picture.height = height_;
  // The timestamp is the frame's start, the sum of the durations before it: three 40 ms frames
  // start at 0, 40 and 80.
  bool added = WebPPictureImportRGB(&picture, rgb_.data(), width_ * 3) &&
               WebPAnimEncoderAdd(encoder_->handle, &picture, timestamp_, &config);
  WebPPictureFree(&picture);
  if (!added) {
    const char* why = WebPAnimEncoderGetError(encoder_->handle);
    error_ = std::string("the WebP encoder failed: ") + (why && *why ? why : "out of memory");
    return false;
  }
  // frames_ is not yet incremented, so it is still this frame's index; the default keep_ of -1
  // matches none.
  if (frames_ == keep_ && kept_.Allocate(width_, height_, frame.Format())) {
    for (int y = 0; y < height_; ++y) std::memcpy(kept_.Row(y), frame.Row(y), std::size_t(width_) * frame.BytesPerPixel());
  }
  ++frames_;
  timestamp_ += durationMs;
  return true;
}

bool WebpMovie::Write(const std::string& path, std::string& error) {
  // Setting the error here also keeps the calls below from using a handle that no Add has created.
  if (error_.empty() && frames_ == 0) error_ = "a movie without frames";
  WebPData data;
  WebPDataInit(&data);
  // The null frame marks the end time, which gives the last frame its duration. It must come
  // before assembling.
  if (error_.empty() && (!WebPAnimEncoderAdd(encoder_->handle, nullptr, timestamp_, nullptr) ||
                         !WebPAnimEncoderAssemble(encoder_->handle, &data))) {
    const char* why = WebPAnimEncoderGetError(encoder_->handle);
    error_ = std::string("the WebP encoder failed: ") + (why && *why ? why : "out of memory");
  }
  if (!error_.empty()) {
    WebPDataClear(&data);
    error = error_;
    return false;
  }
  // The 0 makes the mux borrow the bytes instead of copying them, so it is deleted before data is
  // cleared. A failed count only leaves stored_ at 0.
  WebPMux* mux = WebPMuxCreate(&data, 0);
  if (!mux || WebPMuxNumChunks(mux, WEBP_CHUNK_ANMF, &stored_) != WEBP_MUX_OK) stored_ = 0;
  if (mux) WebPMuxDelete(mux);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file && std::fwrite(data.bytes, 1, data.size, file) == data.size;
  // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed write.
  if (file && std::fclose(file) != 0) written = false;
  WebPDataClear(&data);
  if (!written) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}
