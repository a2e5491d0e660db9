// The module as the host sees it: loaded with dlopen, called through Entry
// against a real middleware; its boxes reach the host library's service.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/comm_client.h"
#include "host/host_context.h"
#include "host/message_box.h"
#include "host/reference_set.h"
#include "middleware_fixture.h"
#include "module/entry/entry.h"
#include "protocol/constants.h"

namespace lum {
namespace {

// Sets LUM_TODAY for the lifetime of the object.
class TToday {
 public:
  // Keeps any earlier value so the destructor can put it back. The third argument of setenv makes
  // it overwrite an existing value.
  explicit TToday(const char* day) {
    if (const char* old = std::getenv("LUM_TODAY")) old_ = old;
    setenv("LUM_TODAY", day, 1);
  }
  ~TToday() {
    if (old_.empty()) unsetenv("LUM_TODAY");
    else setenv("LUM_TODAY", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

class ModuleEntry : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    // The module is loaded once for the whole suite. RTLD_NOW makes an unresolved symbol fail here
    // instead of at the first call. A missing export leaves its pointer null, and the first test
    // catches that.
    handle = dlopen(LUM_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    entry = reinterpret_cast<LumEntryFn>(dlsym(handle, kLumEntryName));
    menu = reinterpret_cast<LumMenuItemsFn>(dlsym(handle, kLumMenuItemsName));
  }

  // Members are built in declaration order, so the day is set and the middleware fixture runs
  // before the body points the client at its port. They are destroyed in reverse order, which
  // restores LUM_TODAY last.
  ModuleEntry() : today("20250310") {
    std::memset(&context, 0, sizeof context);
    client.SetServer("127.0.0.1", mw.Port());
    client.SetCredentials(1001, "demo1001", 1);
    context.ChannelNo = kChannelNo;
    context.TaggedChannelNo = kTaggedChannelNo;
    context.OpCode = 1001;
    SetHostOpPassword(context, "demo1001");
    context.CommClient = &client;
    context.StationNo = 1;
    context.Version = kVersion;
    // The memset left SystemInfo null. Building the reference set from the filled context and
    // attaching it gives the context the host objects that Entry reads, SystemInfo among them.
    references = std::make_unique<THostReferences>(context);
    references->Attach(context);
  }

  std::intptr_t Open(int menuNo) {
    context.MenuNo = static_cast<std::int16_t>(menuNo);
    return entry(&context);
  }

  static inline void* handle = nullptr;
  static inline LumEntryFn entry = nullptr;
  static inline LumMenuItemsFn menu = nullptr;

  TToday today;
  testing::MiddlewareFixture mw;
  TCommClient client;
  THostContext context;
  std::unique_ptr<THostReferences> references;
  TRecordingMessages boxes;
};

TEST_F(ModuleEntry, ExportsEntryAndTheMenuOfTwentyThreeWindows) {
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(menu, nullptr);
  const LumMenuItem* items = nullptr;
  ASSERT_EQ(menu(&items), 23);
  EXPECT_EQ(items[0].MenuNo, 260);
  EXPECT_STREQ(items[0].Caption, "项目股票调整");
  EXPECT_EQ(items[7].MenuNo, 274);
  EXPECT_STREQ(items[7].Caption, "项目股票批量红冲蓝补");
  EXPECT_EQ(items[22].MenuNo, 294);
}

TEST_F(ModuleEntry, NumbersWithoutAWindowOpenNothingAndSayNothing) {
  const LumMenuItem* items = nullptr;
  const int count = menu(&items);
  // These numbers have no table entry and the day is initialised, so Entry returns 0 before any
  // window or box.
  for (int n : {261, 262, 266, 272, 283, 286, 259, 295, 0, -1}) EXPECT_EQ(Open(n), 0) << n;
  // Every entry of the current table is built, so this loop skips each item.
  for (int i = 0; i < count; ++i) {
    if (items[i].Built) continue;
    EXPECT_EQ(Open(items[i].MenuNo), 0) << items[i].MenuNo;
  }
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ModuleEntry, ADayNotInitialisedBlocksEveryNumberWithTheBoxOfTheSharedService) {
  TToday tomorrow("20250311");
  // 261 has no entry but still gets the box, because the business-day check runs before the number
  // is looked up: three calls give three boxes.
  for (int n : {260, 261, 294}) EXPECT_EQ(Open(n), 0);
  ASSERT_EQ(boxes.Entries().size(), 3u);
  for (const auto& box : boxes.Entries()) {
    EXPECT_EQ(box.text, "系统未初始化！");
    EXPECT_EQ(box.kind, MsgKind::Information);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
  }
}

TEST_F(ModuleEntry, FailuresInsideEntryAreShownAndGiveZero) {
  context.SystemInfo = nullptr;
  EXPECT_EQ(Open(260), 0);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"主机未提供系统信息对象"});
  // A null context is stored and then raises. The earlier box stays first, so only the last text
  // is checked.
  EXPECT_EQ(entry(nullptr), 0);
  EXPECT_EQ(boxes.Texts().back(), "主机上下文未设置");
}

// The day was read at sign-on; the middleware goes away afterwards: one box
// (the read's error) and no window, rather than a window without its lists.
TEST_F(ModuleEntry, ALostMiddlewareShowsOneBoxAndOpensNothing) {
  ASSERT_TRUE(context.SystemInfo->Load());
  // Port 1 and a dropped connection make the next read of the system information fail inside
  // Entry.
  client.SetServer("127.0.0.1", 1);
  client.Disconnect();
  EXPECT_EQ(Open(260), 0);
  ASSERT_EQ(boxes.Entries().size(), 1u) << boxes.Texts().back();
  EXPECT_EQ(boxes.Entries()[0].kind, MsgKind::Error);
}

}  // namespace
}  // namespace lum
