// Resolutions, codecs, version thresholds, sensitivities, schedules, rectangle scaling
// and the fields writers stamp before a set.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fama/records/area_rules.h"
#include "fama/records/catalogue.h"
#include "fama/records/records.h"
#include "fama/records/rs485_cfg.h"
#include "fama/records/schedule.h"
#include "fama/records/standard_ex.h"
#include "fama/records/versions.h"
#include "fama/records/video_cfg.h"
#include "fama/records/video_rules.h"
#include "stream/le_bytes.h"

namespace kw::rec {
namespace {

// StandardExSize maps a stored resolution value to its picture size. StandardExOfSize maps a size
// back, so each value that has a size must find itself again.
TEST(StandardEx, SizesBothWays) {
  struct Case {
    int value;
    std::optional<PictureSize> size;
  };
  // 0, 31, 32 and -1 have no size; the loop below checks that 1..30 all do.
  const Case cases[] = {
      {0, std::nullopt},           {1, PictureSize{720, 576}},  {4, PictureSize{704, 288}},
      {12, PictureSize{176, 120}}, {13, PictureSize{160, 120}}, {30, PictureSize{3400, 2400}},
      {31, std::nullopt},          {32, std::nullopt},          {-1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StandardExSize(c.value), c.size) << c.value;
    if (c.size) {
      EXPECT_EQ(StandardExOfSize(c.size->width, c.size->height), c.value);
    }
  }
  // Sizes that no value names, and the first value of a size wins.
  EXPECT_EQ(StandardExOfSize(1920, 1080), kStandardExMax);
  // A size that no value names, whether 1920 x 1080 or 0 x 0, gives kStandardExMax rather than
  // failing.
  EXPECT_EQ(StandardExOfSize(0, 0), kStandardExMax);
  for (int v = 1; v <= 30; ++v) EXPECT_TRUE(StandardExSize(v)) << v;
}

TEST(StandardEx, TvSystem) {
  const std::pair<int, std::optional<int>> cases[] = {
      {0, std::nullopt}, {1, 1}, {6, 1}, {7, 0}, {12, 0}, {13, std::nullopt}, {31, std::nullopt}};
  for (const auto& [value, tv] : cases) EXPECT_EQ(TvSystemOf(value), tv) << value;
}

TEST(StandardEx, ChoicesFromTheMaskOrTheFixedEntries) {
  const auto names = [](const std::vector<ResolutionChoice>& cs) {
    std::vector<std::string_view> out;
    for (const auto& c : cs) out.push_back(c.shown);
    return out;
  };
  // For type 11, mask bit 15 alone offers V640x480. Bits above 31 are ignored, and a bit whose
  // value has no size, such as bit 0 or bit kStandardExMax, offers nothing.
  EXPECT_EQ(names(ResolutionChoices(11, 1u << 15)), std::vector<std::string_view>{"V640x480"});
  EXPECT_TRUE(ResolutionChoices(11, 1ull << 32).empty());  // bits above 31 ignored
  EXPECT_TRUE(
      ResolutionChoices(11, 1ull | 1ull << kStandardExMax).empty());  // no size, not offered
  // 6370 is 4096 + 2048 + 128 + 64 + 32 + 2, which sets bits 12, 11, 7, 6, 5 and 1, one bit per
  // offered entry.
  EXPECT_EQ(names(ResolutionChoices(14, 6370)),
            (std::vector<std::string_view>{"P720x576", "P352x288", "P176x144", "N720x480",
                                           "N352x240", "N176x120"}));
  // Types 12 and 13 offer four fixed entries whatever the mask, as 0xFFFFFFFF and 0 both show. An
  // entry pairs the label shown with the value stored, and they can differ: P704x576 stores 4.
  const auto t12 = ResolutionChoices(12, 0xFFFFFFFF);
  ASSERT_EQ(t12.size(), 4u);
  EXPECT_EQ(t12[0].shown, "P704x576");
  EXPECT_EQ(t12[0].stored, 4);
  const auto t13 = ResolutionChoices(13, 0);
  ASSERT_EQ(t13.size(), 4u);
  EXPECT_EQ(t13[2].shown, "N720x480");
  EXPECT_EQ(t13[2].stored, 8);
}

TEST(StandardEx, TypeTwelveFullSizeEntryStoresHalfHeight) {
  std::vector<uint8_t> video(VideoCfg::kSize, 0);
  // The first type-12 entry stores value 4, so SetMainResolution writes that value's own size, 704
  // x 288, with tv system 1.
  ASSERT_TRUE(SetMainResolution(video, ResolutionChoices(12, 0)[0].stored));
  EXPECT_EQ(stream::LoadLE<int32_t>(video, VideoCfg::kWidth), 704);
  EXPECT_EQ(stream::LoadLE<int32_t>(video, VideoCfg::kHeight), 288);
  EXPECT_EQ(stream::LoadLE<int32_t>(video, VideoCfg::kTvSystem), 1);
  // The stored value reads back as P704x576 on type 12 but as its real size, P704x288, on type 11.
  const int stored = StandardExOfSize(704, 288);
  EXPECT_EQ(ShownResolution(12, stored), "P704x576");
  EXPECT_EQ(ShownResolution(11, stored), "P704x288");
}

TEST(VideoRules, ResolutionLeavesTvSystemForOtherSystems) {
  std::vector<uint8_t> video(VideoCfg::kSize, 0);
  stream::StoreLE<int32_t>(video, VideoCfg::kTvSystem, 7);
  // Value 15 leaves the tv system field as it was, whereas value 7 sets it to 0.
  ASSERT_TRUE(SetMainResolution(video, 15));  // V640x480
  EXPECT_EQ(stream::LoadLE<int32_t>(video, VideoCfg::kTvSystem), 7);
  ASSERT_TRUE(SetMainResolution(video, 7));  // N720x480
  EXPECT_EQ(stream::LoadLE<int32_t>(video, VideoCfg::kTvSystem), 0);
  const auto before = video;
  // Value 31 has no size, so it is refused with the record unchanged.
  EXPECT_FALSE(SetMainResolution(video, 31));
  EXPECT_EQ(video, before);
}

TEST(VideoRules, Codecs) {
  // Mask 5 sets bits 0 and 2, offering codecs 0 and 2. 0xFFFFFFF8 sets none of bits 0..2 and
  // offers nothing.
  EXPECT_EQ(OfferedVideoTypes(5), (std::vector<int>{0, 2}));
  EXPECT_EQ(OfferedVideoTypes(0xFFFFFFF8u), std::vector<int>{});
  EXPECT_EQ(VideoTypeName(2), "H264");
  // A codec number without a name gives an empty string, not a failure.
  EXPECT_EQ(VideoTypeName(3), "");
  EXPECT_TRUE(IsMp3Codec(80));
  EXPECT_TRUE(IsMp3Codec(85));
  EXPECT_FALSE(IsMp3Codec(kAudioCodecPcm));
}

TEST(VideoRules, BitRateAndQuality) {
  // Rate control 0 takes kbit and multiplies by 1024, so 512 gives 524288. Rate control 1 takes a
  // quality level where 5 passes and 6 is refused. 2^21 * 1024 = 2^31 exceeds the int32 maximum,
  // and rate control 2 is refused outright.
  EXPECT_EQ(EncodeBitRate(0, 512), 524288);
  EXPECT_EQ(EncodeBitRate(1, 5), 5);
  EXPECT_EQ(EncodeBitRate(1, 6), std::nullopt);
  EXPECT_EQ(EncodeBitRate(0, -1), std::nullopt);
  EXPECT_EQ(EncodeBitRate(0, 1 << 21), std::nullopt);  // would overflow the int32
  EXPECT_EQ(EncodeBitRate(2, 1), std::nullopt);
}

TEST(VideoRules, OsdMustLieInsideThePicture) {
  std::vector<uint8_t> video(VideoCfg::kSize, 0);
  // Value 3 gives 704 x 576 as the picture the OSD items must fit.
  SetMainResolution(video, 3);  // 704 x 576
  EXPECT_TRUE(OsdInsidePicture(video));
  stream::StoreLE<int16_t>(video, VideoCfg::kTitleOsd + OsdItem::kX, 704);
  // An x equal to the width still counts as inside, while 705 does not, so the bound is inclusive.
  EXPECT_TRUE(OsdInsidePicture(video));
  stream::StoreLE<int16_t>(video, VideoCfg::kTitleOsd + OsdItem::kX, 705);
  EXPECT_FALSE(OsdInsidePicture(video));
  stream::StoreLE<int16_t>(video, VideoCfg::kTitleOsd + OsdItem::kX, 0);
  stream::StoreLE<int16_t>(video, VideoCfg::kFrameRateOsd + OsdItem::kY, 577);
  EXPECT_FALSE(OsdInsidePicture(video));
  stream::StoreLE<int16_t>(video, VideoCfg::kFrameRateOsd + OsdItem::kY, -1);
  // Coordinates start at 0, so a y of -1 lies outside.
  EXPECT_FALSE(OsdInsidePicture(video));
  // The unused fourth slot (112..119) is not an item.
  stream::StoreLE<int16_t>(video, VideoCfg::kFrameRateOsd + OsdItem::kY, 0);
  stream::StoreLE<int16_t>(video, 112 + OsdItem::kX, 9999);
  // A wild x in that slot does not count against the picture.
  EXPECT_TRUE(OsdInsidePicture(video));
}

TEST(VideoRules, CommonFieldsGoToEveryChannel) {
  // The 0xAB filler shows which bytes a copy touched; channel 1's record is the source.
  std::vector<uint8_t> image(kCfgImageSize, 0xAB);
  auto src = std::span(image).subspan(ImageOffset(RecordId::VideoCfg, 1), VideoCfg::kSize);
  // Value 5 gives 352 x 288 with tv system 1, as read back below.
  SetMainResolution(src, 5);
  stream::StoreLE<int32_t>(src, VideoCfg::kCodec, 2);
  stream::StoreLE<int32_t>(src, VideoCfg::kFrameRate, 25);
  stream::StoreLE<int32_t>(src, VideoCfg::kIFrameInterval, 90);
  src[VideoCfg::kColors] = 1;
  // The third argument acts as a channel count. Channels 0 and 2 receive the fields, and channel 3
  // keeps its filler.
  ASSERT_TRUE(CopyCommonVideoFields(image, 1, 3));
  for (int c : {0, 2}) {
    const auto rec = std::span<const uint8_t>(image).subspan(ImageOffset(RecordId::VideoCfg, c),
                                                             VideoCfg::kSize);
    EXPECT_EQ(stream::LoadLE<int32_t>(rec, VideoCfg::kWidth), 352);
    EXPECT_EQ(stream::LoadLE<int32_t>(rec, VideoCfg::kHeight), 288);
    EXPECT_EQ(stream::LoadLE<int32_t>(rec, VideoCfg::kTvSystem), 1);
    EXPECT_EQ(stream::LoadLE<int32_t>(rec, VideoCfg::kCodec), 2);
    EXPECT_EQ(stream::LoadLE<int32_t>(rec, VideoCfg::kFrameRate), 25);
    EXPECT_EQ(stream::LoadLE<int32_t>(rec, VideoCfg::kIFrameInterval), 90);
    EXPECT_EQ(rec[VideoCfg::kColors], 0xAB);  // colours stay per channel
    // Rate control also stays per channel, like the colours.
    EXPECT_EQ(rec[VideoCfg::kRateControl], 0xAB);
  }
  EXPECT_EQ(image[ImageOffset(RecordId::VideoCfg, 3) + VideoCfg::kWidth], 0xAB);
  // A source channel of 64 and a count of 65 are both refused.
  EXPECT_FALSE(CopyCommonVideoFields(image, 64, 1));
  EXPECT_FALSE(CopyCommonVideoFields(image, 0, 65));
}

TEST(VideoRules, TypeThirteenChannelMarker) {
  struct Case {
    int devType, chl;
    uint8_t video, audio;
  };
  // On type 13, channel 3 is marked with 1 in both records and the others get 0. Any other device
  // type leaves both bytes untouched.
  const Case cases[] = {{13, 3, 1, 1}, {13, 0, 0, 0}, {13, 2, 0, 0}, {11, 3, 0xEE, 0xEE}};
  for (const Case& c : cases) {
    std::vector<uint8_t> video(148, 0xEE), audio(48, 0xEE);
    MarkType13Channel(video, audio, c.devType, c.chl);
    // The marker sits at byte 140 of the video record and byte 44 of the audio record.
    EXPECT_EQ(video[140], c.video);
    EXPECT_EQ(audio[44], c.audio);
    if (c.devType == 13) {
      EXPECT_EQ(video[141], 0);  // a whole int32
    }
  }
}

TEST(VideoRules, PcmFormatUsesLowSixteenBits) {
  std::vector<uint8_t> audio(48, 0);
  // Offsets 12 and 28 carry junk in their upper halves. Only their low 16 bits are read, so
  // 0x00010001 reads as 1 and 0x7FFF0010 as 16.
  stream::StoreLE<int32_t>(audio, 12, 0x00010001);
  stream::StoreLE<int32_t>(audio, 16, 8000);
  stream::StoreLE<int32_t>(audio, 20, 16000);
  stream::StoreLE<int32_t>(audio, 24, 2);
  stream::StoreLE<int32_t>(audio, 28, 0x7FFF0010);
  EXPECT_EQ(PcmFormatOf(audio), (PcmFormat{1, 8000, 16000, 2, 16}));
  // A 47-byte span, one short of the record, gives nothing.
  EXPECT_EQ(PcmFormatOf(std::span(audio).first(47)), std::nullopt);
}

TEST(Versions, ByteWiseThresholds) {
  struct Case {
    std::string_view version, threshold;
    bool atLeast;
  };
  // Versions compare byte by byte. "V10..." is below "V2..." because '1' is less than '2', and the
  // prefix "V2.29" is below its longer threshold. Lower-case 'v' sorts above 'V', and an empty
  // version never passes. The threshold kLoginSettings lies above 2009.05.12.1006 and at or below
  // 2009.05.12.1007.
  const Case cases[] = {
      {"V2.290.0000", "V2.290.0000", true},
      {"V2.29", "V2.290.0000", false},
      {"V2.290.0001", "V2.290.0000", true},
      {"V2.300.0000", "V2.290.0000", true},
      {"V10.000.0000", "V2.290.0000", false},  // byte order, not numeric
      {"", "V2.204.0000", false},
      {"v2.100.0000", "V2.999.9999", true},
      {"2009.05.12.1007", ver::kLoginSettings, true},
      {"2009.05.12.1006", ver::kLoginSettings, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VersionAtLeast(c.version, c.threshold), c.atLeast) << c.version;
}

TEST(Versions, WhatTheThresholdsSwitch) {
  // Type 11 builds PTZ locally only below V2.204.1656, the same point where OffersPtzUpload turns
  // on. Type 14 does not build locally at V2.100.0000.
  EXPECT_TRUE(BuildsPtzLocally(11, "V2.204.1655"));
  EXPECT_FALSE(BuildsPtzLocally(11, "V2.204.1656"));
  EXPECT_FALSE(BuildsPtzLocally(14, "V2.100.0000"));
  EXPECT_FALSE(OffersPtzUpload("V2.204.1655"));
  EXPECT_TRUE(OffersPtzUpload("V2.204.1656"));
  // Type 11 may upload an image from V2.253.0000, while type 13 passes even at V1.000.0000.
  EXPECT_FALSE(MayUploadImage(11, "V2.252.9999"));
  EXPECT_TRUE(MayUploadImage(11, "V2.253.0000"));
  EXPECT_TRUE(MayUploadImage(13, "V1.000.0000"));
  EXPECT_FALSE(HasWifiPage("V2.320.0000", true));  // strictly greater
  EXPECT_TRUE(HasWifiPage("V2.320.0001", true));
  EXPECT_FALSE(HasWifiPage("V2.400.0000", false));
  // From V2.257.0000 the file keeps its own name under /mnt/mtd, while V2.256.9999 stores it under
  // a fixed name. V2.203.9999 has no destination at all.
  EXPECT_EQ(UploadDestination("V2.257.0000", "x.ptz"), "/mnt/mtd/x.ptz");
  EXPECT_EQ(UploadDestination("V2.256.9999", "x.ptz"), "/mnt/mtd/ptz_custom.ptz");
  EXPECT_EQ(UploadDestination("V2.203.9999", "x.ptz"), std::nullopt);
}

TEST(Versions, PtzProtocolList) {
  std::vector<uint8_t> rs485(RS485Cfg::kSize, 0);
  // With a zero protocol count the list is built in. V2.204.0000 adds Custom to the two Pelco
  // names.
  EXPECT_EQ(PtzProtocols(rs485, "V2.203.9999"), (std::vector<std::string>{"Pelco_P", "Pelco_D"}));
  EXPECT_EQ(PtzProtocols(rs485, "V2.204.0000"),
            (std::vector<std::string>{"Pelco_P", "Pelco_D", "Custom"}));
  stream::StoreLE<int32_t>(rs485, RS485Cfg::kProtocolCount, 9);  // more than fit: the six names
  // Names sit in 20-byte slots from kProtocolNames, one letter each and NUL after. The count says
  // 9, yet only six names come back.
  for (int j = 0; j < 6; ++j)
    rs485[RS485Cfg::kProtocolNames + 20 * j] = static_cast<uint8_t>('A' + j);
  EXPECT_EQ(PtzProtocols(rs485, "V2.100.0000"),
            (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
}

TEST(Versions, MotionSensitivity) {
  struct Case {
    std::string_view version;
    int s;
    std::optional<uint8_t> stored;
  };
  // Three scales, judged by their endpoints. Before V2.290, stored = 160 - s for s in 80..160.
  // From V2.290, stored = 32 - s for s in 0..30. From V2.358.1723, stored = 255 - s for s in
  // 0..255. A value outside the version's scale is refused.
  const Case cases[] = {
      {"V2.100.0000", 80, 80}, {"V2.100.0000", 160, 0}, {"V2.100.0000", 79, std::nullopt},
      {"V2.300.0000", 30, 2},  {"V2.290.0000", 0, 32},  {"V2.300.0000", 31, std::nullopt},
      {"V2.358.1723", 0, 255}, {"V2.358.1723", 255, 0}, {"V2.358.1722", 100, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SensitivityToStored(c.version, c.s), c.stored) << c.version << " " << c.s;
    if (c.stored) {
      // Each accepted pair maps back to the same sensitivity.
      EXPECT_EQ(SensitivityFromStored(c.version, *c.stored), c.s);
    }
  }
  EXPECT_EQ(SensitivityFromStored("V2.300.0000", 200), 0);  // outside the scale: clamped
  // A stored 100 would read as 60, which is below the old scale's lowest value of 80, so it is
  // clamped to 80.
  EXPECT_EQ(SensitivityFromStored("V2.100.0000", 100), 80);
}

TEST(Schedule, WeekCodesAndWindows) {
  // 12 is a known code with its own placeholder, while 13 is not a code at all.
  EXPECT_EQ(FindWeekCode(12)->placeholder, "w_Interval");
  EXPECT_EQ(FindWeekCode(13), std::nullopt);
  struct Case {
    int code, weekday;
    bool covers;
  };
  // Codes 0 and 12 cover no weekday. Code 8 covers day 5 but not 6, while code 9 covers day 6.
  const Case cases[] = {{1, 1, true},  {1, 0, false}, {7, 0, true},  {8, 5, true},
                        {8, 6, false}, {9, 6, true},  {10, 0, true}, {10, 3, false},
                        {11, 4, true}, {0, 1, false}, {12, 1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(WeekCodeCovers(c.code, c.weekday), c.covers) << c.code << "/" << c.weekday;

  const auto eq = [](TimeWindow a, TimeWindow b) {
    return a.startHour == b.startHour && a.startMinute == b.startMinute && a.endHour == b.endHour &&
           a.endMinute == b.endMinute;
  };
  // A start after the end is swapped, and an empty window stretches to 23:59. A one-minute window
  // stays as given.
  EXPECT_TRUE(eq(NormalizeWindow({18, 0, 8, 30}), {8, 30, 18, 0}));   // swapped
  EXPECT_TRUE(eq(NormalizeWindow({9, 15, 9, 15}), {9, 15, 23, 59}));  // empty: to 23:59
  EXPECT_TRUE(eq(NormalizeWindow({9, 15, 9, 16}), {9, 15, 9, 16}));

  // Hours above 23 and minutes above 59 (the entry's bytes hold up to 255) become 23 and
  // 59 first: no window ends before it starts, and a second pass changes nothing.
  const struct {
    TimeWindow in, out;
  } clamped[] = {{{24, 0, 24, 0}, {23, 0, 23, 59}},    {{68, 68, 68, 68}, {23, 59, 23, 59}},
                 {{25, 0, 8, 0}, {8, 0, 23, 0}},       {{8, 0, 255, 255}, {8, 0, 23, 59}},
                 {{10, 70, 10, 65}, {10, 59, 23, 59}}, {{-1, -5, 6, 0}, {0, 0, 6, 0}}};
  // Clamping comes before the swap. 25:00-08:00 clamps its start to 23:00, which lies after 08:00,
  // so the window becomes 08:00-23:00. 10:70-10:65 clamps to 10:59-10:59, which is empty and
  // stretches to 23:59, and negative parts clamp to 0.
  for (const auto& c : clamped) {
    const TimeWindow once = NormalizeWindow(c.in);
    EXPECT_TRUE(eq(once, c.out)) << c.in.startHour << ":" << c.in.startMinute << "-" << c.in.endHour
                                 << ":" << c.in.endMinute;
    // Normalizing a normalized window must change nothing.
    EXPECT_TRUE(eq(NormalizeWindow(once), once));
    EXPECT_LE(once.startHour * 60 + once.startMinute, once.endHour * 60 + once.endMinute);
  }
}

TEST(AreaRules, RoundingHalvesToEven) {
  struct Case {
    int64_t a, b, c, result;
  };
  // The result is a * b / c rounded half to even. 1/2 gives 0, 3/2 gives 2, 5/2 gives 2 and 7/2
  // gives 4, while 2/3 rounds ordinarily to 1. Negatives round symmetrically, so -3/2 gives -2,
  // and a negative divisor also works. 100 * 352 / 704 is exactly 50.
  const Case cases[] = {{1, 1, 2, 0},  {3, 1, 2, 2},       {5, 1, 2, 2},   {7, 1, 2, 4},
                        {2, 1, 3, 1},  {-1, 1, 2, 0},      {-3, 1, 2, -2}, {-2, 1, 3, -1},
                        {1, 1, -2, 0}, {100, 352, 704, 50}};
  for (const Case& c : cases)
    EXPECT_EQ(MulDivRoundEven(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(AreaRules, ScalingBetweenPictureAndPanel) {
  // Full picture of 704 x 576 is the whole 352 x 288 panel, and back.
  EXPECT_EQ(PictureToPanel({0, 0, 704, 576}, 704, 576), (PanelRect{0, 0, 352, 288}));
  // The pixel rectangle holds right and bottom edges, and the panel rectangle holds width and
  // height. {1,3,4,6} has width (4-1) * 352/704 = 1.5 and height (6-3) * 288/576 = 1.5, and both
  // round to 2. In the 1920 x 1080 case, top is 100 * 1080/288 = 375 and bottom is 375 + 3.75
  // rounded, which is 379.
  EXPECT_EQ(PanelToPicture({0, 0, 352, 288}, 704, 576), (PixelRect{0, 0, 704, 576}));
  // 1 pixel of a 704-wide picture is half a panel pixel: rounds to even (0), 3 -> 2.
  EXPECT_EQ(PictureToPanel({1, 3, 4, 6}, 704, 576), (PanelRect{0, 2, 2, 2}));
  // Panel to a 1920 x 1080 picture: 100 * 1920 / 352 = 545.45 -> 545, right from left + width.
  EXPECT_EQ(PanelToPicture({100, 100, 11, 1}, 1920, 1080), (PixelRect{545, 375, 605, 379}));
  // An empty or missing picture size gives nothing instead of dividing by zero.
  EXPECT_EQ(PictureToPanel({0, 0, 1, 1}, 0, 576), std::nullopt);
  // A negative height counts as missing, just like 0.
  EXPECT_EQ(PanelToPicture({0, 0, 1, 1}, 704, -1), std::nullopt);
  // Extreme coordinates neither overflow the products nor wrap around: a result that
  // does not fit is refused.
  EXPECT_EQ(PictureToPanel({0, 0, 2147483647, 0}, 704, 576), (PanelRect{0, 0, 1073741824, 0}));
  // A panel width of 2147483647 scaled up by two no longer fits an int32 and is refused. The
  // smallest int32 as left is refused the same way.
  EXPECT_EQ(PanelToPicture({0, 0, 2147483647, 0}, 704, 576), std::nullopt);
  EXPECT_EQ(PanelToPicture({-2147483647 - 1, 0, 0, 0}, 704, 576), std::nullopt);
}

TEST(AreaRules, FinishMotionRecord) {
  std::vector<uint8_t> md(96, 0x44);  // every area active (0x44), schedules 68:68 -> 68:68
  md[8 + 20] = 0;                     // area 1 inactive
  ASSERT_TRUE(FinishMDCfg(md));
  // The any-active count at 4 is recomputed to 1 because area 0 is active.
  EXPECT_EQ(stream::LoadLE<int32_t>(md, 4), 1);
  EXPECT_EQ(md[8], 1);                                            // flags become exactly 1
  // Areas are 20 bytes apart from offset 8, with the rectangle at +4.
  EXPECT_EQ(stream::LoadLE<int32_t>(md, 12), 0x44444444);         // active area keeps its rectangle
  for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(md[32 + k], 0);  // inactive area cleared
  // Schedule 68:68 - 68:68: out of range, clamped to 23:59 - 23:59; a second pass keeps it.
  EXPECT_EQ(std::vector<uint8_t>(md.begin() + 72, md.begin() + 76),
            (std::vector<uint8_t>{23, 59, 23, 59}));
  const std::vector<uint8_t> finished = md;
  ASSERT_TRUE(FinishMDCfg(md));
  EXPECT_EQ(md, finished);
  EXPECT_EQ(md[9], 0x44);  // reserved byte kept
  // Bytes 92..95 follow the third schedule and are kept.
  EXPECT_EQ(md[92], 0x44);

  std::vector<uint8_t> none(96, 0);
  none[4] = 1;
  ASSERT_TRUE(FinishMDCfg(none));
  // With no active area the count at 4 is cleared, even though it read 1.
  EXPECT_EQ(stream::LoadLE<int32_t>(none, 4), 0);
  // A 95-byte span, one short of the record, is refused.
  EXPECT_FALSE(FinishMDCfg(std::span(none).first(95)));
}

TEST(AreaRules, FinishPrivacyMasks) {
  // Masks sit 20 bytes apart from 8, each an enable int32 followed by a rectangle.
  std::vector<uint8_t> hide(72, 0x22);
  stream::StoreLE<int32_t>(hide, 8, 0);   // mask 0 off
  stream::StoreLE<int32_t>(hide, 28, 5);  // mask 1 on (non-zero)
  stream::StoreLE<int32_t>(hide, 48, 0);  // mask 2 off
  ASSERT_TRUE(FinishHideAreaCfg(hide));
  EXPECT_EQ(stream::LoadLE<int32_t>(hide, 4), 1);
  // A non-zero enable such as 5 is written as exactly 1.
  EXPECT_EQ(stream::LoadLE<int32_t>(hide, 28), 1);
  // Mask 0 is off, so its rectangle at 12 is zeroed. Mask 1 is on and keeps its rectangle at 32.
  // Mask 2's rectangle ends at 64..67 and is zeroed, and byte 68 after the masks keeps its filler.
  EXPECT_EQ(stream::LoadLE<int32_t>(hide, 12), 0);
  EXPECT_EQ(stream::LoadLE<int32_t>(hide, 32), 0x22222222);
  EXPECT_EQ(stream::LoadLE<int32_t>(hide, 64), 0);
  EXPECT_EQ(hide[68], 0x22);
}

TEST(SetStamp, ChannelGoesWhereEachRecordKeepsIt) {
  struct Case {
    RecordId id;
    int chl;
    std::size_t at;
    int32_t value;
  };
  // The channel goes in as an int32 at each record's own offset: 0 for VideoCfg and HideAreaCfg, 8
  // for RecCfg. RS485Cfg gets 0 at offset 0 whatever channel is passed.
  const Case cases[] = {{RecordId::VideoCfg, 5, 0, 5},
                        {RecordId::HideAreaCfg, 63, 0, 63},
                        {RecordId::RecCfg, 2, 8, 2},
                        {RecordId::RS485Cfg, 7, 0, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> rec(Info(c.id).size, 0x99);
    ASSERT_TRUE(PrepareForSet(c.id, rec, c.chl));
    EXPECT_EQ(stream::LoadLE<int32_t>(rec, c.at), c.value) << Info(c.id).name;
    if (c.id == RecordId::RecCfg) {
      EXPECT_EQ(rec[0], 0x99);  // offset 0 as read
    }
  }
  // NetCfg has no channel, so PrepareForSet succeeds and leaves every byte alone.
  std::vector<uint8_t> net(372, 0x99);
  ASSERT_TRUE(PrepareForSet(RecordId::NetCfg, net, 0));
  EXPECT_EQ(net, std::vector<uint8_t>(372, 0x99));
  std::vector<uint8_t> video(148, 0x99);
  // Channels 64 and -1 are refused, and the record is left as it was.
  EXPECT_FALSE(PrepareForSet(RecordId::VideoCfg, video, 64));
  EXPECT_FALSE(PrepareForSet(RecordId::VideoCfg, video, -1));
  EXPECT_EQ(video, std::vector<uint8_t>(148, 0x99));
}

}  // namespace
}  // namespace kw::rec
