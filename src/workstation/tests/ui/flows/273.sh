# Window 273: freeze 100 of a stock position until a later date.
STEP="273: open from the menu"
SF_DAY="$(query " select l_init_date from viduzezad2..systeminfo" | head -1 | tr -d ' \t')"
SF_EXPIRY="$(date -d "$SF_DAY + 30 days" +%Y%m%d)" || fail "no date 30 days after the business date $SF_DAY"
SF_ROW="$(query " select a.l_project_id, a.l_workgroup_id, a.vc_stock_code, a.vc_bind_seat, a.vc_stockholder_id \
from viduzezad2..groupholderstock a, viduzezad2..stockcodes b, viduzezad2..workgroup w, viduzezad2..stockholder c \
where b.vc_stock_code = a.vc_stock_code and b.c_exchange_type = a.c_exchange_type and b.c_stock_type = '0' \
and w.l_workgroup_id = a.l_workgroup_id and w.c_workgroup_status = '1' and c.vc_stockholder_id = a.vc_stockholder_id \
and c.c_exchange_type = a.c_exchange_type and c.c_stockholder_status = '1' and c.vc_bind_seat = a.vc_bind_seat \
and a.c_bs = '' and a.l_current_amount - a.l_frozen_amount >= 1000 order by a.l_project_id, a.l_workgroup_id, \
a.vc_stock_code" | head -1)"
read -r SF_PROJECT SF_ACCOUNT SF_CODE SF_SEAT SF_HOLDER <<<"$SF_ROW"
[ -n "$SF_HOLDER" ] || fail "no stock position to freeze"
sf_frozen() {
  query " select l_frozen_amount from viduzezad2..groupholderstock where l_project_id = $SF_PROJECT and \
l_workgroup_id = $SF_ACCOUNT and vc_stock_code = '$SF_CODE' and vc_bind_seat = '$SF_SEAT' and \
vc_stockholder_id = '$SF_HOLDER' and c_bs = ''" | head -1 | tr -d ' \t'
}
SF_BEFORE="$(sf_frozen)"
click_widget date
wait_for 10 "the main window active" has "^active	"
key alt+o
click_item "273"
wait_state "^widget	cboProject	" "window 273"

STEP="273: choose the account"
choose cboProject "$SF_PROJECT"
choose cboGroup "$SF_ACCOUNT"

STEP="273: an unknown code keeps the focus and says why in the status bar"
[ "$(query " select count(*) from viduzezad2..stockcodes where vc_stock_code = '999999'" | head -1 | tr -d ' \t')" = 0 ] \
  || fail "the demo knows a security 999999"
click_widget edtStockCode
key ctrl+a
type_text 999999
key Tab
wait_state "^widget	statusReason	[^	]*	[0-9]+	[0-9]+	1	1	证券代码999999不存在$" "the reason in the status bar"
[ "$(focused)" = edtStockCode ] || fail "the unknown code let the focus go to $(focused)"

STEP="273: choose the position"
click_widget edtStockCode
key ctrl+a
type_text "$SF_CODE"
wait_state "^item	" "the completion list"
key Tab
wait_state "^focus	cboSeatNo	" "the focus on the seat"
expect_widget_text statusReason ""
choose cboSeatNo "$SF_SEAT"
choose cboStockHolder "$SF_HOLDER"

STEP="273: type amount and expiry"
click_widget edtAmount
wait_state "^focus	edtAmount	" "the focus on the amount"
key ctrl+a
type_text 100
key Tab
wait_state "^focus	edtDQDate	" "the focus on the expiry"
expect_widget_text stxtOccurAmount "100"
key ctrl+a
type_text "$SF_EXPIRY"
key Tab

STEP="273: confirm"
click_widget hbtnOK
wait_state "^modal	QMessageBox	[^	]*	项目名称：" "the question"
YES="$(awk -F'\t' '$1 == "button" && $2 ~ /^是/ { print $3, $4; exit }' <<<"$STATE")"
[ -n "$YES" ] || fail "the question has no 是 button"
click_at $YES
wait_state "^modal	QMessageBox	[^	]*	操作成功" "the success box"
key Return
wait_for 10 "the success box to close" no_modal
SF_AFTER="$(sf_frozen)"
[ "$((SF_AFTER - SF_BEFORE))" -eq 100 ] || fail "frozen quantity $SF_BEFORE -> $SF_AFTER, expected 100 more"
SF_END="$(query " select l_stock_expire_date from viduzezad2..projectstockfrozendetail where l_date = $SF_DAY and \
l_serial_no = (select max(l_serial_no) from viduzezad2..projectstockfrozendetail where l_date = $SF_DAY)" | head -1 | tr -d ' \t')"
[ "$SF_END" = "$SF_EXPIRY" ] || fail "the freeze ends on $SF_END, expected $SF_EXPIRY"
echo "ui_check: 273 froze 100 of $SF_CODE for $SF_HOLDER ($SF_BEFORE -> $SF_AFTER)"

STEP="273: the record grid filtered, sorted and copied"
click_widget dxtlFrozenDetail
key ctrl+f
wait_state "^focus	gridFilter	" "the focus on the grid's filter field"
type_text "$SF_CODE"
key Return
wait_state "^widget	gridFilter	[^	]*	[0-9]+	[0-9]+	1	1	$SF_CODE$" "the filter showing $SF_CODE"
SF_SECTION="$(awk -F'\t' '$1 == "section" && $2 == "dxtlFrozenDetail" && $3 == "发生数量" { print $4, $5; exit }' <<<"$STATE")"
[ -n "$SF_SECTION" ] || fail "the record grid shows no header 发生数量"
click_at $SF_SECTION
key Home ctrl+c
if command -v xclip >/dev/null; then
  sf_copied() { SF_COPY="$(xclip -o -selection clipboard 2>/dev/null)"; [ "$(wc -l <<<"$SF_COPY")" -ge 2 ]; }
  wait_for 5 "the copied rows on the clipboard" sf_copied
  [ "$(head -1 <<<"$SF_COPY")" = "日期	操作员	项目名称	资金账号	股东代码	证券代码	托管席位	发生数量	到期日	处理标志	备注" ] \
    || fail "the copy is not headed by the captions: $(head -1 <<<"$SF_COPY")"
  SF_TOP_CODE="$(sed -n 2p <<<"$SF_COPY" | cut -f6)"
  SF_TOP_AMOUNT="$(sed -n 2p <<<"$SF_COPY" | cut -f8 | tr -d ',')"
  [ "$SF_TOP_CODE" = "$SF_CODE" ] || fail "the filtered grid's first row is of $SF_TOP_CODE, not $SF_CODE"
  [ "${SF_TOP_AMOUNT%%.*}" -ge 100 ] 2>/dev/null \
    || fail "sorted by 发生数量 descending, the first row shows $SF_TOP_AMOUNT, less than the 100 just frozen"
  echo "ui_check: 273's record grid filtered by $SF_CODE, sorted by 发生数量 and copied ($SF_TOP_AMOUNT on top)"
else
  echo "ui_check: xclip is not installed (scripts/setup installs it); the copied rows are not read"
fi

STEP="273: close"
click_widget hbtnCancel
sf_closed() { probe; ! grep -q "^widget	cboProject	" <<<"$STATE"; }
wait_for 10 "window 273 to close" sf_closed
