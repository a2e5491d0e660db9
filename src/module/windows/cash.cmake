# The cash windows.
target_sources(lummodule_windows PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cash/cash_rules.cpp ${CMAKE_CURRENT_LIST_DIR}/cash/project_fund_trans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/fund_interest.cpp ${CMAKE_CURRENT_LIST_DIR}/cash/fund_cq_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/fund_cq.cpp ${CMAKE_CURRENT_LIST_DIR}/cash/fund_nz_batch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/fund_nz.cpp)

# The cash voucher layout is installed beside the executables, where the
# deposit window reads it.
configure_file(${CMAKE_SOURCE_DIR}/src/module/util/report/samples/uservouczc.ini
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/uservouczc.ini COPYONLY)

lum_window_tests(module_windows_cash_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cash/tests/cash_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cash/tests/project_fund_trans_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cash/tests/fund_interest_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cash/tests/fund_cq_check_test.cpp ${CMAKE_CURRENT_LIST_DIR}/cash/tests/fund_cq_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cash/tests/fund_nz_test.cpp
  DEFINITIONS LUM_PICTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    LUM_NZ_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/cash/tests/fixtures"
  LIBRARIES lumdb)
