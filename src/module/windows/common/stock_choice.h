// What the windows read from their security input and their project and
// account combos, the same way everywhere.
#pragma once
#include <string>

#include "host/controls/controls.h"

namespace lum {

// The security code of `input`, without blanks around it.
std::string StockCodeOf(const TLumStockInput* input);

// The c_stock_type of the security `input` names; "" when it names none.
std::string StockTypeOf(const TLumStockInput* input);

// Lists the accounts of the project chosen in `project` in `accounts`
// (first selected, the combo's mask character between value and caption);
// whether there is any.
bool ListProjectAccounts(const TLumComboBox* project, TLumComboBox* accounts);

}  // namespace lum
