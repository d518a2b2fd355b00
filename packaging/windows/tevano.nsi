; Per-user installer of Tevano PC: no administrator rights, one Start-menu and one desktop shortcut,
; and an older version in the same folder is replaced in place.
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=2.1.7.6 -DPAYLOAD=<install tree> -DOUTFILE=<setup.exe> tevano.nsi
;
; PAYLOAD is what `cmake --install` made: Tevano.exe, windeployqt's Qt files, img/, font/ and tevano.qss.
; SIGN, when defined, is a program that signs the file it is given: a release signs the uninstaller
; as it is written into the installer, and the installer once it is built.
; The self-update starts this installer and then ends the running client, so the installer waits for it.

!ifndef VERSION | PAYLOAD | OUTFILE
  !error "VERSION, PAYLOAD and OUTFILE must be defined"
!endif

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS all
SetCompressor /SOLID lzma

!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"' = 0
  !finalize '"${SIGN}" "%1"' = 0
!endif

!define PRODUCT "Tevano PC"
!define PUBLISHER "Tevano"
!define EXE "Tevano.exe"
!define SHORTCUT "테바노.lnk"
; Not HKCU\Software\Tevano: that key is the client's own settings store.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TevanoPC"

Name "테바노"
Caption "테바노 ${VERSION} 설치"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; Beside, never inside, %LOCALAPPDATA%\Tevano: that folder holds the logs and the downloaded installer itself.
InstallDir "$LOCALAPPDATA\Programs\Tevano"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1042 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1042 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1042 "FileDescription" "${PRODUCT} 설치 프로그램"
VIAddVersionKey /LANG=1042 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "LegalCopyright" "© ${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${PAYLOAD}\img\logo.ico"
!define MUI_UNICON "${PAYLOAD}\img\logo.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "테바노 실행"

!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

; The client that started this installer may still be ending; a running program file cannot be
; opened for writing, so wait until it can (15 seconds), then ask.
!macro WAIT_FOR_CLIENT un
Function ${un}WaitForClient
  IfFileExists "$INSTDIR\${EXE}" 0 done
  StrCpy $1 0
  retry:
    ClearErrors
    FileOpen $0 "$INSTDIR\${EXE}" a
    ${IfNot} ${Errors}
      FileClose $0
      Goto done
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 < 30
      Sleep 500
      Goto retry
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "테바노가 실행 중입니다.$\r$\n테바노를 종료한 뒤 [다시 시도]를 눌러 주세요." /SD IDCANCEL IDRETRY again
    Abort
  again:
    StrCpy $1 0
    Goto retry
  done:
FunctionEnd
!macroend
!insertmacro WAIT_FOR_CLIENT ""
!insertmacro WAIT_FOR_CLIENT "un."

Section "Install"
  SetShellVarContext current
  Call WaitForClient

  ; Only a folder an earlier installer made (it holds our uninstaller) is cleared, so no file of an
  ; older version (a Qt library it shipped, a plugin) outlives the update.
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
  ${AndIf} ${FileExists} "$INSTDIR\${EXE}"
    RMDir /r "$INSTDIR"
  ${EndIf}

  SetOutPath "$INSTDIR"
  File /r "${PAYLOAD}\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The working folder of a shortcut is the current output path.
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  CreateShortCut "$DESKTOP\${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "테바노 (${PRODUCT})"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; The user's logs and settings stay: they are not part of the installation.
Section "Uninstall"
  SetShellVarContext current
  Call un.WaitForClient
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
