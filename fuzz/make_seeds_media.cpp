// Writes the seed corpora of the platform and media fuzz targets from what the library
// and the device simulator really produce: INI files as the library writes them, texts
// in both encodings, the simulator's frames (their sizes, key frames and stamps for the
// queue and the cache, their payloads for the decoder) and MP3 frames of the tone
// encoder. Run by hand: make_seeds_media <fuzz/corpus folder>.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame_source.h"
#include "media/test_pattern_encoder.h"
#include "platform/ini_file.h"
#include "platform/utf16.h"
#include "test_pattern_source.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path g_root;

void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path dir = g_root / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::printf("%s/%s: %zu bytes\n", target.c_str(), name.c_str(), bytes.size());
}

void Append(Bytes& b, std::string_view s) {
  b.insert(b.end(), s.begin(), s.end());
}
void AppendU16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// ---- INI files ------------------------------------------------------------------

Bytes IniSeed(uint8_t form, std::string_view section, std::string_view key, std::string_view value,
              const Bytes& file) {
  Bytes b{form, uint8_t(section.size()), uint8_t(key.size()), uint8_t(value.size())};
  Append(b, section);
  Append(b, key);
  Append(b, value);
  b.insert(b.end(), file.begin(), file.end());
  return b;
}

Bytes Written(const kw::IniFile& ini) {
  return ini.Serialize();
}

