; Additions to the installer script CPack writes for Tessaly (installer.cmake
; includes this file and names the macros below): the Start-menu shortcuts,
; the start with Windows, Skerrit's configuration folder, the firewall rules,
; asking a running Tessaly to exit before removal, Skerrit as a Windows
; service (optional), and the note about the vJoy driver.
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

; Skerrit's folder must be one the installer made: any user may create
; folders in %ProgramData%, so one that is a reparse point (a junction to
; some other folder) or is owned by anyone but Administrators, SYSTEM or the
; administrator running the installation is moved aside, never written to
; or granted rights on; when it cannot be moved (Wine renames what a link
; points to, not the link) the installation ends. $R9: the folder.
!macro TessalyTrustSkerritFolder
  StrCpy $R5 "trusted"
  System::Call 'kernel32::GetFileAttributesW(w R9) i .R6'
  ${If} $R6 != -1
    IntOp $R7 $R6 & 0x400 ; FILE_ATTRIBUTE_REPARSE_POINT
    ${If} $R7 != 0
      StrCpy $R5 "a reparse point"
    ${Else}
      ; OWNER_SECURITY_INFORMATION of the folder itself, not of a link's target
      System::Call 'advapi32::GetNamedSecurityInfoW(w R9, i 1, i 1, *p .R6, p 0, p 0, p 0, *p .R7) i .R4'
      StrCpy $R5 "not owned by Administrators or SYSTEM"
      ${If} $R4 == 0
        ; WinBuiltinAdministratorsSid 26, WinLocalSystemSid 22
        System::Call 'advapi32::IsWellKnownSid(p R6, i 26) i .R4'
        System::Call 'advapi32::IsWellKnownSid(p R6, i 22) i .R3'
        ${If} $R4 != 0
        ${OrIf} $R3 != 0
          StrCpy $R5 "trusted"
        ${Else}
          ; The administrator running this installation (an elevated token
          ; normally owns as Administrators; Wine always owns as the user).
          System::Alloc 256
          Pop $R2
          System::Call 'kernel32::GetCurrentProcess() p .R1'
          System::Call 'advapi32::OpenProcessToken(p R1, i 8, *p .R1) i .R4' ; TOKEN_QUERY
          ${If} $R4 != 0
            System::Call 'advapi32::GetTokenInformation(p R1, i 1, p R2, i 256, *i .R3) i .R4' ; TokenUser
            ${If} $R4 != 0
              System::Call '*$R2(p .R3)'
              System::Call 'advapi32::EqualSid(p R6, p R3) i .R4'
              ${If} $R4 != 0
                StrCpy $R5 "trusted"
              ${EndIf}
            ${EndIf}
            System::Call 'kernel32::CloseHandle(p R1)'
          ${EndIf}
          System::Free $R2
        ${EndIf}
        System::Call 'kernel32::LocalFree(p R7)'
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $R5 != "trusted"
    StrCpy $R6 0
    ${Do}
      IntOp $R6 $R6 + 1
      ${IfNot} ${FileExists} "$R9.untrusted-$R6"
        ${Break}
      ${EndIf}
    ${Loop}
    DetailPrint "$R9 is $R5: moved aside to $R9.untrusted-$R6"
    ClearErrors
    Rename "$R9" "$R9.untrusted-$R6"
    ${If} ${Errors}
      MessageBox MB_OK|MB_ICONSTOP "$R9 is $R5 and cannot be moved aside. Remove it and run the installation again." /SD IDOK
      Abort
    ${EndIf}
  ${EndIf}
!macroend

