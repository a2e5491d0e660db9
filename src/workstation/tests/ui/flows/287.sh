# Window 287: on the project tab, choose a project and a security of the last
# archived day with the mouse, type a target profit 20 below the stored one,
# confirm with the mouse, and check the day's stored figure in the books.

cb_gone() { probe; ! grep -q "^widget	cboProject1	" <<<"$STATE"; }
cb_profit() {
  query " select p = en_stock_profit + en_bond_profit + en_fund_profit + en_hg_profit + en_totoal_stock_profit + \
en_totoal_bond_profit + en_totoal_fund_profit from lumwinhis2..projectstock where l_project_id = 11 and \
vc_stock_code = '600231' and c_exchange_type = '1' and l_date = $CB_DAY" | head -1 | tr -d ' \t'
}

STEP="287: open from the menu"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "287"
wait_state "^widget	cboProject1	" "window 287"
CB_DAY="$(query " select l_lastinit_date from viduzezad2..systeminfo" | head -1 | tr -d ' \t')"
expect_widget_text edtDate1 "$CB_DAY"
CB_BEFORE="$(cb_profit)"
[ -n "$CB_BEFORE" ] || fail "no stored figures of 600231 in project 11 on $CB_DAY"
CB_TARGET="$(awk -v p="$CB_BEFORE" 'BEGIN { printf "%.2f", p - 20 }')"

STEP="287: day, project and security"
click_widget edtDate1
wait_state "^focus	edtDate1	" "the focus on the day"
key Tab
wait_state "^focus	cboProject1	" "the focus on the project"
choose cboProject1 11
key Tab
wait_state "^focus	cboStockCode1	" "the focus on the security"
choose cboStockCode1 600231
key Tab
wait_state "^focus	edtAmount1	" "the focus on the quantity after the read"
probe
[ "$(widget edtprofit1 8 | awk '{ printf "%.2f", $1 }')" = "$(awk -v p="$CB_BEFORE" 'BEGIN { printf "%.2f", p }')" ] ||
  fail "the profit edit shows $(widget edtprofit1 8), stored $CB_BEFORE"

STEP="287: type the target profit and confirm"
click_widget edtprofit1
wait_state "^focus	edtprofit1	" "the focus on the profit"
key ctrl+a
type_text "$CB_TARGET"
click_widget LumBitBtn1
wait_state "^modal	QMessageBox	[^	]*	是否要进行该调整" "the question"
CB_OK="$(awk -F'\t' '$1 == "button" && ($2 ~ /^确定/ || $2 ~ /^OK/) { print $3, $4; exit }' <<<"$STATE")"
[ -n "$CB_OK" ] || fail "the question has no 确定 button"
click_at $CB_OK
wait_state "^modal	QMessageBox	[^	]*	调整成功！" "the success box"
key Return
wait_for 10 "the success box to close" no_modal

STEP="287: the books"
CB_AFTER="$(cb_profit)"
[ "$(awk -v p="$CB_AFTER" 'BEGIN { printf "%.2f", p }')" = "$CB_TARGET" ] ||
  fail "stored profit $CB_AFTER, expected $CB_TARGET"
expect_widget_text edtprofit1 "$CB_TARGET"
echo "ui_check: 287 corrected the profit of 600231 in 11 on $CB_DAY ($CB_BEFORE -> $CB_AFTER)"

STEP="287: close"
click_widget LumBitBtn2
wait_for 10 "window 287 to close" cb_gone
