# Window 292: type a project's current shares for today, see the echo,
# confirm with the mouse, and check the run-time asset record.

STEP="292: open from the menu"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "292"
wait_state "^widget	edtShareAmount	" "window 292"
probe
SH_PROJECT="$(widget cboProjectOrGroup 8 | awk '{ print $1 }')"
[ -n "$SH_PROJECT" ] || fail "no project chosen"

STEP="292: type the current shares"
click_widget edtShareAmount
wait_state "^focus	edtShareAmount	" "the focus on the current shares"
key ctrl+a
type_text 123456.78
key Tab
wait_state "^focus	edtInvestAsset	" "the focus on the current investment"
expect_widget_text StaticText4 "123,456.78"

STEP="292: confirm"
SH_CAPTIONS="$(captions)"
click_widget LumBitBtn1
wait_state "^modal	QMessageBox	[^	]*	确实要对项目/账号的投入数份额进行调整吗？" "the question"
YES="$(awk -F'\t' '$1 == "button" && $2 ~ /^是/ { print $3, $4; exit }' <<<"$STATE")"
[ -n "$YES" ] || fail "the question has no 是 button"
click_at $YES
wait_state "^modal	QMessageBox	[^	]*	操作成功！" "the success box"
key Return
wait_for 10 "the success box to close" no_modal
expect_captions "$SH_CAPTIONS"  # the success clears echoes, not captions
expect_widget_text edtShareAmount "123456.78"
expect_widget_text StaticText4 ""

STEP="292: the books"
SH_NOW="$(query " select en_share_amount from viduzezad2..projectasset where l_project_id = $SH_PROJECT" | head -1 | tr -d ' \t')"
[ "$SH_NOW" = "123456.78" ] || fail "project $SH_PROJECT shares $SH_NOW, expected 123456.78"

STEP="292: close"
click_widget LumBitBtn2
sh_gone() { probe; ! grep -q "^widget	edtShareAmount	" <<<"$STATE"; }
wait_for 10 "window 292 to close" sh_gone
