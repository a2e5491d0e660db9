# Window 275: a stock freeze file made the day before, with one record to
# book and one marked before, run twice; the second run books nothing. Then
# record 1's mark is cleared, as a reply lost after its booking leaves it:
# the third run answers it as booked before and books nothing either.
STEP="275: make the instruction file"
B5_ROW="$(query " select a.l_project_id, a.l_workgroup_id, a.vc_stock_code, a.vc_bind_seat, a.vc_stockholder_id \
from viduzezad2..groupholderstock a, viduzezad2..stockcodes b, viduzezad2..workgroup w, viduzezad2..stockholder c \
where b.vc_stock_code = a.vc_stock_code and b.c_exchange_type = a.c_exchange_type and b.c_stock_type = '0' \
and w.l_workgroup_id = a.l_workgroup_id and w.c_workgroup_status = '1' and c.vc_stockholder_id = a.vc_stockholder_id \
and c.c_exchange_type = a.c_exchange_type and c.l_workgroup_id = a.l_workgroup_id and c.c_stockholder_status = '1' and c.vc_bind_seat = a.vc_bind_seat \
and a.c_bs = '' and a.l_current_amount - a.l_frozen_amount >= 1000 order by a.l_project_id, a.l_workgroup_id, \
a.vc_stock_code" | head -1)"
read -r B5_PROJECT B5_ACCOUNT B5_CODE B5_SEAT B5_HOLDER <<<"$B5_ROW"
[ -n "$B5_HOLDER" ] || fail "no stock position to freeze"
B5_FILE="$WORK/freeze275.dbf"
dbfcreate "${B5_FILE%.dbf}" -n amount 12 0 -s businFlag 2 -s workgroup 10 -s project 10 -s holder 20 -s seat 10 \
  -s stockcode 10 -n dqr 8 0 -s remark 20 -s RETCODE 1 >/dev/null || fail "dbfcreate failed"
B5_TODAY="${LUM_TODAY:0:8}"
B5_EXPIRY="$(date -d "$B5_TODAY +30 days" +%Y%m%d)"
dbfadd "$B5_FILE" 70 1 "$B5_ACCOUNT" "$B5_PROJECT" "$B5_HOLDER" "$B5_SEAT" "$B5_CODE" "$B5_EXPIRY" batch "" >/dev/null
dbfadd "$B5_FILE" 80 1 "$B5_ACCOUNT" "$B5_PROJECT" "$B5_HOLDER" "$B5_SEAT" "$B5_CODE" "$B5_EXPIRY" "done" 1 >/dev/null
# Writes `bytes` (backslash escapes expanded) at byte `offset` of the file,
# in place.
b5_poke() { printf '%b' "$2" | dd of="$B5_FILE" bs=1 seek="$1" conv=notrunc status=none; }
# The header's last-update date: the day before the business date.
read -r B5_Y B5_M B5_D <<<"$(date -d "$B5_TODAY -1 day" '+%Y %-m %-d')"
b5_poke 1 "$(printf '\\0%03o\\0%03o\\0%03o' $((B5_Y - 1900)) "$B5_M" "$B5_D")"
# RETCODE is the last field, one byte: record 1's is the byte before record 2.
B5_HEADER_LENGTH="$(od -An -tu2 -j8 -N2 "$B5_FILE" | tr -d ' ')"
B5_RECORD_LENGTH="$(od -An -tu2 -j10 -N2 "$B5_FILE" | tr -d ' ')"
B5_MARK1=$((B5_HEADER_LENGTH + B5_RECORD_LENGTH - 1))
b5_frozen() {
  query " select l_frozen_amount from viduzezad2..groupholderstock where l_project_id = $B5_PROJECT and \
l_workgroup_id = $B5_ACCOUNT and vc_stock_code = '$B5_CODE' and vc_bind_seat = '$B5_SEAT' and \
vc_stockholder_id = '$B5_HOLDER' and c_bs = ''" | head -1 | tr -d ' \t'
}
B5_BEFORE="$(b5_frozen)"

STEP="275: open from the menu"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "275"
wait_state "^widget	hbbPjStkFile	" "window 275"

STEP="275: choose the file"
click_widget hbbPjStkFile
wait_state "^modal	QFileDialog	" "the file dialog"
type_text "$B5_FILE"
key Return
wait_for 10 "the file dialog to close" no_modal
expect_widget_text lbCount "2"

STEP="275: run"
click_widget hbbPjStkOk
wait_state "^modal	QMessageBox	[^	]*	共有2笔.*处理1笔.*成功1笔" "the summary" 30
key Return
wait_for 10 "the summary to close" no_modal
B5_AFTER="$(b5_frozen)"
[ "$((B5_AFTER - B5_BEFORE))" -eq 70 ] || fail "frozen quantity $B5_BEFORE -> $B5_AFTER, expected 70 more"
"$BIN/lumfile" "$B5_FILE" | awk -F'\t' '{ print $NF }' | tr '\n' ' ' | grep -q '^1 1 $' ||
  fail "the marks: $("$BIN/lumfile" "$B5_FILE")"

STEP="275: run again"
click_widget hbbPjStkOk
wait_state "^modal	QMessageBox	[^	]*	共有2笔.*处理0笔.*成功0笔" "the second summary" 30
key Return
wait_for 10 "the second summary to close" no_modal
[ "$(b5_frozen)" = "$B5_AFTER" ] || fail "the second run booked: $(b5_frozen)"

STEP="275: run again after a lost reply"
b5_poke "$B5_MARK1" " "
"$BIN/lumfile" "$B5_FILE" | awk -F'\t' '{ print $NF }' | tr '\n' ' ' | grep -q '^ 1 $' ||
  fail "record 1's mark not cleared: $("$BIN/lumfile" "$B5_FILE")"
click_widget hbbPjStkOk
wait_state "^modal	QMessageBox	[^	]*	共有2笔.*处理1笔.*成功1笔.*此前已记账1笔" "the third summary" 30
key Return
wait_for 10 "the third summary to close" no_modal
[ "$(b5_frozen)" = "$B5_AFTER" ] || fail "the run after the lost reply booked: $(b5_frozen)"
"$BIN/lumfile" "$B5_FILE" | awk -F'\t' '{ print $NF }' | tr '\n' ' ' | grep -q '^1 1 $' ||
  fail "the marks after the third run: $("$BIN/lumfile" "$B5_FILE")"
echo "ui_check: 275 froze 70 of $B5_CODE for $B5_HOLDER ($B5_BEFORE -> $B5_AFTER), the second run and the run after a lost reply booked nothing"

STEP="275: close"
click_widget hbbPjStkNo
b5_closed() { probe; ! grep -q "^widget	hbbPjStkFile	" <<<"$STATE"; }
wait_for 10 "window 275 to close" b5_closed
