# Window 291: type a project's interest for today, see it in capitals,
# confirm with the mouse, and check the run-time asset record.

STEP="291: open from the menu"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "291"
wait_state "^widget	edtInterest	" "window 291"
probe
LX_PROJECT="$(widget cboProjectOrGroup 8 | awk '{ print $1 }')"
[ -n "$LX_PROJECT" ] || fail "no project chosen"

STEP="291: type the interest"
click_widget edtInterest
wait_state "^focus	edtInterest	" "the focus on the interest"
key ctrl+a
type_text 321.5
key Tab
wait_state "^focus	LumedtDate	" "the focus on the date"
expect_widget_text StaticText2 "叁佰贰拾壹元伍角"

STEP="291: confirm"
LX_CAPTIONS="$(captions)"
click_widget LumBitBtn1
wait_state "^modal	QMessageBox	[^	]*	确实要对项目/账号的利息进行调整吗？" "the question"
YES="$(awk -F'\t' '$1 == "button" && $2 ~ /^是/ { print $3, $4; exit }' <<<"$STATE")"
[ -n "$YES" ] || fail "the question has no 是 button"
click_at $YES
wait_state "^modal	QMessageBox	[^	]*	操作成功！" "the success box"
key Return
wait_for 10 "the success box to close" no_modal
expect_captions "$LX_CAPTIONS"  # the success clears echoes, not captions
wait_state "^focus	cboProjectOrGroup	" "the focus on the project"

STEP="291: the books"
LX_NOW="$(query " select en_interest_asset from viduzezad2..projectasset where l_project_id = $LX_PROJECT" | head -1 | tr -d ' \t')"
[ "$LX_NOW" = "321.5" ] || fail "project $LX_PROJECT interest $LX_NOW, expected 321.5"

STEP="291: close"
click_widget LumBitBtn2
lx_gone() { probe; ! grep -q "^widget	edtInterest	" <<<"$STATE"; }
wait_for 10 "window 291 to close" lx_gone
