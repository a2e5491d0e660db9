# Window 289: initialise the first asset group again (it is selected on
# opening and already generated), answer the question, and check the group's
# figures of the business date in the books, then close.

review_gone() { probe; ! grep -q "^widget	$1	" <<<"$STATE"; }

STEP="289: open from the menu"
click_widget date  # the window system gives the main window the keyboard
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "289"
wait_state "^widget	hbtnCreateInfo	" "window 289"

STEP="289: initialise the first group"
click_widget hbtnCreateInfo
wait_state "^modal	QMessageBox	[^	]*	该资产组已经初始化，是否重新初始化" "the question"
OK289="$(awk -F'\t' '$1 == "button" && ($2 ~ /^确定/ || $2 ~ /^OK/) { print $3, $4; exit }' <<<"$STATE")"
[ -n "$OK289" ] || fail "the question has no 确定 button: $(grep '^button' <<<"$STATE")"
click_at $OK289
wait_state "^modal	QMessageBox	[^	]*	资产组初始化完成" "the done box"
key Return
wait_for 10 "the done box to close" no_modal

STEP="289: the books"
BDATE="$(query " select l_init_date from viduzezad2..systeminfo" | head -1)"
[ "$(query " select n = count(*) from lumwinhis2..assetgroupasset where l_assetgroup_id = 1 and \
l_date = $BDATE" | head -1)" = "1" ] || fail "no figures of group 1 on $BDATE"

STEP="289: close"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+w
wait_state "^item	2	全部关闭" "the window menu"
key a  # 全部关闭
wait_for 10 "window 289 to close" review_gone hbtnCreateInfo
