# Figure corrections: project share adjustment (292) and project interest
# adjustment (291), on one asset-record helper.
target_sources(lummodule_windows PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/common/asset_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common/asset_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common/holder_map_sql.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/project_share_adjust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/project_interest_adjust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/stock_cb_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/stock_cb_level.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/stock_cb_level_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/stock_cb_first_buy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/stock_cb_modi.cpp)

# The corrections of the project-year and asset-group summaries (6358, 6360).
target_sources(lummodule_business PRIVATE ${CMAKE_SOURCE_DIR}/src/module/business/correction_calls.cpp)

find_package(SQLite3 REQUIRED)
lum_window_tests(module_windows_corrections_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/position/tests/project_share_adjust_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cash/tests/project_interest_adjust_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/position/tests/stock_cb_modi_test.cpp
    ${CMAKE_SOURCE_DIR}/src/module/business/tests/correction_calls_test.cpp
  LIBRARIES SQLite::SQLite3)
