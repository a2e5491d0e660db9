# Window 290: tick the day's failed subscription (40096) with the keyboard,
# settle it with "申购/认购失败全额退款" from the list's pop-up menu, and check
# the delivery in the books; then close.

review_gone() { probe; ! grep -q "^widget	$1	" <<<"$STATE"; }

STEP="290: open from the menu"
click_widget date  # the window system gives the main window the keyboard
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "290"
wait_state "^widget	lvMdeliverCurrent	" "window 290"

STEP="290: tick the failed subscription"
DAY290="$(query " select l_init_date from viduzezad2..systeminfo" | head -1)"
LIST290="$(query "select a.l_busin_flag, a.l_report_no from viduzezad2..mdeliver a ,viduzezad2..businflags b where \
 a.l_busin_flag=b.l_busin_flag   and a.l_ls_date= $DAY290 and (a.l_project_id in (select distinct l_project_id from \
viduzezad2..opprojects where l_op_code = 1001) and a.l_workgroup_id in (select l_workgroup_id from \
viduzezad2..opworkgroups where l_op_code = 1001))")"
ROW290="$(awk -F'\t' '$1 == "40096" { print NR - 1; exit }' <<<"$LIST290")"
REPORT290="$(awk -F'\t' '$1 == "40096" { print $2; exit }' <<<"$LIST290")"
[ -n "$ROW290" ] || fail "no delivery of flag 40096 on $DAY290"
click_widget lvMdeliverCurrent
wait_state "^focus	lvMdeliverCurrent	" "the focus on the list"
key Home
for _ in $(seq "$ROW290"); do key Down; done
key space

STEP="290: settle it from the pop-up menu"
probe
xdotool mousemove $(widget lvMdeliverCurrent 4) $(widget lvMdeliverCurrent 5) click 3
click_item "申购/认购失败全额退款"
wait_state "^modal	QMessageBox	[^	]*	开基辅助流水调整完成" "the done box"
key Return
wait_for 10 "the done box to close" no_modal

STEP="290: the books"
LEFT290="$(query " select en_occur_balance from viduzezad2..mdeliver where l_ls_date = $DAY290 and l_busin_flag = 40096 \
and l_report_no = $REPORT290" | head -1)"
awk -v v="$LEFT290" 'BEGIN { exit !(v + 0 == 0) }' || fail "the delivery $REPORT290 still holds $LEFT290"
echo "ui_check: 290 refunded delivery $REPORT290 in full"

STEP="290: close"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+w
wait_state "^item	2	全部关闭" "the window menu"
key a  # 全部关闭
wait_for 10 "window 290 to close" review_gone lvMdeliverCurrent
