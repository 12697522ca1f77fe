// JPEG through libjpeg, opened at the first JPEG file.
#include <csetjmp>
#include <cstddef>
#include <cstdlib>

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <vector>

#include "platform/constant_init.h"
#include "platform/image_codecs.h"
#include "platform/shared_library.h"

namespace qm::platform {
namespace {

#define QM_JPEG_FUNCTIONS(X) \
  X(jpeg_CreateCompress)     \
  X(jpeg_CreateDecompress)   \
  X(jpeg_destroy_compress)   \
  X(jpeg_destroy_decompress) \
  X(jpeg_finish_compress)    \
  X(jpeg_finish_decompress)  \
  X(jpeg_mem_dest)           \
  X(jpeg_mem_src)            \
  X(jpeg_read_header)        \
  X(jpeg_read_scanlines)     \
  X(jpeg_set_defaults)       \
  X(jpeg_set_quality)        \
  X(jpeg_start_compress)     \
  X(jpeg_start_decompress)   \
  X(jpeg_std_error)          \
  X(jpeg_write_scanlines)

QM_LIBRARY_TABLE(JpegFunctions, QM_JPEG_FUNCTIONS)

// The run-time name of the library version the header belongs to.
#define QM_STRINGIFY_NUMBER(n) #n
#define QM_JPEG_SONAME(n) "libjpeg.so." QM_STRINGIFY_NUMBER(n)
QM_CONSTINIT LibraryTable<JpegFunctions> gJpegLibrary(QM_JPEG_SONAME(JPEG_LIB_VERSION),
                                                      JpegFunctions::Resolve);
#undef QM_JPEG_SONAME
#undef QM_STRINGIFY_NUMBER

const JpegFunctions& Jpeg() { return gJpegLibrary.Functions(); }

constexpr int kQuality = 100;

// The library's error exit jumps back to the call that set `back`; its messages are not shown.
// The warnings that mean the data ended early or is damaged jump back too: the library would
// go on and make a picture of grey rows and garbage, which the loader must not take for the file.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};
constexpr int kJumpError = 1, kJumpTruncated = 2, kJumpCorrupt = 3;

[[noreturn]] void JumpBack(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, kJumpError);
}

// The jump a warning makes, or 0 for a warning the picture survives (stray bytes between
// markers, which many cameras leave, among them).
int JumpForWarning(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
      return kJumpTruncated;
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
      return kJumpCorrupt;
    default:
      return 0;
  }
}

void OnMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  if (int jump = JumpForWarning(info->err->msg_code); jump != 0) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, jump);
  }
}

void UseErrors(jpeg_common_struct& info, JpegErrors& errors) {
  info.err = Jpeg().jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpBack;
  errors.manager.emit_message = OnMessage;
}

CodecResult Decode(jpeg_decompress_struct& info, std::span<const uint8_t> file, int maxSide, RgbRowSink& sink,
                   std::vector<uint8_t>& row) {
  Jpeg().jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  Jpeg().jpeg_read_header(&info, TRUE);
  if (info.num_components != 3 || info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    return CodecResult::Unsupported;
  }
  if (info.image_width > static_cast<unsigned>(maxSide) ||
      info.image_height > static_cast<unsigned>(maxSide)) {
    return CodecResult::TooLarge;
  }
  info.out_color_space = JCS_RGB;
  Jpeg().jpeg_start_decompress(&info);
  if (!sink.Start(static_cast<int>(info.output_width), static_cast<int>(info.output_height))) {
    return CodecResult::OutOfMemory;
  }
  row.assign(std::size_t{info.output_width} * 3, 0);
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    JSAMPROW rowPointer = row.data();
    if (Jpeg().jpeg_read_scanlines(&info, &rowPointer, 1) != 1) return CodecResult::Truncated;
    sink.Store(y, row.data());
  }
  Jpeg().jpeg_finish_decompress(&info);
  return CodecResult::Ok;
}

}  // namespace

bool JpegLibraryAvailable() { return gJpegLibrary.Load() != nullptr; }

CodecResult DecodeJpeg(std::span<const uint8_t> file, int maxSide, RgbRowSink& out) {
  if (!JpegLibraryAvailable()) return CodecResult::NoLibrary;
  jpeg_decompress_struct info{};
  JpegErrors errors;
  UseErrors(*reinterpret_cast<jpeg_common_struct*>(&info), errors);
  std::vector<uint8_t> row;
  CodecResult result = CodecResult::BadData;
  switch (setjmp(errors.back)) {
    case 0:
      Jpeg().jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
      result = Decode(info, file, maxSide, out, row);
      break;
    case kJumpTruncated:
      result = CodecResult::Truncated;
      break;
    default:
      break;
  }
  Jpeg().jpeg_destroy_decompress(&info);
  return result;
}

CodecResult EncodeJpeg(int width, int height, const RgbRowSource& rows, std::string& file) {
  if (!JpegLibraryAvailable()) return CodecResult::NoLibrary;
  std::vector<uint8_t> row(static_cast<std::size_t>(width) * 3);
  jpeg_compress_struct info{};
  JpegErrors errors;
  UseErrors(*reinterpret_cast<jpeg_common_struct*>(&info), errors);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  volatile CodecResult result = CodecResult::WriteFailed;  // set after the jump point
  if (setjmp(errors.back) == 0) {
    Jpeg().jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    Jpeg().jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    Jpeg().jpeg_set_defaults(&info);
    Jpeg().jpeg_set_quality(&info, kQuality, TRUE);
    // Full-resolution colour: at this quality halving the chroma would be the largest error left.
    for (int c = 0; c < info.num_components; ++c)
      info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    Jpeg().jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y) {
      rows(y, row.data());
      JSAMPROW rowPointer = row.data();
      Jpeg().jpeg_write_scanlines(&info, &rowPointer, 1);
    }
    Jpeg().jpeg_finish_compress(&info);
    file.assign(reinterpret_cast<const char*>(buffer), size);
    result = CodecResult::Ok;
  }
  Jpeg().jpeg_destroy_compress(&info);
  std::free(buffer);
  return result;
}

}  // namespace qm::platform
