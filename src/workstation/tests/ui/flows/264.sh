# Window 264: move an active account to a project it is not linked to, for
# the business date.
STEP="264: open from the menu"
PT_SOURCE="$(query " select min(p.l_project_id) from viduzezad2..projectgroup p, viduzezad2..workgroup w \
where w.l_workgroup_id = p.l_workgroup_id and w.c_workgroup_status = '1'" | head -1 | tr -d ' \t')"
PT_ACCOUNT="$(query " select min(p.l_workgroup_id) from viduzezad2..projectgroup p, viduzezad2..workgroup w \
where w.l_workgroup_id = p.l_workgroup_id and w.c_workgroup_status = '1' and p.l_project_id = $PT_SOURCE" \
  | head -1 | tr -d ' \t')"
PT_DEST="$(query " select min(l_project_id) from viduzezad2..project where l_project_id not in \
(select l_project_id from viduzezad2..projectgroup where l_workgroup_id = $PT_ACCOUNT)" | head -1 | tr -d ' \t')"
[ -n "$PT_ACCOUNT" ] && [ -n "$PT_DEST" ] || fail "no account and destination project to move it to"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "264"
wait_state "^modal	QMessageBox	[^	]*	请在日终清算后使用此功能" "the opening hint"
key Return
wait_for 10 "the hint to close" no_modal
wait_state "^widget	lblRemark	" "window 264"

STEP="264: choose source, account and destination"
choose cboSourceProject "$PT_SOURCE"
choose cboWrkGrp "$PT_ACCOUNT"
choose cboDisProject "$PT_DEST"

STEP="264: confirm"
PT_CAPTIONS="$(captions)"
click_widget hbbOK
wait_state "^modal	QMessageBox	[^	]*	是否要转移帐户${PT_ACCOUNT}从项目${PT_SOURCE}到项目${PT_DEST}" "the question"
PT_OK="$(awk -F'\t' '$1 == "button" && $2 ~ /^确定/ { print $3, $4; exit }' <<<"$STATE")"
[ -n "$PT_OK" ] || fail "the question has no 确定 button: $(grep '^button' <<<"$STATE")"
click_at $PT_OK
wait_state "^modal	QMessageBox	[^	]*	操作成功！" "the success box" 30
key Return
wait_for 10 "the success box to close" no_modal
expect_captions "$PT_CAPTIONS"  # the success clears echoes, not captions
PT_LINK="$(query " select count(*) from viduzezad2..projectgroup where l_project_id = $PT_DEST \
and l_workgroup_id = $PT_ACCOUNT" | head -1 | tr -d ' \t')"
[ "$PT_LINK" = "1" ] || fail "account $PT_ACCOUNT is not linked to project $PT_DEST after the move"
echo "ui_check: 264 moved account $PT_ACCOUNT from project $PT_SOURCE to $PT_DEST"

STEP="264: close"
click_widget hbbCancel
pt_closed() { probe; ! grep -q "^widget	lblRemark	" <<<"$STATE"; }
wait_for 10 "window 264 to close" pt_closed
