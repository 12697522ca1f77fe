// Encoding and decoding of the session frames and enumeration datagrams.
#include "platform/net_wire.h"

#include <cstring>
#include <string_view>

#include "platform/byte_reader.h"

namespace qm::platform {
namespace {

// Each enumeration datagram opens with one of these four-byte markers and then the version byte; a
// request is exactly these five bytes.
constexpr uint8_t kRequestMagic[4] = {'Q', 'M', 'N', 'Q'};
constexpr uint8_t kReplyMagic[4] = {'Q', 'M', 'N', 'R'};
constexpr uint8_t kEnumerationVersion = 1;
// A player record's smallest size: id, address, port and an empty name.
constexpr size_t kWirePlayerMinimum = 4 + 4 + 2 + 2;

// Builds a message in memory, little-endian: U16 writes the low byte first and U32 the low half
// first, so 0x01020304 becomes 04 03 02 01.
class Writer {
 public:
  void U8(uint8_t value) { bytes_.push_back(value); }
  void U16(uint16_t value) {
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
  }
  void U32(uint32_t value) {
    U16(static_cast<uint16_t>(value));
    U16(static_cast<uint16_t>(value >> 16));
  }
  void Raw(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  // The cut counts bytes, not characters: a 300-byte name is written as length 255 followed by its
  // first 255 bytes, so the length always fits what ReadText accepts.
  void Text(std::string_view text) {
    if (text.size() > kNetMaxName) text = text.substr(0, kNetMaxName);
    U16(static_cast<uint16_t>(text.size()));
    Raw({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }
  // The field order here is the one ReadPlayer reads back, and the record is at least
  // kWirePlayerMinimum bytes.
  void Player(const WirePlayer& player) {
    U32(player.id);
    U32(player.ownerAddress);
    U16(player.ownerPort);
    Text(player.name);
  }
  // Moves the buffer out, so each Writer yields one message.
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Returns an empty string for a refused length; the caller learns of it only through the reader's
// failed state, which DecodeFrame and DecodeEnumerationReply check.
std::string ReadText(ByteReader& in) {
  const uint16_t length = in.U16();
  if (length > kNetMaxName) {
    in.Skip(in.BytesLeft() + 1);  // fails the reader: a longer name is never written
    return {};
  }
  return std::string(in.Bytes(length));
}

WirePlayer ReadPlayer(ByteReader& in) {
  WirePlayer player;
  player.id = in.U32();
  player.ownerAddress = in.U32();
  player.ownerPort = in.U16();
  player.name = ReadText(in);
  return player;
}

// The body of each kind; false when a declared count cannot fit in what is left.
bool ReadBody(ByteReader& in, Frame& frame) {
  switch (frame.kind) {
    case FrameKind::kJoin:
      frame.listenPort = in.U16();
      frame.name = ReadText(in);
      return true;
    case FrameKind::kRejoin: {
      frame.listenPort = in.U16();
      const uint32_t count = in.U32();
      // The count is checked against the bytes left before anything is pushed, so a forged count
      // of four billion with eight bytes behind it is refused instead of filling the vector.
      if (!in.Holds(count, 4)) return false;
      for (uint32_t i = 0; i < count; ++i) frame.ids.push_back(in.U32());
      return true;
    }
    case FrameKind::kAccept: {
      frame.id = in.U32();
      frame.flags = in.U32();
      frame.maxPlayers = in.U32();
      frame.name = ReadText(in);
      // The 16 instance bytes have no length prefix; they are copied only when all of them are
      // there, otherwise the instance stays zeroed.
      const std::string_view instance = in.Bytes(frame.instance.size());
      if (instance.size() == frame.instance.size())
        std::memcpy(frame.instance.data(), instance.data(), instance.size());
      const uint32_t count = in.U32();
      // Player records vary in size, so the smallest one (12 bytes) bounds how many the remaining
      // bytes can hold.
      if (!in.Holds(count, kWirePlayerMinimum)) return false;
      for (uint32_t i = 0; i < count; ++i) frame.players.push_back(ReadPlayer(in));
      return true;
    }
    case FrameKind::kRefuse: {
      const uint8_t reason = in.U8();
      // Only the three RefuseReason values are accepted; any other byte discards the frame.
      if (reason < 1 || reason > 3) return false;
      frame.reason = static_cast<RefuseReason>(reason);
      return true;
    }
    case FrameKind::kPlayerAdded:
      frame.players.push_back(ReadPlayer(in));
      return true;
    case FrameKind::kPlayerRemoved:
    case FrameKind::kDestroyPlayer:
      frame.id = in.U32();
      return true;
    case FrameKind::kCreatePlayer:
      frame.token = in.U32();
      frame.name = ReadText(in);
      return true;
    case FrameKind::kCreatedPlayer:
      frame.token = in.U32();
      frame.id = in.U32();
      return true;
    case FrameKind::kData: {
      frame.from = in.U32();
      frame.to = in.U32();
      // The payload has no length of its own: it is everything after from and to, so a kData frame
      // must be exactly one message.
      const std::string_view payload = in.Bytes(in.BytesLeft());
      frame.payload.assign(payload.begin(), payload.end());
      return true;
    }
  }
  return false;
}

std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::vector<uint8_t> EncodeFrame(const Frame& frame) {
  Writer out;
  out.U8(static_cast<uint8_t>(frame.kind));
  switch (frame.kind) {
    case FrameKind::kJoin:
      out.U16(frame.listenPort);
      out.Text(frame.name);
      break;
    case FrameKind::kRejoin:
      out.U16(frame.listenPort);
      out.U32(static_cast<uint32_t>(frame.ids.size()));
      for (uint32_t id : frame.ids) out.U32(id);
      break;
    case FrameKind::kAccept:
      out.U32(frame.id);
      out.U32(frame.flags);
      out.U32(frame.maxPlayers);
      out.Text(frame.name);
      out.Raw(frame.instance);
      out.U32(static_cast<uint32_t>(frame.players.size()));
      for (const WirePlayer& player : frame.players) out.Player(player);
      break;
    case FrameKind::kRefuse:
      out.U8(static_cast<uint8_t>(frame.reason));
      break;
    case FrameKind::kPlayerAdded:
      // A kPlayerAdded frame with no player still writes a default record (id 0, empty name), so
      // it stays decodable.
      out.Player(frame.players.empty() ? WirePlayer{} : frame.players.front());
      break;
    case FrameKind::kPlayerRemoved:
    case FrameKind::kDestroyPlayer:
      out.U32(frame.id);
      break;
    case FrameKind::kCreatePlayer:
      out.U32(frame.token);
      out.Text(frame.name);
      break;
    case FrameKind::kCreatedPlayer:
      out.U32(frame.token);
      out.U32(frame.id);
      break;
    case FrameKind::kData:
      out.U32(frame.from);
      out.U32(frame.to);
      out.Raw(frame.payload);
      break;
  }
  return out.Take();
}

std::optional<Frame> DecodeFrame(std::span<const uint8_t> bytes) {
  // The size limit is checked before any reading, and the kind must lie in 1 to 10, the range of
  // FrameKind.
  if (bytes.empty() || bytes.size() > kNetMaxFrame) return std::nullopt;
  const uint8_t kind = bytes[0];
  if (kind < static_cast<uint8_t>(FrameKind::kJoin) || kind > static_cast<uint8_t>(FrameKind::kData))
    return std::nullopt;
  ByteReader in(AsText(bytes.subspan(1)));
  Frame frame;
  frame.kind = static_cast<FrameKind>(kind);
  // Leftover bytes fail the decode as well, so a frame is accepted only when its body uses every
  // byte.
  if (!ReadBody(in, frame) || in.Failed() || in.BytesLeft() != 0) return std::nullopt;
  return frame;
}

std::vector<uint8_t> EncodeEnumerationRequest() {
  Writer out;
  out.Raw(kRequestMagic);
  out.U8(kEnumerationVersion);
  return out.Take();
}

// The size, the marker and the version must all match; a request of another version is not
// answered.
bool IsEnumerationRequest(std::span<const uint8_t> bytes) {
  return bytes.size() == 5 && std::memcmp(bytes.data(), kRequestMagic, 4) == 0 &&
         bytes[4] == kEnumerationVersion;
}

std::vector<uint8_t> EncodeEnumerationReply(const EnumerationReply& reply) {
  Writer out;
  out.Raw(kReplyMagic);
  out.U8(kEnumerationVersion);
  out.Raw(reply.instance);
  out.U16(reply.sessionPort);
  out.U16(reply.players);
  out.U16(reply.maxPlayers);
  out.Text(reply.name);
  return out.Take();
}

std::optional<EnumerationReply> DecodeEnumerationReply(std::span<const uint8_t> bytes) {
  ByteReader in(AsText(bytes));
  const std::string_view magic = in.Bytes(4);
  // A datagram shorter than four bytes yields a shorter view here, which never equals the marker.
  if (magic != AsText(kReplyMagic) || in.U8() != kEnumerationVersion) return std::nullopt;
  EnumerationReply reply;
  const std::string_view instance = in.Bytes(reply.instance.size());
  if (instance.size() == reply.instance.size())
    std::memcpy(reply.instance.data(), instance.data(), instance.size());
  reply.sessionPort = in.U16();
  reply.players = in.U16();
  reply.maxPlayers = in.U16();
  reply.name = ReadText(in);
  // A reply naming port 0 is dropped, since there would be no session port to join.
  if (in.Failed() || in.BytesLeft() != 0 || reply.sessionPort == 0) return std::nullopt;
  return reply;
}

}  // namespace qm::platform
