# Window 271: freeze 100.00 of an account's cash in a project (an account of
# a department the branch counter does not hold, so no counter is asked),
# check the record in the books, then close.
ff_closed() { probe; ! grep -q "^widget	$1	" <<<"$STATE"; }

STEP="271: open from the menu"
read -r FF_PROJECT FF_ACCOUNT <<<"$(query " select g.l_project_id, g.l_workgroup_id from viduzezad2..projectgroup g, \
viduzezad2..workgroup w, viduzezad2..departmentinfo d, viduzezad2..opprojects o where w.l_workgroup_id = \
g.l_workgroup_id and d.l_department_no = w.l_department_no and d.c_department_kind = '0' and \
w.c_workgroup_status = '1' and o.l_op_code = 1001 and o.l_project_id = g.l_project_id and \
g.en_current_balance - g.en_frozen_balance >= 1000 order by g.l_project_id, g.l_workgroup_id" | head -1)"
[ -n "${FF_ACCOUNT:-}" ] || fail "no account of a department outside the counter with free cash"
click_widget date  # the window system gives the main window the keyboard
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "271"
wait_state "^widget	cboProject	" "window 271"

STEP="271: choose project and account, type the amount"
choose cboProject "$FF_PROJECT"
choose cboGroup "$FF_ACCOUNT"
click_widget edtAmount
wait_state "^focus	edtAmount	" "the focus on the amount"
key ctrl+a
type_text 100
key Tab
wait_state "^focus	edtDQDate	" "the focus on the expiry"
expect_widget_text StaticText4 "100.00"

STEP="271: confirm"
click_widget LumBitBtn1
wait_state "^modal	QMessageBox	[^	]*	操作成功！" "the success box"
key Return
wait_for 10 "the success box to close" no_modal
[ "$(query " select n = count(*) from viduzezad2..projectcashfrozendetail where l_project_id = $FF_PROJECT \
and l_workgroup_id = $FF_ACCOUNT and en_bail_balance = 100 and c_cash_back_flag = '1'" | head -1 | tr -d ' \t')" = "1" ] \
  || fail "no freeze record of 100.00 on $FF_PROJECT/$FF_ACCOUNT"
echo "ui_check: 271 froze 100.00 of $FF_ACCOUNT in $FF_PROJECT"

STEP="271: close"
click_widget LumBitBtn2
wait_for 10 "window 271 to close" ff_closed cboProject
