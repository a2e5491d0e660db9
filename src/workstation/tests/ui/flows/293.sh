# Window 293: a reviewed internal transfer of 10.00 between the first two
# active accounts of the first project, reviewer 1002.
STEP="293: open from the menu"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "293"
wait_state "^widget	hbtnFundOutBatch	" "window 293"
probe
NZ_PROJECT="$(widget cboProjectout 8 | cut -d' ' -f1)"
[ -n "$NZ_PROJECT" ] || fail "no project selected in 293"
NZ_ACCOUNTS="$(query " select p.l_workgroup_id from viduzezad2..projectgroup p, viduzezad2..workgroup w \
where w.l_workgroup_id = p.l_workgroup_id and w.c_workgroup_status = '1' and p.l_project_id = $NZ_PROJECT \
order by p.l_workgroup_id" | tr -d ' \t' | head -2)"
NZ_OUT="$(sed -n 1p <<<"$NZ_ACCOUNTS")"
NZ_IN="$(sed -n 2p <<<"$NZ_ACCOUNTS")"
[ -n "$NZ_IN" ] || fail "project $NZ_PROJECT has fewer than two active accounts"

STEP="293: choose the accounts, type the amount"
click_widget cboWorkgroupout  # leaves the project: its accounts are listed
click_item "$NZ_OUT"
choose cboprojectin "$NZ_PROJECT"
click_widget cboworkgroupin
click_item "$NZ_IN"
click_widget edtBalance
wait_state "^focus	edtBalance	" "the focus on the amount"
wait_state "^widget	stworkgroupin	[^	]*	[0-9]+	[0-9]+	[01]	[01]	.+$" "the target account echoed"
key ctrl+a
type_text 10
key Tab
wait_state "^focus	edtsummary	" "the focus on the remark"
expect_widget_text stbalance "10.00"
NZ_BEFORE="$(query " select count(*) from viduzezad2..currents where l_workgroup_id = $NZ_IN \
and l_busin_flag = 20310 and vc_summary = '复核柜员1002:'" | head -1 | tr -d ' \t')"

STEP="293: transfer with the review"
click_widget LumBitBtn1
wait_state "^focus	LumedtOpCode	" "the review dialog"
type_text 1002
key Tab
wait_state "^focus	LumedtPass	" "the focus on the password"
type_text 135790
click_widget btnOK
wait_state "^modal	QMessageBox	[^	]*	操作成功！" "the success box"
key Return
wait_for 10 "the success box to close" no_modal
NZ_AFTER="$(query " select count(*) from viduzezad2..currents where l_workgroup_id = $NZ_IN \
and l_busin_flag = 20310 and en_occur_balance = 10 and vc_summary = '复核柜员1002:'" | head -1 | tr -d ' \t')"
[ "$NZ_AFTER" -gt "$NZ_BEFORE" ] || fail "no reviewed deposit of 10.00 on $NZ_IN"
NZ_TAKEN="$(query " select count(*) from viduzezad2..currents where l_workgroup_id = $NZ_OUT \
and l_busin_flag = 20311 and abs(en_occur_balance) = 10" | head -1 | tr -d ' \t')"
[ "$NZ_TAKEN" -gt 0 ] || fail "no withdrawal of 10.00 on $NZ_OUT"
echo "ui_check: 293 moved 10.00 from $NZ_OUT to $NZ_IN in project $NZ_PROJECT"

STEP="293: close"
click_widget LumBitBtn2
nz_closed() { probe; ! grep -q "^widget	hbtnFundOutBatch	" <<<"$STATE"; }
wait_for 10 "window 293 to close" nz_closed
