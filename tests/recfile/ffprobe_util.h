#pragma once
// Reads a media file back with the ffprobe tool (package ffmpeg): its streams, and per
// stream the packets with their key flags and times, and the frames a decoder got.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kw::recfile::testing {

struct ProbedStream {
  std::string type;  // "video" / "audio"
  std::string codec;
  std::string tag;         // codec_tag_string
  std::string frameRate;   // r_frame_rate
  int decodedFrames = -1;  // nb_read_frames (video), -1 when not given
  int packets = 0;
  int keyPackets = 0;
  std::vector<double> pts;  // pts_time of each packet, in file order
};

struct Probed {
  bool ok = false;
  std::vector<ProbedStream> streams;
  const ProbedStream* Of(const std::string& type) const {
    for (const auto& s : streams)
      if (s.type == type) return &s;
    return nullptr;
  }
};

inline Probed Probe(const std::string& path) {
  const std::string cmd = "ffprobe -v error -count_frames -show_streams -show_packets -of json '" +
                          path + "' 2>/dev/null";
  Probed out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::string text;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  if (pclose(p) != 0) return out;
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return out;
  for (const auto& s : j.value("streams", nlohmann::json::array())) {
    ProbedStream ps;
    ps.type = s.value("codec_type", "");
    ps.codec = s.value("codec_name", "");
    ps.tag = s.value("codec_tag_string", "");
    ps.frameRate = s.value("r_frame_rate", "");
    if (s.contains("nb_read_frames"))
      ps.decodedFrames = std::stoi(s["nb_read_frames"].get<std::string>());
    out.streams.push_back(ps);
  }
  for (const auto& pk : j.value("packets", nlohmann::json::array())) {
    const auto index = pk.value("stream_index", -1);
    if (index < 0 || index >= static_cast<int>(out.streams.size())) return out;
    auto& s = out.streams[static_cast<std::size_t>(index)];
    ++s.packets;
    if (pk.value("flags", "").find('K') != std::string::npos) ++s.keyPackets;
    s.pts.push_back(std::stod(pk.value("pts_time", "nan")));
  }
  out.ok = true;
  return out;
}

}  // namespace kw::recfile::testing
