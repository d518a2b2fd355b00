# CTest fixture "devserver": one local service per test run for the client's integration tests.
#
#   devserver_start  (FIXTURES_SETUP devserver)   fresh data folder ${CMAKE_BINARY_DIR}/devserver-run,
#                                                 a free port, then writes devserver-run/server.env
#   devserver_stop   (FIXTURES_CLEANUP devserver) stops that server
#
# A client test adds FIXTURES_REQUIRED devserver and reads server.env:
#   TEVANO_HOME_URL=https://127.0.0.1:PORT
#   TEVANO_DEV_CA=<run>/ca.pem
#   TEVANO_DEVSERVER_DATA=<run>
#   TEVANO_DEVSERVER_BIN=<path of tevano-devserver>
# and makes its own accounts with "$TEVANO_DEVSERVER_BIN --data $TEVANO_DEVSERVER_DATA add-account ...".


# tevano_devserver_fixture(TARGET [NAME]): NAME (default "devserver") names the fixture, its two tests
# NAME_start and NAME_stop, and its folder NAME-run; a test whose settings would disturb others gets its own.
function(tevano_devserver_fixture server_target)
    set(name devserver)
    if(ARGC GREATER 1)
        set(name ${ARGV1})
    endif()
    set(run_dir ${CMAKE_BINARY_DIR}/${name}-run)
    set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/cmake/devserver-fixture.sh)
    add_test(NAME ${name}_start COMMAND sh ${script} start $<TARGET_FILE:${server_target}> ${run_dir})
    add_test(NAME ${name}_stop COMMAND sh ${script} stop $<TARGET_FILE:${server_target}> ${run_dir})
    set_tests_properties(${name}_start PROPERTIES FIXTURES_SETUP ${name} TIMEOUT 60)
    set_tests_properties(${name}_stop PROPERTIES FIXTURES_CLEANUP ${name} TIMEOUT 30)
endfunction()
