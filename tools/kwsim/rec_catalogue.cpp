/*
 * Builds the list of .ra2 record files under a folder. ScanRecords walks the folder recursively
 * and opens each file with RecordReader to take its times and size. It names each file by its
 * relative path, sets channel and type with Classify, and sorts the list. MatchesSearch filters
 * that list for one search request, and ResolveRecordName maps a wire name back to a disk path.
 * Nothing is cached; each scan reads the disk again.
 */
#include "rec_catalogue.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>

#include "recfile/record_reader.h"

namespace kw::sim {
namespace {

namespace fs = std::filesystem;

// The whole text must be a decimal 0..255: "07" gives 7, while "", "12a", "-1" and "256" give
// nothing.
std::optional<int> Number(std::string_view s) {
  int n = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || n < 0 || n > 255)
    return std::nullopt;
  return n;
}

void Classify(const fs::path& rel, RecCatalogueFile& f) {
  std::optional<int> folderChannel;
  for (auto it = rel.begin(); it != rel.end(); ++it) {
    // The last element is the file name, which never sets the folder channel or the type.
    if (std::next(it) == rel.end()) break;  // the file's own name
    const std::string piece = it->string();
    // A folder named "alarm" at any depth marks the file.
    if (piece == "alarm") f.type = remote::kRecTypeAlarm;
    // A later "chN" folder overrides an earlier one ("ch1/ch2/x.ra2" gives 2); "chx" or "ch300" is
    // ignored.
    if (piece.size() > 2 && piece.starts_with("ch"))
      if (auto n = Number(std::string_view(piece).substr(2))) folderChannel = n;
  }
  if (folderChannel) {
    f.channel = *folderChannel;
    return;
  }
  // "20261213_101500_3" gives channel 3, but "20261213_101500" gives 101500, which is over 255, so
  // the channel stays 0.
  const std::string stem = rel.stem().string();
  const auto us = stem.rfind('_');
  if (us != std::string::npos)
    if (auto n = Number(std::string_view(stem).substr(us + 1))) f.channel = *n;
}

}  // namespace

std::vector<RecCatalogueFile> ScanRecords(const std::string& dir) {
  std::vector<RecCatalogueFile> out;
  std::error_code ec;
  // The error_code overloads mean an unreadable folder ends the scan with what was found so far,
  // instead of throwing.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".ra2") continue;
    const fs::path rel = fs::relative(it->path(), dir, ec);
    if (ec) continue;
    RecCatalogueFile f;
    f.path = it->path().string();
    // Named gives nothing when the name does not fit an entry; such files are skipped.
    auto entry = remote::RecFileEntry::Named("/" + rel.generic_string());
    recfile::RecordReader reader;
    if (!entry || reader.Open(f.path) != recfile::OpenResult::kOk) continue;
    f.entry = *entry;
    f.entry.startTime = static_cast<int32_t>(reader.Header().StartTime());
    f.entry.endTime = static_cast<int32_t>(reader.Header().StopTime());
    // Sizes of 4 GiB and over are clamped to the largest uint32_t.
    f.entry.size = static_cast<uint32_t>(
        std::min<uint64_t>(reader.Size(), std::numeric_limits<uint32_t>::max()));
    Classify(rel, f);
    out.push_back(std::move(f));
  }
  std::sort(out.begin(), out.end(), [](const RecCatalogueFile& a, const RecCatalogueFile& b) {
    if (a.entry.startTime != b.entry.startTime) return a.entry.startTime < b.entry.startTime;
    return a.entry.Name() < b.entry.Name();
  });
  return out;
}

bool MatchesSearch(const RecCatalogueFile& file, const remote::RecSearchRequest& search) {
  if (file.channel != search.channel || file.type != search.type) return false;
  const int32_t start = file.entry.startTime;
  const int32_t end = file.entry.endTime;
  // A file spanning 100..200 matches from=150, to=300, since 100 <= 300 and 200 >= 150; end 0
  // always reaches from.
  return start <= search.to && (end == 0 || end >= search.from);
}

std::optional<std::string> ResolveRecordName(const std::string& dir, std::string_view name) {
  // "/" alone is rejected, since it names no file.
  if (!name.starts_with("/") || name.size() < 2) return std::nullopt;
  const fs::path rel(std::string(name.substr(1)));
  // An empty piece comes from "//" or a trailing "/".
  for (const auto& piece : rel)
    if (piece == "." || piece == ".." || piece.empty()) return std::nullopt;
  const fs::path full = fs::path(dir) / rel;
  std::error_code ec;
  // Directories and missing names are rejected, as well as escapes.
  if (!fs::is_regular_file(full, ec)) return std::nullopt;
  return full.string();
}

}  // namespace kw::sim
