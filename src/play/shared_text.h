#pragma once
// A string field that one thread writes and others read (paths, credentials, model).
#include <mutex>
#include <string>

namespace kw {

class SharedText {
 public:
  SharedText() = default;
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;

  std::string Get() const {
    std::lock_guard lock(mu_);
    return text_;
  }
  void Set(std::string text) {
    std::lock_guard lock(mu_);
    text_ = std::move(text);
  }

 private:
  mutable std::mutex mu_;
  std::string text_;
};

}  // namespace kw
