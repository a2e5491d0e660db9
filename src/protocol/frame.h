// The transport frame that carries one packet between a client and the
// middleware over TCP. All integers little-endian; see docs/protocol.md.
//
//   offset size field
//        0    4 magic "LMWF"
//        4    2 frame version (1)
//        6    2 kind (FrameKind)
//        8    4 request id, chosen by the client, echoed by the server
//       12    4 function number
//       16    4 tag (0 for untagged requests)
//       20    2 channel
//       22    2 reserved, 0
//       24    4 status (replies: -1, 0 or above 0; requests: 0)
//       28    4 payload length (at most kMaxFramePayload)
//       32    payload
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace lum {

enum class FrameKind : std::uint16_t {
  Request = 1,
  Reply = 2,
  SignOn = 3,
  SignOnReply = 4,
};

inline constexpr std::size_t kFrameHeaderSize = 32;
inline constexpr std::uint16_t kFrameVersion = 1;

struct FrameHeader {
  FrameKind kind = FrameKind::Request;
  std::uint32_t requestId = 0;
  std::int32_t function = 0;
  std::int32_t tag = 0;
  std::int16_t channel = 0;
  std::int32_t status = 0;
  std::uint32_t payloadLength = 0;
};

struct Frame {
  FrameHeader header;
  std::string payload;
};

// Writes the 32 header bytes for `h` into out.
void EncodeFrameHeader(const FrameHeader& h, char out[kFrameHeaderSize]);
// Reads 32 header bytes. Raises Error on a wrong magic, version or kind, or a
// payload length above kMaxFramePayload.
FrameHeader DecodeFrameHeader(const char in[kFrameHeaderSize]);

}  // namespace lum
