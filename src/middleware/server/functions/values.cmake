# The values the business functions read (numbers out of range, texts wider
# than their columns, keys that do not exist), on each backend.
add_executable(mwvalues_tests ${CMAKE_CURRENT_LIST_DIR}/tests/values_test.cpp)
target_link_libraries(mwvalues_tests PRIVATE lummwfunctions lumhost lumtestserver GTest::gtest_main)
gtest_discover_tests(mwvalues_tests DISCOVERY_MODE PRE_TEST)
