# The stock freezing window (273) with the fund-holder list it shares, the
# batch windows on instruction files (274 corrections, 275 freezes) on the
# record loop they share with lumbatch (src/module/batch/), and the stock
# freezing calls of the business library.
target_sources(lummodule_business PRIVATE ${CMAKE_SOURCE_DIR}/src/module/business/stock_freeze_calls.cpp)
target_sources(lummodule_windows PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/common/fund_holders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/project_stock_frozen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common/batch_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash/batch_frozen_unfrozen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position/batch_adjust_stock.cpp)
target_link_libraries(lummodule_windows PUBLIC lumdbf lummodule_batch)

lum_window_tests(module_windows_stockfreeze_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/position/tests/project_stock_frozen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cash/tests/batch_frozen_unfrozen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/position/tests/batch_adjust_stock_test.cpp)
