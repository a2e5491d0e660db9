#!/usr/bin/env bash
# The real-input check: the workstation on its own X display (Xvfb), driven
# by xdotool as an operator drives it, against its own middleware on a fresh
# demo database. It books a position change through window 260 (sign on, the
# menu, the account chosen with the mouse, a code typed and left by Tab,
# seat and holder chosen with the mouse, figures typed with Tab between
# them, the question answered) and checks the serial box, a picture of the
# screen and the books. On the way it checks that a code left by Tab, or by
# a click elsewhere, while its completion list is open runs its checks, and
# that leaves by Tab after a refusal box run theirs.
#
# usage: ui_check.sh BIN_DIR      (exit 0 passed, 1 failed, 77 skipped)
# The state the workstation shows is read through its probe (LUM_UI_PROBE):
# every wait polls it, bounded; nothing sleeps on a guess.
set -uo pipefail

BIN="$(cd "${1:?usage: ui_check.sh BIN_DIR}" && pwd)"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "ui_check: $tool is not installed (scripts/setup installs it); skipped"; exit 77; }
done
export LUM_TODAY="${LUM_TODAY:-20250110}"
WORK="$(mktemp -d /tmp/lum-uicheck.XXXXXX)"
PROBE="$WORK/probe"
mkdir -p "$PROBE" "$WORK/config" "$WORK/run"
chmod 700 "$WORK/run"
PIDS=()
STEP="start"

cleanup() {
  local rc=$?
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  if [ "$rc" -eq 0 ]; then
    rm -rf "$WORK"
  else
    echo "ui_check: failed at: $STEP (pictures, probe states and logs kept in $WORK)"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() { echo "ui_check: $STEP: $*" >&2; exit 1; }

# Polls `cmd` every 0.05 s until it succeeds; fails after `seconds`.
wait_for() {
  local seconds="$1" what="$2"; shift 2
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || fail "no $what within ${seconds}s"
    sleep 0.05
  done
}

# ---------------------------------------------------------------- display
DISPLAY_NO=""
for n in $(seq 91 140); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -nolisten tcp -screen 0 1280x1024x24 >"$WORK/xvfb-$n.log" 2>&1 &
  XPID=$!
  for _ in $(seq 100); do
    kill -0 "$XPID" 2>/dev/null || break
    DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && { DISPLAY_NO="$n"; break; }
    sleep 0.1
  done
  if [ -n "$DISPLAY_NO" ]; then PIDS+=("$XPID"); break; fi
  kill "$XPID" 2>/dev/null
done
[ -n "$DISPLAY_NO" ] || fail "no free X display in :91..:140"
export DISPLAY=":$DISPLAY_NO"

# ------------------------------------------------------------- middleware
STEP="middleware"
"$BIN/middleware" init "$WORK/db" --demo >"$WORK/init.log" 2>&1 || fail "init: $(tail -3 "$WORK/init.log")"
"$BIN/middleware" init-day "$WORK/db" >>"$WORK/init.log" 2>&1 || fail "init-day: $(tail -3 "$WORK/init.log")"
# The branch counter stand-in beside it, on a free port the demo's
# departments are then pointed at (init-demo also writes the counter's own
# movements); the middleware's relay and the counter share a generated key.
LUM_COUNTER_KEY="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
export LUM_COUNTER_KEY
"$BIN/counter" serve "$WORK/db" --listen 127.0.0.1:0 >"$WORK/counter.log" 2>&1 &
PIDS+=("$!")
wait_for 20 "counter listening" grep -q "^listening on " "$WORK/counter.log"
COUNTER_PORT="$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$WORK/counter.log" | head -1)"
"$BIN/counter" init-demo "$WORK/db" --listen "127.0.0.1:$COUNTER_PORT" >>"$WORK/init.log" 2>&1 \
  || fail "counter init-demo: $(tail -3 "$WORK/init.log")"
