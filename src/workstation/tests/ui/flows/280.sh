# Window 280: a reviewed deposit of 100.00 on the first account of the first
# project, reviewer 1002 typing code and password in 操作员复核.
STEP="280: open from the command box by a part of its title"
click_widget date
wait_for 10 "the main window active" has "^active	"
key ctrl+k
wait_state "^focus	commandBox	" "the focus in the command box"
type_text "存取"
wait_state "^item	0	280  帐号资金存取	" "the command box listing 280"
key Return
wait_state "^widget	dxTlZJCQPrint	" "window 280"
probe
CQ_PROJECT="$(widget cboProject 8 | cut -d' ' -f1)"
[ -n "$CQ_PROJECT" ] || fail "no project selected in 280"

STEP="280: choose the account, type the amount"
click_widget cboWorkgroup  # leaves the project: its accounts are listed
CQ_ACCOUNT="$(query " select min(p.l_workgroup_id) from viduzezad2..projectgroup p, viduzezad2..workgroup w \
where w.l_workgroup_id = p.l_workgroup_id and w.c_workgroup_status = '1' and p.l_project_id = $CQ_PROJECT" \
  | head -1 | tr -d ' \t')"
click_item "$CQ_ACCOUNT"
choose cboDirect "20300"

STEP="280: an amount of 1e20 is refused at the edit"
CQ_ROWS="$(query " select count(*) from viduzezad2..currents where l_workgroup_id = $CQ_ACCOUNT" \
  | head -1 | tr -d ' \t')"
click_widget edtAmount
wait_state "^focus	edtAmount	" "the focus on the amount"
key ctrl+a
type_text 1e20
key Tab
wait_state "^modal	QMessageBox	[^	]*	发生金额不能大于10000000000.01！" "the range refusal of 1e20"
key Return
wait_for 10 "the refusal box to close" no_modal
wait_state "^focus	edtAmount	" "the focus kept on the amount"
expect_widget_text StaticText4 ""
click_widget LumBitBtn1  # the confirm checks the amount again
wait_state "^modal	QMessageBox	[^	]*	发生金额不能大于10000000000.01！" "the confirm's range refusal"
key Return
wait_for 10 "the refusal box to close" no_modal
wait_state "^focus	edtAmount	" "the focus kept on the amount"
[ "$(query " select count(*) from viduzezad2..currents where l_workgroup_id = $CQ_ACCOUNT" \
  | head -1 | tr -d ' \t')" = "$CQ_ROWS" ] || fail "1e20 reached the books of $CQ_ACCOUNT"

STEP="280: type the amount"
click_widget edtAmount
wait_state "^focus	edtAmount	" "the focus on the amount"
key ctrl+a
type_text 100
key Tab
wait_state "^focus	edtSummary	" "the focus on the remark"
expect_widget_text StaticText4 "100.00"
CQ_BEFORE="$(query " select count(*) from viduzezad2..currents where l_workgroup_id = $CQ_ACCOUNT \
and l_busin_flag = 20300 and vc_summary = '复核柜员1002:'" | head -1 | tr -d ' \t')"

STEP="280: book with the review"
CQ_CAPTIONS="$(captions)"
click_widget LumBitBtn1
wait_state "^focus	LumedtOpCode	" "the review dialog"
type_text 1002
key Tab
wait_state "^focus	LumedtPass	" "the focus on the password"
expect_widget_text stOpName "复核员甲"
type_text 135790
click_widget btnOK
wait_state "^modal	QMessageBox	[^	]*	操作成功！" "the success box"
key Return
# The voucher goes to the default printer; without one its error box shows.
cq_settled() {
  probe
  if grep -q "^modal	QMessageBox	[^	]*	没有可用的打印机" <<<"$STATE"; then key Return; return 1; fi
  ! grep -q '^modal' <<<"$STATE"
}
wait_for 15 "the boxes to close" cq_settled
CQ_AFTER="$(query " select count(*) from viduzezad2..currents where l_workgroup_id = $CQ_ACCOUNT \
and l_busin_flag = 20300 and en_occur_balance = 100 and vc_summary = '复核柜员1002:'" | head -1 | tr -d ' \t')"
[ "$CQ_AFTER" -gt "$CQ_BEFORE" ] || fail "no reviewed deposit of 100.00 on $CQ_ACCOUNT"
echo "ui_check: 280 booked a reviewed deposit of 100.00 on $CQ_PROJECT/$CQ_ACCOUNT"
expect_captions "$CQ_CAPTIONS"  # the success clears echoes, not captions

STEP="280: close"
click_widget LumBitBtn2
cq_closed() { probe; ! grep -q "^widget	dxTlZJCQPrint	" <<<"$STATE"; }
wait_for 10 "window 280 to close" cq_closed

STEP="280: the start page lists the booking just made"
CQ_SERIAL="$(query " select max(l_serial_no) from viduzezad2..currents where l_workgroup_id = $CQ_ACCOUNT \
and l_busin_flag = 20300 and en_occur_balance = 100 and vc_summary = '复核柜员1002:'" | head -1 | tr -d ' \t')"
[ -n "$CQ_SERIAL" ] || fail "no serial of the deposit on $CQ_ACCOUNT"
click_widget startPageButton
wait_state "^widget	startBookingsNote	QLabel	[0-9]+	[0-9]+	1	1	共[0-9]+笔" "the operator's bookings read on the start page"
# The newest booking first: the deposit, copied with Ctrl+C.
click_widget startBookings
key Home ctrl+c
if command -v xclip >/dev/null; then
  cq_copied() { CQ_COPY="$(xclip -o -selection clipboard 2>/dev/null)"; [ "$(wc -l <<<"$CQ_COPY")" -ge 2 ]; }
  wait_for 5 "the copied booking on the clipboard" cq_copied
  [ "$CQ_COPY" = "流水号	功能	帐号	发生金额
$CQ_SERIAL	20300	$CQ_ACCOUNT	100.00" ] \
    || fail "the newest booking on the start page is not deposit $CQ_SERIAL of 100.00 on $CQ_ACCOUNT: $CQ_COPY"
else
  echo "ui_check: xclip is not installed (scripts/setup installs it); the booking's row is not read"
fi
wait_state "^widget	startRecent1	QPushButton	.*	280  " "280 first among the windows last used"
echo "ui_check: the start page lists deposit $CQ_SERIAL of 100.00 on $CQ_ACCOUNT, and 280 among the windows last used"

STEP="280: the booking opens its window"
key Return
wait_state "^widget	dxTlZJCQPrint	" "window 280 opened from the booking on the start page"
click_widget LumBitBtn2
wait_for 10 "window 280 to close" cq_closed
echo "ui_check: Enter on deposit $CQ_SERIAL on the start page opened 280 again"
