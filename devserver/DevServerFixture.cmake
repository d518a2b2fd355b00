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

set(TEVANO_DEVSERVER_FIXTURE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/cmake/devserver-fixture.sh)

function(tevano_devserver_fixture server_target)
    set(run_dir ${CMAKE_BINARY_DIR}/devserver-run)
    add_test(NAME devserver_start
             COMMAND sh ${TEVANO_DEVSERVER_FIXTURE_SCRIPT} start $<TARGET_FILE:${server_target}> ${run_dir})
    add_test(NAME devserver_stop COMMAND sh ${TEVANO_DEVSERVER_FIXTURE_SCRIPT} stop $<TARGET_FILE:${server_target}> ${run_dir})
    set_tests_properties(devserver_start PROPERTIES FIXTURES_SETUP devserver TIMEOUT 60)
    set_tests_properties(devserver_stop PROPERTIES FIXTURES_CLEANUP devserver TIMEOUT 30)
endfunction()
