; Additions to the installer script CPack writes for Tessaly (installer.cmake
; includes this file and names the macros below): the Start-menu shortcuts,
; the start with Windows, Skerrit's configuration folder, the firewall rules,
; asking a running Tessaly to exit before removal, and the note about the
; vJoy driver.
; TESSALY_EXE and SKERRIT_EXE are defined before this file is included.

; A 64-bit installer for 64-bit programs: no 32-bit registry or folder
; redirection, and it runs where only 64-bit Windows programs run (wine64).
Target amd64-unicode

!include LogicLib.nsh
!include FileFunc.nsh

!define TESSALY_RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; Tessaly's configuration window class, and the command its tray menu's
; "退出程序" sends it: the program saves its settings and exits.
!define TESSALY_WINDOW_CLASS "TessalyConfigWindow"
!define TESSALY_EXIT_COMMAND 2001
!define TESSALY_WM_COMMAND 0x0111

; Skerrit's working folder, where a standard user can edit its config.ini:
; %ProgramData%\Skerrit, into the given register.
!macro TessalySkerritFolder out
  ReadEnvStr ${out} PROGRAMDATA
  StrCmp ${out} "" 0 +2
    StrCpy ${out} "C:\ProgramData"
  StrCpy ${out} "${out}\Skerrit"
!macroend

; The finish page: a check box (checked) to start Tessaly with Windows for
; every user, and where the virtual joystick driver comes from.
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Start Tessaly with Windows"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION TessalyEnableAutostart
!define MUI_FINISHPAGE_TEXT "Tessaly drives virtual joysticks through the vJoy driver, which this installer does not include: install vJoy separately (see the README).$\r$\n$\r$\nSkerrit reads config.ini in %ProgramData%\Skerrit; the installer keeps an edited config.ini there, also when Tessaly is removed."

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

; Skerrit's folder: the example always new, config.ini made from it only
; when there is none (an upgrade or a reinstallation keeps the user's edits),
; and the folder writable for every user (Users: modify), since the
; installer's own files there would otherwise be read-only to them.
!macro TessalyInstallSkerritFolder
  !insertmacro TessalySkerritFolder $R9
  CreateDirectory "$R9"
  CopyFiles /SILENT "$INSTDIR\Skerrit\config.example.ini" "$R9\config.example.ini"
  CopyFiles /SILENT "$INSTDIR\Skerrit\app.ico" "$R9\app.ico"
  IfFileExists "$R9\config.ini" +2 0
    CopyFiles /SILENT "$INSTDIR\Skerrit\config.example.ini" "$R9\config.ini"
  nsExec::Exec '"$SYSDIR\icacls.exe" "$R9" /grant *S-1-5-32-545:(OI)(CI)M /T /Q'
  Pop $R8
!macroend

; Both programs receive UDP from other machines: inbound rules allow them,
; so that Windows' first-use prompt (unseen or refused by a standard user)
; does not block them silently. Old rules of the same name go first.
!macro TessalyFirewallRule name program
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${name}"'
  Pop $R8
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${name}" dir=in action=allow program="${program}" enable=yes profile=any'
  Pop $R8
!macroend

!macro TessalyAddFirewallRules
  !insertmacro TessalyFirewallRule "Tessaly" "$INSTDIR\${TESSALY_EXE}"
  !insertmacro TessalyFirewallRule "Skerrit" "$INSTDIR\Skerrit\${SKERRIT_EXE}"
!macroend

!macro TessalyRemoveFirewallRules
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="Tessaly"'
  Pop $R8
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="Skerrit"'
  Pop $R8
!macroend

; Every running Tessaly (more than one where config.ini allows it) is asked
; to exit as its tray menu's "退出程序" does, and waited for up to 10 s each,
; so that its files can go and its settings are saved.
!macro TessalyCloseRunning
  StrCpy $R7 0
  ${Do}
    FindWindow $R6 "${TESSALY_WINDOW_CLASS}" ""
    ${If} $R6 == 0
      ${Break}
    ${EndIf}
    ${If} $R7 >= 40
      DetailPrint "Tessaly did not exit"
      ${Break}
    ${EndIf}
    ${If} $R7 == 0
      DetailPrint "Asking the running Tessaly to exit"
    ${EndIf}
    SendMessage $R6 ${TESSALY_WM_COMMAND} ${TESSALY_EXIT_COMMAND} 0 /TIMEOUT=5000
    Sleep 250
    IntOp $R7 $R7 + 1
  ${Loop}
  ; The window goes first; the process ends after its shutdown (devices
  ; stopped, settings saved) and only then lets go of Tessaly.exe, which
  ; cannot be deleted before: wait for that, up to 15 s, rather than a guess.
  ${If} $R7 > 0
    StrCpy $R7 0
    ${Do}
      Delete "$INSTDIR\Tessaly.exe"
      ${IfNot} ${FileExists} "$INSTDIR\Tessaly.exe"
        ${Break}
      ${EndIf}
      ${If} $R7 >= 60
        DetailPrint "Tessaly.exe is still in use"
        ${Break}
      ${EndIf}
      Sleep 250
      IntOp $R7 $R7 + 1
    ${Loop}
  ${EndIf}
!macroend

; Every installation decides afresh: the finish page's box writes the entry
; again. A silent installation (/S) shows no page and starts Tessaly with
; Windows only when given /AUTOSTART.
!macro TessalyInstallAutostart
  !insertmacro TessalyInstallSkerritFolder
  !insertmacro TessalyAddFirewallRules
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

; The uninstaller's own steps before CPack's removal of the files: Tessaly
; closed, the firewall rules and the autostart entry removed, and in
; Skerrit's folder only what the installer put there unchanged (the user's
; config.ini stays).
!macro TessalyRemoveAutostart
  !insertmacro TessalyCloseRunning
  !insertmacro TessalyRemoveFirewallRules
  !insertmacro TessalySkerritFolder $R9
  Delete "$R9\config.example.ini"
  Delete "$R9\app.ico"
  RMDir "$R9"
  SetRegView 64
  DeleteRegValue HKLM "${TESSALY_RUN_KEY}" "Tessaly"
  SetRegView default
!macroend

; Inside the Start-menu block of the installation ($STARTMENU_FOLDER).
; Skerrit reads config.ini from its working folder, the shortcut's "Start in",
; which is the output path when the shortcut is made: %ProgramData%\Skerrit.
!macro TessalyCreateShortcuts
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Tessaly.lnk" "$INSTDIR\${TESSALY_EXE}"
  !insertmacro TessalySkerritFolder $R9
  CreateDirectory "$R9"
  SetOutPath "$R9"
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Skerrit.lnk" "$INSTDIR\Skerrit\${SKERRIT_EXE}"
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Skerrit config.ini.lnk" "$R9\config.ini"
  SetOutPath "$INSTDIR"
!macroend

; In the uninstaller, where $MUI_TEMP names the Start-menu folder.
!macro TessalyDeleteShortcuts
  Delete "$SMPROGRAMS\$MUI_TEMP\Tessaly.lnk"
  Delete "$SMPROGRAMS\$MUI_TEMP\Skerrit.lnk"
  Delete "$SMPROGRAMS\$MUI_TEMP\Skerrit config.ini.lnk"
!macroend
