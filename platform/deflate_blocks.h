// Raw deflate blocks through zlib (opened at the first use): a block inflated, or deflated, with
// the bytes that came before it as the dictionary, as files made of a chain of compressed blocks
// store them (compressed .x files). Only the calls into zlib live here; the block framing is the
// file reader's business.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qm::platform {

enum class DeflateResult {
  Ok,
  NoLibrary,  // zlib cannot be opened
  BadData,    // not a complete raw deflate stream, or one that makes other than the expected size
  Failed,     // zlib could not set itself up (memory)
};

// Inflates the raw deflate stream `compressed` (no zlib or gzip wrapper), with `dictionary` as the
// bytes before it (its last 32 KB count), appending exactly `expectedSize` bytes to `out`. A stream
// that ends early, makes more, or is broken gives BadData and leaves `out` as it was.
DeflateResult InflateRawBlock(std::string_view compressed, std::string_view dictionary,
                              std::size_t expectedSize, std::string& out);

// Deflates `bytes` into one complete raw deflate stream with `dictionary` before it (for writers
// and test fixtures of block-compressed files), replacing `out`.
DeflateResult DeflateRawBlock(std::string_view bytes, std::string_view dictionary, std::string& out);

}  // namespace qm::platform
