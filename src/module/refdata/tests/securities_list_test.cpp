// The module's securities list belongs to the host reference set: a second
// sign-on in one process replaces it with the set, and nothing points into
// a set that is gone.
#include <gtest/gtest.h>

#include "host/reference_set.h"
#include "module/refdata/entrust.h"
#include "protocol/error.h"
#include "refdata_support.h"
#include "test_server.h"

namespace lum {
namespace {

using testing::RefdataHarness;
using testing::ReplyRows;
using testing::TestReply;
using testing::TestServer;

TEST(SecuritiesList, LivesAndDiesWithTheHostReferences) {
  TestServer server([](const testing::Seen&) { return TestReply{0, ReplyRows({"x"}, {})}; });
  RefdataHarness h(server.Port());
  EXPECT_EQ(&StockList(), &h.refs->SecuritiesList);

  // Sign-off: the slots are cleared and the set destroyed.
  THostReferences::Detach(h.context);
  h.refs.reset();
  EXPECT_THROW(StockList(), Error);
  // The next sign-on brings a new set and with it a new list.
  h.refs = std::make_unique<THostReferences>(h.context);
  h.refs->Attach(h.context);
  EXPECT_EQ(&StockList(), &h.refs->SecuritiesList);
  EXPECT_EQ(THostReferences::OwnerOf(h.context.Exchanges), h.refs.get());

  // An exchange object that no living set owns is refused, never followed.
  TExchanges stray(h.context);
  h.context.Exchanges = &stray;
  EXPECT_THROW(StockList(), Error);
  h.refs->Attach(h.context);
}

}  // namespace
}  // namespace lum
