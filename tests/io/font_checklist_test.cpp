// PERFORM CHECKLIST FOR FONTS: each family once, at most 255, the entries' values untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/io_commands.h"
#include "platform/display/fonts.h"
#include "runtime/checklist.h"

namespace qm::test {
namespace {

// Four names go in with "DejaVu Sans" twice, so the exact repeat is dropped and the count is 3.
// The filler writes texts only: entry 0 keeps the 7 set in a beforehand and hasValues stays 0.
TEST(FontChecklistTest, EachFamilyOnceAndTheValuesUntouched) {
  ResetChecklist();
  Checklist.entries[0].a = 7;
  FillFontChecklist({"DejaVu Sans", "Liberation Serif", "DejaVu Sans", "dejavu sans"});
  EXPECT_EQ(Checklist.count, 3);
  EXPECT_EQ(Checklist.entries[0].text, "DejaVu Sans");
  EXPECT_EQ(Checklist.entries[1].text, "Liberation Serif");
  EXPECT_EQ(Checklist.entries[2].text, "dejavu sans");  // names compare exactly
  EXPECT_EQ(Checklist.entries[0].a, 7);
  EXPECT_EQ(Checklist.exists, 1);
  EXPECT_EQ(Checklist.hasStrings, 1);
  EXPECT_EQ(Checklist.hasValues, 0);
}

// The checklist holds 512 entries, yet 600 families stop at 255. An empty list then gives a count
// of 0 and clears exists, rather than leaving an empty list that exists.
TEST(FontChecklistTest, AtMost255NamesAndNoneLeavesItMissing) {
  std::vector<std::string> many;
  for (int i = 0; i < 600; ++i) many.push_back("Family " + std::to_string(i));
  FillFontChecklist(many);
  EXPECT_EQ(Checklist.count, 255);
  FillFontChecklist({});
  EXPECT_EQ(Checklist.count, 0);
  EXPECT_EQ(Checklist.exists, 0);
}

TEST(FontChecklistTest, TheSystemsFamiliesAreListedUnique) {
  FillFontChecklist(platform::EnumFontFamilies());
  // Each entry is compared with every entry before it, so any repeat among the system's names
  // fails once per pair.
  for (int32_t i = 0; i < Checklist.count; ++i) {
    for (int32_t j = 0; j < i; ++j) EXPECT_NE(Checklist.entries[i].text, Checklist.entries[j].text);
  }
  // The checklist is global, so it is reset to leave nothing for later tests.
  ResetChecklist();
}

}  // namespace
}  // namespace qm::test
