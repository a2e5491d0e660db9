# The menu right of each business function (function_rights.cpp lives in
# lummwserver, whose dispatch checks it) and its table test.
add_executable(mwfunction_rights_tests ${CMAKE_CURRENT_LIST_DIR}/tests/function_rights_test.cpp)
target_link_libraries(mwfunction_rights_tests PRIVATE lummwfunctions lumhost lumtestserver GTest::gtest_main)
gtest_discover_tests(mwfunction_rights_tests DISCOVERY_MODE PRE_TEST)
