// TLumDBFx on tables other programs write: Visual FoxPro, binary field
// types, dBASE 7 and NUL padding (fixtures/make_variants.py), the deletion
// flag and the code page of the tables we create.
#include <gtest/gtest.h>

#include <string>

#include "dbf_support.h"

namespace lum::dbftest {
namespace {

// The fixture tables are read from the directory named by LUM_DBF_FIXTURES.
const std::string kFixtures = LUM_DBF_FIXTURES;

class DbfVariantTest : public TempDirTest {
 protected:
  // A private copy, since opening for writing needs a writable file.
  std::string Fixture(const std::string& name) {
    // The copy goes in the temporary directory, so opening for writing never touches the shared
    // fixture.
    std::string path = Path(name);
    WriteBytes(path, ReadBytes(kFixtures + "/" + name));
    return path;
  }
};

TEST_F(DbfVariantTest, VisualFoxProTableReadsAfterItsBacklink) {
  TLumDBFx t;
  t.SetFileName(Fixture("vfp.dbf"));
  t.Open();
  ASSERT_EQ(t.FieldCount(), 4);
  // The system column _NullFlags is listed as an ordinary fourth field.
  EXPECT_EQ(t.Field(3).Name(), "_NullFlags");
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "张三");
  EXPECT_DOUBLE_EQ(t.FieldByName("AMT").AsFloat(), 12.5);
  EXPECT_FALSE(t.Deleted());
  t.Next();
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "deleted");
  // Deleted reflects the record's flag byte and is false once the cursor is past the end.
  EXPECT_TRUE(t.Deleted());
  t.Next();
  EXPECT_TRUE(t.Eof());
  EXPECT_FALSE(t.Deleted());
}

TEST_F(DbfVariantTest, BinaryFieldsAreRefusedByNameNeverReadAsText) {
  TLumDBFx t;
  t.SetFileName(Fixture("binary.dbf"));
  t.Open();
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "A001");
  const std::pair<const char*, char> binary[] = {{"SEQ", '+'}, {"PRICE", 'Y'}, {"STAMP", 'T'}, {"RATE", 'B'}};
  for (const auto& [name, type] : binary) {
    const std::string message = std::string("字段") + name + "是二进制字段(类型" + type + "),不能按文本读取";
    EXPECT_EQ(ErrorOf([&] { t.FieldByName(name).AsString(); }), message);
    EXPECT_EQ(ErrorOf([&] { t.FieldByName(name).AsFloat(); }), message);
    EXPECT_EQ(ErrorOf([&] { t.FieldByName(name).SetAsString("1"); }), message);
  }
  TLumDBFx vfp;
  vfp.SetFileName(Fixture("vfp.dbf"));
  vfp.Open();
  EXPECT_EQ(ErrorOf([&] { vfp.FieldByName("ID").AsInteger(); }), "字段ID是二进制字段(类型I),不能按文本读取");
}

TEST_F(DbfVariantTest, DBase7IsRefusedAtOpen) {
  const std::string path = Fixture("dbase7.dbf");
  TLumDBFx t;
  t.SetFileName(path);
  // Open refuses this version before any field is read and leaves the table closed.
  EXPECT_EQ(ErrorOf([&] { t.Open(); }), path + "不支持的DBF版本");
  EXPECT_FALSE(t.IsOpen());
}

TEST_F(DbfVariantTest, TrailingNulBytesAreStrippedLikeBlanks) {
  TLumDBFx t;
  t.SetFileName(Fixture("nulpad.dbf"));
  t.Open();
  // Trailing NULs are removed the same way trailing blanks are.
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "ab");
  EXPECT_EQ(t.FieldByName("AMT").AsString(), "12.5");
  EXPECT_DOUBLE_EQ(t.FieldByName("AMT").AsFloat(), 12.5);
  t.Next();
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "");
  // A field of NULs alone reads as "" and as 0.
  EXPECT_EQ(t.FieldByName("AMT").AsInteger(), 0);
}

TEST_F(DbfVariantTest, CreatedTablesNameTheGbkCodePage) {
  const std::string path = Path("c.dbf");
  TLumDBFx::Create(path, {{"A", 'C', 2}});
  // Offset 29 of the main header holds the code-page mark, and Create writes the value this test
  // expects there.
  EXPECT_EQ(ReadBytes(path)[29], '\x7a');
}

}  // namespace
}  // namespace lum::dbftest
