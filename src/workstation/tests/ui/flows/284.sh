# Window 284: tick a bond with the keyboard, widen the interval, compute its
# yield and check that the server stored it, then close it with Esc.

review_gone() { probe; ! grep -q "^widget	$1	" <<<"$STATE"; }

STEP="284: open from the menu"
click_widget date  # the window system gives the main window the keyboard
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "284"
wait_state "^widget	chk1	" "window 284"

STEP="284: tick a bond and compute"
RATED_BEFORE="$(query " select vc_stock_code, en_nbsyl, en_bzc from viduzezad2..tempdatonggz2 order by vc_stock_code")"
click_widget chk1
wait_state "^focus	chk1	" "the focus on the bond list"
key space
click_widget LumEdit1
key ctrl+a
type_text 0
click_widget LumEdit2
key ctrl+a
type_text 60
click_widget LumBitBtn1
wait_state "^focus	LumBitBtn1	" "the focus on 开始计算"  # the probe answers after the loop ran
no_modal || fail "a box after the computation: $(grep '^modal' <<<"$STATE")"
probe picture

STEP="284: the books"
RATED_AFTER="$(query " select vc_stock_code, en_nbsyl, en_bzc from viduzezad2..tempdatonggz2 order by vc_stock_code")"
[ "$RATED_AFTER" != "$RATED_BEFORE" ] || fail "the computed yield was not stored"

STEP="284: Esc closes it"
click_widget chk1
wait_state "^focus	chk1	" "the focus on the bond list"
key Escape
wait_for 10 "window 284 to close on Esc" review_gone chk1
no_modal || fail "a box after Esc: $(grep '^modal' <<<"$STATE")"  # no 页面设置
