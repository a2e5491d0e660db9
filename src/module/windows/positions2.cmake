# Position windows 263 (stock between projects), 265 (holder transfer) and
# 294 (open-fund positions), with their own test executable.
target_sources(lummodule_windows PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/position/project_stock_trans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/group_holder_trans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/open_fund_modify.cpp)
target_sources(lummodule_business PRIVATE ${CMAKE_SOURCE_DIR}/src/module/business/holder_calls.cpp)

lum_window_tests(module_windows_positions2_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/position/tests/project_stock_trans_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/position/tests/group_holder_trans_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/position/tests/open_fund_modify_test.cpp)
