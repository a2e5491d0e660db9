/*
 * Reads the security input and fills the account combo through the host context and the project
 * reference data, so every window derives code, stock type and accounts the same way.
 */
#include "module/windows/common/stock_choice.h"

#include <vector>

#include "host/lumutils.h"
#include "host/securities.h"
#include "module/refdata/project.h"
#include "module/server/host_context.h"

namespace lum {

std::string StockCodeOf(const TLumStockInput* input) { return Trim(input->Text()); }

std::string StockTypeOf(const TLumStockInput* input) {
  const std::string code = StockCodeOf(input);
  // An empty code, or one the input did not find, gives "" without asking the stock codes.
  if (code.empty() || !input->Found()) return {};
  return Context().StockCodes->StockType(code);
}

bool ListProjectAccounts(const TLumComboBox* project, TLumComboBox* accounts) {
  std::vector<std::string> list;
  ProjectargS().FillProjectWorkgroups(project->GetAsInteger(), list, std::string(1, accounts->MaskChar()));
  accounts->SetItems(list, true);
  // The list is empty when the project has no accounts.
  return !list.empty();
}

}  // namespace lum
