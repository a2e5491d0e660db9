# Window 270: freeze 100.00 of an account's cash at account level.
STEP="270: open from the menu"
FZ_ACCOUNT="$(query " select a.l_workgroup_id from viduzezad2..groupasset a, viduzezad2..workgroup w \
where w.l_workgroup_id = a.l_workgroup_id and w.c_workgroup_status = '1' \
and a.en_current_balance - a.en_frozen_balance >= 1000 order by a.l_workgroup_id" | head -1 | tr -d ' \t')"
[ -n "$FZ_ACCOUNT" ] || fail "no account with free cash"
FZ_BEFORE="$(query " select en_frozen_balance from viduzezad2..groupasset where l_workgroup_id = $FZ_ACCOUNT" | head -1 | tr -d ' \t')"
fz_closed() { probe; ! grep -q "^widget	$1	" <<<"$STATE"; }
# A window left open before (260's flow keeps its window) is closed first.
if has "^widget	LumcboProject	"; then
  click_widget LumBitBtn2
  wait_for 10 "the window open before to close" fz_closed LumcboProject
fi
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "270"
wait_state "^widget	cboWrkGrp	" "window 270"

STEP="270: choose the account, type the amount"
choose cboWrkGrp "$FZ_ACCOUNT"
click_widget edtAmount
wait_state "^focus	edtAmount	" "the focus on the amount"
key ctrl+a
type_text 100
key Tab
wait_state "^focus	edtDQDate	" "the focus on the expiry"
expect_widget_text StaticText4 "100.00"

STEP="270: Return on 确定"
FZ_CAPTIONS="$(captions)"
# Tab on to the button (the leaves run their checks), then Return presses it.
fz_focus_left() { probe; [ "$(focused)" != "$1" ]; }
for _ in 1 2 3 4 5 6; do
  probe
  FZ_FOCUS="$(focused)"
  [ "$FZ_FOCUS" = LumBitBtn1 ] && break
  key Tab
  wait_for 10 "the focus to leave $FZ_FOCUS" fz_focus_left "$FZ_FOCUS"
done
[ "$FZ_FOCUS" = LumBitBtn1 ] || fail "Tab does not reach 确定 (the focus is on $FZ_FOCUS)"
key Return
wait_state "^modal	QMessageBox	[^	]*	操作成功！" "the success box"
key Return
wait_for 10 "the success box to close" no_modal
expect_captions "$FZ_CAPTIONS"  # the success clears echoes, not captions
FZ_AFTER="$(query " select en_frozen_balance from viduzezad2..groupasset where l_workgroup_id = $FZ_ACCOUNT" | head -1 | tr -d ' \t')"
awk -v a="$FZ_BEFORE" -v b="$FZ_AFTER" 'BEGIN { exit !((b - a) > 99.995 && (b - a) < 100.005) }' \
  || fail "frozen cash $FZ_BEFORE -> $FZ_AFTER, expected 100.00 more"
echo "ui_check: 270 froze 100.00 on $FZ_ACCOUNT ($FZ_BEFORE -> $FZ_AFTER)"

STEP="270: close"
click_widget LumBitBtn2
wait_for 10 "window 270 to close" fz_closed cboWrkGrp
