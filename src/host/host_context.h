// The host context record: filled by the workstation at sign-on, read by the
// module through its module-wide pointer. Packed, with the reserved spans
// the host fills and the module never reads.
//
// Pointers take 8 bytes on 64-bit Linux, so the record is 1,238 bytes long
// up to the end of Switches (1,182 with 4-byte pointers); the offsets below
// are fixed by static_assert.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace lum {

class TCommClient;
class TOperator;
class TDictionary;
class TBusinFlags;
class TExchanges;
class TSeats;
class TAllStockCode;
class TEntrustDirections;
class TDepartments;
class TSystemInfo;
class TBranches;
class TSwitches;

#pragma pack(push, 1)
struct THostContext {
  std::int16_t MenuNo;              // menu function number of the window to open
  std::uint16_t ChannelNo;          // first argument of Put for direct requests
  std::int16_t OpCode;              // signed-on operator, sent as "l_op_code"
  char Reserved1[13];
  char OpPassword[11];              // zero-terminated when shorter than 11 bytes (GBK)
  std::uint16_t TaggedChannelNo;    // first argument of the tagged Put
  char Reserved2[2];
  TCommClient* CommClient;          // the one connection every request uses
  char Reserved3[53];
  std::int32_t StationNo;           // sent as "l_station_no"
  char Reserved4[11];
  std::int32_t BranchId;            // operator's branch; 0 = no restriction
  std::int32_t Version;             // sent as "version" by the SQL and 6355 wrappers
  char Reserved5[1016];
  TOperator* Operators;             // host-owned reference objects
  TDictionary* Dictionary;
  TBusinFlags* BusinFlags;
  TExchanges* Exchanges;
  TSeats* Seats;
  TAllStockCode* StockCodes;
  void* Reserved6;
  TEntrustDirections* EntrustDirections;
  TDepartments* Departments;
  TSystemInfo* SystemInfo;
  TBranches* Branches;
  void* Reserved7;
  TSwitches* Switches;
};
#pragma pack(pop)

static_assert(offsetof(THostContext, ChannelNo) == 2);
static_assert(offsetof(THostContext, OpCode) == 4);
static_assert(offsetof(THostContext, OpPassword) == 19);
static_assert(offsetof(THostContext, TaggedChannelNo) == 30);
static_assert(offsetof(THostContext, CommClient) == 34);
static_assert(offsetof(THostContext, StationNo) == 95);
static_assert(offsetof(THostContext, BranchId) == 110);
static_assert(offsetof(THostContext, Version) == 114);
static_assert(offsetof(THostContext, Operators) == 1134);
static_assert(offsetof(THostContext, Switches) == 1230);
static_assert(sizeof(THostContext) == 1238);

// The operator password of the record as UTF-8: at most 11 bytes, up to the
// first zero byte.
std::string HostOpPassword(const THostContext& context);
// Stores `password` (UTF-8) in the record as GBK; raises Error when it takes
// more than 11 bytes. Shorter passwords are zero-terminated.
void SetHostOpPassword(THostContext& context, const std::string& password);

}  // namespace lum
