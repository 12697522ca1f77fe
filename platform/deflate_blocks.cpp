// Raw deflate blocks through zlib, opened at the first compressed block.
#include "platform/deflate_blocks.h"

#include <zlib.h>

#include <algorithm>

#include "platform/constant_init.h"
#include "platform/shared_library.h"

namespace qm::platform {
namespace {

// The zlib entry points the code below calls through `z`, each listed once; the table built from
// this list holds one member per name.
#define QM_ZLIB_FUNCTIONS(X) \
  X(inflateInit2_)           \
  X(inflateSetDictionary)    \
  X(inflate)                 \
  X(inflateEnd)              \
  X(deflateInit2_)           \
  X(deflateSetDictionary)    \
  X(deflate)                 \
  X(deflateBound)            \
  X(deflateEnd)

QM_LIBRARY_TABLE(ZlibFunctions, QM_ZLIB_FUNCTIONS)

QM_CONSTINIT LibraryTable<ZlibFunctions> gZlibLibrary("libz.so.1", ZlibFunctions::Resolve);

// A raw deflate window of 32 KB: negative window bits mean no zlib header or trailer.
constexpr int kRawWindowBits = -15;
// The 32 KB that a window of 15 bits spans (2^15), which is as far back as a raw stream can refer.
constexpr std::size_t kWindowBytes = 32768;

// Only the last 32 KB of the preceding bytes can be referred to, so a longer dictionary is cut
// from the front: a 40000-byte dictionary becomes its last 32768 bytes, from offset 7232.
std::string_view LastWindow(std::string_view dictionary) {
  return dictionary.size() > kWindowBytes ? dictionary.substr(dictionary.size() - kWindowBytes) : dictionary;
}

Bytef* Writable(std::string_view bytes) {
  // zlib's input pointers are not const in its interface; it never writes through them.
  return reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
}

}  // namespace

// Sets up a raw inflater, primes it with the window, then inflates the whole block in one Z_FINISH
// call into room appended to `out`.
DeflateResult InflateRawBlock(std::string_view compressed, std::string_view dictionary,
                              std::size_t expectedSize, std::string& out) {
  // With no library nothing is set up, so `out` is untouched.
  const ZlibFunctions* z = gZlibLibrary.Load();
  if (z == nullptr) return DeflateResult::NoLibrary;
  // zlib's lengths are uInt; larger sizes would be cut short by the casts below.
  if (compressed.size() > UINT32_MAX || expectedSize > UINT32_MAX) return DeflateResult::BadData;
  z_stream stream{};
  // inflateInit2_ is the function behind zlib's inflateInit2 macro, which passes the header's
  // version and the stream's size for zlib to check.
  if (z->inflateInit2_(&stream, kRawWindowBits, ZLIB_VERSION, static_cast<int>(sizeof stream)) != Z_OK) {
    return DeflateResult::Failed;
  }
  const std::string_view window = LastWindow(dictionary);
  // BadData unless the inflate below succeeds, so a dictionary zlib rejects also gives BadData.
  DeflateResult result = DeflateResult::BadData;
  if (window.empty() ||
      z->inflateSetDictionary(&stream, Writable(window), static_cast<uInt>(window.size())) == Z_OK) {
    // `start` is where `out` ended, so any failure shrinks it back to exactly what the caller had.
    const std::size_t start = out.size();
    // One byte of room beyond the expected size shows a stream that makes too much.
    out.resize(start + expectedSize + 1);
    stream.next_in = Writable(compressed);
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + start);
    stream.avail_out = static_cast<uInt>(expectedSize + 1);
    const int status = z->inflate(&stream, Z_FINISH);
    // Both tests are needed: with expectedSize 100, a stream making 101 bytes fills the 101 bytes
    // of room and stops before its end, and one making 99 ends with total_out 99.
    const bool whole = status == Z_STREAM_END && stream.total_out == expectedSize;
    out.resize(whole ? start + expectedSize : start);
    if (whole) result = DeflateResult::Ok;
  }
  // Runs on every path once init succeeded, freeing zlib's state.
  z->inflateEnd(&stream);
  return result;
}

DeflateResult DeflateRawBlock(std::string_view bytes, std::string_view dictionary, std::string& out) {
  const ZlibFunctions* z = gZlibLibrary.Load();
  if (z == nullptr) return DeflateResult::NoLibrary;
  // Half the limit leaves room for deflateBound's figure, which is somewhat larger than the input,
  // to fit the uInt of avail_out.
  if (bytes.size() > UINT32_MAX / 2) return DeflateResult::BadData;
  z_stream stream{};
  // Level 9, the deflate method, a raw 32 KB window, memory level 8 and the default strategy.
  if (z->deflateInit2_(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kRawWindowBits, 8, Z_DEFAULT_STRATEGY,
                       ZLIB_VERSION, static_cast<int>(sizeof stream)) != Z_OK) {
    return DeflateResult::Failed;
  }
  const std::string_view window = LastWindow(dictionary);
  DeflateResult result = DeflateResult::Failed;
  if (window.empty() ||
      z->deflateSetDictionary(&stream, Writable(window), static_cast<uInt>(window.size())) == Z_OK) {
    // deflateBound is an upper bound on the output, so one Z_FINISH call has room to finish the
    // stream; `out`'s old contents are replaced.
    out.assign(z->deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = Writable(bytes);
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (z->deflate(&stream, Z_FINISH) == Z_STREAM_END) {
      // Shrinks the bound-sized buffer to the bytes actually written.
      out.resize(stream.total_out);
      result = DeflateResult::Ok;
    }
  }
  z->deflateEnd(&stream);
  return result;
}

}  // namespace qm::platform
