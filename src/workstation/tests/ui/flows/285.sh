# Window 285: grant operator 1001 an extra daily volume of type 4 for today
# with the mouse and the keyboard, answer the question, and check the control
# row on the screen and in the books.

review_gone() { probe; ! grep -q "^widget	$1	" <<<"$STATE"; }

STEP="285: open from the menu"
click_widget date  # the window system gives the main window the keyboard
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "285"
wait_state "^widget	cboWatchId	" "window 285"

STEP="285: choose the control row"
GRANT_BEFORE="$(query " select en_ext_value from viduzezad2..riskcontrol where l_watch_id = 4 and c_watch_type = '4' \
and l_account_no = 1001" | head -1)"
choose cboWatchType "4"
choose cboAccount "1001"
expect_widget_text stxtAccount "1001"

STEP="285: type the amount and grant"
click_widget hedValue
wait_state "^focus	hedValue	" "the focus on the amount"
type_text 5000
key Tab
expect_widget_text stxtUpperValue "伍仟元整"
click_widget btnOk
wait_state "^modal	QMessageBox	[^	]*	操作员 .*确认授权？" "the question"
YES="$(awk -F'\t' '$1 == "button" && $2 ~ /^是/ { print $3, $4; exit }' <<<"$STATE")"
[ -n "$YES" ] || fail "the question has no 是 button"
click_at $YES
wait_for 10 "the question to close" no_modal
expect_widget_text stxtExtendValue "5,000.00"

STEP="285: the books"
GRANT_AFTER="$(query " select en_ext_value from viduzezad2..riskcontrol where l_watch_id = 4 and c_watch_type = '4' \
and l_account_no = 1001" | head -1)"
[ "${GRANT_AFTER%%.*}" = "$((${GRANT_BEFORE%%.*} + 5000))" ] || fail "en_ext_value $GRANT_BEFORE -> $GRANT_AFTER"
[ "$(query " select n = count(*) from viduzezad2..impowerjour where l_impower_operator = 1001 and \
en_ext_value = 5000" | head -1)" = "1" ] || fail "no journal line of the grant"

STEP="285: close"
click_widget btnCancel
wait_for 10 "window 285 to close" review_gone cboWatchId
