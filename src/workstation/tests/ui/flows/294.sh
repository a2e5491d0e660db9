# Window 294: book 500 of an open-end fund on a fund account and see the
# serial number (the journal is not readable through 6900; its TA number is
# checked by the window's own test).
STEP="294: open from the menu"
read -r OF_PROJECT OF_ACCOUNT OF_FUNDHOLDER OF_HOLDER OF_CODE <<<"$(query " select p.l_project_id, x.l_workgroup_id, \
x.vc_fundholder_id, x.vc_stockholder_id, e.vc_stock_code from viduzezad2..stockholderx x, viduzezad2..stockcodesx e, \
viduzezad2..projectgroup p, viduzezad2..workgroup w, viduzezad2..stockcodes c where e.l_fund_company = x.l_fund_company \
and x.c_exchange_type = '4' and x.vc_fundholder_id <> '' and p.l_workgroup_id = x.l_workgroup_id \
and w.l_workgroup_id = x.l_workgroup_id and w.c_workgroup_status = '1' and c.vc_stock_code = e.vc_stock_code \
and c.c_stock_type = '4' order by p.l_project_id, x.l_workgroup_id, e.vc_stock_code, x.vc_fundholder_id" | head -1)"
[ -n "${OF_CODE:-}" ] || fail "no fund account with a fund"
of_held() {
  query " select sum(l_current_amount) from viduzezad2..groupholderstock where l_project_id = $OF_PROJECT \
and l_workgroup_id = $OF_ACCOUNT and vc_stock_code = '$OF_CODE' and vc_stockholder_id = '$OF_HOLDER'" | head -1 | tr -d ' \t'
}
OF_BEFORE="$(of_held)"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "294"
wait_state "^widget	LumcboProject	" "window 294"

STEP="294: project, account and fund"
choose LumcboProject "$OF_PROJECT"
choose LumcboGroup "$OF_ACCOUNT"

STEP="294: a code of another exchange keeps the focus and says why in the status bar"
click_widget LumedtStockCode
type_text "$CODE"
key Tab
wait_state "^widget	statusReason	[^	]*	[0-9]+	[0-9]+	1	1	证券代码$CODE属于[^	]+，不在本窗口可调整的市场$" \
  "the reason in the status bar"
[ "$(focused)" = LumedtStockCode ] || fail "the code of another exchange let the focus go to $(focused)"

STEP="294: the fund"
key ctrl+a
type_text "$OF_CODE"
wait_state "^item	" "the completion list"
key Tab
wait_state "^focus	LumcboStockHolderId	" "the focus on the holder"
expect_widget_text Label11 "基金帐号"
choose LumcboStockHolderId "$OF_FUNDHOLDER"

STEP="294: figures"
click_widget LumedtAmount
wait_state "^focus	LumedtAmount	" "the focus on the amount"
type_text 500; key Tab
type_text 600; key Tab
type_text 0; key Tab
type_text TA294; key Tab
expect_widget_text StaticText9 "500.00"
expect_widget_text stCostPrice "1.200"

STEP="294: confirm and answer the question"
click_widget LumBitBtn1
wait_state "^modal	QMessageBox	[^	]*	是否真的确认？" "the question"
OF_YES="$(awk -F'\t' '$1 == "button" && $2 ~ /^是/ { print $3, $4; exit }' <<<"$STATE")"
[ -n "$OF_YES" ] || fail "the question has no 是 button"
click_at $OF_YES
wait_state "^modal	QMessageBox	[^	]*	操作成功！ +流水号[0-9]+" "the serial box"
OF_SERIAL="$(sed -n 's/^modal\tQMessageBox\t[^\t]*\t操作成功！ *流水号\([0-9]*\).*/\1/p' <<<"$STATE")"
key Return
wait_for 10 "the serial box to close" no_modal
OF_AFTER="$(of_held)"
[ "${OF_AFTER%%.*}" = "$((${OF_BEFORE:-0} + 500))" ] || fail "the fund position holds $OF_AFTER, expected ${OF_BEFORE:-0} + 500"
echo "ui_check: 294 booked serial $OF_SERIAL on $OF_FUNDHOLDER ($OF_HOLDER), $OF_CODE ${OF_BEFORE:-0} -> $OF_AFTER"

STEP="294: close"
click_widget LumBitBtn2
of_closed() { probe; ! grep -q "^widget	hedTAno	" <<<"$STATE"; }
wait_for 10 "window 294 to close" of_closed
