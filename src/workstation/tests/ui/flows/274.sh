# Window 274: a position correction file with one increase to book, run
# twice; the second run books nothing.
STEP="274: make the instruction file"
B4_ROW="$(query " select a.l_project_id, a.l_workgroup_id, a.vc_stock_code, a.vc_bind_seat, a.vc_stockholder_id, \
a.l_current_amount from viduzezad2..groupholderstock a, viduzezad2..stockcodes b, viduzezad2..workgroup w, \
viduzezad2..stockholder c where b.vc_stock_code = a.vc_stock_code and b.c_exchange_type = a.c_exchange_type \
and b.c_stock_type = '0' and w.l_workgroup_id = a.l_workgroup_id and w.c_workgroup_status = '1' \
and c.vc_stockholder_id = a.vc_stockholder_id and c.c_exchange_type = a.c_exchange_type \
and c.l_workgroup_id = a.l_workgroup_id and c.c_stockholder_status = '1' and c.vc_bind_seat = a.vc_bind_seat and a.c_bs = '' \
order by a.l_project_id, a.l_workgroup_id, a.vc_stock_code" | head -1)"
read -r B4_PROJECT B4_ACCOUNT B4_CODE B4_SEAT B4_HOLDER B4_BEFORE <<<"$B4_ROW"
[ -n "${B4_BEFORE:-}" ] || fail "no stock position to correct"
B4_FILE="$WORK/adjust274.dbf"
dbfcreate "${B4_FILE%.dbf}" -n amount 12 0 -s businflag 2 -n profit 14 2 -n cost 14 2 -s workgroup 10 \
  -s project 10 -s holder 20 -s istrade 2 -s stockcode 10 -s seat 10 -s remark 20 -n lxcost 14 2 \
  -n lxprofit 14 2 -s RETCODE 1 >/dev/null || fail "dbfcreate failed"
dbfadd "$B4_FILE" 100 1 0 1000 "$B4_ACCOUNT" "$B4_PROJECT" "$B4_HOLDER" "" "$B4_CODE" "$B4_SEAT" batch 0 0 "" \
  >/dev/null
b4_current() {
  query " select l_current_amount from viduzezad2..groupholderstock where l_project_id = $B4_PROJECT and \
l_workgroup_id = $B4_ACCOUNT and vc_stock_code = '$B4_CODE' and vc_bind_seat = '$B4_SEAT' and \
vc_stockholder_id = '$B4_HOLDER' and c_bs = ''" | head -1 | tr -d ' \t'
}
B4_BEFORE="$(b4_current)"

STEP="274: open from the menu"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "274"
wait_state "^widget	hbbPjStkFile	" "window 274"

STEP="274: choose the file"
click_widget hbbPjStkFile
wait_state "^modal	QFileDialog	" "the file dialog"
type_text "$B4_FILE"
key Return
wait_for 10 "the file dialog to close" no_modal
expect_widget_text lbCount "1"

STEP="274: run"
click_widget hbbPjStkOk
wait_state "^modal	QMessageBox	[^	]*	共有1笔.*处理1笔.*成功1笔" "the summary" 30
key Return
wait_for 10 "the summary to close" no_modal
B4_AFTER="$(b4_current)"
[ "$((B4_AFTER - B4_BEFORE))" -eq 100 ] || fail "position $B4_BEFORE -> $B4_AFTER, expected 100 more"

STEP="274: run again"
click_widget hbbPjStkOk
wait_state "^modal	QMessageBox	[^	]*	共有1笔.*处理0笔.*成功0笔" "the second summary" 30
key Return
wait_for 10 "the second summary to close" no_modal
[ "$(b4_current)" = "$B4_AFTER" ] || fail "the second run booked: $(b4_current)"
echo "ui_check: 274 added 100 of $B4_CODE for $B4_HOLDER ($B4_BEFORE -> $B4_AFTER), the second run booked nothing"

STEP="274: close"
click_widget hbbPjStkNo
b4_closed() { probe; ! grep -q "^widget	hbbPjStkFile	" <<<"$STATE"; }
wait_for 10 "window 274 to close" b4_closed
