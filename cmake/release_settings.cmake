# What a Windows build must name before it is published. Every installed copy updates itself only with an
# installer signed by TEVANO_INSTALLER_PUBLISHER, so a release without it, or unsigned, can never be updated
# again. Runs at configure time and also as a script (cmake -DWIN32=1 -DTEVANO_RELEASE=ON ... -P this file).
if(WIN32)
    if(TEVANO_RELEASE)
        if("${TEVANO_INSTALLER_PUBLISHER}" STREQUAL "")
            message(FATAL_ERROR "TEVANO_INSTALLER_PUBLISHER is empty: this release would refuse every downloaded "
                                "installer. Set it to the signing certificate's subject name "
                                "(packaging/windows/RELEASE.md).")
        endif()
        if("${TEVANO_SIGN_COMMAND}" STREQUAL "")
            message(FATAL_ERROR "TEVANO_SIGN_COMMAND is empty: this release would ship an unsigned installer, which "
                                "no installed copy accepts (packaging/windows/RELEASE.md).")
        endif()
    elseif("${TEVANO_INSTALLER_PUBLISHER}" STREQUAL "")
        message(WARNING "TEVANO_INSTALLER_PUBLISHER is empty: this build will refuse every downloaded installer")
    endif()
endif()
