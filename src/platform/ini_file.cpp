/*
 * Reads an INI file's bytes, takes the encoding from a leading byte-order mark, converts the text
 * to UTF-8 and splits it into lines that each keep their own line end. Lookups find a header with
 * FindSection and then scan entries up to SectionEnd. Write edits that line list in place.
 * Serialize joins the lines back, re-encodes them and puts the mark in front, so Save can replace
 * the file through a temporary file and a rename. IniWrite runs Load, Write and Save under one
 * process-wide mutex, and AppIniWrite creates the folder first.
 */
#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "platform/file_util.h"
#include "platform/utf16.h"
#include "platform/utf8.h"

namespace kw {
namespace {

// FF FE is the UTF-16 little-endian mark. Parse tests it before the UTF-8 mark, and Serialize
// writes it back in front of the body.
constexpr uint8_t kUtf16Bom[] = {0xFF, 0xFE};
constexpr uint8_t kUtf8Bom[] = {0xEF, 0xBB, 0xBF};

// False when bytes is shorter than prefix, so an empty or one-byte file never matches a mark.
bool StartsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Only blanks and tabs are stripped; a CR kept in a line's text stays. For example "  a b\t" gives
// "a b", and an all-blank input gives an empty view.
std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot be npos here, because first already found a non-blank character.
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Folds ASCII letters only, adding 32 to 'A'..'Z', so the bytes of multi-byte UTF-8 characters
// must match exactly. The sizes are compared first, so the single-range std::equal never reads
// past b.
bool SameName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The name of a "[name]" line, nullopt for other lines.
std::optional<std::string_view> HeaderName(std::string_view line) {
  // Blanks may come before '['. With no ']' the rest of the line is the name, so "[ Video " gives
  // "Video". Text after ']' is ignored.
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  return Trim(line.substr(0, line.find(']')));
}

struct Entry {
  std::string_view key;
  std::string_view value;
};

// The key and value of a "key=value" line, nullopt for comments and other lines.
std::optional<Entry> EntryOf(std::string_view line) {
  const std::string_view t = Trim(line);
  // A line starting with '[' is never an entry, even when it holds '=', so "[a=b]" stays a header.
  // Write therefore refuses keys that start with '['.
  if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
  // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c". A value may hold '=',
  // a key never can.
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Entry{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// Loops because write may take fewer bytes than asked. EINTR retries, and a zero return counts as
// failure so the loop cannot spin.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

// Replaces the file at path with bytes through a new file and a rename.
bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes) {
  // The temporary file sits next to the target, with the process id appended so that different
  // processes use different names.
  const std::string temp = path + ".new" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat old {};
  // An existing file's permission bits are carried to the new file so the rename keeps them. For a
  // new file, 0666 reduced by the umask stays.
  if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  const bool written = WriteAll(fd, bytes);
  // A failed close also counts as failure and leaves the old file in place.
  const bool closed = ::close(fd) == 0;
  // rename replaces the target in one step, so readers see either the whole old file or the whole
  // new one. On any failure the temporary file is unlinked.
  if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// Reads in 8 KiB chunks until read returns 0, retrying on EINTR. Any other error closes the
// descriptor and gives nullopt, so a partly read file is never parsed.
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

// The UTF-16 mark is tested first, then EF BB BF. With neither, encoding_ keeps the default kBytes
// and the bytes are taken as they are.
IniFile IniFile::Parse(std::span<const uint8_t> bytes) {
  IniFile ini;
  std::string text;
  if (StartsWith(bytes, kUtf16Bom)) {
    ini.encoding_ = Encoding::kUtf16Le;
    text = Utf16LeToUtf8(bytes.subspan(2));
  } else if (StartsWith(bytes, kUtf8Bom)) {
    ini.encoding_ = Encoding::kUtf8Bom;
    text.assign(bytes.begin() + 3, bytes.end());
  } else {
    text.assign(bytes.begin(), bytes.end());
  }
  // Only a first LF without a CR before it switches newline_ to LF. "a\nb\r\n" gives "\n", while
  // "a\r\nb\n" or a file with no LF keeps CR LF.
  const size_t firstEnd = text.find('\n');
  if (firstEnd != std::string::npos && (firstEnd == 0 || text[firstEnd - 1] != '\r'))
    ini.newline_ = "\n";
  std::string_view rest = text;
  // Each pass cuts off one line and its end. Text after the last LF becomes a final line with an
  // empty end, and a file ending in LF gets no empty extra line. So "x=1\r\ny" gives
  // {"x=1","\r\n"} and {"y",""}, and empty input gives no lines.
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) {
      ini.lines_.push_back({std::string(rest), {}});
      break;
    }
    // A CR belongs to the line end only directly before LF: "a\r\r\n" gives text "a\r" and end
    // "\r\n".
    const bool crlf = nl > 0 && rest[nl - 1] == '\r';
    const size_t textLen = crlf ? nl - 1 : nl;
    ini.lines_.push_back({std::string(rest.substr(0, textLen)),
                          std::string(rest.substr(textLen, nl + 1 - textLen))});
    rest.remove_prefix(nl + 1);
  }
  return ini;
}

std::optional<IniFile> IniFile::Load(const std::string& path) {
  const std::optional<std::vector<uint8_t>> bytes = ReadFile(path);
  if (!bytes) return std::nullopt;
  return Parse(*bytes);
}

std::vector<uint8_t> IniFile::Serialize() const {
  std::string text;
  // A line in the middle without an end arises when Write appends after a final line that had
  // none. Lines {"[a]",""} followed by an added "[b]" serialise as "[a]" plus newline_, then
  // "[b]".
  for (size_t i = 0; i < lines_.size(); ++i) {
    text += lines_[i].text;
    // A line that had no line end gets one when lines follow it.
    if (!lines_[i].end.empty() || i + 1 == lines_.size())
      text += lines_[i].end;
    else
      text += EndFor(lines_[i].text);
  }
  std::vector<uint8_t> out;
  switch (encoding_) {
    case Encoding::kUtf16Le: {
      out.assign(std::begin(kUtf16Bom), std::end(kUtf16Bom));
      const std::vector<uint8_t> body = Utf8ToUtf16Le(text);
      out.insert(out.end(), body.begin(), body.end());
      break;
    }
    case Encoding::kUtf8Bom:
      // The inner copy writes the mark and returns the position after it, where the text goes.
      out.resize(std::size(kUtf8Bom) + text.size());
      std::copy(text.begin(), text.end(),
                std::copy(std::begin(kUtf8Bom), std::end(kUtf8Bom), out.begin()));
      break;
    case Encoding::kBytes:
      out.assign(text.begin(), text.end());
      break;
  }
  return out;
}

// Worked case with newline_ "\n": text "a\r" plus LF would read back as "a" with a CR LF end,
// whereas "a\r\r\n" parses back as text "a\r".
std::string_view IniFile::EndFor(const std::string& text) const {
  return text.ends_with('\r') ? std::string_view("\r\n") : std::string_view(newline_);
}

bool IniFile::Save(const std::string& path) const {
  return ReplaceFile(path, Serialize());
}

// The request is trimmed as header names are, so " video " finds "[Video]". Only the first
// matching header is returned, so later duplicate sections are never reached.
size_t IniFile::FindSection(std::string_view section) const {
  const std::string_view name = Trim(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::optional<std::string_view> h = HeaderName(lines_[i].text);
    if (h && SameName(*h, name)) return i;
  }
  return lines_.size();
}

// A section runs to the next header or to the end of the file, and includes its comment and blank
// lines.
size_t IniFile::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && !HeaderName(lines_[i].text)) ++i;
  return i;
}

