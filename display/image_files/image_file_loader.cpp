// The image file loader: the format table, choosing by extension, reading the file and replacing
// the target on save.
#include <cctype>
#include <cstring>
#include <new>

#include "display/image_files/image_file_formats.h"
#include "platform/byte_reader.h"
#include "platform/files.h"
#include "platform/safe_file_write.h"
#include "runtime/packed_files.h"
#include "runtime/runtime_errors.h"

namespace qm {
using platform::PixelFormat;
using platform::Surface;

namespace {

PixelFormat displayFormat = PixelFormat::R5G6B5;

// Files larger than this are not image files the loader takes (a 16384 x 16384 32-bit DDS with its
// mip chain stays below it).
constexpr std::size_t kMaxImageFileBytes = std::size_t{1536} * 1024 * 1024;

// TGA files have no signature: a file is taken for TGA only by its name.
constexpr ImageFileFormat kFormats[] = {
    {"jpg", IsJpegSignature, ReadJpegFile, WriteJpegFile},
    {"bmp rle dib", IsBmpSignature, ReadBmpFile, WriteBmpFile},
    {"psd", IsPsdSignature, ReadPsdFile, nullptr},
    {"pcx", IsPcxSignature, ReadPcxFile, nullptr},
    {"tga", nullptr, ReadTgaFile, WriteTgaFile},
    {"dds", IsDdsSignature, ReadDdsFile, WriteDdsFile},
    {"png", IsPngSignature, ReadPngFile, WritePngFile},
    {"tif", IsTiffSignature, ReadTiffFile, nullptr},
};

bool StartsWith(ImageBytes file, std::string_view signature) {
  return file.size() >= signature.size() && std::memcmp(file.data(), signature.data(), signature.size()) == 0;
}

bool SameLetters(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

// The whole file, or false when it cannot be read or is too large to be an image.
bool ReadImageFile(const std::string& path, std::string& bytes) {
  platform::FileBytes file = platform::ReadWholeFile(path, kMaxImageFileBytes);
  if (!file.Ok()) return false;
  bytes = std::move(file.bytes);
  return true;
}

// The same, with memory that runs out while reading a large file taken as a file not read.
bool ReadImageFileGuarded(const std::string& path, std::string& bytes) {
  try {
    return ReadImageFile(path, bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

const char* ImageErrorText(ImageError error) {
  switch (error) {
    case ImageError::None:
      return "no error";
    case ImageError::NoFormat:
      return "the file name ends in no image file extension";
    case ImageError::NotWritable:
      return "files of this format cannot be written";
    case ImageError::NoSurface:
      return "no surface to save";
    case ImageError::CannotOpen:
      return "the file cannot be opened";
    case ImageError::Truncated:
      return "the file ends before its image does";
    case ImageError::BadHeader:
      return "the file is not an image of its format";
    case ImageError::Unsupported:
      return "this kind of image file is not supported";
    case ImageError::TooLarge:
      return "the image is too large";
    case ImageError::BadData:
      return "the image data is damaged";
    case ImageError::OutOfMemory:
      return "the surface cannot be created";
    case ImageError::WriteFailed:
      return "the file cannot be written";
    case ImageError::NoLibrary:
      return "the system library for this image format cannot be opened";
  }
  return "unknown image error";
}

const ImageFileFormat* ImageFormatForName(std::string_view name) {
  if (name.size() < 3) return nullptr;
  std::string_view ending = name.substr(name.size() - 3);
  for (const ImageFileFormat& format : kFormats) {
    for (std::size_t at = 0; at + 3 <= format.extensions.size(); at += 4) {
      if (SameLetters(ending, format.extensions.substr(at, 3))) return &format;
    }
  }
  return nullptr;
}

bool IsBmpSignature(ImageBytes file) { return StartsWith(file, "BM"); }
bool IsPsdSignature(ImageBytes file) { return StartsWith(file, "8BPS"); }
bool IsDdsSignature(ImageBytes file) { return StartsWith(file, "DDS "); }
bool IsTiffSignature(ImageBytes file) {
  return StartsWith(file, std::string_view("II*\0", 4)) || StartsWith(file, std::string_view("MM\0*", 4));
}
// The maker byte 10 and run-length encoding 1: what every PCX file the reader takes begins with.
bool IsPcxSignature(ImageBytes file) {
  platform::ByteReader reader(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  const uint8_t maker = reader.U8();
  reader.U8();
  const uint8_t encoding = reader.U8();
  return !reader.Failed() && maker == 10 && encoding == 1;
}

const ImageFileFormat& ProbeImageFormat(const ImageFileFormat& named, ImageBytes file) {
  if (named.probe == nullptr || named.probe(file)) return named;
  for (const ImageFileFormat& format : kFormats) {
    if (format.probe != nullptr && &format != &named && format.probe(file)) return format;
  }
  return named;
}

ImageError ValidateLoadedImage(ImageError result, Surface*& surface) {
  if (result == ImageError::None &&
      (surface == nullptr || surface->Width() < 1 || surface->Height() < 1 ||
       surface->Width() > platform::kMaxSurfaceSide || surface->Height() > platform::kMaxSurfaceSide))
    result = ImageError::BadData;
  if (result != ImageError::None && surface) {
    surface->Release();
    surface = nullptr;
  }
  return result;
}

void ImageLoaderInit(PixelFormat format) { displayFormat = format; }
PixelFormat ImageLoaderDisplayFormat() { return displayFormat; }

Surface* LoadImageFileToSurface(const std::string& name, ImageError* error) {
  ImageError ignored;
  ImageError& result = error ? *error : ignored;
  const ImageFileFormat* format = ImageFormatForName(name);
  if (!format) {
    result = ImageError::NoFormat;
    return nullptr;
  }
  // A stand-alone program's packed copy comes first; the copy's name keeps the file's ending.
  std::string ending = name.substr(name.size() - 3);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string bytes;
  if (!ReadImageFileGuarded(ResolveMediaPath(name, ending), bytes)) {
    if (format->load == ReadDdsFile) InternalErrorCode = 10001;
    result = ImageError::CannotOpen;
    return nullptr;
  }
  const ImageBytes file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  Surface* surface = nullptr;
  ImageError read = ImageError::OutOfMemory;
  // Readers check sizes before they allocate; memory that runs out all the same (a process
  // limit) is a file that could not be loaded, never the end of the program.
  try {
    read = ProbeImageFormat(*format, file).load(file, displayFormat, surface);
  } catch (const std::bad_alloc&) {
    read = ImageError::OutOfMemory;
  }
  result = ValidateLoadedImage(read, surface);
  return surface;
}

ImageError SaveSurfaceToImageFile(const Surface* surface, const std::string& name) {
  if (!surface) return ImageError::NoSurface;
  const ImageFileFormat* format = ImageFormatForName(name);
  if (!format) return ImageError::NoFormat;
  if (!format->save) return ImageError::NotWritable;
  std::string file;
  if (ImageError error = format->save(*surface, file); error != ImageError::None) return error;
  return platform::WriteFileReplacing(platform::ResolvePath(name), file) ? ImageError::None
                                                                         : ImageError::WriteFailed;
}

}  // namespace qm