; Skerrit's folder: the example always new, config.ini made from it only
; when there is none (an upgrade or a reinstallation keeps the user's edits).
; The folder belongs to Administrators; every user may read it and may
; edit config.ini, and nothing else: the service, which runs as SYSTEM,
; writes and renames its log there, so no user may add files or links to it.
; /L: icacls changes a link itself, never what it points to.
!macro TessalyInstallSkerritFolder
  !insertmacro TessalySkerritFolder $R9
  CreateDirectory "$R9"
  CopyFiles /SILENT "$INSTDIR\Skerrit\config.example.ini" "$R9\config.example.ini"
  CopyFiles /SILENT "$INSTDIR\Skerrit\app.ico" "$R9\app.ico"
  IfFileExists "$R9\config.ini" +2 0
    CopyFiles /SILENT "$INSTDIR\Skerrit\config.example.ini" "$R9\config.ini"
  nsExec::Exec '"$SYSDIR\icacls.exe" "$R9" /setowner *S-1-5-32-544 /L /Q'
  Pop $R8
  nsExec::Exec '"$SYSDIR\icacls.exe" "$R9" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX /L /Q'
  Pop $R8
  nsExec::Exec '"$SYSDIR\icacls.exe" "$R9\config.ini" /grant *S-1-5-32-545:M /L /Q'
  Pop $R8
!macroend

; Both programs receive UDP from other machines: inbound rules allow them,
; so that Windows' first-use prompt (unseen or refused by a standard user)
; does not block them silently. UDP only, and only from the local subnet,
; where a lab's tracking system and controllers are; docs/windows.md says
; how to widen it. Old rules of the same name go first.
!macro TessalyFirewallRule name program
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${name}"'
  Pop $R8
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${name}" dir=in action=allow program="${program}" enable=yes profile=any protocol=UDP remoteip=localsubnet'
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

; Skerrit as a Windows service "Skerrit": "Skerrit.exe" --service, started
; with Windows, in %ProgramData%\Skerrit, restarted by the service control
; manager after a crash (not after a clean stop: "exit", a stop request or
; a rejected config.ini). Its events go to the Application log under the
; source "Skerrit", whose texts come from the message file eventcreate uses
; (ids 1 to 1000 there are the text itself).
!define SKERRIT_SERVICE "Skerrit"
!define SKERRIT_EVENT_SOURCE_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\Skerrit"
; Left by the uninstaller an upgrade runs, for the new installation to put
; the service back.
!define SKERRIT_SERVICE_MARK_KEY "Software\Tessaly"
!define SKERRIT_SERVICE_MARK "SkerritServiceBeforeUpgrade"

; The service's current state into `out`: 0 when there is no such service,
; else SERVICE_STATUS.dwCurrentState (1 stopped, 3 stop pending, 4 running).
!macro TessalySkerritServiceState out
  StrCpy ${out} 0
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 1) p .R4'
  ${If} $R4 P<> 0
    System::Call 'advapi32::OpenServiceW(p R4, w "${SKERRIT_SERVICE}", i 4) p .R3'
    ${If} $R3 P<> 0
      System::Alloc 28
      Pop $R2
      System::Call 'advapi32::QueryServiceStatus(p R3, p R2) i .R1'
      System::Call '*$R2(i, i .R1)'
      StrCpy ${out} $R1
      System::Free $R2
      System::Call 'advapi32::CloseServiceHandle(p R3)'
    ${EndIf}
    System::Call 'advapi32::CloseServiceHandle(p R4)'
  ${EndIf}
!macroend

; Stops the service, when there is one that runs, and waits up to 30 s for
; it to have stopped (the relay closes its serial ports and socket).
!macro TessalyStopSkerritService
  !insertmacro TessalySkerritServiceState $R6
  ${If} $R6 != 0
  ${AndIf} $R6 != 1
    DetailPrint "Stopping the Skerrit service"
    nsExec::Exec '"$SYSDIR\sc.exe" stop ${SKERRIT_SERVICE}'
    Pop $R8
    StrCpy $R7 0
    ${Do}
      !insertmacro TessalySkerritServiceState $R6
      ${If} $R6 == 0
      ${OrIf} $R6 == 1
        ${Break}
      ${EndIf}
      ${If} $R7 >= 120
        DetailPrint "The Skerrit service did not stop"
        ${Break}
      ${EndIf}
      Sleep 250
      IntOp $R7 $R7 + 1
    ${Loop}
  ${EndIf}
!macroend

