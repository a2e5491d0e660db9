# The review functions (volume grants) and their tests.
target_sources(lummwfunctions PRIVATE ${CMAKE_CURRENT_LIST_DIR}/review_functions.cpp)

add_executable(mwreview_tests ${CMAKE_CURRENT_LIST_DIR}/tests/review_test.cpp)
target_link_libraries(mwreview_tests PRIVATE lummwfunctions lumhost lumtestserver GTest::gtest_main)
gtest_discover_tests(mwreview_tests DISCOVERY_MODE PRE_TEST)