// Only lines between the header and SectionEnd are searched, and the first matching key wins. "k="
// yields "" rather than nullopt.
std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  const size_t header = FindSection(section);
  if (header == lines_.size()) return std::nullopt;
  const std::string_view name = Trim(key);
  for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
    const std::optional<Entry> e = EntryOf(lines_[i].text);
    if (e && SameName(e->key, name)) return std::string(e->value);
  }
  return std::nullopt;
}

// The fallback applies only when the section or key is missing, not when the value is empty.
std::string IniFile::Read(std::string_view section, std::string_view key,
                          std::string_view fallback) const {
  return Get(section, key).value_or(std::string(fallback));
}

bool IniFile::HasSection(std::string_view section) const {
  return FindSection(section) != lines_.size();
}

// Names come in file order, trimmed, and repeated sections appear more than once.
std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (const std::optional<std::string_view> h = HeaderName(line.text)) names.emplace_back(*h);
  }
  return names;
}

// Keys come in file order, duplicates included. The result is empty when the section is missing.
std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  const size_t header = FindSection(section);
  if (header == lines_.size()) return keys;
  for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
    if (const std::optional<Entry> e = EntryOf(lines_[i].text)) keys.emplace_back(e->key);
  }
  return keys;
}

bool IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
  // Everything is trimmed and checked before any change, so " k " is stored as "k" and a refused
  // call leaves the lines untouched.
  section = Trim(section);
  key = Trim(key);
  value = Trim(value);
  if (key.empty() || key.find('=') != std::string_view::npos || key.front() == ';' ||
      key.front() == '[' || section.find(']') != std::string_view::npos || HasLineBreak(section) ||
      HasLineBreak(key) || HasLineBreak(value))
    return false;
  // A UTF-16 file would store such bytes as U+FFFD.
  if (encoding_ == Encoding::kUtf16Le &&
      !(IsValidUtf8(section) && IsValidUtf8(key) && IsValidUtf8(value)))
    return false;
  const std::string line = std::string(key) + "=" + std::string(value);
  const size_t header = FindSection(section);
  // A missing section is appended at the end of the file: a header and then the entry, both ending
  // in newline_.
  if (header == lines_.size()) {
    std::string head(1, '[');
    head.append(section).push_back(']');
    lines_.push_back({std::move(head), newline_});
    lines_.push_back({line, newline_});
    return true;
  }
  const size_t end = SectionEnd(header);
  size_t last = header;  // the section's last non-blank line
  // An existing key keeps its original line end and only its text is replaced. The first match
  // wins, and later duplicates stay as they were.
  for (size_t i = header + 1; i < end; ++i) {
    const std::optional<Entry> e = EntryOf(lines_[i].text);
    if (e && SameName(e->key, key)) {
      lines_[i].text = line;
      return true;
    }
    // Comments count as non-blank. With lines "[a]", "x=1", "", "[b]", last becomes 1 and the new
    // key goes at 2, before the blank separator.
    if (!Trim(lines_[i].text).empty()) last = i;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1), Line{line, newline_});
  return true;
}

bool IniWrite(const std::string& path, std::string_view section, std::string_view key,
              std::string_view value) {
  // Serialises the whole load, change and save between callers of IniWrite in this process only.
  static std::mutex writers;
  std::lock_guard lock(writers);
  std::optional<IniFile> ini = IniFile::Load(path);
  if (!ini) {
    // Only a missing file starts afresh, as a UTF-16 file (Save writes its FF FE); one
    // that exists but cannot be read is left alone.
    std::error_code ec;
    // A stat error is treated like an existing file. Only a file known to be missing starts as an
    // empty UTF-16 IniFile.
    if (std::filesystem::exists(path, ec) || ec) return false;
    ini = IniFile(IniFile::Encoding::kUtf16Le);
  }
  // Save runs only when Write accepted the texts, so a refusal leaves the file on disk untouched.
  return ini->Write(section, key, value) && ini->Save(path);
}

bool AppIniWrite(std::string_view section, std::string_view key, std::string_view value) {
  // Returns false without writing when EnsureFolder fails for the parent folder of AppIniPath().
  const std::string& path = AppIniPath();
  return EnsureFolder(std::filesystem::path(path).parent_path().string()) &&
         IniWrite(path, section, key, value);
}

}  // namespace kw
