# A Windows build to publish that names no installer publisher or signing command does not configure; the
# windows-release preset is such a build, the other presets are not. Run with -DSOURCE_DIR=... -DWORK_DIR=...
# [-DMINGW_CC=... -DMINGW_CXX=...] -P this file.
set(check ${SOURCE_DIR}/cmake/release_settings.cmake)
set(failures 0)

# Runs the check as a script with args; wanted is "error" or "ok", expected a text its output must hold.
function(expect name wanted expected)
    execute_process(COMMAND ${CMAKE_COMMAND} ${ARGN} -P ${check} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    expect_result("${name}" "${wanted}" "${expected}" "${rc}" "${out}")
    set(failures ${failures} PARENT_SCOPE)
endfunction()

function(expect_result name wanted expected rc out)
    if(rc EQUAL 0)
        set(got ok)
    else()
        set(got error)
    endif()
    # CMake wraps its messages: compare with the line breaks as blanks.
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
    string(FIND "${flat}" "${expected}" at)
    if(NOT got STREQUAL wanted OR at EQUAL -1)
        message(SEND_ERROR "${name}: wanted ${wanted} with \"${expected}\", got exit ${rc}:\n${out}")
        math(EXPR failures "${failures} + 1")
    endif()
    set(failures ${failures} PARENT_SCOPE)
endfunction()

set(signed "-DTEVANO_SIGN_COMMAND=signtool sign /fd SHA256")
expect("release without a publisher" error "TEVANO_INSTALLER_PUBLISHER is empty: this release would refuse"
       -DWIN32=1 -DTEVANO_RELEASE=ON -DTEVANO_INSTALLER_PUBLISHER= ${signed})
expect("release without a signing command" error "TEVANO_SIGN_COMMAND is empty"
       -DWIN32=1 -DTEVANO_RELEASE=ON "-DTEVANO_INSTALLER_PUBLISHER=Tevano Co., Ltd." -DTEVANO_SIGN_COMMAND=)
expect("release that names both" ok ""
       -DWIN32=1 -DTEVANO_RELEASE=ON "-DTEVANO_INSTALLER_PUBLISHER=Tevano Co., Ltd." ${signed})
expect("development build without a publisher" ok "this build will refuse every downloaded installer"
       -DWIN32=1 -DTEVANO_RELEASE=OFF -DTEVANO_INSTALLER_PUBLISHER=)
expect("not Windows" ok "" -DTEVANO_RELEASE=ON -DTEVANO_INSTALLER_PUBLISHER=)

# The presets: only windows-release marks a release, and it takes both values from the environment.
file(READ ${SOURCE_DIR}/CMakePresets.json presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
set(found_release OFF)
foreach(i RANGE ${last})
    string(JSON name GET "${presets}" configurePresets ${i} name)
    string(JSON release ERROR_VARIABLE none GET "${presets}" configurePresets ${i} cacheVariables TEVANO_RELEASE)
    if(name STREQUAL "windows-release")
        set(found_release ON)
        string(JSON parent GET "${presets}" configurePresets ${i} inherits)
        string(JSON publisher GET "${presets}" configurePresets ${i} cacheVariables TEVANO_INSTALLER_PUBLISHER)
        string(JSON signer GET "${presets}" configurePresets ${i} cacheVariables TEVANO_SIGN_COMMAND)
        if(NOT release STREQUAL "ON" OR NOT parent STREQUAL "windows" OR
           NOT publisher STREQUAL [=[$env{TEVANO_INSTALLER_PUBLISHER}]=] OR
           NOT signer STREQUAL [=[$env{TEVANO_SIGN_COMMAND}]=])
            message(SEND_ERROR "windows-release: release=${release} inherits=${parent} publisher=${publisher} "
                               "signer=${signer}")
            math(EXPR failures "${failures} + 1")
        endif()
    elseif(release)
        message(SEND_ERROR "${name} marks a release; only windows-release does")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(NOT found_release)
    message(SEND_ERROR "no windows-release configure preset")
    math(EXPR failures "${failures} + 1")
endif()

# The whole project configured for Windows as that preset would, up to the check: it stops there.
if(MINGW_CC AND MINGW_CXX)
    set(tree ${WORK_DIR}/release-settings-configure)
    file(REMOVE_RECURSE ${tree})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${tree} -G Ninja -DCMAKE_SYSTEM_NAME=Windows
            -DCMAKE_C_COMPILER=${MINGW_CC} -DCMAKE_CXX_COMPILER=${MINGW_CXX} -DCMAKE_BUILD_TYPE=Release
            -DTEVANO_RELEASE=ON -DTEVANO_INSTALLER_PUBLISHER= ${signed}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    expect_result("Windows configure without a publisher" error "TEVANO_INSTALLER_PUBLISHER is empty: this release" "${rc}" "${out}")
    file(REMOVE_RECURSE ${tree})
endif()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} release setting check(s) failed")
endif()
