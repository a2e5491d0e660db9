# The functions of the cash windows (the asset group figures of the day) and
# their tests, with the cash movement's negative-balance switch.
target_sources(lummwfunctions PRIVATE ${CMAKE_CURRENT_LIST_DIR}/cash_window_functions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cash_lines_functions.cpp)

add_executable(mwcash_tests ${CMAKE_CURRENT_LIST_DIR}/tests/cash_test.cpp)
target_link_libraries(mwcash_tests PRIVATE lummwfunctions lumhost lumtestserver GTest::gtest_main)
gtest_discover_tests(mwcash_tests DISCOVERY_MODE PRE_TEST)

# Cash bookings across lines, freezes, interest and batch keys, on both
# backends.
add_executable(mwcashbooks_tests ${CMAKE_CURRENT_LIST_DIR}/tests/cash_books_test.cpp)
target_link_libraries(mwcashbooks_tests PRIVATE lummwfunctions lumhost lumtestserver GTest::gtest_main)
gtest_discover_tests(mwcashbooks_tests DISCOVERY_MODE PRE_TEST)
