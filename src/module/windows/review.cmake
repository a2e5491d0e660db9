# The review windows: the supervisor's tools.
target_sources(lummodule_windows PRIVATE ${CMAKE_CURRENT_LIST_DIR}/review/impower.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review/data_check.cpp ${CMAKE_CURRENT_LIST_DIR}/review/bond_profit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review/asset_group_info.cpp ${CMAKE_CURRENT_LIST_DIR}/review/adjust_balance_set.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review/asset_adjust_rules.cpp ${CMAKE_CURRENT_LIST_DIR}/review/asset_adjust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review/of_mdeliver_rules.cpp ${CMAKE_CURRENT_LIST_DIR}/review/of_mdeliver_ajust.cpp)

lum_window_tests(module_windows_review_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/review/tests/impower_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/review/tests/data_check_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/review/tests/bond_profit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/review/tests/asset_group_info_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/review/tests/adjust_balance_set_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/review/tests/asset_adjust_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/review/tests/of_mdeliver_ajust_test.cpp
  DEFINITIONS LUM_PICTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}"
  LIBRARIES lumtestserver lumdb)
