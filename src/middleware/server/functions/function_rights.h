// The menu right each business function stands for: a function runs only
// for an operator who holds the menu right ("oprights") of at least one
// window that sends it. Functions that no window sends (the operator log
// 6105, the SQL services) carry no menu right here.
#pragma once
#include <array>
#include <cstdint>

#include "middleware/db/sql.h"

namespace lum::mw {

// One business function and the menus of the windows that send it (0 ends
// the list).
struct FunctionMenus {
  std::int32_t function;
  std::array<std::int32_t, 4> menus;
};

// Every business function a window sends, with the windows that send it.
inline constexpr FunctionMenus kFunctionMenus[] = {
    {404, {271}},                  // counter cash journal, 项目资金冻结解冻
    {405, {271}},                  // counter available cash
    {1007, {271}},                 // gateway text line
    {1508, {271}},                 // counter available cash of a "G" account
    {5175, {293}},                 // asset group figures after a batch, 资金内部划转
    {6304, {270, 280, 293}},       // asset query of an account
    {6306, {271, 275, 276}},       // bail (cash freeze) record
    {6307, {271, 276}},            // bail cancellation
    {6309, {260, 274}},            // position modification
    {6310, {263}},                 // stock transfer between projects
    {6338, {285}},                 // extra trading volume grant
    {6339, {273, 275}},            // project stock freeze
    {6340, {273}},                 // stock freeze end date change
    {6342, {265}},                 // holder transfer between accounts
    {6344, {264}},                 // account move between projects
    {6345, {282}},                 // interest settlement
    {6346, {282}},                 // interest posting
    {6347, {287}},                 // project level cost correction
    {6348, {287}},                 // account level cost correction
    {6349, {287}},                 // holder level cost correction
    {6350, {288}},                 // forced re-summarising
    {6352, {288}},                 // cash check
    {6353, {288}},                 // stock check
    {6355, {294}},                 // open-fund position correction
    {6356, {274, 280, 290, 293}},  // cash movement
    {6357, {276}},                 // settlement reserve calculation
    {6358, {287}},                 // project year cost correction
    {6360, {287}},                 // asset group cost correction
    {6361, {289}},                 // asset group securities
    {6362, {289}},                 // asset group initialisation
    {6363, {273}},                 // bond warehousing adjustment
    {6364, {287}},                 // first-buy dates of a project
    {6365, {287}},                 // first-buy date change of a project
    {6366, {287}},                 // first-buy dates of an account
    {6367, {287}},                 // first-buy date change of an account
    {6368, {293}},                 // cash lines in one transaction
    {6422, {284}},                 // bond yield
    {6528, {289}},                 // asset group figures
    {6579, {290}},                 // open-fund order details
    {7804, {290}},                 // open-fund delivery currents
    {8809, {271}},                 // enabled balance of an account in a project
};

// The entry of `function`, or nullptr when no window sends it.
const FunctionMenus* FindFunctionMenus(std::int32_t function);

// Refuses (1017, naming the operator, the function and the menus) when
// `function` is sent by some window and `op` holds the menu right of none of
// them. Reads "oprights" only; writes nothing.
void CheckFunctionRight(mwdb::Conn* db, std::int32_t op, std::int32_t function);

}  // namespace lum::mw
