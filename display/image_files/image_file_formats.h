// The format readers and writers behind the image file loader, and what they share. Readers take the
// whole file as bytes and check every size and offset before reading or allocating; writers produce
// the whole file as bytes.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "display/image_files/image_files.h"
#include "platform/display/surface.h"
#include "platform/image_codecs.h"

namespace qm {

using ImageBytes = std::span<const uint8_t>;
using ImageReader = ImageError (*)(ImageBytes file, platform::PixelFormat format, platform::Surface*& out);
using ImageWriter = ImageError (*)(const platform::Surface& surface, std::string& file);

// Whether a file's first bytes are those of the format (its signature); all of the file is given.
using ImageProbe = bool (*)(ImageBytes file);

// One format: the extensions it answers to (three letters each), the probe that knows its files by
// their first bytes (null for a format without a signature), its reader and its writer (null when
// files of the format cannot be written).
//
// Loading goes probe, read, validate: the name proposes a format; when the file's first bytes are
// plainly another format's (a PNG named .bmp), that format reads it; ValidateLoadedImage then
// checks what the reader made. Readers of other kinds of file follow the same three steps.
struct ImageFileFormat {
  std::string_view extensions;
  ImageProbe probe;
  ImageReader load;
  ImageWriter save;
};

// The format that reads `file` when the name proposed `named`: `named` unless its probe refuses the
// bytes and another format's probe takes them.
const ImageFileFormat& ProbeImageFormat(const ImageFileFormat& named, ImageBytes file);

// The one check after every load: a reader that reported success made a surface, of a size a
// surface may have. A surface that fails it is released (`surface` becomes null) and BadData is
// the result; any other outcome is passed on.
ImageError ValidateLoadedImage(ImageError result, platform::Surface*& surface);

// The format for a name's last three letters, or null.
const ImageFileFormat* ImageFormatForName(std::string_view name);

ImageError ReadBmpFile(ImageBytes file, platform::PixelFormat format, platform::Surface*& out);
ImageError WriteBmpFile(const platform::Surface& surface, std::string& file);
ImageError ReadTgaFile(ImageBytes file, platform::PixelFormat format, platform::Surface*& out);
ImageError WriteTgaFile(const platform::Surface& surface, std::string& file);
ImageError ReadPcxFile(ImageBytes file, platform::PixelFormat format, platform::Surface*& out);
ImageError ReadPsdFile(ImageBytes file, platform::PixelFormat format, platform::Surface*& out);
ImageError ReadPngFile(ImageBytes file, platform::PixelFormat format, platform::Surface*& out);
ImageError WritePngFile(const platform::Surface& surface, std::string& file);
ImageError ReadJpegFile(ImageBytes file, platform::PixelFormat format, platform::Surface*& out);
ImageError WriteJpegFile(const platform::Surface& surface, std::string& file);
ImageError ReadTiffFile(ImageBytes file, platform::PixelFormat format, platform::Surface*& out);
// DDS keeps the file's format; `format` is unused. The reader sets the internal error code.
ImageError ReadDdsFile(ImageBytes file, platform::PixelFormat format, platform::Surface*& out);
ImageError WriteDdsFile(const platform::Surface& surface, std::string& file);

// --- shared by the formats ---

// A new system-memory surface of width x height in `format`; TooLarge outside 1..16384 on a side.
ImageError CreateImageSurface(int width, int height, platform::PixelFormat format, platform::Surface*& out);
// Takes a library decoder's rows straight into a new surface (`out`, made as CreateImageSurface
// makes it) in `format`. A reader that fails after the start leaves `out` for ValidateLoadedImage
// to release.
class SurfaceRowSink final : public platform::RgbRowSink {
 public:
  SurfaceRowSink(platform::PixelFormat format, platform::Surface*& out) : format_(format), out_(out) {}
  bool Start(int width, int height) override;
  void Load(int y, uint8_t* rgb) override;
  void Store(int y, const uint8_t* rgb) override;

 private:
  platform::PixelFormat format_;
  platform::Surface*& out_;
};
// The least number of bytes that can hold `decoded` bytes under a code whose every `codeBytes`
// bytes give at most `mostBytes` (a run-length code): a file with fewer cannot fill its picture.
inline uint64_t LeastCodedBytes(uint64_t decoded, uint64_t codeBytes, uint64_t mostBytes) {
  return (decoded + mostBytes - 1) / mostBytes * codeBytes;
}
inline void PutRgb(platform::Surface& s, int x, int y, platform::Rgb c) {
  s.SetPixelAt(x, y, platform::PackRgb(s.Format(), c));
}
// The colour of a pixel of an RGB surface, each channel shifted back to 8 bits (5-6-5 white gives
// 248, 252, 248).
inline platform::Rgb RgbAt(const platform::Surface& s, int x, int y) {
  return platform::UnpackPixel(s.Format(), s.PixelAt(x, y));
}
// Writers take RGB surfaces; a compressed one is refused.
inline bool Writable(const platform::Surface& s) {
  return !platform::IsCompressed(s.Format()) && s.Width() > 0 && s.Height() > 0;
}

// The loader's error for a result of the image libraries; a file they take for no file of the
// format has a bad header.
ImageError FromCodecResult(platform::CodecResult result);
// The rows of an RGB surface for the library writers.
platform::RgbRowSource SurfaceRgbRows(const platform::Surface& surface);

// The signatures the loader probes for.
bool IsPngSignature(ImageBytes file);
bool IsJpegSignature(ImageBytes file);
bool IsBmpSignature(ImageBytes file);
bool IsPcxSignature(ImageBytes file);
bool IsPsdSignature(ImageBytes file);
bool IsDdsSignature(ImageBytes file);
bool IsTiffSignature(ImageBytes file);

void AppendU8(std::string& out, unsigned v);
void AppendU16(std::string& out, unsigned v);
void AppendU32(std::string& out, uint32_t v);

// Big-endian reads for the formats stored that way, checked against the end.
bool ReadU16BE(ImageBytes bytes, std::size_t offset, uint16_t& out);
bool ReadU32BE(ImageBytes bytes, std::size_t offset, uint32_t& out);

}  // namespace qm
