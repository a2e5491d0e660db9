# The stock freezing windows (273) with the fund-holder list they share,
# and the stock freezing calls of the business library.
target_sources(lummodule_business PRIVATE ${CMAKE_SOURCE_DIR}/src/module/business/stock_freeze_calls.cpp)
target_sources(lummodule_windows PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/common/fund_holders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/project_stock_frozen.cpp)

add_executable(module_windows_stockfreeze_tests
  ${CMAKE_CURRENT_LIST_DIR}/tests/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/tests/project_stock_frozen_test.cpp)
target_compile_definitions(module_windows_stockfreeze_tests PRIVATE
  QTEST_QPA_MOUSE_HANDLING LUM_SQL_CORPUS="${CMAKE_SOURCE_DIR}/tests/golden/sql_corpus.tsv"
  LUM_MODULE_PATH="$<TARGET_FILE:lummodule>")
target_link_libraries(module_windows_stockfreeze_tests PRIVATE lummodule_windows lummwfixture Qt6::Test GTest::gtest
  ${CMAKE_DL_LIBS})
add_dependencies(module_windows_stockfreeze_tests lummodule)
gtest_discover_tests(module_windows_stockfreeze_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
