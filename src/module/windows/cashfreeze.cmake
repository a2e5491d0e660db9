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

add_executable(module_windows_cashfreeze_tests
  ${CMAKE_CURRENT_LIST_DIR}/tests/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/tests/cash_freeze_rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/tests/group_asset_frozen_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/tests/bak_fund_frozen_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/tests/group_enable_show_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/tests/fund_frozen_test.cpp)
target_compile_definitions(module_windows_cashfreeze_tests PRIVATE
  QTEST_QPA_MOUSE_HANDLING LUM_SQL_CORPUS="${CMAKE_SOURCE_DIR}/tests/golden/sql_corpus.tsv"
  LUM_MODULE_PATH="$<TARGET_FILE:lummodule>" LUM_PICTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}"
  LUM_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/cash/tests/fixtures")
target_link_libraries(module_windows_cashfreeze_tests PRIVATE
  lummodule_windows lummwfixture lumdb lumcounter Qt6::Test GTest::gtest ${CMAKE_DL_LIBS})
add_dependencies(module_windows_cashfreeze_tests lummodule)
gtest_discover_tests(module_windows_cashfreeze_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
