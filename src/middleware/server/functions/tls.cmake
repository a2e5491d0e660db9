# TLS on the middleware's links, the counter relay's included; the tests
# make their certificates with scripts/make-tls.
add_executable(mwtls_tests ${CMAKE_CURRENT_LIST_DIR}/tests/tls_test.cpp)
target_link_libraries(mwtls_tests PRIVATE lummwfunctions lumcounter lumhost lumtestserver GTest::gtest_main)
target_compile_definitions(mwtls_tests PRIVATE LUM_MAKE_TLS="${CMAKE_SOURCE_DIR}/scripts/make-tls")
gtest_discover_tests(mwtls_tests DISCOVERY_MODE PRE_TEST)