"$BIN/middleware" serve "$WORK/db" --listen 127.0.0.1:0 >"$WORK/middleware.log" 2>&1 &
PIDS+=("$!")
wait_for 20 "middleware listening" grep -q "^listening on " "$WORK/middleware.log"
PORT="$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$WORK/middleware.log" | head -1)"
export MW_PASSWORD=demo1001
# The flows read the books beside the middleware, which runs only the
# windows' own statements.
query() { "$BIN/middleware" query "$WORK/db" "$1" | sed '1d;$d'; }

# A position of an ordinary share (type "0") on a bound seat of an active
# account and holder, with the operator's first project.
POSITION="$(query " select a.l_project_id, a.l_workgroup_id, a.vc_stock_code, a.vc_bind_seat, a.vc_stockholder_id, \
a.l_current_amount from viduzezad2..groupholderstock a, viduzezad2..stockcodes b, viduzezad2..workgroup w, \
viduzezad2..stockholder c where b.vc_stock_code = a.vc_stock_code and b.c_exchange_type = a.c_exchange_type \
and b.c_stock_type = '0' and w.l_workgroup_id = a.l_workgroup_id and w.c_workgroup_status = '1' \
and c.vc_stockholder_id = a.vc_stockholder_id and c.c_exchange_type = a.c_exchange_type \
and c.c_stockholder_status = '1' and a.vc_bind_seat <> '' \
order by a.l_project_id, a.l_workgroup_id, a.vc_stock_code" | head -1)"
read -r PROJECT ACCOUNT CODE SEAT HOLDER AMOUNT <<<"$POSITION"
[ -n "${AMOUNT:-}" ] || fail "no position in the demo database: $POSITION"
NAME="$(query " select vc_stock_name from viduzezad2..stockcodes where vc_stock_code = '$CODE'" | head -1)"
read -r OTHER OTHER_NAME <<<"$(query " select vc_stock_code, vc_stock_name from viduzezad2..stockcodes \
where c_stock_type = '0' and vc_stock_code <> '$CODE' and vc_stock_name <> '$NAME' order by vc_stock_code" | head -1)"
[ -n "${OTHER_NAME:-}" ] || fail "no second security in the demo database"
echo "ui_check: display :$DISPLAY_NO, middleware port $PORT, position $PROJECT/$ACCOUNT/$CODE/$SEAT/$HOLDER ($AMOUNT)"

# ------------------------------------------------------------ workstation
STEP="workstation"
QT_QPA_PLATFORM=xcb LUM_UI_PROBE="$PROBE" XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run" \
  "$BIN/workstation" --server "127.0.0.1:$PORT" --operator 1001 </dev/null >"$WORK/workstation.log" 2>&1 &
WS_PID=$!
PIDS+=("$WS_PID")

