/*
 * Builds a play object for a device type. An override set through SetPlayCreatorOverride is tried
 * first, under a mutex, and otherwise the constant table is searched for the first entry with that
 * type. The result is null when no entry matches.
 */
#include "api/play_families.h"

#include <mutex>

#include "fama/kw_play.h"
#include "famb/c2_play.h"

namespace kw::api {
namespace {

struct FamilyEntry {
  int devType;
  std::shared_ptr<TPlay> (*create)(int devType, int decodeThread);
};

std::shared_ptr<TPlay> CreateFamilyA(int devType, int decodeThread) {
  return fama::TKwPlay::Create(devType, decodeThread);
}

// Family B serves its one type and does not use devType.
std::shared_ptr<TPlay> CreateFamilyB(int, int decodeThread) {
  return famb::TC2Play::Create(decodeThread);
}

// Device types and the family that serves each. Families join as they are built.
constexpr FamilyEntry kFamilies[] = {
    {11, &CreateFamilyA},
    {13, &CreateFamilyA},
    {14, &CreateFamilyA},
    {famb::kDevTypeB, &CreateFamilyB},
};

std::mutex g_overrideMu;
PlayCreator g_override;

}  // namespace

std::shared_ptr<TPlay> CreatePlay(int devType, int decodeThread) {
  {
    std::lock_guard lock(g_overrideMu);
    if (g_override) return g_override(devType, decodeThread);
  }
  for (const FamilyEntry& f : kFamilies)
    if (f.create && f.devType == devType) return f.create(devType, decodeThread);
  return nullptr;
}

void SetPlayCreatorOverride(PlayCreator creator) {
  std::lock_guard lock(g_overrideMu);
  g_override = std::move(creator);
}

}  // namespace kw::api
