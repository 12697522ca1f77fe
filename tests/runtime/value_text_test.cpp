// Owned texts: the length kept with the text, results written into the cell's own block when they
// fit, joins that append in place, texts cut at a zero byte, and a text measured again after a
// library wrote into it.
#include "runtime/value_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "runtime/text_building.h"

namespace qm::test {
namespace {

// A cell owning its text for the length of a test.
class OwnedCell {
 public:
  explicit OwnedCell(std::string_view text) { cell.s = NewText(text); }
  OwnedCell(const OwnedCell&) = delete;
  OwnedCell& operator=(const OwnedCell&) = delete;
  ~OwnedCell() { FreeText(cell.s); }
  // The stored length and the zero-terminated text agree, and the text fits its block.
  std::string Checked() const {
    const std::string_view text = TextOf(cell);
    EXPECT_EQ(text.size(), std::strlen(cell.s));
    EXPECT_LE(text.size(), HeaderOfText(cell.s).room);
    return std::string(text);
  }
  ValueCell cell{};
};

TEST(ValueTextTest, ANewTextKeepsItsLengthAndAZeroAfterIt) {
  for (const std::string_view text :
       {std::string_view(), std::string_view("a"), std::string_view("a longer text")}) {
    OwnedCell owned(text);
    EXPECT_EQ(owned.Checked(), text);
    EXPECT_EQ(owned.cell.s[text.size()], '\0');
  }
  ValueCell none{};
  EXPECT_EQ(TextOf(none), "") << "a cell never given a text reads as the empty text";
  EXPECT_STREQ(CellText(none), "");
}

struct StoreCase {
  const char* name;
  std::string before;
  std::string stored;
  std::string expected;
};

class StoreTextTest : public ::testing::TestWithParam<StoreCase> {};

// A stored text reads up to its first zero byte, as the same bytes read as a zero-terminated text.
TEST_P(StoreTextTest, StoresTheTextUpToItsFirstZero) {
  const StoreCase& c = GetParam();
  OwnedCell owned(c.before);
  StoreStringResult(owned.cell, c.stored);
  EXPECT_EQ(owned.Checked(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreTextTest,
                         ::testing::Values(StoreCase{"shorter", "a longer text", "short", "short"},
                                           StoreCase{"longer", "ab", std::string(300, 'x'),
                                                     std::string(300, 'x')},
                                           StoreCase{"empty", "text", "", ""},
                                           StoreCase{"zeroInside", "", std::string("ab\0cd", 5), "ab"},
                                           StoreCase{"zeroFirst", "text", std::string("\0cd", 3), ""}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ValueTextTest, AResultThatFitsIsWrittenIntoTheCellsOwnBlock) {
  OwnedCell owned(std::string(40, 'x'));
  const char* block = owned.cell.s;
  StoreStringResult(owned.cell, "short");
  EXPECT_EQ(owned.cell.s, block);
  StoreStringResult(owned.cell, std::string(40, 'y'));
  EXPECT_EQ(owned.cell.s, block) << "the block keeps its room after a shorter text";
  EXPECT_EQ(owned.Checked(), std::string(40, 'y'));
  StoreStringResult(owned.cell, std::string(4000, 'z'));
  EXPECT_EQ(owned.Checked(), std::string(4000, 'z'));
}

TEST(ValueTextTest, APartOfTheCellsOwnTextIsMovedSafely) {
  OwnedCell owned("abcdef");
  StoreTextPart(owned.cell, TextOf(owned.cell).substr(2, 3));
  EXPECT_EQ(owned.Checked(), "cde");
  StoreTextPart(owned.cell, TextOf(owned.cell));
  EXPECT_EQ(owned.Checked(), "cde") << "a$ = a$";
}

struct JoinCase {
  const char* name;
  // Which cells the two parts come from: 'r' the result cell, 'o' the other cell.
  char first, second;
};

class JoinTest : public ::testing::TestWithParam<JoinCase> {};

// The result cell may be either part or both (a$ = a$ + b$, a$ = b$ + a$, a$ = a$ + a$); a block
// with room takes the result in place, a small one is replaced.
TEST_P(JoinTest, JoinsIntoTheResultCell) {
  const JoinCase& c = GetParam();
  const std::string resultText = "ab", otherText(20, 'x');
  const std::string expected =
      (c.first == 'r' ? resultText : otherText) + (c.second == 'r' ? resultText : otherText);
  for (const std::size_t room : {std::size_t{0}, std::size_t{64}}) {
    OwnedCell result(std::string(room, '.'));
    StoreStringResult(result.cell, resultText);
    OwnedCell other(otherText);
    const std::string_view first = TextOf(c.first == 'r' ? result.cell : other.cell);
    const std::string_view second = TextOf(c.second == 'r' ? result.cell : other.cell);
    StoreJoinedText(result.cell, first, second);
    EXPECT_EQ(result.Checked(), expected) << "room " << room;
    EXPECT_EQ(other.Checked(), otherText);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinTest,
                         ::testing::Values(JoinCase{"appended", 'r', 'o'}, JoinCase{"prepended", 'o', 'r'},
                                           JoinCase{"doubled", 'r', 'r'}, JoinCase{"otherTwice", 'o', 'o'}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ValueTextTest, AppendingInPlaceKeepsTheBlockOnceItHasGrown) {
  OwnedCell owned("");
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    StoreJoinedText(owned.cell, TextOf(owned.cell), "abc");
    expected += "abc";
  }
  EXPECT_EQ(owned.Checked(), expected);
  const char* block = owned.cell.s;
  StoreStringResult(owned.cell, "");
  StoreJoinedText(owned.cell, TextOf(owned.cell), "abc");
  EXPECT_EQ(owned.cell.s, block);
  EXPECT_EQ(owned.Checked(), "abc");
}

TEST(ValueTextTest, ArrayElementsStoreIntoTheirOwnBlocks) {
  char* element = nullptr;
  StoreTextPart(element, "first text");
  const char* block = element;
  StoreTextPart(element, "second");
  EXPECT_EQ(element, block);
  EXPECT_EQ(OwnedText(element), "second");
  FreeText(element);
  EXPECT_EQ(element, nullptr);
  EXPECT_EQ(OwnedText(element), "");
}

// A library given a cell's text may write a shorter zero-terminated text into it, or fill the
// whole block without a zero; the length is measured again within the block.
TEST(ValueTextTest, ATextWrittenFromOutsideIsMeasuredAgain) {
  OwnedCell owned(std::string(10, ' '));
  std::memcpy(owned.cell.s, "ok", 3);
  RemeasureText(owned.cell.s);
  EXPECT_EQ(owned.Checked(), "ok");
  const std::size_t room = HeaderOfText(owned.cell.s).room;
  std::memset(owned.cell.s, 'x', room + 1);  // the terminating zero too
  RemeasureText(owned.cell.s);
  EXPECT_EQ(owned.Checked(), std::string(room, 'x'));
  RemeasureText(nullptr);
}

}  // namespace
}  // namespace qm::test
