# Window 282: settle and post the interest of the first active account of
# the first project (direction 3).
STEP="282: open from the menu"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "282"
wait_state "^widget	chkBatch	" "window 282"
probe
FI_PROJECT="$(widget cboProject 8 | cut -d' ' -f1)"
[ -n "$FI_PROJECT" ] || fail "no project selected in 282"

STEP="282: choose account and direction"
click_widget cboWorkgroup  # leaves the project: its accounts are listed
FI_ACCOUNT="$(query " select min(p.l_workgroup_id) from viduzezad2..projectgroup p, viduzezad2..workgroup w \
where w.l_workgroup_id = p.l_workgroup_id and w.c_workgroup_status = '1' and p.l_project_id = $FI_PROJECT" \
  | head -1 | tr -d ' \t')"
click_item "$FI_ACCOUNT"
choose cboDirect "3"
wait_state "^widget	StaticText6	[^	]*	[0-9]+	[0-9]+	[01]	[01]	[0-9.]+$" "the previews"

STEP="282: run"
click_widget btnOK
wait_state "^modal	QMessageBox	[^	]*	确定对帐号" "the question"
FI_YES="$(awk -F'\t' '$1 == "button" && $2 ~ /^是/ { print $3, $4; exit }' <<<"$STATE")"
[ -n "$FI_YES" ] || fail "the question has no 是 button"
click_at $FI_YES
wait_state "^modal	QMessageBox	[^	]*	利息结算成功！" "the settlement box"
key Return
wait_state "^modal	QMessageBox	[^	]*	利息入帐成功！" "the posting box"
key Return
wait_for 10 "the boxes to close" no_modal
FI_LEFT="$(query " select en_interest + en_integral from viduzezad2..projectgroup where l_project_id = $FI_PROJECT \
and l_workgroup_id = $FI_ACCOUNT" | head -1 | tr -d ' \t')"
awk -v v="$FI_LEFT" 'BEGIN { exit !(v + 0 == 0) }' || fail "interest left on $FI_PROJECT/$FI_ACCOUNT: $FI_LEFT"
echo "ui_check: 282 settled and posted the interest of $FI_PROJECT/$FI_ACCOUNT"

STEP="282: close"
click_widget btnCancel
fi_closed() { probe; ! grep -q "^widget	chkBatch	" <<<"$STATE"; }
wait_for 10 "window 282 to close" fi_closed
