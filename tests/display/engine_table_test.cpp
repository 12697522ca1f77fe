// The engine table container: growth by doubling, the order of both lists, refused releases and
// a growth that fails.
#include "runtime/engine_table.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "runtime/core_fixture.h"
#include "table_checks.h"

namespace qm::test {
namespace {

// Records gain the prev and next links of the used list from EngineRecordLinks; value is the only
// payload, so the zero-fill and keep-as-left checks read it.
struct TestRecord : EngineRecordLinks {
  int32_t value;
};

using TestTable = EngineTable<TestRecord>;

class EngineTableTest : public CoreTest {
 protected:
  // Injected growth failures are cleared on every exit, so a test that fails midway cannot leave
  // later tables unable to grow.
  void TearDown() override {
    InjectTableGrowthFailures(0);
    CoreTest::TearDown();
  }
};

// The take counts at which the capacity changed, with the capacity reached.
std::map<int, int32_t> CapacityChanges(int32_t initial, int32_t reserve, int takes) {
  TestTable table(initial, reserve);
  EXPECT_TRUE(table.Create());
  std::map<int, int32_t> changes;
  int32_t capacity = table.Capacity();
  for (int take = 1; take <= takes; ++take) {
    EXPECT_NE(table.Take(RecordStart::ZeroFilled), kNoRecord);
    // Only takes that change the capacity are recorded, keyed by take number, so one doubling
    // shows as one entry even though Take is called on every round.
    if (table.Capacity() != capacity) changes[take] = capacity = table.Capacity();
  }
  ExpectListsWhole(table);
  return changes;
}

TEST_F(EngineTableTest, TablesDoubleWhenTheirReserveOfFreeRecordsRunsShort) {
  // The expected maps fit one doubling whenever fewer free records than the reserve remain before
  // a take: with capacity 8 and reserve 4, take 6 finds 5 used and 3 free, so it grows to 16; with
  // reserve 12, take 6 at capacity 16 finds 11 free and grows to 32.
  EXPECT_EQ(CapacityChanges(2, 4, 40), (std::map<int, int32_t>{{1, 4}, {2, 8}, {6, 16}, {14, 32}, {30, 64}}));
  EXPECT_EQ(CapacityChanges(16, 12, 60), (std::map<int, int32_t>{{6, 32}, {22, 64}, {54, 128}}));
  EXPECT_EQ(PendingErrorCode, 0);
}

TEST_F(EngineTableTest, TheFirstRecordIsHeadAndTailWithoutLinks) {
  TestTable table(2, 4);
  ASSERT_TRUE(table.Create());
  const int32_t first = table.Take(RecordStart::ZeroFilled);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(table[first].prev, kNoRecord);
  EXPECT_EQ(table[first].next, kNoRecord);
  EXPECT_EQ(table.UsedHead(), first);
  EXPECT_EQ(table.UsedTail(), first);
}

TEST_F(EngineTableTest, ReleasingTheHeadOrTheOnlyRecordKeepsTheUsedListWhole) {
  TestTable table(2, 4);
  ASSERT_TRUE(table.Create());
  for (int i = 0; i < 3; ++i) table.Take(RecordStart::ZeroFilled);
  EXPECT_EQ(table.Release(0), 1);
  EXPECT_EQ(table.UsedHead(), 1);
  EXPECT_EQ(table[1].prev, kNoRecord);
  ExpectListsWhole(table);
  EXPECT_EQ(table.Release(2), 1);
  EXPECT_EQ(table.Release(1), 1);
  EXPECT_EQ(table.UsedHead(), kNoRecord);
  EXPECT_EQ(table.UsedTail(), kNoRecord);
  ExpectListsWhole(table);
}

TEST_F(EngineTableTest, TheLastRecordReleasedIsTheFirstTakenAndTakesAppendInOrder) {
  TestTable table(2, 4);
  ASSERT_TRUE(table.Create());
  // Capacity is 8 after five takes, so the sixth take below finds new records without growing.
  for (int i = 0; i < 5; ++i) table.Take(RecordStart::ZeroFilled);
  table.Release(1);
  table.Release(3);
  // Freed records are reused last-released first (3 before 1), and only then does the next
  // untouched index 5 come; every take is appended to the used tail, which gives 0, 2, 4, 3, 1, 5.
  EXPECT_EQ(table.Take(RecordStart::ZeroFilled), 3);
  EXPECT_EQ(table.Take(RecordStart::ZeroFilled), 1);
  EXPECT_EQ(table.Take(RecordStart::ZeroFilled), 5);
  EXPECT_EQ(UsedIndices(table), (std::vector<int32_t>{0, 2, 4, 3, 1, 5}));
  ExpectListsWhole(table);
}

TEST_F(EngineTableTest, ReleasingARecordNotInUseReturnsZeroAndChangesNothing) {
  TestTable table(2, 4);
  ASSERT_TRUE(table.Create());
  for (int i = 0; i < 4; ++i) table.Take(RecordStart::ZeroFilled);
  ASSERT_EQ(table.Release(2), 1);
  const std::vector<int32_t> usedBefore = UsedIndices(table);
  const int32_t freeHeadBefore = table.FreeHead();
  // These are a record already released, one never taken, the no-record value, the first index
  // past capacity and a far larger one; each must be refused without touching either list.
  for (int32_t index : {2, 6, kNoRecord, table.Capacity(), 1 << 30}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(table.Release(index), 0);
    EXPECT_EQ(UsedIndices(table), usedBefore);
    EXPECT_EQ(table.FreeHead(), freeHeadBefore);
    ExpectListsWhole(table);
  }
  EXPECT_EQ(table.Take(RecordStart::ZeroFilled), 2) << "the record released once is taken once";
  EXPECT_EQ(table.Take(RecordStart::ZeroFilled), 4);
}

TEST_F(EngineTableTest, AFailedGrowthRaises101KeepsTheTableAndTakesWhatIsStillFree) {
  TestTable table(2, 4);
  ASSERT_TRUE(table.Create());
  InjectTableGrowthFailures(1000);
  // Two free records are fewer than the reserve of 4, so this take tries to grow; the growth fails
  // with 101 but record 0 is still handed out.
  EXPECT_EQ(table.Take(RecordStart::ZeroFilled), 0);
  EXPECT_EQ(PendingErrorCode, kErrorOutOfMemory);
  EXPECT_EQ(table.Capacity(), 2);
  EXPECT_EQ(table.Take(RecordStart::ZeroFilled), 1);
  EXPECT_EQ(table.Take(RecordStart::ZeroFilled), kNoRecord) << "no record was free";
  EXPECT_EQ(table.Capacity(), 2);
  EXPECT_EQ(table.UsedCount(), 2);
  ExpectListsWhole(table);

  InjectTableGrowthFailures(0);
  // With growth allowed again the full table doubles once, from 2 to 4, before giving out record
  // 2.
  EXPECT_EQ(table.Take(RecordStart::ZeroFilled), 2);
  EXPECT_EQ(table.Capacity(), 4);
  EXPECT_EQ(UsedIndices(table), (std::vector<int32_t>{0, 1, 2}));
  ExpectListsWhole(table);
}

TEST_F(EngineTableTest, GrowthKeepsRecordsAndTheirColumnAndZeroFillsTheNewOnes) {
  // The second template argument adds a per-record column kept beside the records; growth must
  // copy it along with them.
  EngineTable<TestRecord, void*> table(2, 4);
  ASSERT_TRUE(table.Create());
  int marker = 0;
  const int32_t first = table.Take(RecordStart::ZeroFilled);  // grows to 4
  table[first].value = 41;
  table.ColumnAt(first) = &marker;
  table.Take(RecordStart::ZeroFilled);  // grows to 8
  ASSERT_EQ(table.Capacity(), 8);
  EXPECT_EQ(table[first].value, 41);
  EXPECT_EQ(table.ColumnAt(first), &marker);
  for (int32_t i = 2; i < 8; ++i) {
    EXPECT_EQ(table[i].value, 0);
    EXPECT_EQ(table.ColumnAt(i), nullptr);
  }
  // ClearRecords zeroes only the records, so a column value such as the marker pointer survives
  // it.
  table.ClearRecords();
  EXPECT_EQ(table[first].value, 0);
  EXPECT_EQ(table.ColumnAt(first), &marker) << "clearing the records leaves the column";
}

TEST_F(EngineTableTest, ARecordStartsZeroFilledOrAsItsLastUserLeftIt) {
  TestTable table(2, 4);
  ASSERT_TRUE(table.Create());
  const int32_t index = table.Take(RecordStart::ZeroFilled);
  table[index].value = 7;
  table.Release(index);
  // AsLeft hands back the released record with its old value of 7, while ZeroFilled below wipes it
  // to 0.
  EXPECT_EQ(table[table.Take(RecordStart::AsLeft)].value, 7);
  table.Release(index);
  EXPECT_EQ(table[table.Take(RecordStart::ZeroFilled)].value, 0);
}

}  // namespace
}  // namespace qm::test
