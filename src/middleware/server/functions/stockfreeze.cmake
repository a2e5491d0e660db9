# The stock freezing functions (freezes, their changes, bond warehousing)
# and their tests.
target_sources(lummwfunctions PRIVATE ${CMAKE_CURRENT_LIST_DIR}/stockfreeze_functions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_keys.cpp)

add_executable(mwstockfreeze_tests ${CMAKE_CURRENT_LIST_DIR}/tests/stockfreeze_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/batch_keys_test.cpp)
target_link_libraries(mwstockfreeze_tests PRIVATE lummwfunctions lumhost lumtestserver GTest::gtest_main)
gtest_discover_tests(mwstockfreeze_tests DISCOVERY_MODE PRE_TEST)
