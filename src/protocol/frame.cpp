/*
 * Packs and unpacks the 32-byte frame header byte by byte in little-endian order, whatever the
 * host's byte order. Signed fields travel as their two's-complement bit patterns, cast to unsigned
 * to write and cast back on reading, so a status of -1 goes out as FF FF FF FF.
 */
#include "frame.h"

#include <cstring>

#include "constants.h"
#include "error.h"

namespace lum {
namespace {

void Put16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}
void Put32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint16_t Get16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
std::uint32_t Get32(const char* p) {
  std::uint32_t v = 0;
  // Builds from the highest byte down, e.g. bytes 01 02 00 00 give 0x0201 = 513.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

}  // namespace

void EncodeFrameHeader(const FrameHeader& h, char out[kFrameHeaderSize]) {
  // Checked before anything is written, so out stays untouched on error.
  if (h.payloadLength > kMaxFramePayload) throw Error("数据包超过最大帧长度 64MB");
  std::memcpy(out, "LMWF", 4);
  Put16(out + 4, kFrameVersion);
  Put16(out + 6, static_cast<std::uint16_t>(h.kind));
  Put32(out + 8, h.requestId);
  Put32(out + 12, static_cast<std::uint32_t>(h.function));
  Put32(out + 16, static_cast<std::uint32_t>(h.tag));
  Put16(out + 20, static_cast<std::uint16_t>(h.channel));
  // Decoding never reads the reserved bytes.
  Put16(out + 22, 0);
  Put32(out + 24, static_cast<std::uint32_t>(h.status));
  Put32(out + 28, h.payloadLength);
}

FrameHeader DecodeFrameHeader(const char in[kFrameHeaderSize]) {
  if (std::memcmp(in, "LMWF", 4) != 0) throw Error("通讯帧格式错误: 帧头标志不符");
  if (Get16(in + 4) != kFrameVersion) throw Error("通讯帧格式错误: 版本不支持");
  FrameHeader h;
  std::uint16_t kind = Get16(in + 6);
  // Kinds 1 to 4 are exactly the FrameKind values.
  if (kind < 1 || kind > 4) throw Error("通讯帧格式错误: 未知帧类型");
  h.kind = static_cast<FrameKind>(kind);
  h.requestId = Get32(in + 8);
  h.function = static_cast<std::int32_t>(Get32(in + 12));
  h.tag = static_cast<std::int32_t>(Get32(in + 16));
  h.channel = static_cast<std::int16_t>(Get16(in + 20));
  h.status = static_cast<std::int32_t>(Get32(in + 24));
  h.payloadLength = Get32(in + 28);
  // A decoded header thus never declares a payload above the limit.
  if (h.payloadLength > kMaxFramePayload) throw Error("通讯帧格式错误: 长度超过最大帧长度 64MB");
  return h;
}

}  // namespace lum
