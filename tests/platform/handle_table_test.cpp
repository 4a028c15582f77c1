/*
 * Tests HandleTable<int>, which hands out positive int handles for shared_ptr objects. The low 16
 * bits of a handle pick a slot, and the bits above hold a generation that changes when a freed
 * slot is reused. Find and Remove therefore give nullptr for stale, foreign or malformed handles.
 * Add returns 0 for nullptr and when all kMaxSlots slots are taken.
 */
#include "platform/handle_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace kw {
namespace {

using Table = HandleTable<int>;

TEST(HandleTable, AddFindRemove) {
  Table t;
  EXPECT_EQ(t.Add(nullptr), 0);
  int a = t.Add(std::make_shared<int>(1));
  int b = t.Add(std::make_shared<int>(2));
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(*t.Find(a), 1);
  EXPECT_EQ(*t.Find(b), 2);
  EXPECT_EQ(t.Snapshot().size(), 2u);

  // held keeps its own reference; Remove hands back the object and drops only the table's
  // reference.
  std::shared_ptr<int> held = t.Find(a);
  EXPECT_EQ(*t.Remove(a), 1);
  EXPECT_EQ(t.Find(a), nullptr);
  EXPECT_EQ(t.Remove(a), nullptr);
  EXPECT_EQ(*held, 1) << "a caller's reference outlives the handle";
  EXPECT_EQ(*t.Find(b), 2);
  EXPECT_EQ(t.Snapshot().size(), 1u);
}

TEST(HandleTable, ReusedSlotGetsNewGeneration) {
  Table t;
  int old = t.Add(std::make_shared<int>(1));
  t.Remove(old);
  int fresh = t.Add(std::make_shared<int>(2));
  ASSERT_GT(fresh, 0);
  EXPECT_EQ(fresh & 0xFFFF, old & 0xFFFF) << "the freed slot is reused";
  EXPECT_NE(fresh, old);
  EXPECT_EQ(t.Find(old), nullptr);
  // The old handle names the same slot with the old generation, so it matches neither Find nor
  // Remove.
  EXPECT_EQ(t.Remove(old), nullptr) << "a stale handle must not free the slot's new occupant";
  EXPECT_EQ(*t.Find(fresh), 2);
}

TEST(HandleTable, ForeignHandlesFindNothing) {
  Table t;
  int h = t.Add(std::make_shared<int>(7));
  // Same slot bits with the generation one higher; for example, h = 0x10001 gives 0x20001.
  const int wrongGen = (h & 0xFFFF) | (((h >> 16) + 1) << 16);
  // h & 0xFFFF keeps only the slot bits and drops the generation; h + 1 changes the slot.
  for (int foreign : {0, -1, INT_MIN, INT_MAX, 0x10000, h + 1, wrongGen, h & 0xFFFF}) {
    SCOPED_TRACE(foreign);
    EXPECT_EQ(t.Find(foreign), nullptr);
    EXPECT_EQ(t.Remove(foreign), nullptr);
  }
  EXPECT_EQ(*t.Find(h), 7);
}

TEST(HandleTable, FullTableRefusesUntilASlotIsFreed) {
  Table t;
  auto obj = std::make_shared<int>(0);
  std::set<int> handles;
  // The same object is added kMaxSlots times; duplicates are not refused, and each Add takes its
  // own slot and handle.
  for (int i = 0; i < Table::kMaxSlots; ++i) handles.insert(t.Add(obj));
  EXPECT_EQ(handles.size(), static_cast<size_t>(Table::kMaxSlots));
  EXPECT_EQ(handles.count(0), 0u);
  EXPECT_GT(*handles.begin(), 0);
  // The full table returns 0 until one Remove frees a slot for the next Add.
  EXPECT_EQ(t.Add(obj), 0);
  t.Remove(*handles.begin());
  EXPECT_GT(t.Add(obj), 0);
}

TEST(HandleTable, GenerationWrapsAndHandlesStayPositive) {
  Table t;
  int prev = t.Add(std::make_shared<int>(0));
  // 0x8000 + 10 reuses of one slot push the generation past the 15 bits that fit above a 16-bit
  // slot in a positive int, so it has to wrap while each handle stays positive and differs from
  // the one before.
  for (int i = 0; i < 0x8000 + 10; ++i) {
    t.Remove(prev);
    int next = t.Add(std::make_shared<int>(i));
    ASSERT_GT(next, 0) << "at reuse " << i;
    ASSERT_NE(next, prev);
    ASSERT_EQ(t.Find(prev), nullptr);
    prev = next;
  }
}

}  // namespace
}  // namespace kw
