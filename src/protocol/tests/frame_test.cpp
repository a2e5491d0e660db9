/*
 * Tests the frame header codec. Every field, including negative values and a requestId using all
 * 32 bits, must survive EncodeFrameHeader followed by DecodeFrameHeader, and the encoded header
 * starts with "LMWF". Corrupted headers and an oversized payload length throw Error.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "protocol/constants.h"
#include "protocol/error.h"
#include "protocol/frame.h"

namespace lum {
namespace {

TEST(Frame, HeaderRoundTripsEveryField) {
  FrameHeader h;
  h.kind = FrameKind::Reply;
  h.requestId = 0xA1B2C3D4u;
  h.function = 6900;
  h.tag = -5;
  h.channel = -2;
  h.status = -1;
  h.payloadLength = 1234;
  char buf[kFrameHeaderSize];
  EncodeFrameHeader(h, buf);
  EXPECT_EQ(std::memcmp(buf, "LMWF", 4), 0);
  FrameHeader r = DecodeFrameHeader(buf);
  EXPECT_EQ(r.kind, h.kind);
  EXPECT_EQ(r.requestId, h.requestId);
  EXPECT_EQ(r.function, h.function);
  EXPECT_EQ(r.tag, h.tag);
  EXPECT_EQ(r.channel, h.channel);
  EXPECT_EQ(r.status, h.status);
  EXPECT_EQ(r.payloadLength, h.payloadLength);
}

TEST(Frame, RefusesBadMagicVersionKindAndOversizedPayload) {
  FrameHeader h;
  char good[kFrameHeaderSize];
  EncodeFrameHeader(h, good);
  // Copies a valid header and changes the one byte at the given offset, so each case breaks a
  // single field.
  auto mutate = [&](int offset, char value) {
    char b[kFrameHeaderSize];
    std::memcpy(b, good, sizeof b);
    b[offset] = value;
    return std::string(b, sizeof b);
  };
  for (const std::string& bad : {mutate(0, 'X'), mutate(4, 9), mutate(6, 7), mutate(31, 0x7F)})
    EXPECT_THROW(DecodeFrameHeader(bad.data()), Error);
  // Encoding refuses a payload length one past kMaxFramePayload.
  h.payloadLength = kMaxFramePayload + 1;
  EXPECT_THROW(EncodeFrameHeader(h, good), Error);
}

}  // namespace
}  // namespace lum
