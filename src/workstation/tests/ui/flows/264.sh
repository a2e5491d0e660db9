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

STEP="264: a stop honoured"
# Back again over every day since 1900: one click on 停止 and its 确定 end
# the run before its next day, with a box naming the last day done; the
# business date is never reached, so the account stays where it is.
choose cboSourceProject "$PT_DEST"
choose cboWrkGrp "$PT_ACCOUNT"
choose cboDisProject "$PT_SOURCE"
click_widget hedBeginDate
key ctrl+a
type_text 19000101
key Tab
click_widget hbbOK
wait_state "^modal	QMessageBox	[^	]*	是否要转移帐户${PT_ACCOUNT}从项目${PT_DEST}到项目${PT_SOURCE}" "the question"
PT_OK="$(awk -F'\t' '$1 == "button" && $2 ~ /^确定/ { print $3, $4; exit }' <<<"$STATE")"
click_at $PT_OK
wait_state "^widget	lblCount	[^	]*	[0-9]+	[0-9]+	1	1	[1-9][0-9,]* / [0-9,]+$" "the progress box counting days"
click_widget btnStop
wait_state "^modal	QMessageBox	[^	]*	确定要停止吗" "the stop question"
PT_OK="$(awk -F'\t' '$1 == "button" && $2 ~ /^确定/ { print $3, $4; exit }' <<<"$STATE")"
click_at $PT_OK
wait_state "^modal	QMessageBox	[^	]*	已停止：已完成[0-9,]+ / [0-9,]+，最后完成：[0-9]{8}$" "the stop box"
read -r PT_DONE PT_LAST <<<"$(sed -n 's/^modal\t[^\t]*\t[^\t]*\t已停止：已完成\([0-9,]*\) \/ [0-9,]*，最后完成：\([0-9]*\)$/\1 \2/p' <<<"$STATE" | tr -d ,)"
[ "$PT_LAST" = "$(date -d "19000101 + $((PT_DONE - 1)) days" +%Y%m%d)" ] || fail "$PT_DONE days done, but the last named is $PT_LAST"
key Return
wait_for 10 "the stop box to close" no_modal
PT_LINK="$(query " select count(*) from viduzezad2..projectgroup where l_project_id = $PT_DEST \
and l_workgroup_id = $PT_ACCOUNT" | head -1 | tr -d ' \t')"
[ "$PT_LINK" = "1" ] || fail "the stopped run moved account $PT_ACCOUNT out of project $PT_DEST"
echo "ui_check: 264 stopped after $PT_DONE days, the last $PT_LAST; account $PT_ACCOUNT stays in project $PT_DEST"

STEP="264: close"
click_widget hbbCancel
pt_closed() { probe; ! grep -q "^widget	lblRemark	" <<<"$STATE"; }
wait_for 10 "window 264 to close" pt_closed
