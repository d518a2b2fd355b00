# `cmake --install` makes the program folder the installer ships: the program with img/, font/ and the style
# sheet tevano.qss beside it (where resource_path looks), and on Windows every DLL it needs. The `installer` target wraps that
# folder with packaging/windows/tevano.nsi.

install(TARGETS tevano RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/img ${CMAKE_BINARY_DIR}/bin/font DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/bin/tevano.qss DESTINATION .)

if(NOT WIN32)
    return()
endif()

get_target_property(_qmake Qt5::qmake IMPORTED_LOCATION)
get_filename_component(_qt_bin_dir "${_qmake}" DIRECTORY)
find_program(WINDEPLOYQT windeployqt HINTS "${_qt_bin_dir}" NO_DEFAULT_PATH REQUIRED)

# The Visual C++ runtime goes beside the program: a per-user installer cannot run the redistributable.
set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
include(InstallRequiredSystemLibraries)

# Qt's libraries and plugins, and for WebEngine its helper process, resources and locales.
install(CODE "
    execute_process(
        COMMAND \"${WINDEPLOYQT}\" $<IF:$<CONFIG:Debug>,--debug,--release> --no-compiler-runtime --verbose 0
            \"\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:tevano>\"
        COMMAND_ERROR_IS_FATAL ANY)
")

set(_pf86 "ProgramFiles(x86)")
find_program(MAKENSIS makensis HINTS "$ENV{${_pf86}}/NSIS" "$ENV{ProgramFiles}/NSIS")
if(MAKENSIS)
    set(_stage ${CMAKE_BINARY_DIR}/installer-stage)
    set(_installer ${CMAKE_BINARY_DIR}/tevano_${PROJECT_VERSION}.exe)
    file(TO_NATIVE_PATH "${_stage}" _payload)
    file(TO_NATIVE_PATH "${_installer}" _outfile)
    set(_sign_steps)
    set(_sign_define)
    if(TEVANO_SIGN_COMMAND)
        # One signer for the program, the uninstaller and the installer; a failed signature fails the build.
        set(_signer ${CMAKE_BINARY_DIR}/sign.cmd)
        file(WRITE ${_signer} "@${TEVANO_SIGN_COMMAND} %1\r\n@exit /b %ERRORLEVEL%\r\n")
        file(TO_NATIVE_PATH "${_signer}" _signer_native)
        set(_sign_steps COMMAND ${_signer_native} "${_payload}\\$<TARGET_FILE_NAME:tevano>")
        set(_sign_define "-DSIGN=${_signer_native}")
    endif()
    add_custom_target(installer
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage}
        COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${_stage} --config $<CONFIG>
        ${_sign_steps}
        COMMAND ${MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION} -DPAYLOAD=${_payload}
            -DOUTFILE=${_outfile} ${_sign_define} ${CMAKE_SOURCE_DIR}/packaging/windows/tevano.nsi
        COMMAND ${CMAKE_COMMAND} -DFILE=${_installer} -P ${CMAKE_SOURCE_DIR}/cmake/write_sha256.cmake
        DEPENDS tevano tevano_resources
        COMMENT "Packaging tevano_${PROJECT_VERSION}.exe"
        VERBATIM)
endif()