; The uninstaller's step: the service stopped and deleted, and its event
; source with it. An uninstaller that runs in place ($EXEDIR is the
; installation folder) was started by a new installation's upgrade (a user's
; uninstallation runs from a copy elsewhere): it leaves a mark so that the
; new installation puts the service back.
!macro TessalyRemoveSkerritService
  !insertmacro TessalySkerritServiceState $R6
  SetRegView 64
  DeleteRegValue HKLM "${SKERRIT_SERVICE_MARK_KEY}" "${SKERRIT_SERVICE_MARK}"
  ${If} $R6 != 0
    ${If} $EXEDIR == $INSTDIR
      WriteRegStr HKLM "${SKERRIT_SERVICE_MARK_KEY}" "${SKERRIT_SERVICE_MARK}" "1"
    ${EndIf}
    !insertmacro TessalyStopSkerritService
    nsExec::Exec '"$SYSDIR\sc.exe" delete ${SKERRIT_SERVICE}'
    Pop $R8
  ${EndIf}
  DeleteRegKey HKLM "${SKERRIT_EVENT_SOURCE_KEY}"
  SetRegView default
!macroend

; Creates (or, when one is left, points) the service at this installation's
; Skerrit.exe, quoted, as the manager needs for a path with spaces; then its
; recovery and its event source, and starts it.
Function TessalyInstallSkerritService
  StrCpy $R2 '"$INSTDIR\Skerrit\${SKERRIT_EXE}" --service'
  ; SC_MANAGER_ALL_ACCESS; SERVICE_ALL_ACCESS, own process, auto start, normal errors
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 0xF003F) p .R4'
  System::Call 'advapi32::CreateServiceW(p R4, w "${SKERRIT_SERVICE}", w "Skerrit", i 0xF01FF, i 0x10, i 2, i 1, w R2, p 0, p 0, p 0, p 0, p 0) p .R3'
  ${If} $R3 P= 0
    System::Call 'advapi32::OpenServiceW(p R4, w "${SKERRIT_SERVICE}", i 0xF01FF) p .R3'
    System::Call 'advapi32::ChangeServiceConfigW(p R3, i 0x10, i 2, i 1, w R2, p 0, p 0, p 0, p 0, p 0, p 0) i .R1'
  ${EndIf}
  ${If} $R3 P= 0
    DetailPrint "The Skerrit service could not be created"
  ${EndIf}
  System::Call 'advapi32::CloseServiceHandle(p R3)'
  System::Call 'advapi32::CloseServiceHandle(p R4)'
  nsExec::Exec '"$SYSDIR\sc.exe" description ${SKERRIT_SERVICE} "Relays the tracking system$\'s frames (config.ini and skerrit.log in %ProgramData%\Skerrit)."'
  Pop $R8
  nsExec::Exec '"$SYSDIR\sc.exe" failure ${SKERRIT_SERVICE} reset= 86400 actions= restart/5000/restart/5000/restart/30000'
  Pop $R8
  SetRegView 64
  WriteRegExpandStr HKLM "${SKERRIT_EVENT_SOURCE_KEY}" "EventMessageFile" "%SystemRoot%\System32\EventCreate.exe"
  WriteRegDWORD HKLM "${SKERRIT_EVENT_SOURCE_KEY}" "TypesSupported" 7
  SetRegView default
  DetailPrint "Starting the Skerrit service"
  nsExec::Exec '"$SYSDIR\sc.exe" start ${SKERRIT_SERVICE}'
  Pop $R8
FunctionEnd

; The finish page's second box, unchecked: Skerrit as a service.
!define MUI_FINISHPAGE_RUN ""
!define MUI_FINISHPAGE_RUN_TEXT "Skerrit as a Windows service, started with Windows"
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!define MUI_FINISHPAGE_RUN_FUNCTION TessalyInstallSkerritService

