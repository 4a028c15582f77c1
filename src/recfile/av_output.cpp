/*
 * Wraps one libavformat output that must be driven in order: Open allocates the muxer context and
 * one reusable packet, AddStream adds streams, Begin creates the file and writes the header, Write
 * sends packets, and Finish writes the trailer, flushes and closes. Write refuses packets until
 * the header is written. Close frees everything and runs at the start of Open, in Finish and in
 * the destructor, so an output can be opened again.
 */
#include "recfile/av_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

namespace kw::recfile {
namespace {

// Removes a file this output emptied; never a device or anything else that is not a
// plain file.
void RemoveIfRegular(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

}  // namespace

AvOutput::~AvOutput() {
  // Any error from this trailer is not reported, since a destructor has nowhere to put it.
  if (headerWritten_) av_write_trailer(ctx_);
  Close();
}

void AvOutput::Close() {
  // pb exists only once Begin opened the file; avio_closep also sets it to null before the context
  // is freed.
  if (ctx_ && ctx_->pb) avio_closep(&ctx_->pb);
  avformat_free_context(ctx_);
  ctx_ = nullptr;
  av_packet_free(&pkt_);
  headerWritten_ = false;
}

bool AvOutput::Fail(const std::string& what, int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  error_ = what + ": " + text;
  return false;
}

bool AvOutput::Open(const std::string& path, const char* format) {
  Close();
  path_ = path;
  const int err = avformat_alloc_output_context2(&ctx_, nullptr, format, path.c_str());
  if (err < 0 || !ctx_) return Fail(std::string("no ") + format + " muxer", err);
  pkt_ = av_packet_alloc();
  if (!pkt_) return Fail("out of memory", AVERROR(ENOMEM));
  return true;
}

AVStream* AvOutput::AddStream() {
  return ctx_ ? avformat_new_stream(ctx_, nullptr) : nullptr;
}

bool AvOutput::Begin() {
  if (!ctx_) return false;
  if (int err = avio_open(&ctx_->pb, path_.c_str(), AVIO_FLAG_WRITE); err < 0)
    return Fail("cannot create " + path_, err);
  if (int err = avformat_write_header(ctx_, nullptr); err < 0) {
    // The file was created (or emptied) above and holds no usable header.
    avio_closep(&ctx_->pb);
    RemoveIfRegular(path_);
    return Fail("the muxer refused the streams", err);
  }
  headerWritten_ = true;
  return true;
}

bool AvOutput::Write(const Packet& p, bool interleave) {
  if (!headerWritten_) return false;
  av_packet_unref(pkt_);
  if (interleave) {
    // An owned copy is needed because the interleaving queue may keep the packet after this call
    // returns.
    if (int err = av_new_packet(pkt_, static_cast<int>(p.data.size())); err < 0)
      return Fail("out of memory", err);
    if (!p.data.empty()) std::memcpy(pkt_->data, p.data.data(), p.data.size());
  } else {
    // The muxer writes an unowned packet before returning.
    pkt_->data = const_cast<uint8_t*>(p.data.data());
    pkt_->size = static_cast<int>(p.data.size());
  }
  pkt_->stream_index = p.stream;
  pkt_->dts = pkt_->pts = p.dts;
  pkt_->duration = p.duration;
  pkt_->flags = p.key ? AV_PKT_FLAG_KEY : 0;
  const int err = interleave ? av_interleaved_write_frame(ctx_, pkt_) : av_write_frame(ctx_, pkt_);
  // The borrowed pointer is cleared so the reusable packet never keeps pointing at the caller's
  // data after Write returns.
  if (!interleave) {
    pkt_->data = nullptr;
    pkt_->size = 0;
  }
  return err < 0 ? Fail("writing " + path_ + " failed", err) : true;
}

bool AvOutput::Finish() {
  if (!ctx_) return false;
  bool ok = true;
  if (headerWritten_) {
    headerWritten_ = false;
    if (int err = av_write_trailer(ctx_); err < 0) ok = Fail("finishing " + path_ + " failed", err);
  }
  if (ctx_->pb) {
    // avio_closep flushes; a failed flush (a full disk) shows in the context's error.
    avio_flush(ctx_->pb);
    // The ok test keeps the first failure in error_, so a flush error never overwrites a trailer
    // error.
    if (ctx_->pb->error < 0 && ok) ok = Fail("writing " + path_ + " failed", ctx_->pb->error);
  }
  Close();
  return ok;
}

}  // namespace kw::recfile
