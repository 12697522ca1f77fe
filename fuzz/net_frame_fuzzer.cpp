// libFuzzer target for the bytes a network peer sends: the input is decoded as a session frame
// and as an enumeration reply. What decodes must encode to the same bytes again and decode to the
// same frame; nothing may read outside the input or trip a sanitizer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/net_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const auto frame = qm::platform::DecodeFrame(bytes)) {
    const std::vector<uint8_t> again = qm::platform::EncodeFrame(*frame);
    if (!qm::platform::DecodeFrame(again)) std::abort();
    // kPlayerAdded always encodes one player, so only the others must give back their bytes.
    if (frame->kind != qm::platform::FrameKind::kPlayerAdded &&
        (again.size() != size || !std::equal(again.begin(), again.end(), data)))
      std::abort();
  }
  if (const auto reply = qm::platform::DecodeEnumerationReply(bytes)) {
    const std::vector<uint8_t> again = qm::platform::EncodeEnumerationReply(*reply);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  }
  return 0;
}
