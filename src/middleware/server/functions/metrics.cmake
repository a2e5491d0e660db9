# The metrics endpoint of `middleware serve --metrics`, scraped after known bookings.
add_executable(mwmetrics_tests ${CMAKE_CURRENT_LIST_DIR}/tests/metrics_test.cpp)
target_link_libraries(mwmetrics_tests PRIVATE lummwfunctions lumhost lumtestserver GTest::gtest_main)
gtest_discover_tests(mwmetrics_tests DISCOVERY_MODE PRE_TEST)
