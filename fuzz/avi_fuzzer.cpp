// libFuzzer target for the AVI open-and-decode path: arbitrary bytes opened as an animation in
// memory, then up to 64 frames decoded and converted into a 5-6-5 surface, with the sound track
// decoded to the output that drops it. Bad input must be refused or end the stream without a
// crash or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "display/animation_stream.h"
#include "runtime/animation_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace qm;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<AnimationStream> stream = AnimationStream::OpenMemory(bytes, &AnimationSound(), 1);
  if (stream == nullptr) return 0;
  platform::Surface* frame =
      platform::NewSystemSurface(stream->Width(), stream->Height(), platform::PixelFormat::R5G6B5);
  if (frame == nullptr) return 0;
  for (int i = 0; i < 64 && stream->NextFrame(); ++i) stream->ConvertFrameInto(*frame);
  frame->Release();
  return 0;
}
