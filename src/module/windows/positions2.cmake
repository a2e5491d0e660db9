# Position windows 263 (stock between projects), 265 (holder transfer) and
# 294 (open-fund positions), with their own test executable.
target_sources(lummodule_windows PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/position/project_stock_trans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/group_holder_trans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/open_fund_modify.cpp)
target_sources(lummodule_business PRIVATE ${CMAKE_SOURCE_DIR}/src/module/business/holder_calls.cpp)

add_executable(module_windows_positions2_tests
  ${CMAKE_CURRENT_LIST_DIR}/tests/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/tests/project_stock_trans_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/tests/group_holder_trans_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/tests/open_fund_modify_test.cpp)
target_compile_definitions(module_windows_positions2_tests PRIVATE
  QTEST_QPA_MOUSE_HANDLING LUM_SQL_CORPUS="${CMAKE_SOURCE_DIR}/tests/golden/sql_corpus.tsv"
  LUM_MODULE_PATH="$<TARGET_FILE:lummodule>")
target_link_libraries(module_windows_positions2_tests PRIVATE
  lummodule_windows lummwfixture Qt6::Test GTest::gtest ${CMAKE_DL_LIBS})
add_dependencies(module_windows_positions2_tests lummodule)
gtest_discover_tests(module_windows_positions2_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
