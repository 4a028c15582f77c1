#pragma once
// Fuzz input written to a file of its own, for parsers that read files by name.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace kw::fuzz {

class InputFile {
 public:
  InputFile(const uint8_t* data, size_t size) {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kwfuzzXXXXXX";
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) {
      path_.clear();
      return;
    }
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  }
  ~InputFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kw::fuzz
