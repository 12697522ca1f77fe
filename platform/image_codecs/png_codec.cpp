// PNG through libpng, opened at the first PNG file.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/constant_init.h"
#include "platform/image_codecs.h"
#include "platform/shared_library.h"

namespace qm::platform {
namespace {

#define QM_PNG_FUNCTIONS(X)     \
  X(png_create_info_struct)     \
  X(png_create_read_struct)     \
  X(png_create_write_struct)    \
  X(png_destroy_read_struct)    \
  X(png_destroy_write_struct)   \
  X(png_error)                  \
  X(png_get_IHDR)               \
  X(png_get_io_ptr)             \
  X(png_get_rowbytes)           \
  X(png_longjmp)                \
  X(png_read_info)              \
  X(png_read_row)               \
  X(png_read_update_info)       \
  X(png_set_IHDR)               \
  X(png_set_expand)             \
  X(png_set_gray_to_rgb)        \
  X(png_set_interlace_handling) \
  X(png_set_longjmp_fn)         \
  X(png_set_read_fn)            \
  X(png_set_scale_16)           \
  X(png_set_strip_alpha)        \
  X(png_set_user_limits)        \
  X(png_set_write_fn)           \
  X(png_write_end)              \
  X(png_write_info)             \
  X(png_write_row)

QM_LIBRARY_TABLE(PngFunctions, QM_PNG_FUNCTIONS)

// The run-time name of the library version the header belongs to.
#define QM_STRINGIFY_NUMBER(n) #n
#define QM_PNG_SONAME(n) "libpng" QM_STRINGIFY_NUMBER(n) ".so." QM_STRINGIFY_NUMBER(n)
QM_CONSTINIT LibraryTable<PngFunctions> gPngLibrary(QM_PNG_SONAME(PNG_LIBPNG_VER_SONUM),
                                                    PngFunctions::Resolve);
#undef QM_PNG_SONAME
#undef QM_STRINGIFY_NUMBER

const PngFunctions& Png() { return gPngLibrary.Functions(); }

// The jump buffer the library's errors return to (what png_jmpbuf names).
std::jmp_buf& JumpBuffer(png_structp png) {
  return *Png().png_set_longjmp_fn(png, longjmp, sizeof(std::jmp_buf));
}

struct PngSource {
  std::span<const uint8_t> bytes;
  std::size_t at = 0;
};

void ReadFromBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<PngSource*>(Png().png_get_io_ptr(png));
  if (source->bytes.size() - source->at < length) Png().png_error(png, "truncated");
  std::memcpy(data, source->bytes.data() + source->at, length);
  source->at += length;
}

void WriteToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(Png().png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void FlushNothing(png_structp) {}
// Library messages are not shown; an error ends the call through the jump.
void Silent(png_structp, png_const_charp) {}
[[noreturn]] void JumpBack(png_structp png, png_const_charp) {
  Png().png_longjmp(png, 1);
  std::abort();  // never reached: the library's jump does not return
}

// zlib's largest expansion: a deflate stream inflates to at most about 1032 times its length.
constexpr uint64_t kMaxInflateRatio = 1032;

// Decodes into `sink` a row at a time through `row`; sizes checked before anything is allocated.
// The library's errors jump out of here, so everything it allocates belongs to the caller.
CodecResult Decode(png_structp png, png_infop info, PngSource& source, int maxSide, RgbRowSink& sink,
                   std::vector<uint8_t>& row) {
  Png().png_set_read_fn(png, &source, ReadFromBytes);
  Png().png_set_user_limits(png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
  Png().png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colourType = 0;
  Png().png_get_IHDR(png, info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
  // The image data inflates to a filter byte and the file's own row bytes per row (more when
  // interlaced). A file whose bytes could not inflate that far cannot hold its picture: refused
  // here, before a surface of the declared size is made.
  const uint64_t filtered = uint64_t{h} * (1 + uint64_t{Png().png_get_rowbytes(png, info)});
  if (uint64_t{source.bytes.size()} * kMaxInflateRatio < filtered) return CodecResult::Truncated;
  Png().png_set_expand(png);
  Png().png_set_scale_16(png);  // 16-bit samples rounded to 8 bits
  Png().png_set_strip_alpha(png);
  Png().png_set_gray_to_rgb(png);
  const int passes = Png().png_set_interlace_handling(png);
  Png().png_read_update_info(png, info);
  if (Png().png_get_rowbytes(png, info) != std::size_t{w} * 3) return CodecResult::Unsupported;
  if (!sink.Start(static_cast<int>(w), static_cast<int>(h))) return CodecResult::OutOfMemory;
  row.assign(std::size_t{w} * 3, 0);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < h; ++y) {
      // A pass adds some of a row's pixels to those of the earlier ones.
      if (passes > 1) sink.Load(static_cast<int>(y), row.data());
      Png().png_read_row(png, row.data(), nullptr);
      sink.Store(static_cast<int>(y), row.data());
    }
  }
  return CodecResult::Ok;
}

}  // namespace

bool PngLibraryAvailable() { return gPngLibrary.Load() != nullptr; }

CodecResult DecodePng(std::span<const uint8_t> file, int maxSide, RgbRowSink& out) {
  if (!PngLibraryAvailable()) return CodecResult::NoLibrary;
  png_structp png = Png().png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpBack, Silent);
  png_infop info = png ? Png().png_create_info_struct(png) : nullptr;
  if (!info) {
    Png().png_destroy_read_struct(&png, nullptr, nullptr);
    return CodecResult::OutOfMemory;
  }
  PngSource source{file, 0};
  std::vector<uint8_t> row;
  CodecResult result = CodecResult::BadData;
  if (setjmp(JumpBuffer(png)) == 0) result = Decode(png, info, source, maxSide, out, row);
  Png().png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

CodecResult EncodePng(int width, int height, const RgbRowSource& rows, std::string& file) {
  if (!PngLibraryAvailable()) return CodecResult::NoLibrary;
  std::vector<uint8_t> row(static_cast<std::size_t>(width) * 3);
  png_structp png = Png().png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpBack, Silent);
  png_infop info = png ? Png().png_create_info_struct(png) : nullptr;
  if (!info) {
    Png().png_destroy_write_struct(&png, nullptr);
    return CodecResult::OutOfMemory;
  }
  file.clear();
  volatile CodecResult result = CodecResult::WriteFailed;  // set after the jump point
  if (setjmp(JumpBuffer(png)) == 0) {
    Png().png_set_write_fn(png, &file, WriteToString, FlushNothing);
    Png().png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                       PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                       PNG_FILTER_TYPE_DEFAULT);
    Png().png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      rows(y, row.data());
      Png().png_write_row(png, row.data());
    }
    Png().png_write_end(png, info);
    result = CodecResult::Ok;
  }
  Png().png_destroy_write_struct(&png, &info);
  return result;
}

}  // namespace qm::platform