void IniSeeds() {
  // The state file as a session writes it, and the host program's file that IniWrite
  // starts as UTF-16.
  const fs::path temp = fs::temp_directory_path() / "kw_make_seeds.ini";
  fs::remove(temp);
  for (const auto& [k, v] : {std::pair{"Rec_NmlTimeLen", "600"},
                             {"Rec_AlmPrevTimeLen", "5"},
                             {"skt_cmd.IsConn", "True"},
                             {"Path_Nml", "/home/user/录像"}})
    kw::IniWrite(temp.string(), "20261213_101500", k, v);
  kw::IniWrite(temp.string(), "General", "Language", "简体中文");
  std::ifstream in(temp, std::ios::binary);
  const Bytes utf16((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(temp);
  Put("ini_file", "state_utf16.ini", IniSeed(0, "General", "Language", "English", utf16));
  Put("ini_file", "state_utf16_new_section.ini",
      IniSeed(0, "Message", "Online", "\"%s\" Online", utf16));

  kw::IniFile plain;
  plain.Write("PTZ", "Protocol", "PELCO-D");
  plain.Write("PTZ", "Address", "1");
  plain.Write("Channel1", "Name", "Gate");
  const Bytes plainBytes = Written(plain);
  Put("ini_file", "plain_crlf.ini", IniSeed(0, "ptz", "address", "2", plainBytes));
  Put("ini_file", "plain_as_utf16.ini", IniSeed(1, "Channel1", "Name", "门口", plainBytes));
  Put("ini_file", "plain_as_utf8_bom.ini", IniSeed(2, "Channel2", "Name", "Yard", plainBytes));

  Bytes lf;
  Append(lf,
         "; comment\n[General]\nLanguage = English \n\n[Message]\nDup=first\nDup=second\n"
         "[message]\nLater=x\nstray\rcr=1\nlast=no end");
  Put("ini_file", "lf_comments_dups.ini", IniSeed(0, "MESSAGE", "dup", "third", lf));
  Put("ini_file", "lf_new_key_after_last.ini", IniSeed(0, "General", "Font", "Sans", lf));
  Put("ini_file", "refused_key.ini", IniSeed(0, "General", "a=b", "v", lf));
  Bytes lone{0xFF, 0xFE, '[', 0, 'A', 0, ']', 0, '\n', 0, 'k', 0, '=', 0, 0x00, 0xD8, '\n', 0, 'x'};
  Put("ini_file", "utf16_lone_surrogate_odd.ini", IniSeed(0, "A", "k", "v", lone));
}

// ---- texts ------------------------------------------------------------------------

void TextSeeds() {
  const std::string chinese = "[General]\r\nLanguage=简体中文\r\n";
  Put("utf_text", "utf8_chinese.txt", Bytes(chinese.begin(), chinese.end()));
  Put("utf_text", "utf16_chinese.txt", kw::Utf8ToUtf16Le(chinese));
  Put("utf_text", "utf8_emoji_astral.txt",
      Bytes{'a', 0xF0, 0x9F, 0x93, 0xB7, 'b', 0xEF, 0xBF, 0xBD});
  Put("utf_text", "utf8_ill_formed.txt",
      Bytes{0xC0, 0xAF, 0xE0, 0x80, 0xAF, 0xED, 0xA0, 0x80, 0xF4, 0x90, 0x80, 0x80, 0xE2, 0x82, 'x',
            0xF0, 0x9F, 0x93});
  Put("utf_text", "utf16_lone_surrogates.txt",
      Bytes{0x00, 0xD8, 'a', 0, 0x00, 0xDC, 0x3D, 0xD8, 0x37, 0xDC, 'z'});
  const std::string ip = "192.168.1.64";
  Put("utf_text", "ipv4.txt", Bytes(ip.begin(), ip.end()));
  const std::string mac = "00:1A:2b:3C:4d:5E";
  Put("utf_text", "mac.txt", Bytes(mac.begin(), mac.end()));
}

// ---- the simulator's frames -------------------------------------------------------

struct SimFrame {
  Bytes payload;
  bool key = false;
  bool audio = false;
  uint64_t ptsUs = 0;
};

// Video frames and sound blocks of the simulator's test pattern source, in stream order.
std::vector<SimFrame> SimFrames(kw::sim::VideoCodec codec, int width, int height, int gop,
                                int videoFrames) {
  kw::sim::PatternOptions o;
  o.video = {codec, width, height, 25, gop};
  std::string error;
  const std::unique_ptr<kw::sim::FrameSource> src = kw::sim::MakeTestPatternSource(o, &error);
  std::vector<SimFrame> out;
  if (!src) {
    std::fprintf(stderr, "simulator source: %s\n", error.c_str());
    return out;
  }
  kw::sim::AudioBlock a;
  bool haveAudio = src->NextAudio(a);
  for (int i = 0; i < videoFrames; ++i) {
    kw::sim::VideoFrame v;
    if (!src->NextVideo(v)) break;
    while (haveAudio && a.ptsUs <= v.ptsUs) {
      out.push_back({a.pcm, false, true, a.ptsUs});
      haveAudio = src->NextAudio(a);
    }
    out.push_back({v.data, v.key, false, v.ptsUs});
  }
  return out;
}

// frame_queue: pushes of the simulator's frame sizes, taken now and then or left to lap.
void QueueSeeds(const std::vector<SimFrame>& frames) {
  auto push = [](Bytes& b, size_t size) {
    b.push_back(0);
    AppendU16(b, uint32_t(std::min<size_t>(size, 0xFFFF)));
  };
  Bytes steady;
  AppendU16(steady, 0x2000);  // 32 KiB
  for (const SimFrame& f : frames) {
    push(steady, f.payload.size() + 24);
    steady.push_back(5);  // take
  }
  Put("frame_queue", "steady_take.bin", steady);

  Bytes lapping;
  AppendU16(lapping, 0x1000);  // 16 KiB: the frames lap the ring
  for (const SimFrame& f : frames) {
    push(lapping, f.payload.size() + 24);
    if (f.key) lapping.insert(lapping.end(), {4, 7, 3});  // peek, take three
  }
  lapping.insert(lapping.end(), {8, 2, 6, 9, 0, 5});  // drop two, wait, take all, take
  Put("frame_queue", "lapping_slow_consumer.bin", lapping);

  Bytes index;
  AppendU16(index, 0xFFFF);
  index.insert(index.end(), {3, 12, 0, 4, 7, 7, 8, 5, 9, 9, 0x40, 0x00, 5});
  Put("frame_queue", "index_growth_resize.bin", index);
}

// prealarm_cache: the simulator's frames with their stamps, a clock set back, saves.
void CacheSeeds(const std::vector<SimFrame>& frames) {
  auto add = [](Bytes& b, const SimFrame& f, uint64_t stepUs, bool back) {
    b.push_back(back ? 4 : 0);
    AppendU16(b, uint32_t(stepUs / 1000));
    b.push_back(f.audio ? 2 : f.key ? 0 : 1);
    b.push_back(0);  // exact size, Len as sent
    AppendU16(b, uint32_t(std::min<size_t>(f.payload.size(), 0xFFFF)));
  };
  auto stream = [&](Bytes& b, size_t from, size_t to) {
    uint64_t last = frames.empty() ? 0 : frames[from].ptsUs;
    for (size_t i = from; i < to && i < frames.size(); ++i) {
      add(b, frames[i], frames[i].ptsUs - last, false);
      last = frames[i].ptsUs;
    }
  };
  Bytes live{1};
  stream(live, 0, frames.size());
  live.insert(live.end(), {6, 0});  // save
  Put("prealarm_cache", "live_then_save.bin", live);

  Bytes setBack{2};
  stream(setBack, 0, frames.size() / 2);
  add(setBack, frames[0], 700'000, true);  // the clock 0.7 s back
  stream(setBack, frames.size() / 2, frames.size());
  setBack.insert(setBack.end(), {6, 16});
  Put("prealarm_cache", "clock_set_back.bin", setBack);

  Bytes expiry{1};
  stream(expiry, 0, frames.size() / 3);
  expiry.insert(expiry.end(), {3, 0x20, 0x00, 1, 0, 0x00, 0x01});  // 3.2 s later
  stream(expiry, frames.size() / 3, frames.size());
  expiry.insert(expiry.end(), {8, 0x23, 9, 11, 6, 0});  // failed save, clear, burst, save
  Put("prealarm_cache", "gap_failed_save.bin", expiry);

  Bytes lens{1};
  for (size_t i = 0; i < 12 && i < frames.size(); ++i) {
    add(lens, frames[i], 40'000, false);
    lens[lens.size() - 3] = uint8_t(i % 4 * 4 + 0x10);  // Len: as sent, more, less, too short
  }
  lens.insert(lens.end(), {6, 3});
  Put("prealarm_cache", "len_fields.bin", lens);
}

// decoder: records of one type byte, two length bytes and the payload.
void AddRecord(Bytes& b, uint8_t op, const Bytes& payload) {
  b.push_back(op);
  AppendU16(b, uint32_t(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
}

void DecoderSeeds() {
  const struct {
    kw::sim::VideoCodec codec;
    const char* name;
  } codecs[] = {{kw::sim::VideoCodec::Mpeg4, "mpeg4"},
                {kw::sim::VideoCodec::Mjpeg, "mjpeg"},
                {kw::sim::VideoCodec::H264, "h264"}};
  std::vector<SimFrame> firstOf[3];
  for (int c = 0; c < 3; ++c) {
    const std::vector<SimFrame> frames = SimFrames(codecs[c].codec, 64, 48, 3, 4);
    Bytes seed, fed;
    fed.push_back(0x06);  // control: decode key frames only
    AppendU16(fed, 1);
    fed.push_back(Decode_IFrame);
    for (const SimFrame& f : frames) {
      if (f.audio) {
        if (seed.size() < 2048) AddRecord(seed, 3, f.payload);  // PCM
        continue;
      }
      const uint8_t op = uint8_t(c | (f.key ? 0x08 : 0));
      AddRecord(seed, op, f.payload);
      AddRecord(fed, op | 0x10, f.payload);
      firstOf[c].push_back(f);
    }
    Put("decoder", std::string(codecs[c].name) + "_gop.bin", seed);
    Put("decoder", std::string(codecs[c].name) + "_key_only_style.bin", fed);
  }
  // A switch of codec in mid-stream, a flush, a size the owner expects, an empty payload.
  Bytes mixed;
  for (int c = 0; c < 3; ++c)
    if (!firstOf[c].empty()) AddRecord(mixed, uint8_t(c | 0x08), firstOf[c][0].payload);
  AddRecord(mixed, 0x06, Bytes{Decode_All, 2 | 16, 64, 0, 48, 0});
  AddRecord(mixed, 0x02, Bytes{});
  if (firstOf[0].size() > 1) AddRecord(mixed, 0x00, firstOf[0][1].payload);
  Put("decoder", "codec_switch_flush.bin", mixed);

  // A truncated key frame of each codec.
  Bytes cut;
  for (int c = 0; c < 3; ++c)
    if (!firstOf[c].empty()) {
      const Bytes& p = firstOf[c][0].payload;
      AddRecord(cut, uint8_t(c | 0x08), Bytes(p.begin(), p.begin() + std::ptrdiff_t(p.size() / 2)));
    }
  Put("decoder", "truncated_key_frames.bin", cut);

  // MP3 of the tone encoder, under both codec values, mono and stereo.
  const kw::media::EncodedAudio mono = kw::media::EncodeToneMp3(8000, 1, 440, 300);
  const kw::media::EncodedAudio stereo = kw::media::EncodeToneMp3(44100, 2, 440, 100);
  Bytes mp3;
  for (size_t i = 0; i < mono.frames.size() && i < 6; ++i)
    AddRecord(mp3, i % 2 ? 4 : 5, mono.frames[i]);
  for (size_t i = 0; i < stereo.frames.size() && i < 3; ++i) AddRecord(mp3, 4, stereo.frames[i]);
  Put("decoder", "mp3_tone.bin", mp3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <fuzz/corpus folder>\n", argv[0]);
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  g_root = argv[1];
  IniSeeds();
  TextSeeds();
  const std::vector<SimFrame> frames = SimFrames(kw::sim::VideoCodec::Mpeg4, 352, 288, 25, 60);
  if (frames.empty()) return 1;
  QueueSeeds(frames);
  CacheSeeds(frames);
  DecoderSeeds();
  return 0;
}
