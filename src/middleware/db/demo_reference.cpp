// The demo's reference data: system and organisation tables, configuration,
// securities, projects, accounts with their holders, and operators.
#include <cstdint>
#include <string>
#include <vector>

#include "demo_internal.h"
#include "password.h"
#include "schema.h"
#include "sql.h"

namespace lum::mwdb::detail {

namespace {

// Character pools for PersonName and CompanyName. The Range bounds used below are each array's
// last index (15, 17, 15, 12, 13), so an array and its bounds must change together.
const char* kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭"};
const char* kGiven[] = {"伟", "芳", "娜", "敏", "静", "磊", "强", "洋", "勇", "军", "杰", "涛", "明", "超", "华", "平", "刚", "辉"};
const char* kName1[] = {"华", "中", "国", "东", "南", "新", "长", "金", "安", "海", "恒", "宏", "天", "广", "申", "鑫"};
const char* kName2[] = {"信", "丰", "泰", "盛", "通", "源", "达", "宇", "瑞", "兴", "光", "远", "诚"};
const char* kIndustry[] = {"银行", "科技", "电力", "药业", "地产", "证券", "能源", "化工", "汽车", "传媒", "钢铁", "电子", "食品", "物流"};

}  // namespace

// Writes the fixed reference rows. It reads history_.back() and today_, so history_ must be
// non-empty and today_ must hold a YYYYMMDD date before this runs.
void Generator::ReferenceData() {
  // A single systeminfo row, with both init dates written as 0.
  ins_.Row(Cur("systeminfo"), {{"vc_company_name", S("示范资产管理有限公司")},
                               {"vc_company_caption", S("示范资管")},
                               {"l_lastinit_date", I(0)},
                               {"l_init_date", I(0)},
                               {"vc_product_id", S("LUMWIN-DEMO")},
                               {"c_liquidate_match", S("1")},
                               {"c_square_match", S("1")},
                               {"c_liquidate_flag", S("0")}});
  // Four backup records, types "1" to "4". Only type 2 gets flag "0". All are dated on the last
  // history day, at times 180100 to 180400.
  for (int t = 1; t <= 4; ++t)
    ins_.Row(Sys("lumbackup"), {{"c_backup_type", S(std::to_string(t))},
                                {"c_backup_flag", S(t == 2 ? "0" : "1")},
                                {"l_date", I(history_.back())},
                                {"l_time", I(180000 + t * 100)}});
  // Each dictionary key has a "!" row carrying the group caption, followed by its value rows. The
  // value codes must match those that other tables store, such as the stock types "0146AC".
  struct Dict {
    std::int64_t key;
    const char* value;
    const char* caption;
  } dict[] = {
      {1005, "!", "交易类别"},      {1005, "1", "上海"},         {1005, "2", "深圳"},
      {1005, "4", "开放式基金"},    {1005, "5", "期货"},         {1006, "!", "证券类别"},
      {1006, "0", "股票"},          {1006, "1", "封闭基金"},     {1006, "4", "开放式基金"},
      {1006, "5", "股指期货"},      {1006, "6", "回购"},         {1006, "A", "国债"},
      {1006, "C", "企业债"},        {1008, "!", "资金帐号状态"}, {1008, "1", "正常"},
      {1008, "2", "冻结"},          {1008, "3", "注销"},         {1023, "!", "操作员状态"},
      {1023, "1", "正常"},          {1023, "2", "冻结"},         {1023, "3", "注销"},
      {100016, "!", "摘要常用语"},  {100016, "1", "客户存入资金"}, {100016, "2", "客户提取资金"},
      {100016, "3", "利息结转"},    {100016, "4", "资金调拨"},   {100081, "!", "买卖方向"},
      {100081, "1", "买入"},        {100081, "2", "卖出"},
  };
  for (const auto& e : dict)
    ins_.Row(Cur("dictionary"), {{"l_key", I(e.key)}, {"c_value", S(e.value)}, {"vc_caption", S(e.caption)}});
  // Business flags with their type character and caption. Flags for trading and holdings
  // adjustments have type "2"; the cash flags have type "1" or "9".
  struct Flag {
    std::int64_t flag;
    const char* type;
    const char* caption;
  } flags[] = {
      {13616, "9", "修改系统配置"}, {20135, "9", "资产调整"},     {20300, "1", "增加资金"},
      {20301, "1", "减少资金"},     {20304, "1", "增加盈亏资金"}, {20305, "1", "减少盈亏资金"},
      {20306, "1", "利息收入"},     {20310, "1", "内部转帐存"},   {20311, "1", "内部转帐取"},
      {20312, "1", "资金蓝补"},     {20313, "1", "资金红冲"},     {20323, "1", "营业部收费"},
      {20400, "1", "资金冻结"},     {20402, "1", "资金解冻"},     {20600, "2", "资金占用调整"},
      {20601, "2", "利息占用调整"}, {20602, "2", "证券收益调整"}, {20603, "2", "利息收益调整"},
      {20604, "2", "持仓量调整"},   {20605, "2", "已转成本调整"}, {20606, "2", "新股数量调整"},
      {20607, "2", "新股成本调整"}, {20608, "2", "新股收益调整"}, {40001, "2", "证券买入"},
      {40002, "2", "证券卖出"},     {40056, "2", "债券入库"},     {40057, "2", "债券入库调整"},
      {43130, "2", "基金赎回"},     {60054, "1", "货币基金赎回到帐"},
  };
  for (const auto& f : flags)
    ins_.Row(Cur("businflags"),
             {{"l_busin_flag", I(f.flag)}, {"c_busin_type", S(f.type)}, {"vc_busin_caption", S(f.caption)}});
  // In each row the stock and fund sides are opposite ("1"/"2" or "2"/"1"). The report code is "B"
  // when the stock side is "1" and "S" when it is "2", and a new row should keep that pairing.
  struct Direction {
    const char *code, *name, *stock, *fund, *report, *caption;
  } directions[] = {
      {"1", "买入", "1", "2", "B", "证券买入"},   {"2", "卖出", "2", "1", "S", "证券卖出"},
      {"3", "申购", "1", "2", "B", "基金申购"},   {"4", "赎回", "2", "1", "S", "基金赎回"},
      {"5", "融资回购", "2", "1", "S", "融资回购"}, {"6", "融券回购", "1", "2", "B", "融券回购"},
      {"7", "配股", "1", "2", "B", "配股认购"},
  };
  for (const auto& d : directions)
    ins_.Row(Cur("entrustdirections"), {{"c_entrust_direction", S(d.code)},
                                        {"vc_direction_name", S(d.name)},
                                        {"c_stock_bs", S(d.stock)},
                                        {"c_fund_bs", S(d.fund)},
                                        {"c_report_bs", S(d.report)},
                                        {"vc_direction_caption", S(d.caption)}});
  // Company-wide switches, identified by the pair (key, value) with a status of "1" or "0".
  struct Switch {
    std::int64_t key, value;
    const char *caption, *status;
  } switches[] = {
      {1, 9, "资金存取需要复核", "1"},
      {1, 13, "资金存取后打印凭证", "1"},
      {1, 15, "确认后允许资金余额为负", "0"},
      {3, 13, "营业部柜台查询直接发包", "0"},
      {4, 21, "银证转帐帐户允许所有业务标志", "1"},
  };
  for (const auto& s : switches)
    ins_.Row(Cur("switchset"),
             {{"l_key", I(s.key)}, {"l_value", I(s.value)}, {"vc_caption", S(s.caption)}, {"c_status", S(s.status)}});
  // Branch overrides of the (1, x) switches: branch 2 turns switch 9 off, and branch 3 turns
  // switch 15 on.
  ins_.Row(Cur("branchswitchset"), {{"l_branch_id", I(2)}, {"l_key", I(1)}, {"l_value", I(9)}, {"c_status", S("0")}});
  ins_.Row(Cur("branchswitchset"), {{"l_branch_id", I(3)}, {"l_key", I(1)}, {"l_value", I(15)}, {"c_status", S("1")}});
  // Trading calendar: weekdays from three months back to the next month's end.
  std::int32_t d = (today_ / 100) * 100 + 1;
  // d starts on the first of the current month, for example 20240501 for 20240515. Each step goes
  // back to the previous day and snaps to the first of that month, so three steps give 20240201.
  for (int i = 0; i < 3; ++i) d = (PreviousDay(d) / 100) * 100 + 1;
  const std::int32_t end = AddDays((NextDay((today_ / 100) * 100 + 28) / 100) * 100 + 28, 5);
  // Dates are YYYYMMDD integers stepped by NextDay. end is inclusive, and only weekdays get a jyr
  // row.
  for (; d <= end; d = NextDay(d))
    if (IsWeekday(d)) ins_.Row(Cur("jyr"), {{"l_date", I(d)}});
}

// Writes branches, departments with their seats, exchanges, stock types, fund companies and
// configuration. It fills shSeat_ and szSeat_, which Accounts reads by department number, so it
// must run before Accounts.
void Generator::Organisation() {
  const char* branches[][2] = {{"北京总部", "示范资管北京总部"}, {"上海分公司", "示范资管上海分公司"},
                               {"深圳分公司", "示范资管深圳分公司"}};
  // Branch ids run from 1 to 3, and index branches[b - 1]. Creation dates are 20050101 + b *
  // 10000, which gives 20060101, 20070101 and 20080101.
  for (int b = 1; b <= 3; ++b)
    ins_.Row(Cur("branch"), {{"l_branch_id", I(b)},
                             {"vc_branch_name", S(branches[b - 1][0])},
                             {"vc_branch_caption", S(branches[b - 1][1])},
                             {"l_create_date", I(20050101 + b * 10000)},
                             {"c_branch_status", S("1")}});
  struct Dept {
    const char *code, *name, *kind;
  } depts[] = {{"0101", "北京金融街营业部", "1"}, {"0201", "上海浦东营业部", "1"}, {"0301", "深圳福田营业部", "1"},
               {"0900", "员工账户营业部", "0"},   {"0501", "分仓交易部", "3"}};
  // Department numbers are 1 to 5 in array order. Accounts assigns them as 1 + i % 5, and
  // operators and asset groups treat department 4 specially.
  for (int i = 1; i <= 5; ++i) {
    const auto& dp = depts[i - 1];
    // Each department gets its own server and database names and port 9100 + i (9101 to 9105).
    // Only department 5 has property "F".
    ins_.Row(Cur("departmentinfo"), {{"l_department_no", I(i)},
                                     {"vc_department_no", S(dp.code)},
                                     {"vc_department_name", S(dp.name)},
                                     {"vc_department_caption", S(dp.name)},
                                     {"c_department_kind", S(dp.kind)},
                                     {"vc_server_name", S("counter" + Pad(i, 2))},
                                     {"vc_database_name", S("trade" + Pad(i, 2))},
                                     {"vc_ip", S("127.0.0.1:" + std::to_string(9100 + i))},
                                     {"vc_address", S(std::string(dp.name) + "大厦")},
                                     {"vc_property", S(i == 5 ? "F" : "")},
                                     {"c_entrust_way", S("4")}});
    // Seats of the department on the two exchanges.
    shSeat_[i] = "3" + Pad(1000 + i * 7, 4);
    // Seat numbers come from the department number. Department 1 gets "3" followed by 1007 for
    // Shanghai and "00" followed by 2003 for Shenzhen. Both are marked as the default seat.
    szSeat_[i] = "00" + Pad(2000 + i * 3, 4);
    ins_.Row(Cur("seats"), {{"c_exchange_type", S("1")}, {"vc_seat_no", S(shSeat_[i])}, {"c_connectivity_group", S("1")},
                            {"c_seat_status", S("1")}, {"vc_seat_name", S(std::string("上海") + dp.name)},
                            {"l_department_no", I(i)}, {"c_default", S("1")}});
    ins_.Row(Cur("seats"), {{"c_exchange_type", S("2")}, {"vc_seat_no", S(szSeat_[i])}, {"c_connectivity_group", S("1")},
                            {"c_seat_status", S("1")}, {"vc_seat_name", S(std::string("深圳") + dp.name)},
                            {"l_department_no", I(i)}, {"c_default", S("1")}});
  }
  // The account length differs per exchange (10, 10, 12, 8). Trading hours are HHMMSS integers:
  // 9:30 to 11:30 and 13:00 to 15:00.
  struct Exch {
    const char *type, *name, *caption, *property;
    std::int64_t len;
  } exchanges[] = {{"1", "上海", "上海证券交易所", "STOCK", 10},
                   {"2", "深圳", "深圳证券交易所", "STOCK", 10},
                   {"4", "开基", "开放式基金", "FUND", 12},
                   {"5", "中金所", "中国金融期货交易所", "FUTURES", 8}};
  for (const auto& e : exchanges)
    ins_.Row(Cur("exchangesinfo"), {{"c_exchange_type", S(e.type)}, {"vc_exchange_name", S(e.name)},
                                    {"vc_exchange_caption", S(e.caption)}, {"vc_property", S(e.property)},
                                    {"c_stop", S("0")}, {"c_square_times", S("1")},
                                    {"c_stockholder_register", S("1")}, {"l_account_len", I(e.len)},
                                    {"l_am_open_time", I(93000)}, {"l_am_close_time", I(113000)},
                                    {"l_pm_open_time", I(130000)}, {"l_pm_close_time", I(150000)}});
  // Stock types per exchange, using the same type codes as dictionary key 1006.
  struct Type {
    const char *exchange, *type, *name;
  } types[] = {{"1", "0", "A股"},  {"1", "1", "封闭基金"}, {"1", "6", "回购"}, {"1", "A", "国债"},
               {"1", "C", "企业债"}, {"2", "0", "A股"},    {"2", "1", "封闭基金"}, {"2", "6", "回购"},
               {"2", "A", "国债"},  {"2", "C", "企业债"},  {"4", "4", "开放式基金"}, {"5", "5", "股指期货"}};
  for (const auto& t : types)
    ins_.Row(Cur("stocktypes"),
             {{"c_exchange_type", S(t.exchange)}, {"c_stock_type", S(t.type)}, {"vc_stocktype_name", S(t.name)}});
  // Fund company ids 1 to 3. The stockcodesx and stockholderx rows refer to them.
  const char* companies[] = {"东方长盈基金管理有限公司", "中和基金管理有限公司", "远川基金管理有限公司"};
  for (int c = 1; c <= 3; ++c)
    ins_.Row(Cur("ofcompany"), {{"l_fund_company", I(c)}, {"vc_company_name", S(companies[c - 1])}});
  // Configuration: company figures, unfreeze limits per branch and for all
  // branches, display decimals of amounts and prices.
  Config(1002, -1, "系统资本金（公司净资本）", "2", "", 0, "500000000.00", "非负实数");
  // A branch id of -1 marks a company-wide row. The numbers are passed as strings in str_config,
  // with int_config left at 0.
  Config(1007, -1, "公司净资产", "2", "", 0, "800000000.00", "非负实数");
  Config(9002, -1, "解冻限额", "2", "", 0, "10000000", "非负实数");
  // Per-branch unfreeze limits of 2,000,000, 4,000,000 and 6,000,000, next to the 10,000,000 row
  // for all branches.
  for (int b = 1; b <= 3; ++b) Config(9002, b, "解冻限额", "2", "", 0, std::to_string(b * 2000000), "非负实数");
  // Decimal counts are integer settings: 2 for amounts and 3 for prices, stored in int_config with
  // an empty string value.
  Config(9005, -1, "金额小数位数", "1", "", 2, "", "整数");
  Config(9006, -1, "价格小数位数", "1", "", 3, "", "整数");
}

// Writes one sysconfig row. The operator and project are always -1, and config type and access
// level are always "1". The caller puts the value in the field that dataType calls for and passes
// empty or zero for the rest.
void Generator::Config(std::int64_t id, std::int64_t branch, const char* key, const char* dataType,
                       const char* charValue, std::int64_t intValue, const std::string& strValue,
                       const char* summary) {
  ins_.Row(Cur("sysconfig"), {{"config_id", I(id)}, {"l_branch_id", I(branch)}, {"l_op_code", I(-1)},
                              {"l_project_id", I(-1)}, {"config_type", S("1")}, {"key_name", S(key)},
                              {"access_level", S("1")}, {"data_type", S(dataType)}, {"char_config", S(charValue)},
                              {"int_config", I(intValue)}, {"str_config", S(strValue)}, {"summary", S(summary)}});
}

// Builds a name from two single characters and an industry word. Every rng_ call advances one
// shared sequence, so adding or reordering calls changes all data generated afterwards.
std::string Generator::CompanyName() {
  std::string n = kName1[rng_.Range(0, 15)];
  n += kName2[rng_.Range(0, 12)];
  n += kIndustry[rng_.Range(0, 13)];
  return n;
}

// Codes are unique through codes_. A repeated code is dropped silently and the first entry stays,
// so a category can end up with fewer securities than its count.
void Generator::AddSecurity(const std::string& code, const char* exchange, const char* type,
                            const std::string& name, double price) {
  if (!codes_.insert(code).second) return;
  securities_.push_back({code, exchange, type, name, price});
}

// Codes of a category: prefix + a running number, six characters unless
// the benchmark size needs more.
std::string Generator::Code(const char* prefix, std::int64_t n, std::int64_t count) {
  // Width starts at 4 and grows while 10^width < count + 1000. For example, a count of 340 keeps
  // width 4 ("60" + four digits, six characters), while 18100 needs width 5 because 10000 < 19100.
  // A count of 1 or less always keeps width 4.
  int width = 4;
  while (count > 1 && [&] {
    std::int64_t cap = 1;
    for (int i = 0; i < width; ++i) cap *= 10;
    return cap < count + 1000;
  }())
    ++width;
  return prefix + Pad(n, width);
}

void Generator::Securities() {
  // The small demo has a few hundred securities; scale N has 20,000 x N
  // (with the 23 repo, standard-bond and futures codes below).
  const bool small = o_.scale == 0;
  // The small demo multiplies by 1 and uses the small counts.
  const std::int64_t n = small ? 1 : o_.scale;
  // A security category: code prefix, exchange, stock type, name suffix, number of codes, and
  // price range lo to hi.
  struct Category {
    const char *prefix, *exchange, *type, *suffix;
    std::int64_t count;
    double lo, hi;
  } cats[] = {
      {"60", "1", "0", "", (small ? 80 : 6000) * n, 3, 60},
      {"00", "2", "0", "", (small ? 60 : 5000) * n, 3, 60},
      {"50", "1", "1", "封基", (small ? 10 : 500) * n, 0.8, 2},
      {"18", "2", "1", "封基", (small ? 10 : 500) * n, 0.8, 2},
      {"01", "1", "A", "国债", (small ? 15 : 1000) * n, 95, 110},
      {"10", "2", "A", "国债", (small ? 5 : 500) * n, 95, 110},
      {"12", "1", "C", "债", (small ? 15 : 2000) * n, 90, 108},
      {"11", "2", "C", "债", (small ? 10 : 1500) * n, 90, 108},
      {"16", "4", "4", "基金", (small ? 40 : 2977) * n, 0.9, 3.5},
  };
  for (const auto& c : cats)
    for (std::int64_t i = 0; i < c.count; ++i) {
      std::string name = CompanyName();
      // A non-empty suffix replaces the last six bytes of the name, which is the two-character
      // industry word in UTF-8. Stocks keep the full company name.
      if (*c.suffix) name = name.substr(0, name.size() - 6) + c.suffix;
      // Prices are drawn in thousandths and divided back, so a range of 3 to 60 becomes 3000 to
      // 60000, giving three decimals.
      AddSecurity(Code(c.prefix, 100 + i * 3 + rng_.Range(0, 2), c.count * 3 + 100), c.exchange, c.type, name,
                  static_cast<double>(rng_.Range(static_cast<std::int64_t>(c.lo * 1000),
                                                 static_cast<std::int64_t>(c.hi * 1000))) /
                      1000.0);
    }
  // Nine repo codes, with terms in the parallel days array. Prices go from 2.000 to 3.000 in steps
  // of 0.125.
  const char* repo[][3] = {{"204001", "1", "GC001"}, {"204002", "1", "GC002"}, {"204003", "1", "GC003"},
                           {"204007", "1", "GC007"}, {"204014", "1", "GC014"}, {"204028", "1", "GC028"},
                           {"131810", "2", "R-001"}, {"131811", "2", "R-002"}, {"131800", "2", "R-003"}};
  const std::int64_t days[] = {1, 2, 3, 7, 14, 28, 1, 2, 3};
  for (int i = 0; i < 9; ++i) {
    AddSecurity(repo[i][0], repo[i][1], "6", repo[i][2], 2.0 + 0.125 * i);
    ins_.Row(Cur("returnproperty"), {{"vc_stock_code", S(repo[i][0])}, {"l_days", I(days[i])}});
  }
  // The standard bonds are type "A" but are skipped for bondproperty by their "std" prefix.
  AddSecurity("std001", "1", "A", "上海标准券", 100);
  AddSecurity("std002", "2", "A", "深圳标准券", 100);
  // Index futures: two ended contracts and four running ones.
  const char* products[] = {"IF", "IH"};
  // m is a month offset from -2 to 3, and the inner loop moves |m| months with year wrap. For
  // example, with today_ 20240115 and m = -2, the month goes 202401, 202312, 202311, giving code
  // "IF2311" and end date 20231120.
  for (int m = -2; m < 4; ++m) {
    std::int32_t month = today_ / 100;
    for (int s = 0; s < (m < 0 ? -m : m); ++s) {
      int y = month / 100, mm = month % 100 + (m < 0 ? -1 : 1);
      if (mm < 1) mm = 12, --y;
      if (mm > 12) mm = 1, ++y;
      month = y * 100 + mm;
    }
    for (const char* p : products) {
      std::string code = p + Pad(month % 10000, 4);
      AddSecurity(code, "5", "5", std::string(p) + Pad(month % 10000, 4) + "合约", 3500 + 10.0 * m);
      const std::int32_t endDate = month * 100 + 20;
      // futures_ keeps each code with its end date, and futurescodes later uses one year before
      // that date as the begin date.
      futures_.push_back({code, endDate});
    }
  }
  // Runs after every AddSecurity call, so repo codes, standard bonds and futures also get
  // stockcodes rows.
  for (const auto& s : securities_) {
    // Only stock types "0" and "1" get price limits of ±10% through RoundPrice; all other types
    // store 0.
    const bool limited = s.type == "0" || s.type == "1";
    ins_.Row(Cur("stockcodes"),
             {{"vc_stock_code", S(s.code)}, {"vc_report_code", S(s.code)}, {"c_exchange_type", S(s.exchange)},
              {"vc_stock_name", S(s.name)}, {"c_stock_type", S(s.type)},
              {"en_uplimited_price", D(limited ? RoundPrice(s.price * 1.1) : 0)},
              {"en_downlimited_price", D(limited ? RoundPrice(s.price * 0.9) : 0)},
              {"en_last_price", D(s.price)}, {"l_turnover_amount", I(rng_.Range(0, 50000000))},
              {"l_total_amount", I(rng_.Range(100000000, 5000000000))},
              {"vc_frozen_code", S(s.type == "0" ? "7" + s.code.substr(1) : "")},
              {"vc_assistant_code", S(s.type == "5" ? s.code : "")}});
    if (s.type == "A" || s.type == "C") {
      if (s.code.rfind("std", 0) == 0) continue;
      ins_.Row(Cur("bondproperty"), {{"vc_stock_code", S(s.code)}, {"c_exchange_type", S(s.exchange)},
                                     {"en_face_value", D(100)}, {"en_interest", D(rng_.Range(0, 5000) / 1000.0)},
                                     {"en_year_rate", D(rng_.Range(200, 650) / 10000.0)},
                                     {"l_begin_date", I(20200101 + rng_.Range(0, 3) * 10000)},
                                     {"l_end_date", I((today_ / 10000 + rng_.Range(1, 10)) * 10000 + 615)}});
      // Only the bonds that rng_.Chance(50) selects get a tempdatonggz2 row.
      if (rng_.Chance(50))
        ins_.Row(Cur("tempdatonggz2"), {{"vc_stock_code", S(s.code)},
                                        {"en_nbsyl", D(rng_.Range(150, 700) / 100.0)},
                                        {"en_bzc", D(rng_.Range(1, 99) / 100000.0)}});
    }
    // Each open fund is assigned a random fund company from 1 to 3.
    if (s.type == "4")
      ins_.Row(Cur("stockcodesx"), {{"vc_stock_code", S(s.code)}, {"l_fund_company", I(rng_.Range(1, 3))}});
  }
  for (const auto& f : futures_)
    ins_.Row(Cur("futurescodes"), {{"c_exchange_type", S("5")}, {"vc_stock_code", S(f.first)},
                                   {"l_begin_date", I(f.second - 10000)}, {"l_end_date", I(f.second)}});
}

// A surname followed by one given character, or two when rng_.Chance(60) draws true.
std::string Generator::PersonName() {
  std::string n = kSurnames[rng_.Range(0, 15)];
  n += kGiven[rng_.Range(0, 17)];
  if (rng_.Chance(60)) n += kGiven[rng_.Range(0, 17)];
  return n;
}

// Writes projects, accounts, holders and asset groups. It reads shSeat_ and szSeat_ from
// Organisation, and fills projects_, projectBranch_, links_ and accounts_ for Operators and later
// steps.
void Generator::Accounts() {
  const std::int64_t projectCount = o_.scale == 0 ? 6 : 50 * o_.scale;
  const std::int64_t accountCount = o_.scale == 0 ? 24 : 1000 * o_.scale;
  const char* projectNames[] = {"稳健增长一号", "价值精选二号", "债券增强三号", "沪上成长一号", "沪上稳利二号", "深南回报一号"};
  for (std::int64_t i = 0; i < projectCount; ++i) {
    // In the small demo, ids are 11, 12, 13, 21, 22 and 31, and id / 10 gives branches 1, 1, 1, 2,
    // 2 and 3. When scaled, ids are 1000 + i and branches cycle from 1 to 3.
    const std::int64_t id = o_.scale == 0 ? (i < 3 ? 11 + i : i < 5 ? 21 + (i - 3) : 31) : 1000 + i;
    const std::int64_t branch = o_.scale == 0 ? id / 10 : 1 + i % 3;
    // projectNames has six entries, which equals projectCount only in the small demo, the only
    // case that indexes it.
    const std::string name = o_.scale == 0 ? projectNames[i] : "资产管理计划" + std::to_string(id);
    projects_.push_back(id);
    projectBranch_[id] = branch;
    ins_.Row(Cur("project"), {{"l_project_id", I(id)}, {"l_branch_id", I(branch)}, {"vc_project_name", S(name)},
                              {"vc_project_caption", S(name + "集合资产管理计划")},
                              {"l_create_date", I(20150301 + i % 28)}, {"c_project_status", S("1")},
                              {"vc_permit_stock_types", S("0146AC")}, {"vc_permit_directions", S("1234567")},
                              {"c_overdraft", S("0")}});
    ins_.Row(Cur("projectasset"), {{"l_project_id", I(id)}});
  }
  for (int b = 1; b <= 3; ++b) ins_.Row(Cur("branchasset"), {{"l_branch_id", I(b)}});
  // Goes up once per account, so it equals i + 1 and keeps holder ids distinct.
  std::int64_t holderSerial = 0;
  for (std::int64_t i = 0; i < accountCount; ++i) {
    Account a;
    a.id = (o_.scale == 0 ? 10001 : 100001) + i;
    a.department = 1 + i % 5;
    // The first three accounts are always "1". After that, i % 11 == 7 is checked first and gives
    // "3", then i % 8 == 5 gives "2". So i = 29 becomes "3" even though 29 % 8 == 5.
    a.status = i < 3 ? '1' : (i % 11 == 7 ? '3' : i % 8 == 5 ? '2' : '1');
    a.projects.push_back(projects_[static_cast<std::size_t>(i % projectCount)]);
    // Every fourth account, starting at i = 1, also joins the next project, wrapping around. In
    // the small demo, i = 5 gets projects 31 and 11.
    if (i % 4 == 1) a.projects.push_back(projects_[static_cast<std::size_t>((i + 1) % projectCount)]);
    const std::string owner = PersonName();
    std::string property;
    // Property letters build up independently. i = 0 gives "H", and i = 8 gives "QG".
    if (i % 6 == 2) property += "Q";
    if (i % 5 == 3) property += "G";
    if (i % 7 == 4) property += "D";
    if (i % 9 == 0) property += "H";
    const std::string digits = Pad(rng_.Range(0, 999999), 6);
    // The scrambling seed comes from the account number, so the random
    // sequence (and with it every later demo row) is not disturbed.
    const auto seed = static_cast<std::uint32_t>((a.id * 7919) % 1000000);
    const std::string storedPassword = ScrambleAccountPassword(digits, seed);
    // Accounts 2k and 2k + 1 share guest number KH followed by 1000 + k. The depgroup id
    // 4000000000 + id needs 64 bits.
    ins_.Row(Cur("workgroup"),
             {{"l_workgroup_id", I(a.id)}, {"l_department_no", I(a.department)},
              {"l_depgroup_id", I(4000000000LL + a.id)}, {"vc_guest_no", S("KH" + Pad(1000 + i / 2, 6))},
              {"vc_password", S(storedPassword)},
              {"l_open_date", I(20160104 + (i % 12) * 100)}, {"vc_workgroup_name", S(owner + "资金帐户")},
              {"vc_workgroup_caption", S(owner + "的资金帐户")}, {"c_workgroup_status", S(std::string(1, a.status))},
              {"c_rate_group", S("1")}, {"c_fare_group", S("1")}, {"c_hgfare_group", S("1")},
              {"vc_permit_stock_types", S("0146AC")}, {"c_overdraft", S("0")}, {"vc_summary", S("")},
              {"vc_property", S(property)}, {"vc_client_no", S("C" + Pad(a.id, 8))}});
    ins_.Row(Cur("groupasset"), {{"l_workgroup_id", I(a.id)}});
    // Captures a, i and owner by reference. Only usable holders are kept in a.holders for later
    // rows. Unusable holders are only written to the table.
    auto addHolder = [&](const std::string& id, const char* exchange, const std::string& seat, const char* status,
                         bool usable) {
      ins_.Row(Cur("stockholder"),
               {{"vc_stockholder_id", S(id)}, {"c_exchange_type", S(exchange)}, {"l_workgroup_id", I(a.id)},
                {"l_open_date", I(20160104 + (i % 12) * 100)}, {"c_stockholder_status", S(status)},
                {"c_right", S("1")}, {"vc_bind_seat", S(seat)}, {"vc_permit_stock_types", S("0146AC")},
                {"vc_stockholder_name", S(owner)}, {"vc_address", S("示范路" + std::to_string(i + 1) + "号")},
                {"c_default", S("1")}});
      if (usable) a.holders.push_back({id, exchange, seat});
    };
    ++holderSerial;
    // Every account gets one Shanghai and one Shenzhen holder, bound to its department's seats.
    addHolder("A" + Pad(100000000 + holderSerial * 37, 9), "1", shSeat_[a.department], "1", true);
    addHolder("0" + Pad(100000000 + holderSerial * 41, 9), "2", szSeat_[a.department], "1", true);
    // Two fixed extra holders: account 1 has a Shenzhen holder with no seat, and account 2 has a
    // Shanghai holder with status "2". Neither is usable.
    if (i == 1) addHolder("0" + Pad(900000001, 9), "2", "", "1", false);  // the holder without a seat
    if (i == 2) addHolder("A" + Pad(900000002, 9), "1", shSeat_[a.department], "2", false);
    // Even-numbered accounts get a fund holder. Company 1 is always linked. Companies 2 and 3 each
    // draw Chance(50), which happens only for c > 1 because of the short-circuit.
    if (i % 2 == 0) {
      const std::string fundHolder = "F" + Pad(100000000 + holderSerial * 43, 9);
      addHolder(fundHolder, "4", "", "1", true);
      for (int c = 1; c <= 3; ++c)
        if (c == 1 || rng_.Chance(50))
          ins_.Row(Cur("stockholderx"),
                   {{"c_exchange_type", S("4")}, {"vc_stockholder_id", S(fundHolder)},
                    {"vc_fundholder_id", S("J" + std::to_string(c) + Pad(holderSerial, 9))},
                    {"l_fund_company", I(c)}, {"l_workgroup_id", I(a.id)}});
    }
    for (auto p : a.projects) {
      const double cash = rng_.Money(50000, 5000000);
      // The random cash between 50,000 and 5,000,000 goes into both money fields of the new link.
      links_.push_back({p, a.id, cash, cash});
      ins_.Row(Cur("projectgroup"), {{"l_project_id", I(p)}, {"l_workgroup_id", I(a.id)}});
    }
    // Pushed after the holders are added, so the stored copy contains them.
    accounts_.push_back(a);
  }
  // Asset groups and their members.
  const char* groups[] = {"稳健组合", "成长组合", "员工组合"};
  // Group 3 takes the department-4 accounts. Groups 1 and 2 take the other accounts with id % 3
  // equal to 0 or 1. For example, 10002 goes to group 1, while 10001 (remainder 2) joins no group.
  for (int g = 1; g <= 3; ++g) {
    ins_.Row(Cur("assetgroupinfo"), {{"l_assetgroup_id", I(g)}, {"l_branch_id", I(1)},
                                     {"c_assetgroup_status", S("1")}, {"vc_summary", S("")},
                                     {"vc_assetgroup_name", S(groups[g - 1])}});
    for (const auto& a : accounts_)
      if ((g == 3 && a.department == 4) || (g != 3 && a.id % 3 == g - 1 && a.department != 4))
        ins_.Row(Cur("assetgroupmember"), {{"l_assetgroup_id", I(g)}, {"l_workgroup_id", I(a.id)}});
  }
}

// Writes six operators with their passwords, access rights and menus, then risk and authorisation
// rows. It needs projects_ and a non-empty accounts_ from Accounts.
void Generator::Operators() {
  struct Op {
    std::int64_t code, branch;
    const char *name, *status, *role;
    std::string password;
  } ops[] = {
      {1001, 1, "演示员", "1", "操作员", o_.demoPassword},
      {1002, 1, "复核员甲", "1", "复核员", "135790"},
      {1003, 2, "复核员乙", "1", "复核员", "24680"},
      {2001, 2, "上海操作员", "1", "操作员", "demo2001"},
      {1009, 1, "离职员", "3", "操作员", "demo1009"},
      {8888, 1, "系统管理员", "1", "管理员", "admin8888"},
  };
  for (const auto& op : ops) {
    ins_.Row(Cur("operators"),
             {{"l_op_code", I(op.code)}, {"l_branch_id", I(op.branch)}, {"vc_op_name", S(op.name)},
              {"c_op_status", S(op.status)}, {"vc_op_role", S(op.role)}, {"c_menu_kind", S("1")},
              {"c_instruction_mode", S("0")}, {"l_op_registerdate", I(20180301)},
              {"l_op_canceldate", I(op.status[0] == '3' ? 20230630 : 0)},
              {"vc_op_personalid", S("11010119800101" + Pad(op.code, 4))}, {"vc_op_address", S("示范路1号")},
              {"vc_op_telno", S("010-6000" + Pad(op.code, 4))}, {"vc_op_zip", S("100000")},
              {"vc_op_email", S("op" + std::to_string(op.code) + "@example.com")}, {"vc_summary", S("")}});
    // Demo salts come from the seed so that the same seed gives the same file.
    std::string salt;
    // Sixteen salt bytes, taken from the low byte of each rng_.Next() call, so every operator uses
    // 16 draws from the shared sequence.
    for (int i = 0; i < 16; ++i) salt.push_back(static_cast<char>(rng_.Next() & 0xff));
    StoreOperatorPassword(db_, static_cast<std::int32_t>(op.code), op.password, salt, kPasswordIterations);
    // Operator 2001 sees only branch-2 projects, and accounts that have at least one such project.
    // Every other operator sees everything.
    const bool all = op.code != 2001;
    for (auto p : projects_)
      if (all || projectBranch_[p] == 2) ins_.Row(Cur("opprojects"), {{"l_op_code", I(op.code)}, {"l_project_id", I(p)}});
    for (const auto& a : accounts_) {
      bool inBranch = false;
      for (auto p : a.projects) inBranch |= projectBranch_[p] == 2;
      if (all || inBranch) ins_.Row(Cur("opworkgroups"), {{"l_op_code", I(op.code)}, {"l_workgroup_id", I(a.id)}});
    }
    std::vector<std::int64_t> menus;
    // The base menus are 260 to 294 (35 ids). Operators 1002 and 1003 then have the whole list
    // replaced by three ids, so the order of these steps matters.
    for (std::int64_t m = 260; m <= 294; ++m) menus.push_back(m);
    if (op.code == 1001 || op.code == 8888)
      for (std::int64_t m : {2801, 2802, 2871, 2872, 2873}) menus.push_back(m);
    if (op.code == 1002 || op.code == 1003) menus = {280, 283, 2801};
    if (op.code == 2001) menus.push_back(2871);
    for (auto m : menus) ins_.Row(Cur("oprights"), {{"l_op_code", I(op.code)}, {"l_menu_id", I(m)}});
    // Every operator gets asset group 1. Groups 2 and 3 go only to 1001 and 8888.
    for (int g = 1; g <= 3; ++g)
      if (op.code == 1001 || op.code == 8888 || g == 1)
        ins_.Row(Cur("opassetgroups"), {{"l_op_code", I(op.code)}, {"l_assetgroup_id", I(g)}});
  }
  // The watch 1 and watch 5 rows carry the same ext values (200000 and 1000000) as the impowerjour
  // rows below that point to them.
  ins_.Row(Cur("riskcontrol"), {{"l_watch_id", I(1)}, {"c_watch_type", S("1")}, {"l_account_no", I(accounts_[0].id)},
                                {"en_value", D(1000000)}, {"en_ext_value", D(200000)}});
  ins_.Row(Cur("riskcontrol"), {{"l_watch_id", I(4)}, {"c_watch_type", S("4")}, {"l_account_no", I(1001)},
                                {"en_value", D(5000000)}, {"en_ext_value", D(0)}});
  ins_.Row(Cur("riskcontrol"), {{"l_watch_id", I(5)}, {"c_watch_type", S("3")}, {"l_account_no", I(1001)},
                                {"en_value", D(80000000)}, {"en_ext_value", D(1000000)}});
  // These authorisations start on the last history day and end 30 and 60 days after today_,
  // granted by operators 1002 and 8888.
  ins_.Row(Cur("impowerjour"), {{"l_date", I(history_.back())}, {"l_serial_no", I(1)}, {"l_time", I(101500)},
                                {"l_watch_id", I(1)}, {"c_watch_type", S("1")},
                                {"l_be_impower_operator", I(accounts_[0].id)}, {"en_ext_value", D(200000)},
                                {"l_begin_date", I(history_.back())}, {"l_end_date", I(AddDays(today_, 30))},
                                {"l_impower_operator", I(1002)}});
  ins_.Row(Cur("impowerjour"), {{"l_date", I(history_.back())}, {"l_serial_no", I(2)}, {"l_time", I(141000)},
                                {"l_watch_id", I(5)}, {"c_watch_type", S("3")}, {"l_be_impower_operator", I(1001)},
                                {"en_ext_value", D(1000000)}, {"l_begin_date", I(history_.back())},
                                {"l_end_date", I(AddDays(today_, 60))}, {"l_impower_operator", I(8888)}});
}

}  // namespace lum::mwdb::detail
