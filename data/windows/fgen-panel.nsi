; The Windows installer of fgen-panel, for NSIS 3 (makensis). Per user: no
; administrator, the programs under the user's programs folder, the Start
; menu entry and the uninstall entry under the user's own registry. Made by
; scripts/windows-installer.sh, which passes:
;   VERSION  the program's version (0.2.0)
;   ARCH     x86_64 or i686
;   STAGE    the folder with fgen-panel.exe, fgen-send.exe, LICENSE and
;            README-Windows.txt
;   ICON     the knob icon (.ico)
;   OUTFILE  the installer to write
; Installing again, an older or a newer version, replaces the files in place
; and rewrites the one uninstall entry. Silent: /S (and /D=FOLDER, last, for
; another folder); the uninstaller takes /S too. Nothing is downloaded.
;
; A program of ours that runs from the folder (the panel, or fgen-send) keeps
; its file from being replaced: Windows refuses to write a running program's
; file, and the folder would be left half old, half new. So nothing is copied
; while one runs: the installer asks for it to be closed (Retry, Cancel);
; silent, it exits at once with status 3 and changes nothing.

Unicode true
!if "${ARCH}" == "x86_64"
  Target amd64-unicode
!else if "${ARCH}" == "i686"
  Target x86-unicode
!else
  !error "ARCH must be x86_64 or i686"
!endif

!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "FGen Panel"
!define PUBLISHER "The fgen-panel developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\fgen-panel"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An installed copy is replaced where it is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup (${ARCH})"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "MIT licence"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${STAGE}\LICENSE"

; The exit status of a silent install that found a program of ours running.
!define STATUS_PROGRAM_RUNNING 3

; $0: the full path of a running process whose program is $INSTDIR\$1 (one
; of ours), or "" when none runs. The processes are those this user may ask
; about, which include every program the user started.
Function FindRunningProgram
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  StrCpy $0 ""
  ; Room for 4096 process ids.
  System::Alloc 16384
  Pop $2
  System::Call "kernel32::K32EnumProcesses(p r2, i 16384, *i .r3) i .r4"
  ${If} $4 <> 0
    IntOp $3 $3 / 4
    StrCpy $5 0
    ${DoWhile} $5 < $3
      IntOp $6 $5 * 4
      IntOp $6 $6 + $2
      System::Call "*$6(i .r6)"
      ; PROCESS_QUERY_LIMITED_INFORMATION
      System::Call "kernel32::OpenProcess(i 0x1000, i 0, i r6) p .r6"
      ${If} $6 P<> 0
        System::Call "kernel32::QueryFullProcessImageNameW(p r6, i 0, w .r7, *i ${NSIS_MAX_STRLEN}) i .r4"
        System::Call "kernel32::CloseHandle(p r6)"
        ; Windows compares file names without regard to case, as StrCmp does.
        ${If} $4 <> 0
        ${AndIf} $7 == "$INSTDIR\$1"
          StrCpy $0 $7
          ${Break}
        ${EndIf}
      ${EndIf}
      IntOp $5 $5 + 1
    ${Loop}
  ${EndIf}
  System::Free $2
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
FunctionEnd

; Waits until none of the programs this installs runs from $INSTDIR, asking
; the user to close it; silent, or when the user cancels, the installer ends
; without having changed anything.
Function WaitForOurProgramsToClose
  ${Do}
    StrCpy $1 "fgen-panel.exe"
    Call FindRunningProgram
    ${If} $0 == ""
      StrCpy $1 "fgen-send.exe"
      Call FindRunningProgram
    ${EndIf}
    ${If} $0 == ""
      Return
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel ${STATUS_PROGRAM_RUNNING}
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running ($0).$\r$\n$\r$\nClose it, then press Retry to go on installing." IDRETRY retry
    SetErrorLevel ${STATUS_PROGRAM_RUNNING}
    Quit
    retry:
  ${Loop}
FunctionEnd

Section
  SetShellVarContext current
  ; Before anything is written.
  Call WaitForOurProgramsToClose
  SetOutPath "$INSTDIR"
  File "${STAGE}\fgen-panel.exe"
  File "${STAGE}\fgen-send.exe"
  File "${STAGE}\LICENSE"
  File "${STAGE}\README-Windows.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\fgen-panel.exe" "" "$INSTDIR\fgen-panel.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\fgen-panel.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size the list of installed apps shows, in KiB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\fgen-panel.exe"
  Delete "$INSTDIR\fgen-send.exe"
  Delete "$INSTDIR\LICENSE"
  Delete "$INSTDIR\README-Windows.txt"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty: what the user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
