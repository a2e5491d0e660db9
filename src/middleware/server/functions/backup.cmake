# `middleware backup` and `restore` on each backend, and the daily close
# that checks and backs up before it closes.
add_executable(mwbackup_tests ${CMAKE_CURRENT_LIST_DIR}/tests/backup_test.cpp)
target_link_libraries(mwbackup_tests PRIVATE lummwfunctions lumhost lumtestserver GTest::gtest_main)
target_compile_definitions(mwbackup_tests PRIVATE LUM_MIDDLEWARE_EXE="$<TARGET_FILE:middleware>")
add_dependencies(mwbackup_tests middleware)
gtest_discover_tests(mwbackup_tests DISCOVERY_MODE PRE_TEST)
