/*
 * Checks the workstation's parsing of middleware addresses, address lists and command lines.
 * ParseServer needs a host and a port from 1 to 65535 written in digits only; ParseServers splits
 * on commas, allows spaces after them and rejects any empty entry, and FormatServers joins without
 * spaces. ParseOptions leaves every option unset for no arguments and throws Error for a missing
 * value, a bad server or operator, a zero operator, a --password flag or a stray word.
 */
#include <gtest/gtest.h>

#include "protocol/error.h"
#include "workstation/options.h"

namespace lum {
namespace {

TEST(WorkstationOptions, ServerAddresses) {
  const auto ok = ParseServer("127.0.0.1:19690");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->Host, "127.0.0.1");
  EXPECT_EQ(ok->Port, 19690);
  for (const char* bad : {"127.0.0.1", ":19690", "host:", "host:0", "host:65536", "host:12a", "host:-1"})
    EXPECT_FALSE(ParseServer(bad)) << bad;
}

TEST(WorkstationOptions, ServerLists) {
  const auto two = ParseServers("a:1, b:2");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[1].Host, "b");
  EXPECT_EQ(FormatServers(*two), "a:1,b:2");
  EXPECT_EQ(ParseServers("127.0.0.1:19690")->size(), 1u);
  for (const char* bad : {"", "a:1,", ",a:1", "a:1,,b:2", "a:1,b"}) EXPECT_FALSE(ParseServers(bad)) << bad;
}

TEST(WorkstationOptions, CommandLines) {
  const TOptions none = ParseOptions({});
  // One check covers the four options and the reset flag: none may be set.
  EXPECT_FALSE(none.Server || none.TlsCa || none.Operator || none.TourDir || none.ResetLayout);
  const TOptions reset = ParseOptions({"--reset-layout", "--operator", "1002"});
  EXPECT_TRUE(reset.ResetLayout);
  EXPECT_EQ(*reset.Operator, 1002);

  const TOptions tour = ParseOptions({"--tour", "out", "--server", "h:1", "--operator", "1002"});
  EXPECT_EQ(*tour.TourDir, "out");
  EXPECT_EQ(tour.Server->at(0).Port, 1);
  // A comma in --server gives one address per entry.
  EXPECT_EQ(ParseOptions({"--server", "h:1,h:2"}).Server->size(), 2u);
  EXPECT_EQ(*tour.Operator, 1002);
  EXPECT_EQ(*ParseOptions({"--server", "h:1", "--tls-ca", "tls/ca.pem"}).TlsCa, "tls/ca.pem");
  EXPECT_EQ(*ParseOptions({"--tls-ca", ""}).TlsCa, "");  // plain TCP, whatever was remembered

  // Each case has at least one word, so bad[0] exists for the failure message.
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {"--server"}, {"--server", "nohost"}, {"--operator", "x"}, {"--operator", "10.5"},
           {"--operator", "0"}, {"--password", "p"}, {"extra"}, {"--tls-ca"}})
    EXPECT_THROW(ParseOptions(bad), Error) << bad[0];
}

}  // namespace
}  // namespace lum
