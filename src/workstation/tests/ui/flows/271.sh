# Window 271: on the demo's account the branch counter holds (it owes the
# counter 5,000.00), leaving the account asks the counter, the
# synchronisation dialog proposes freezing the difference, OK takes it into
# the window and the freeze books; check the record, then close.
ff_closed() { probe; ! grep -q "^widget	$1	" <<<"$STATE"; }

STEP="271: open from the menu"
read -r FF_PROJECT FF_ACCOUNT <<<"$(query " select g.l_project_id, g.l_workgroup_id from viduzezad2..projectgroup g, \
viduzezad2..workgroup w where w.l_workgroup_id = g.l_workgroup_id and w.l_workgroup_id = 10005 \
and w.vc_property like '%G%'" | head -1)"
[ -n "${FF_ACCOUNT:-}" ] || fail "no demo account 10005 held by the counter"
click_widget date  # the window system gives the main window the keyboard
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "271"
wait_state "^widget	cboProject	" "window 271"

STEP="271: choose project and account, the counter's dialog"
choose cboProject "$FF_PROJECT"
choose cboGroup "$FF_ACCOUNT"
click_widget edtAmount  # leaving the account asks the counter
wait_state "^modal	[^	]*	同步营业部可用资金" "the synchronisation dialog" 30
wait_state "^widget	Label3	[^	]*	[0-9]+	[0-9]+	1	1	差额为：-5,000.00$" "the difference -5,000.00"
click_widget btnOk
wait_for 10 "the dialog to close" no_modal
expect_widget_text edtAmount "5000.00"

STEP="271: confirm"
FF_CAPTIONS="$(captions)"
click_widget LumBitBtn1
wait_state "^modal	QMessageBox	[^	]*	操作成功！" "the success box"
key Return
wait_for 10 "the success box to close" no_modal
expect_captions "$FF_CAPTIONS"  # the success clears echoes, not captions
[ "$(query " select n = count(*) from viduzezad2..projectcashfrozendetail where l_project_id = $FF_PROJECT \
and l_workgroup_id = $FF_ACCOUNT and en_bail_balance = 5000 and c_cash_back_flag = '1' \
and vc_summary = '同步营业部可用资金'" | head -1 | tr -d ' \t')" = "1" ] \
  || fail "no freeze record of 5,000.00 on $FF_PROJECT/$FF_ACCOUNT"
echo "ui_check: 271 froze the counter's difference of 5,000.00 on $FF_ACCOUNT in $FF_PROJECT"

STEP="271: Tab out of the record grid"
# The grid swallows the keys of its own handler, but Tab and Shift+Tab
# leave it and the arrows move in it.
in_grid() { probe; grep -qE "^focus	[^	]*	QTreeView" <<<"$STATE"; }
out_of_grid() { probe; ! grep -qE "^focus	[^	]*	QTreeView" <<<"$STATE" && grep -qE "^focus	[A-Za-z]" <<<"$STATE"; }
click_widget dxlDJJDLst
wait_for 10 "the focus in the record grid" in_grid
key Down Up
wait_for 10 "the arrows to keep the focus in the grid" in_grid
key Tab
wait_for 10 "Tab to leave the record grid" out_of_grid
click_widget dxlDJJDLst
wait_for 10 "the focus back in the record grid" in_grid
key shift+Tab
wait_state "^focus	LumBitBtn2	" "Shift+Tab to leave the record grid for 取消"
echo "ui_check: 271's record grid let Tab and Shift+Tab out"

STEP="271: close"
click_widget LumBitBtn2
wait_for 10 "window 271 to close" ff_closed cboProject
