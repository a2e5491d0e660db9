# Window 265: move the first holder of an account to another account of the
# same project (an account of that project alone: a holder with positions of
# the account in another project cannot move), within one department, whose
# seats the holder's bound seats are.
STEP="265: open from the menu"
read -r HT_PROJECT HT_FROM <<<"$(query " select p.l_project_id, s.l_workgroup_id from viduzezad2..stockholder s, \
viduzezad2..projectgroup p, viduzezad2..workgroup w where p.l_workgroup_id = s.l_workgroup_id \
and w.l_workgroup_id = s.l_workgroup_id and w.c_workgroup_status = '1' and not exists (select 1 from \
viduzezad2..groupholderstock g where g.l_workgroup_id = s.l_workgroup_id and g.l_project_id = p.l_project_id \
and g.l_frozen_amount + g.l_unfrozen_amount + g.l_presale_amount + g.l_sale_amount <> 0) \
and not exists (select 1 from viduzezad2..projectgroup o where o.l_workgroup_id = s.l_workgroup_id \
and o.l_project_id <> p.l_project_id) \
and exists (select 1 from viduzezad2..projectgroup q, viduzezad2..workgroup v where q.l_project_id = p.l_project_id \
and q.l_workgroup_id <> s.l_workgroup_id and v.l_workgroup_id = q.l_workgroup_id and v.c_workgroup_status = '1' \
and v.l_department_no = w.l_department_no) \
order by p.l_project_id, s.l_workgroup_id" | head -1)"
[ -n "${HT_FROM:-}" ] || fail "no account with holders to move"
HT_TO="$(query " select q.l_workgroup_id from viduzezad2..projectgroup q, viduzezad2..workgroup v, \
viduzezad2..workgroup f where q.l_project_id = $HT_PROJECT and q.l_workgroup_id <> $HT_FROM \
and v.l_workgroup_id = q.l_workgroup_id and v.c_workgroup_status = '1' and f.l_workgroup_id = $HT_FROM \
and v.l_department_no = f.l_department_no order by q.l_workgroup_id" | head -1 | tr -d ' \t')"
HT_HOLDER="$(query " select min(vc_stockholder_id) from viduzezad2..stockholder where l_workgroup_id = $HT_FROM" \
  | head -1 | tr -d ' \t')"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "265"
wait_state "^widget	cboProjectS	" "window 265"

STEP="265: choose both sides"
choose cboProjectS "$HT_PROJECT"
choose cboWorkgroupS "$HT_FROM"
choose cboProjectD "$HT_PROJECT"
choose cboWorkgroupD "$HT_TO"

STEP="265: move the first holder"
click_widget btnDoTran
wait_state "^modal	QMessageBox	[^	]*	操作成功！已转移股东数：1" "the success box"
key Return
wait_for 10 "the success box to close" no_modal
HT_NOW="$(query " select distinct l_workgroup_id from viduzezad2..stockholder where vc_stockholder_id = '$HT_HOLDER'" \
  | head -1 | tr -d ' \t')"
[ "$HT_NOW" = "$HT_TO" ] || fail "holder $HT_HOLDER belongs to $HT_NOW, expected $HT_TO"
echo "ui_check: 265 moved holder $HT_HOLDER from $HT_FROM to $HT_TO in project $HT_PROJECT"

STEP="265: close"
click_widget LumBitBtn2
ht_closed() { probe; ! grep -q "^widget	cboProjectS	" <<<"$STATE"; }
wait_for 10 "window 265 to close" ht_closed
