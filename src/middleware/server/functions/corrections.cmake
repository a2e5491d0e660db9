# The corrections of the project-year and asset-group summaries and their
# tests.
target_sources(lummwfunctions PRIVATE ${CMAKE_CURRENT_LIST_DIR}/corrections_functions.cpp)

add_executable(mwcorrections_tests ${CMAKE_CURRENT_LIST_DIR}/tests/corrections_test.cpp)
target_link_libraries(mwcorrections_tests PRIVATE lummwfunctions lumhost lumtestserver GTest::gtest_main)
gtest_discover_tests(mwcorrections_tests DISCOVERY_MODE PRE_TEST)
