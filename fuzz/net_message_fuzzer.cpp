// libFuzzer target for a received NetMessage: the input is what a peer's message carried. When the
// queue would accept it, it becomes the current message and every reader runs over it; readers
// must stay within the payload, and a text never holds more than the payload's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "io/net_message.h"
#include "io/net_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (!qm::NetSystem::WellFormed(bytes)) return 0;
  qm::NetQueuedMessage message;
  message.message.assign(data, data + size);
  message.sender = 2;
  message.receiver = 1;
  qm::TakeNetMessage(message);
  if (qm::NetCurrentMessage.payload.size() > size - 8) std::abort();
  (void)qm::NetMessageInteger();
  (void)qm::NetMessageFloat();
  if (qm::NetMessageText().size() > size - 8) std::abort();
  qm::FreeNetMessagePayload();
  return 0;
}
