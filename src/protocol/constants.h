// Constants shared by the module, the host, the middleware and the tools.
#pragma once
#include <cstdint>

namespace lum {

// TCP port the demo middleware listens on (loopback) unless told otherwise.
inline constexpr std::uint16_t kDemoPort = 19690;
// Largest frame payload accepted or sent, in bytes.
inline constexpr std::uint32_t kMaxFramePayload = 64u * 1024u * 1024u;
// Value sent as "version" by the SQL and 6355 wrappers (host context Version).
inline constexpr std::int32_t kVersion = 1;
// First argument of Put for direct business requests (host context ChannelNo).
inline constexpr std::int16_t kChannelNo = 1;
// First argument of the tagged Put (host context TaggedChannelNo); the
// middleware logs it and otherwise ignores it.
inline constexpr std::int16_t kTaggedChannelNo = 2;
// Workstation number when the workstation setting does not give one.
inline constexpr std::int32_t kDefaultStationNo = 1;
// Demo operator that scripts and checks sign on with.
inline constexpr std::int32_t kDemoOperator = 1001;

}  // namespace lum
