# The review windows: the supervisor's tools.
target_sources(lummodule_windows PRIVATE ${CMAKE_CURRENT_LIST_DIR}/review/impower.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review/data_check.cpp ${CMAKE_CURRENT_LIST_DIR}/review/bond_profit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review/asset_group_info.cpp ${CMAKE_CURRENT_LIST_DIR}/review/adjust_balance_set.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review/asset_adjust_rules.cpp ${CMAKE_CURRENT_LIST_DIR}/review/asset_adjust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review/of_mdeliver_rules.cpp ${CMAKE_CURRENT_LIST_DIR}/review/of_mdeliver_ajust.cpp)

add_executable(module_windows_review_tests
  ${CMAKE_CURRENT_LIST_DIR}/tests/main.cpp ${CMAKE_CURRENT_LIST_DIR}/review/tests/impower_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review/tests/data_check_test.cpp ${CMAKE_CURRENT_LIST_DIR}/review/tests/bond_profit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review/tests/asset_group_info_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review/tests/adjust_balance_set_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review/tests/asset_adjust_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review/tests/of_mdeliver_ajust_test.cpp)
target_compile_definitions(module_windows_review_tests PRIVATE
  QTEST_QPA_MOUSE_HANDLING LUM_SQL_CORPUS="${CMAKE_SOURCE_DIR}/tests/golden/sql_corpus.tsv"
  LUM_MODULE_PATH="$<TARGET_FILE:lummodule>" LUM_PICTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}")
target_link_libraries(module_windows_review_tests PRIVATE lummodule_windows lummwfixture lumtestserver lumdb Qt6::Test GTest::gtest
  ${CMAKE_DL_LIBS})
add_dependencies(module_windows_review_tests lummodule)
gtest_discover_tests(module_windows_review_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
