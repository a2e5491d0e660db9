# The holder transfer (6342) and the open-fund booking (6355), and their
# tests.
target_sources(lummwfunctions PRIVATE ${CMAKE_CURRENT_LIST_DIR}/positions2_functions.cpp)

add_executable(mwpositions2_tests ${CMAKE_CURRENT_LIST_DIR}/tests/positions2_test.cpp)
target_link_libraries(mwpositions2_tests PRIVATE lummwfunctions lumhost lumtestserver GTest::gtest_main)
gtest_discover_tests(mwpositions2_tests DISCOVERY_MODE PRE_TEST)