# Asks the probe for the state (and a picture with `picture`); sets STATE.
N=0
probe() {
  N=$((N + 1))
  local name
  name="$(printf '%03d' "$N")-${STEP// /_}"
  echo "${1:-}" >"$PROBE/$name.req"
  local end=$((SECONDS + 15))
  until [ -f "$PROBE/$name.state" ]; do
    kill -0 "$WS_PID" 2>/dev/null || fail "the workstation has gone: $(tail -5 "$WORK/workstation.log")"
    [ "$SECONDS" -lt "$end" ] || fail "the probe did not answer"
    sleep 0.02
  done
  STATE="$(cat "$PROBE/$name.state")"
  LAST_STATE="$PROBE/$name.state"
}
# True when the state has a line matching the extended regex `$1`.
has() { probe; grep -qE "$1" <<<"$STATE"; }
wait_state() { wait_for "${3:-15}" "$2" has "$1"; }
# Field `col` of the probe's line for widget `name`.
widget() { awk -F'\t' -v n="$1" -v c="$2" '$1 == "widget" && $2 == n { print $c; exit }' <<<"$STATE"; }
focused() { awk -F'\t' '$1 == "focus" { print $2 }' <<<"$STATE"; }
click_at() { xdotool mousemove "$1" "$2" click 1; }
click_widget() {
  probe
  local x y
  x="$(widget "$1" 4)"; y="$(widget "$1" 5)"
  [ -n "$x" ] || fail "no widget $1 on the screen"
  click_at "$x" "$y"
}
# Clicks the row of the open list or menu whose text is `value` or starts
# with `value` and a blank, until the list closes (a combo's list ignores a
# release that comes too soon after it opened, as a press-drag-release).
no_list() { probe; ! grep -q '^item' <<<"$STATE"; }
# The area of 业务操作 whose submenu lists operation `$1`.
menu_area() {
  case "$1" in
    260 | 263 | 265 | 274 | 287 | 292 | 294) echo 持仓 ;;
    264 | 280 | 282 | 291 | 293) echo 资金 ;;
    270 | 271 | 273 | 275 | 276) echo 冻结 ;;
    281 | 284 | 285 | 288 | 289 | 290) echo 复核与核对 ;;
  esac
}
click_item() {
  local line tries=0 area
  # An operation asked of 业务操作 is reached through its area's submenu.
  area="$(menu_area "$1")"
  if [ -n "$area" ]; then
    wait_for 10 "a list showing $1 or its area" has "^item	[0-9]+	($1( |	)|$area\\(&)"
    if ! grep -qE "^item	[0-9]+	$1( |	)" <<<"$STATE"; then
      click_at $(awk -F'\t' -v a="$area(&" '$1 == "item" && index($3, a) == 1 { print $4, $5; exit }' <<<"$STATE")
    fi
  fi
  wait_for 10 "a list showing $1" has "^item	[0-9]+	$1( |	)"
  while :; do
    line="$(awk -F'\t' -v v="$1" '$1 == "item" && ($3 == v || index($3, v " ") == 1) { print $4, $5; exit }' <<<"$STATE")"
    [ -n "$line" ] || fail "the list no longer shows $1"
    click_at $line
    local end=$((SECONDS + 1))
    until no_list; do [ "$SECONDS" -lt "$end" ] || break; sleep 0.05; done
    grep -q '^item' <<<"$STATE" || return 0
    tries=$((tries + 1))
    [ "$tries" -lt 5 ] || fail "the list showing $1 does not close"
  done
}
# Opens combo `name` with a click and picks `value` with the mouse.
choose() {
  click_widget "$1"
  click_item "$2"
  wait_state "^widget	$1	[^	]*	[0-9]+	[0-9]+	1	1	$2( |$)" "$1 showing $2"
}
no_modal() { probe; ! grep -q '^modal' <<<"$STATE"; }
type_text() { xdotool type --delay 20 "$1"; }
key() { xdotool key --delay 40 "$@"; }
expect_widget_text() {
  wait_for 10 "$1 showing \"$2\"" has "^widget	$1	[^	]*	[0-9]+	[0-9]+	[01]	[01]	$2$"
}
# The working window's captions (its labels other than echo boxes), one a
# line; a flow keeps them before a booking and checks them after it.
captions() { probe; awk -F'\t' '$1 == "caption" { print $2 }' <<<"$STATE"; }
captions_are() { [ "$(captions)" = "$1" ]; }
expect_captions() {
  [ -n "$(tr -d '[:space:]' <<<"$1")" ] || fail "no captions kept to compare"
  wait_for 10 "captions as before ($(tr '\n' ' ' <<<"$1"))" captions_are "$1"
}

STEP="sign on"
wait_state "^widget	password	" "the sign-on dialog" 30
click_widget password
type_text demo1001
key Return

STEP="open 260 from the menu"
wait_state "^widget	date	" "the main window" 30
click_widget date  # the window system gives it the keyboard
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "260"
wait_state "^widget	LumcboProject	" "window 260"

STEP="choose the account with the mouse"
choose LumcboProject "$PROJECT"
choose LumcboGroup "$ACCOUNT"

STEP="type a code and click elsewhere with its list open"
click_widget LumedtStockCode
type_text "$OTHER"
wait_state "^item	" "the completion list"
click_widget LumcboProject  # above the list: closes it and leaves the code
expect_widget_text StaticText3 "$OTHER_NAME"
key Escape  # the project's own list, opened by the same click
wait_state "^focus	LumcboProject	" "the focus on the project"
no_list || fail "a list is still open"

