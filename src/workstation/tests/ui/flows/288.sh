# Window 288: an empty date refused with its box, then the position check on
# the project level with every row and the cash check, then close.

review_gone() { probe; ! grep -q "^widget	$1	" <<<"$STATE"; }

STEP="288: open from the menu"
click_widget date  # the window system gives the main window the keyboard
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "288"
wait_state "^widget	edtdate	" "window 288"

STEP="288: an empty date"
click_widget edtdate
wait_state "^focus	edtdate	" "the focus on the date"
DATE288="$(widget edtdate 8)"
key ctrl+a BackSpace
click_widget LumBitBtn1
wait_state "^modal	QMessageBox	[^	]*	请输入需要查询日期!" "the date box"
key Return
wait_for 10 "the date box to close" no_modal
click_widget edtdate
type_text "$DATE288"

STEP="288: the position check, every row"
click_widget cbstock  # untick "只显示不平"
click_widget LumBitBtn1
wait_state "^focus	LumBitBtn1	" "the focus on 查询"  # the probe answers after the query ran
no_modal || fail "a box after the position check: $(grep '^modal' <<<"$STATE")"
probe picture

STEP="288: close"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+w
wait_state "^item	2	全部关闭" "the window menu"
key a  # 全部关闭
wait_for 10 "window 288 to close" review_gone edtdate
