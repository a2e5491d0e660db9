# Cash freezing windows: account (270), fund (271) and reserve (276)
# freezing, the branch cash synchronisation dialog, the gateway and the
# branch counter queries, with their widget-free rules. The
# tests write a picture of the filled dialog into this build folder.
target_sources(lummodule_windows PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cash/cash_freeze_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/group_asset_frozen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/bak_fund_frozen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/group_enable_show.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/tb_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/branch_counter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/freeze_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/fund_frozen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/fund_frozen_batch.cpp)
# The batch unfreeze reads its spreadsheet with the file layer's reader.
target_link_libraries(lummodule_windows PRIVATE lumsheet)

lum_window_tests(module_windows_cashfreeze_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cash/tests/cash_freeze_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cash/tests/group_asset_frozen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cash/tests/bak_fund_frozen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cash/tests/group_enable_show_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cash/tests/fund_frozen_test.cpp
  DEFINITIONS LUM_PICTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    LUM_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/cash/tests/fixtures"
  LIBRARIES lumdb lumcounter)
