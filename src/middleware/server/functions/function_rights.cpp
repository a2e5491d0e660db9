/*
 * Refuses a business function to an operator who holds none of the menu rights listed for it in
 * kFunctionMenus. It does this with one count query on oprights.
 */
#include "middleware/server/functions/function_rights.h"

#include <string>

#include "middleware/db/schema.h"
#include "middleware/server/functions/books.h"
#include "middleware/server/server.h"

namespace lum::mw {

const FunctionMenus* FindFunctionMenus(std::int32_t function) {
  // Linear scan of the table; unlisted functions yield nullptr, and CheckFunctionRight then lets
  // them through.
  for (const FunctionMenus& entry : kFunctionMenus)
    if (entry.function == function) return &entry;
  return nullptr;
}

void CheckFunctionRight(mwdb::Conn* db, std::int32_t op, std::int32_t function) {
  const FunctionMenus* entry = FindFunctionMenus(function);
  if (!entry) return;
  std::string marks;
  std::string menus;
  for (std::int32_t menu : entry->menus) {
    if (menu == 0) break;
    // One placeholder per menu up to the first 0. For 6304 this builds "?, ?, ?" and the refusal
    // text "270/280/293".
    marks += marks.empty() ? "?" : ", ?";
    menus += (menus.empty() ? "" : "/") + std::to_string(menu);
  }
  mwdb::Statement q(db, "select count(*) from " + mwdb::Cur("oprights") + " where l_op_code = ? and l_menu_id in (" +
                            marks + ")");
  int index = 1;
  q.Bind(index++, static_cast<std::int64_t>(op));
  for (std::int32_t menu : entry->menus)
    if (menu != 0) q.Bind(index++, static_cast<std::int64_t>(menu));
  // Any one matching right is enough. Zero rows or a zero count throws.
  if (q.Step() && q.Int(0) > 0) return;
  throw BusinessError(books::kNoCheckRight, "操作员[" + std::to_string(op) + "]没有功能[" + std::to_string(function) +
                                                "]的菜单权限[" + menus + "]");
}

}  // namespace lum::mw