; A console Skerrit still running from this installation (the service is
; stopped first) holds Skerrit.exe, which could then be neither replaced nor
; removed. A console program has no window of its own to be asked through,
; and closing its console ends it at once as well: it is ended, its serial
; ports and socket closed by Windows, and Skerrit.exe (replaced or removed
; anyway) deleted as soon as it is free, waited for up to 15 s.
!macro TessalyCloseRunningSkerrit
  StrCpy $R6 "$INSTDIR\Skerrit\${SKERRIT_EXE}"
  Delete $R6
  ${If} ${FileExists} $R6
    DetailPrint "Ending the running Skerrit"
    nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM ${SKERRIT_EXE}'
    Pop $R8
    StrCpy $R7 0
    ${Do}
      Delete $R6
      ${IfNot} ${FileExists} $R6
        ${Break}
      ${EndIf}
      ${If} $R7 >= 60
        DetailPrint "${SKERRIT_EXE} is still in use"
        ${Break}
      ${EndIf}
      Sleep 250
      IntOp $R7 $R7 + 1
    ${Loop}
  ${EndIf}
!macroend

; Before the files are replaced (the old version's uninstaller, where it ran,
; did the same): a service left running is stopped and marked to be started
; again, and a console Skerrit ended. Skerrit's folder is checked first, so
; that an installation refused for it changes nothing.
!macro TessalyBeforeReplacingFiles
  !insertmacro TessalySkerritFolder $R9
  !insertmacro TessalyTrustSkerritFolder
  ; Whatever moving aside did, what is there now must be a plain folder.
  CreateDirectory "$R9"
  System::Call 'kernel32::GetFileAttributesW(w R9) i .R6'
  IntOp $R7 $R6 & 0x410 ; FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY
  ${If} $R6 == -1
  ${OrIf} $R7 <> 0x10
    MessageBox MB_OK|MB_ICONSTOP "$R9 is not a folder the installation can use. Remove it and run the installation again." /SD IDOK
    Abort
  ${EndIf}
  !insertmacro TessalySkerritServiceState $R6
  ${If} $R6 != 0
    SetRegView 64
    WriteRegStr HKLM "${SKERRIT_SERVICE_MARK_KEY}" "${SKERRIT_SERVICE_MARK}" "1"
    SetRegView default
    !insertmacro TessalyStopSkerritService
  ${EndIf}
  !insertmacro TessalyCloseRunningSkerrit
  !insertmacro TessalyCloseRunning
!macroend

; Every installation decides afresh: the finish page's box writes the entry
; again. A silent installation (/S) shows no page and starts Tessaly with
; Windows only when given /AUTOSTART, and installs Skerrit as a service only
; when given /SERVICE. An upgrade puts back the service the old version had
; (its uninstaller stopped it before the files were replaced).
!macro TessalyInstallAutostart
  !insertmacro TessalyInstallSkerritFolder
  !insertmacro TessalyAddFirewallRules
  Call TessalyDisableAutostart
  SetRegView 64
  ReadRegStr $R3 HKLM "${SKERRIT_SERVICE_MARK_KEY}" "${SKERRIT_SERVICE_MARK}"
  DeleteRegValue HKLM "${SKERRIT_SERVICE_MARK_KEY}" "${SKERRIT_SERVICE_MARK}"
  DeleteRegKey /ifempty HKLM "${SKERRIT_SERVICE_MARK_KEY}"
  SetRegView default
  StrCpy $R2 $R3
  ${If} ${Silent}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/AUTOSTART" $R1
    ${IfNot} ${Errors}
      Call TessalyEnableAutostart
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/SERVICE" $R1
    ${IfNot} ${Errors}
      StrCpy $R2 "1"
    ${EndIf}
  ${EndIf}
  ${If} $R2 == "1"
    Call TessalyInstallSkerritService
  ${EndIf}
!macroend

; The uninstaller's own steps before CPack's removal of the files: the
; Skerrit service stopped and deleted, a console Skerrit ended, Tessaly closed, the firewall rules and the autostart entry removed, and in
; Skerrit's folder only what the installer put there unchanged (the user's
; config.ini stays).
!macro TessalyRemoveAutostart
  !insertmacro TessalyRemoveSkerritService
  !insertmacro TessalyCloseRunningSkerrit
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
