; Additions to the installer script CPack writes for Tessaly (installer.cmake
; includes this file and names the macros below): the Start-menu shortcuts,
; the start with Windows and the note about the vJoy driver.
; TESSALY_EXE and SKERRIT_EXE are defined before this file is included.

; A 64-bit installer for 64-bit programs: no 32-bit registry or folder
; redirection, and it runs where only 64-bit Windows programs run (wine64).
Target amd64-unicode

!include LogicLib.nsh
!include FileFunc.nsh

!define TESSALY_RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

; The finish page: a check box (checked) to start Tessaly with Windows for
; every user, and where the virtual joystick driver comes from.
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Start Tessaly with Windows"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION TessalyEnableAutostart
!define MUI_FINISHPAGE_TEXT "Tessaly drives virtual joysticks through the vJoy driver, which this installer does not include: install vJoy separately (see the README).$\r$\n$\r$\nSkerrit reads Skerrit\config.ini in the installation folder."

; The 64-bit view of the registry: the installer itself is a 32-bit program.
Function TessalyEnableAutostart
  SetRegView 64
  WriteRegStr HKLM "${TESSALY_RUN_KEY}" "Tessaly" '"$INSTDIR\${TESSALY_EXE}"'
  SetRegView default
FunctionEnd

Function TessalyDisableAutostart
  SetRegView 64
  DeleteRegValue HKLM "${TESSALY_RUN_KEY}" "Tessaly"
  SetRegView default
FunctionEnd

; Every installation decides afresh: the finish page's box writes the entry
; again. A silent installation (/S) shows no page and starts Tessaly with
; Windows only when given /AUTOSTART.
!macro TessalyInstallAutostart
  Call TessalyDisableAutostart
  ${If} ${Silent}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/AUTOSTART" $R1
    ${IfNot} ${Errors}
      Call TessalyEnableAutostart
    ${EndIf}
  ${EndIf}
!macroend

!macro TessalyRemoveAutostart
  SetRegView 64
  DeleteRegValue HKLM "${TESSALY_RUN_KEY}" "Tessaly"
  SetRegView default
!macroend

; Inside the Start-menu block of the installation ($STARTMENU_FOLDER).
; Skerrit reads config.ini from its working folder, the shortcut's "Start in",
; which is the output path when the shortcut is made.
!macro TessalyCreateShortcuts
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Tessaly.lnk" "$INSTDIR\${TESSALY_EXE}"
  SetOutPath "$INSTDIR\Skerrit"
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Skerrit.lnk" "$INSTDIR\Skerrit\${SKERRIT_EXE}"
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Skerrit config.ini.lnk" "$INSTDIR\Skerrit\config.ini"
  SetOutPath "$INSTDIR"
!macroend

; In the uninstaller, where $MUI_TEMP names the Start-menu folder.
!macro TessalyDeleteShortcuts
  Delete "$SMPROGRAMS\$MUI_TEMP\Tessaly.lnk"
  Delete "$SMPROGRAMS\$MUI_TEMP\Skerrit.lnk"
  Delete "$SMPROGRAMS\$MUI_TEMP\Skerrit config.ini.lnk"
!macroend
