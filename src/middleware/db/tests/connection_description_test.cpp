#include "middleware/db/connection_description.h"

#include <gtest/gtest.h>

#include "protocol/error.h"

namespace lum::mwdb {
namespace {

TEST(ConnectionDescription, ReadsConnectionStringsAndUris) {
  struct Case {
    const char* text;
    Backend backend;
    const char* directory;
    const char* conninfo;
  };
  const Case cases[] = {
      {"postgresql:host=/tmp/pg dbname=lumwin user=lumwin", Backend::PostgreSQL, "",
       "host=/tmp/pg dbname=lumwin user=lumwin"},
      {"postgresql:service=books", Backend::PostgreSQL, "", "service=books"},
      {"postgresql:passfile=/etc/lumwin/pgpass host=db1", Backend::PostgreSQL, "",
       "passfile=/etc/lumwin/pgpass host=db1"},
      // A URI keeps its scheme: the prefix is part of it.
      {"postgresql://lumwin@db1:5433/books?sslmode=require", Backend::PostgreSQL, "",
       "postgresql://lumwin@db1:5433/books?sslmode=require"},
      {"postgres://db1/books", Backend::PostgreSQL, "", "postgres://db1/books"},
      // A primary and its standby: libpq tries the hosts in turn and keeps
      // the one that takes writes.
      {"postgresql:host=/srv/pg-a,/srv/pg-b port=5432,5433 dbname=lumwin target_session_attrs=read-write",
       Backend::PostgreSQL, "", "host=/srv/pg-a,/srv/pg-b port=5432,5433 dbname=lumwin target_session_attrs=read-write"},
      {"postgresql://db1:5432,db2:5433/books?target_session_attrs=read-write", Backend::PostgreSQL, "",
       "postgresql://db1:5432,db2:5433/books?target_session_attrs=read-write"},
      {"postgresql:postgres://db1/books", Backend::PostgreSQL, "", "postgres://db1/books"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ConnectionDescription d = ParseConnectionDescription(c.text);
    EXPECT_EQ(d.backend, c.backend);
    EXPECT_EQ(d.directory, c.directory);
    EXPECT_EQ(d.conninfo, c.conninfo);
  }
  EXPECT_EQ(ParseConnectionDescription("postgresql:dbname=x").Display(), "postgresql:dbname=x");
}

// Every refusal is an error whose text never repeats the secret.
TEST(ConnectionDescription, RefusesPasswordsAndBadTextsWithoutRepeatingThem) {
  struct Case {
    const char* text;
    const char* expected;  // part of the message
  };
  const Case cases[] = {
      {"postgresql:host=db1 password=s3cr3t", "不能含密码"},
      {"postgresql:password='s3cr3t with blanks' host=db1", "不能含密码"},
      {"postgresql:host=db1 password=", "不能含密码"},
      {"postgresql://lumwin:s3cr3t@db1/books", "不能含密码"},
      {"postgresql://db1/books?password=s3cr3t", "不能含密码"},
      {"postgresql:host=db1 passwrd=s3cr3t", "无法解析"},
      {"postgresql:host=db1 s3cr3t", "无法解析"},
      {"postgresql:host='s3cr3t", "无法解析"},
      {"postgresql://db1/books?pw=s3cr3t", "无法解析"},
      {"postgresql:", "缺少连接串"},
      {"postgresql:  ", "缺少连接串"},
      {"", "为空"},
      // Only the two PostgreSQL forms: a directory, a bare connection string
      // or another scheme never becomes SQLite books named after the text.
      {"data/demo", "只接受 postgresql:连接串"},
      {"host=/run/pg dbname=books", "只接受 postgresql:连接串"},
      {"postgres:host=db1 dbname=s3cr3t", "只接受 postgresql:连接串"},
      {"postgresq:dbname=s3cr3t", "只接受 postgresql:连接串"},
      {"mysql://db1/s3cr3t", "只接受 postgresql:连接串"},
      {"POSTGRESQL:dbname=s3cr3t", "只接受 postgresql:连接串"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseConnectionDescription(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("s3cr3t"), std::string::npos) << e.what();
    }
  }
}

TEST(ConnectionDescription, TakesTheDescriptionOutOfTheArguments) {
  using Args = std::vector<std::string>;
  Args a{"data/demo", "--date", "20250110"};
  EXPECT_EQ(TakeConnectionDescription(a).directory, "data/demo");
  EXPECT_EQ(a, (Args{"--date", "20250110"}));

  Args b{"--demo", "--database", "postgresql:dbname=books", "--seed", "3"};
  ConnectionDescription d = TakeConnectionDescription(b);
  EXPECT_EQ(d.backend, Backend::PostgreSQL);
  EXPECT_EQ(d.conninfo, "dbname=books");
  EXPECT_EQ(b, (Args{"--demo", "--seed", "3"}));

  // A positional argument is always a directory.
  Args c{"postgresql:dbname=books"};
  EXPECT_EQ(TakeConnectionDescription(c).backend, Backend::SQLite);

  for (Args bad : {Args{}, Args{"--demo"}, Args{"--database"}, Args{"--database", "data/demo"},
                   Args{"--database", "postgresql:dbname=a", "--database", "postgresql:dbname=b"}}) {
    EXPECT_THROW(TakeConnectionDescription(bad), Error);
  }
}

}  // namespace
}  // namespace lum::mwdb
