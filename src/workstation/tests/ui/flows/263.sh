# Window 263: move 100 of a security of an account from one of its projects
# to another, for every holder ("不限股东").
STEP="263: open from the menu"
read -r PT_SOURCE PT_ACCOUNT PT_CODE PT_TOTAL <<<"$(query " select a.l_project_id, a.l_workgroup_id, \
a.vc_stock_code, sum(a.l_current_amount) as total from viduzezad2..groupholderstock a, viduzezad2..workgroup w \
where w.l_workgroup_id = a.l_workgroup_id and w.c_workgroup_status = '1' and a.vc_stock_code not like 'std%' \
and exists (select 1 from viduzezad2..projectgroup p where p.l_workgroup_id = a.l_workgroup_id \
and p.l_project_id <> a.l_project_id) group by a.l_project_id, a.l_workgroup_id, a.vc_stock_code \
having sum(a.l_current_amount) >= 1000 and sum(a.l_frozen_amount + a.l_unfrozen_amount + a.l_presale_amount \
+ a.l_sale_amount) = 0 order by a.l_workgroup_id, a.l_project_id, a.vc_stock_code" | head -1)"
[ -n "${PT_TOTAL:-}" ] || fail "no transferable position"
PT_DEST="$(query " select l_project_id from viduzezad2..projectgroup where l_workgroup_id = $PT_ACCOUNT \
and l_project_id <> $PT_SOURCE order by l_project_id" | head -1 | tr -d ' \t')"
pt_total() {
  query " select sum(l_current_amount) from viduzezad2..groupholderstock where l_project_id = $1 \
and l_workgroup_id = $PT_ACCOUNT and vc_stock_code = '$PT_CODE'" | head -1 | tr -d ' \t'
}
PT_DEST_BEFORE="$(pt_total "$PT_DEST")"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "263"
wait_state "^widget	cboWrkGrp	" "window 263"

STEP="263: choose account, projects and security"
choose cboWrkGrp "$PT_ACCOUNT"
choose cboSourceProject "$PT_SOURCE"
choose cboDisProject "$PT_DEST"
choose cboStkCode "$PT_CODE"
click_widget edtAmount
wait_state "^focus	edtAmount	" "the focus on the quantity"
expect_widget_text StaticText4 "${PT_TOTAL%%.*}"

STEP="263: type quantity, price and profit"
key ctrl+a
type_text 100; key Tab
wait_state "^focus	edtPrice	" "the focus on the price"
key ctrl+a
type_text 2; key Tab
expect_widget_text edtZjzy "200"
key Tab
wait_state "^focus	edtProfit	" "the focus on the profit"
key ctrl+a
type_text 0; key Tab
expect_widget_text StaticText6 "200.00"

STEP="263: confirm"
click_widget LumBitBtn1
wait_state "^modal	QMessageBox	[^	]*	操作成功！" "the success box"
key Return
wait_for 10 "the success box to close" no_modal
PT_SOURCE_AFTER="$(pt_total "$PT_SOURCE")"
PT_DEST_AFTER="$(pt_total "$PT_DEST")"
[ "${PT_SOURCE_AFTER%%.*}" = "$((${PT_TOTAL%%.*} - 100))" ] || fail "source holds $PT_SOURCE_AFTER, expected $PT_TOTAL - 100"
[ "${PT_DEST_AFTER%%.*}" = "$((${PT_DEST_BEFORE:-0} + 100))" ] || fail "destination holds $PT_DEST_AFTER, expected ${PT_DEST_BEFORE:-0} + 100"
echo "ui_check: 263 moved 100 of $PT_CODE on $PT_ACCOUNT from $PT_SOURCE to $PT_DEST"

STEP="263: close"
click_widget LumBitBtn2
pt_closed() { probe; ! grep -q "^widget	cboSourceProject	" <<<"$STATE"; }
wait_for 10 "window 263 to close" pt_closed
