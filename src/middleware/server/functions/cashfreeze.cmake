# The cash freezing functions (the settlement reserve calculation, the relay
# to the branch counters) and their tests.
target_sources(lummwfunctions PRIVATE ${CMAKE_CURRENT_LIST_DIR}/cashfreeze_functions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cashfreeze_relay.cpp)

add_executable(mwcashfreeze_tests ${CMAKE_CURRENT_LIST_DIR}/tests/cashfreeze_test.cpp)
target_link_libraries(mwcashfreeze_tests PRIVATE lummwfunctions lumhost lumtestserver GTest::gtest_main)
gtest_discover_tests(mwcashfreeze_tests DISCOVERY_MODE PRE_TEST)

# The relay against the branch counter stand-in and a silent counter.
add_executable(mwrelay_tests ${CMAKE_CURRENT_LIST_DIR}/tests/relay_test.cpp)
target_link_libraries(mwrelay_tests PRIVATE lummwfunctions lumcounter lumhost lumtestserver GTest::gtest_main)
gtest_discover_tests(mwrelay_tests DISCOVERY_MODE PRE_TEST)
