# Window 276: tick a project and its one own-account (check combos ticked with
# the mouse), calculate the settlement reserve, freeze it, check the books,
# cancel the freeze from the list and check the books again, then close.
# The demo holds last month's buys of the employee accounts, so the reserve
# is above 0.
bk_closed() { probe; ! grep -q "^widget	$1	" <<<"$STATE"; }
# Opens check combo `name`, ticks the row `value` with one click and closes
# the list with Esc.
tick() {
  click_widget "$1"
  wait_for 10 "a list showing $2" has "^item	[0-9]+	$2( |	)"
  local line
  line="$(awk -F'\t' -v v="$2" '$1 == "item" && ($3 == v || index($3, v " ") == 1) { print $4, $5; exit }' <<<"$STATE")"
  click_at $line
  key Escape
  wait_for 10 "the list of $1 to close" no_list
}
yes_button() { awk -F'\t' '$1 == "button" && ($2 ~ /^是/ || $2 ~ /^&?Yes/) { print $3, $4; exit }' <<<"$STATE"; }

STEP="276: the account"
read -r BK_PROJECT BK_ACCOUNT <<<"$(query " select g.l_project_id, g.l_workgroup_id from viduzezad2..projectgroup g, \
viduzezad2..workgroup w, viduzezad2..departmentinfo d, viduzezad2..opprojects o, viduzezad2..opworkgroups p \
where w.l_workgroup_id = g.l_workgroup_id and d.l_department_no = w.l_department_no and \
d.c_department_kind = '0' and w.c_workgroup_status = '1' and o.l_op_code = 1001 \
and o.l_project_id = g.l_project_id and p.l_op_code = 1001 and p.l_workgroup_id = g.l_workgroup_id and \
(select count(*) from viduzezad2..projectgroup x, viduzezad2..workgroup y, viduzezad2..departmentinfo z \
where x.l_project_id = g.l_project_id and y.l_workgroup_id = x.l_workgroup_id and z.l_department_no = \
y.l_department_no and z.c_department_kind = '0' and y.c_workgroup_status = '1') = 1 \
order by g.l_project_id" | head -1)"
[ -n "${BK_ACCOUNT:-}" ] || fail "no project with one own account"

STEP="276: open from the menu"
click_widget date  # the window system gives the main window the keyboard
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "276"
wait_state "^widget	hcmbProject	" "window 276"

STEP="276: the list takes a click while no project is ticked"
wait_state "^focus	hcmbProject	" "the focus on the project"
click_widget dxlDJJDLst
bk_left_project() { probe; [ "$(focused)" != hcmbProject ]; }
wait_for 10 "the focus to leave the empty project for the list" bk_left_project
no_modal || fail "a box for the empty project: $(grep '^modal' <<<"$STATE")"

STEP="276: tick project and account, calculate"
tick hcmbProject "$BK_PROJECT"
wait_state "^widget	hcmbProject	[^	]*	[0-9]+	[0-9]+	1	1	$BK_PROJECT [^,]+$" "the project combo showing its one tick"
tick hcmbWorkgroup "$BK_ACCOUNT"
click_widget hbbCal
wait_state "^widget	hbbOk	[^	]*	[0-9]+	[0-9]+	1	" "确定 enabled after the calculation"

STEP="276: freeze"
click_widget hbbOk
wait_state "^modal	QMessageBox	[^	]*	是否开始进行备付金冻结？" "the question"
YES="$(yes_button)"
[ -n "$YES" ] || fail "the question has no 是 button: $(grep '^button' <<<"$STATE")"
click_at $YES
wait_state "^modal	QMessageBox	[^	]*	备付金冻结操作成功！" "the success box"
key Return
wait_for 10 "the success box to close" no_modal
BK_FROZEN="$(query " select en_bail_balance from viduzezad2..projectcashfrozendetail where l_project_id = $BK_PROJECT \
and l_workgroup_id = $BK_ACCOUNT and vc_summary = '备付金冻结' and c_cash_back_flag = '1'" | head -1 | tr -d ' \t')"
awk -v a="$BK_FROZEN" 'BEGIN { exit !(a > 0) }' || fail "no reserve freeze above 0 on $BK_PROJECT/$BK_ACCOUNT: $BK_FROZEN"
echo "ui_check: 276 froze a reserve of $BK_FROZEN on $BK_PROJECT/$BK_ACCOUNT"

STEP="276: cancel it from the list"
probe
BK_X="$(widget dxlDJJDLst 4)"
BK_Y="$(( $(widget btnCancel 5) + 48 ))"  # the list's first row, below the button bar and the header
click_at "$BK_X" "$BK_Y"
wait_state "^widget	btnCancel	[^	]*	[0-9]+	[0-9]+	1	" "冻结取消 enabled"
click_widget btnCancel
wait_state "^modal	QMessageBox	[^	]*	确实要取消此业务吗？" "the cancel question"
YES="$(yes_button)"
click_at $YES
wait_state "^modal	QMessageBox	[^	]*	操作成功！" "the cancel's success box"
key Return
wait_for 10 "the success box to close" no_modal
[ "$(query " select c_cash_back_flag from viduzezad2..projectcashfrozendetail where l_project_id = $BK_PROJECT \
and l_workgroup_id = $BK_ACCOUNT and vc_summary = '备付金冻结'" | head -1 | tr -d ' \t')" = "2" ] \
  || fail "the reserve freeze on $BK_PROJECT/$BK_ACCOUNT was not cancelled"

STEP="276: close"
click_widget hbbNo
wait_for 10 "window 276 to close" bk_closed hcmbProject
