#pragma once
// A small INI reader and writer for the library's own files: the state file, PTZ
// definitions, language files (UTF-16) and the host program's INI file.
//
// The file is held as its lines, so writing a value keeps every other line (comments,
// order, other sections) as it was. Each line keeps its own line end (LF or CR LF; the
// last line may have none), so a file that is only read is written back byte for byte;
// a CR that is not followed by LF is part of its line's text. Lines added take the
// file's first line end, CR LF when it has none. Encodings: UTF-16 little-endian with FF FE, UTF-8
// with EF BB BF, and plain 8-bit files, whose bytes are carried unchanged. Texts are
// UTF-8 inside; Save writes the encoding the file was read in.
//
// Lookup: section and key names match without regard to ASCII case; blanks and tabs
// around names and values are ignored; a line starting with ";" is a comment; the first
// of repeated sections or keys counts.
//
// One object belongs to one thread at a time; IniWrite serialises writers within the
// process.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

class IniFile {
 public:
  enum class Encoding { kBytes, kUtf8Bom, kUtf16Le };

  explicit IniFile(Encoding encoding = Encoding::kBytes) : encoding_(encoding) {}

  static IniFile Parse(std::span<const uint8_t> bytes);
  // nullopt when the file cannot be read.
  static std::optional<IniFile> Load(const std::string& path);

  std::vector<uint8_t> Serialize() const;
  // Writes a new file beside the old one and renames it over, so a failed write never
  // leaves half a file. False when the file cannot be written.
  bool Save(const std::string& path) const;

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  std::string Read(std::string_view section, std::string_view key,
                   std::string_view fallback = {}) const;
  bool HasSection(std::string_view section) const;
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

  // Sets key=value in section, adding the section at the end or the key after the
  // section's last entry when missing. False (and nothing changed) for texts that could
  // not be read back: an empty key, a key holding "=" or starting with ";" or "[" (a
  // comment or a section header), a section holding "]", any line break in the three
  // texts, and in a UTF-16 file any text that is not UTF-8.
  bool Write(std::string_view section, std::string_view key, std::string_view value);

  Encoding encoding() const { return encoding_; }

 private:
  // Index of the first header line of section, or lines_.size().
  size_t FindSection(std::string_view section) const;
  // Index one past the last line that belongs to the section starting at header.
  size_t SectionEnd(size_t header) const;

  struct Line {
    std::string text;
    std::string end;  // "\n", "\r\n", or empty for a last line without one
  };
  // The line end for a line that gets one: newline_, but CR LF for a text ending in CR
  // (its CR followed by LF alone would read back as a CR LF line end).
  std::string_view EndFor(const std::string& text) const;

  std::vector<Line> lines_;
  Encoding encoding_;
  std::string newline_ = "\r\n";
};

// Writes key=value into section of the INI file at path. A missing file is created as
// a UTF-16 little-endian file (starting FF FE) holding just that entry. False when
// the file cannot be read or written or the texts are refused by IniFile::Write.
bool IniWrite(const std::string& path, std::string_view section, std::string_view key,
              std::string_view value);

// IniWrite into AppIniPath(), creating its folder when missing.
bool AppIniWrite(std::string_view section, std::string_view key, std::string_view value);

}  // namespace kw