STEP="type a code and Tab with its list open"
click_widget LumedtStockCode
key ctrl+a
type_text "$CODE"
wait_state "^item	" "the completion list"
key Tab
wait_state "^focus	LumcboSeat	" "the focus on the seat"
expect_widget_text StaticText3 "$NAME"
probe
[ -n "$(widget LumcboSeat 8)" ] || fail "the code was left without its checks: no seats listed"

STEP="choose seat and holder"
choose LumcboSeat "$SEAT"
choose LumcboStockHolderId "$HOLDER"

STEP="a refusal box caused by a click"
click_widget LumedtAmount
wait_state "^focus	LumedtAmount	" "the focus on the quantity"
expect_widget_text StaticText5 "$HOLDER"
click_widget LumcboStockHolderId
wait_state "^modal	QMessageBox	[^	]*	发生数量不能为空！" "the refusal box"
key Return
wait_state "^focus	LumedtAmount	" "the focus back on the quantity"

STEP="type amount, cost and profit with Tab between them"
type_text 100; key Tab
type_text 1000; key Tab
type_text 50; key Tab
expect_widget_text StaticText9 "100.000"
expect_widget_text StaticText11 "1,000.000"
expect_widget_text stCostPrice "10.000"
expect_widget_text StaticText12 "50.000"

STEP="confirm and answer the question"
click_widget LumBitBtn1
wait_state "^modal	QMessageBox	[^	]*	是否真的确认？" "the question"
YES="$(awk -F'\t' '$1 == "button" && $2 ~ /^是/ { print $3, $4; exit }' <<<"$STATE")"
[ -n "$YES" ] || fail "the question has no 是 button: $(grep '^button' <<<"$STATE")"
click_at $YES
wait_state "^modal	QMessageBox	[^	]*	操作成功！ +流水号[0-9]+" "the serial box"
probe picture
SERIAL="$(sed -n 's/^modal\tQMessageBox\t[^\t]*\t操作成功！ *流水号\([0-9]*\).*/\1/p' <<<"$STATE")"
[ -s "${LAST_STATE%.state}.png" ] || fail "no picture of the serial box"
key Return
wait_for 10 "the serial box to close" no_modal
wait_state "^focus	LumcboProject	" "the focus back on the project"

STEP="the books"
NOW="$(query " select l_current_amount from viduzezad2..groupholderstock where l_project_id = $PROJECT \
and l_workgroup_id = $ACCOUNT and vc_stock_code = '$CODE' and vc_bind_seat = '$SEAT' \
and vc_stockholder_id = '$HOLDER'" | head -1)"
[ "${NOW%%.*}" = "$((${AMOUNT%%.*} + 100))" ] || fail "the position holds $NOW, expected $AMOUNT + 100"
echo "ui_check: booked serial $SERIAL, position $AMOUNT -> $NOW"

# Every other window's main flow, one file each (flows/<menu>.sh), run in
# name order with the helpers above. A flow opens its window from the menu,
# drives it, checks the books and closes the window again.
for flow in "$(dirname "$0")"/flows/*.sh; do
  [ -e "$flow" ] || continue
  STEP="flow $(basename "$flow")"
  # shellcheck source=/dev/null
  source "$flow"
done

STEP="a change of operator"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+s u
# The windows still open are closed after one question.
wait_state "^(modal	QMessageBox	[^	]*	还有[0-9]+个窗口未关闭，确定全部关闭并切换操作员吗？|widget	password	)" \
  "the question or the sign-on dialog"
if grep -q "^modal	QMessageBox	" <<<"$STATE"; then
  YES="$(awk -F'\t' '$1 == "button" && $2 ~ /^是/ { print $3, $4; exit }' <<<"$STATE")"
  [ -n "$YES" ] || fail "the question has no 是 button"
  click_at $YES
fi
wait_state "^widget	password	" "the sign-on dialog"
expect_widget_text password ""
click_widget operator
key ctrl+a
type_text 2001
click_widget password
type_text demo2001
key Return
wait_state "^widget	operator	QLabel	[0-9]+	[0-9]+	1	1	操作员：2001 " "the main window of operator 2001"
grep -q "^widget	Lum" <<<"$STATE" && fail "a window of the previous operator is still open"
STEP="done"
exit 0
