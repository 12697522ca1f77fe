// Raw deflate blocks through zlib: a block comes back only whole and of exactly the size expected,
// and a block deflated against a dictionary inflates only with that dictionary.
#include "platform/deflate_blocks.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(DeflateBlocks, BlocksInflateOnlyWholeAndOfTheirSize) {
  const std::string before = "the words before this block, which it repeats: ";
  const std::string bytes = "the words before this block, which it repeats, and some more.";
  std::string packed;
  ASSERT_EQ(DeflateRawBlock(bytes, before, packed), DeflateResult::Ok);
  struct Case {
    const char* name;
    std::string compressed, dictionary;
    std::size_t size;
    DeflateResult result;
  };
  const Case cases[] = {
      {"whole", packed, before, bytes.size(), DeflateResult::Ok},
      {"expecting fewer bytes", packed, before, bytes.size() - 1, DeflateResult::BadData},
      {"expecting more bytes", packed, before, bytes.size() + 1, DeflateResult::BadData},
      {"cut short", packed.substr(0, packed.size() - 2), before, bytes.size(), DeflateResult::BadData},
      {"without its dictionary", packed, "", bytes.size(), DeflateResult::BadData},
      {"not deflate", std::string(16, '\xFF'), before, bytes.size(), DeflateResult::BadData},
      {"empty", "", before, 0, DeflateResult::BadData},
  };
  for (const Case& c : cases) {
    std::string out = "kept";
    EXPECT_EQ(InflateRawBlock(c.compressed, c.dictionary, c.size, out), c.result) << c.name;
    EXPECT_EQ(out, c.result == DeflateResult::Ok ? "kept" + bytes : "kept") << c.name;
  }
}

}  // namespace
}  // namespace qm::platform
