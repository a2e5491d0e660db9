# Window 281: query the first account's figures, overwrite 冻结资金 with the
# keyboard, answer the question, and check the figure on the screen and in
# the books; then close.

review_gone() { probe; ! grep -q "^widget	$1	" <<<"$STATE"; }

STEP="281: open from the menu"
click_widget date  # the window system gives the main window the keyboard
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "281"
wait_state "^widget	cboGroup	" "window 281"

STEP="281: query the account"
ACCOUNT281="$(query " select l_workgroup_id from viduzezad2..groupasset order by l_workgroup_id" | head -1)"
choose cboGroup "$ACCOUNT281"
click_widget LumBitBtn3
wait_state "^widget	LumBitBtn4	[^	]*	[0-9]+	[0-9]+	1	1	" "修改 enabled"

STEP="281: 其它资产 of 1e20 is refused"
OTHER281="$(query " select en_other_asset from viduzezad2..groupasset where l_workgroup_id = $ACCOUNT281" | head -1)"
click_widget edtGroup6
wait_state "^focus	edtGroup6	" "the focus on 其它资产"
key ctrl+a BackSpace
type_text 1e20
click_widget LumBitBtn4
wait_state "^modal	QMessageBox	[^	]*	其它资产不能大于10000000000.01！" "the range refusal"
key Return
wait_for 10 "the refusal box to close" no_modal
wait_state "^focus	edtGroup6	" "the focus kept on 其它资产"
[ "$(query " select en_other_asset from viduzezad2..groupasset where l_workgroup_id = $ACCOUNT281" | head -1)" \
  = "$OTHER281" ] || fail "1e20 reached en_other_asset of $ACCOUNT281"
key ctrl+a BackSpace
type_text "$(tr -d ' \t' <<<"$OTHER281")"
key Tab  # 其它资产 back to its stored figure

STEP="281: overwrite 冻结资金"
click_widget edtGroup1
wait_state "^focus	edtGroup1	" "the focus on 冻结资金"
key ctrl+a BackSpace
type_text 4321.5
click_widget LumBitBtn4
wait_state "^modal	QMessageBox	[^	]*	确实要进行本操作吗？" "the question"
YES="$(awk -F'\t' '$1 == "button" && $2 ~ /^是/ { print $3, $4; exit }' <<<"$STATE")"
[ -n "$YES" ] || fail "the question has no 是 button"
click_at $YES
wait_state "^modal	QMessageBox	[^	]*	修改完成！" "the done box"
key Return
wait_for 10 "the done box to close" no_modal
expect_widget_text stGroup1 "4,321.50"  # stored figures show with thousands separators

STEP="281: the books"
FROZEN281="$(query " select en_frozen_balance from viduzezad2..groupasset where l_workgroup_id = $ACCOUNT281" | head -1)"
awk -v v="$FROZEN281" 'BEGIN { exit !(v + 0 == 4321.5) }' || fail "en_frozen_balance of $ACCOUNT281 is $FROZEN281"
echo "ui_check: 281 overwrote 冻结资金 of $ACCOUNT281 with $FROZEN281"

STEP="281: close"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+w
wait_state "^item	2	全部关闭" "the window menu"
key a  # 全部关闭
wait_for 10 "window 281 to close" review_gone cboGroup
