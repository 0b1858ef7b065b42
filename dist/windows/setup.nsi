; orbelin-setup-VERSION.exe: installs the Windows programs of Orbelin, made by makensis from
; dist/windows/Windows.cmake with these defines:
;   VERSION   the version of project(), VERSION4 the same in four parts (0.1.0.0)
;   DIST      the folder of the stripped programs and their texts
;   ICON      the lander icon (assets/icons/orbelin.ico)
;   OUTFILE   the setup program to write
;
; Per user by default, without elevation, in %LOCALAPPDATA%\Programs\Orbelin; for every user of
; the machine in %ProgramFiles%\Orbelin when asked (a page, or /AllUsers; run as administrator).
; /S is silent, /D=FOLDER (last on the command line) chooses the folder, /NoServer leaves
; orbelin-server.exe out. Installing over an installed Orbelin upgrades it in its folder.
;
; Exit status, of the setup and of the uninstaller: 0 done; 1 cancelled; 2 aborted;
; 3 Orbelin kept running (the setup and the uninstaller wait for its window to close, and for an
; orbelin-server.exe started from the folder to end: until the player presses Cancel, or for 10
; seconds when silent); 740 /AllUsers without administrator rights.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; No file times in the setup: built twice from the same files, it is the same bytes.
SetDateSave off
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include nsDialogs.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orbelin"
!define PUBLISHER "The Orbelin developers"
!define WINDOW_CLASS "OrbelinForm"
!define EXIT_STILL_RUNNING 3
!define EXIT_NOT_ADMIN 740 ; ERROR_ELEVATION_REQUIRED

Name "Orbelin"
OutFile "${OUTFILE}"
BrandingText "Orbelin ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 ProductName "Orbelin"
VIAddVersionKey /LANG=1033 FileDescription "Orbelin setup"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 LegalCopyright "Copyright (c) 2026 ${PUBLISHER}, MIT licence"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
; As the Start menu's shortcut does: with its own server when nothing answers on localhost:8000.
!define MUI_FINISHPAGE_RUN "$INSTDIR\orbelin.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "--local-server"
!define MUI_FINISHPAGE_RUN_TEXT "Start Orbelin"

!insertmacro MUI_PAGE_LICENSE "${DIST}\LICENSE.txt"
Page custom InstallModePage InstallModeLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var AllUsers ; 1 when installing for every user
Var ModeGiven ; 1 when the command line chose (/AllUsers), so that no page asks
Var FolderGiven ; 1 when /D= chose the folder
Var ForMe
Var ForAll

; Waits until no Orbelin window is open: asks the player to close it (Retry, Cancel), or when
; silent waits 10 seconds. Quits with EXIT_STILL_RUNNING when it stays open.
!macro WaitForGame un
Function ${un}WaitForGame
  StrCpy $R9 0
  ${Do}
    FindWindow $R8 "${WINDOW_CLASS}"
    ${If} $R8 == 0
      Return
    ${EndIf}
    ${If} ${Silent}
      ${If} $R9 >= 100
        SetErrorLevel ${EXIT_STILL_RUNNING}
        Quit
      ${EndIf}
      IntOp $R9 $R9 + 1
      Sleep 100
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "Orbelin is running. Close its window, then press Retry." IDRETRY retry
      SetErrorLevel ${EXIT_STILL_RUNNING}
      Quit
      retry:
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro WaitForGame ""
!insertmacro WaitForGame "un."

; The end of a function that waits for something the game or its server holds: calls TEST (a
; function that pushes 1 once it is done, else 0) every 100 ms, and returns once it is done; after
; 10 seconds asks (Retry, Cancel) with MESSAGE, or when silent quits with EXIT_STILL_RUNNING.
!macro RetryForTenSeconds TEST MESSAGE
  StrCpy $R9 0
  ${Do}
    Call ${TEST}
    Pop $R8
    ${If} $R8 == 1
      Return
    ${EndIf}
    ${If} $R9 >= 100
      ${IfNot} ${Silent}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${MESSAGE}" IDRETRY retry
      ${EndIf}
      SetErrorLevel ${EXIT_STILL_RUNNING}
      Quit
      retry:
      StrCpy $R9 0
    ${EndIf}
    IntOp $R9 $R9 + 1
    Sleep 100
  ${Loop}
!macroend

; A server started from the folder has no window to wait for, and while it runs its program can
; be neither replaced nor removed. Waits until orbelin-server.exe can be opened for writing (or is
; not there). Changes nothing.
!macro WaitForServer un
Function ${un}ServerIsFree
  ${IfNot} ${FileExists} "$INSTDIR\orbelin-server.exe"
    Push 1
    Return
  ${EndIf}
  ClearErrors
  FileOpen $R8 "$INSTDIR\orbelin-server.exe" a
  ${If} ${Errors}
    Push 0
    Return
  ${EndIf}
  FileClose $R8
  Push 1
FunctionEnd

Function ${un}WaitForServer
  !insertmacro RetryForTenSeconds ${un}ServerIsFree \
    "orbelin-server is running from $INSTDIR. Stop it, then press Retry."
FunctionEnd
!macroend
!insertmacro WaitForServer ""
!insertmacro WaitForServer "un."

; Once its window has closed, the game still takes a moment to end, and while it runs its program
; can be neither replaced nor removed. Once the server's program is free (WaitForServer), removes
; orbelin.exe, before anything else is changed.
!macro RemoveProgram un
Function ${un}GameRemoved
  ClearErrors
  Delete "$INSTDIR\orbelin.exe"
  ${If} ${Errors}
    Push 0
  ${Else}
    Push 1
  ${EndIf}
FunctionEnd

Function ${un}RemoveProgram
  Call ${un}WaitForServer
  !insertmacro RetryForTenSeconds ${un}GameRemoved \
    "Orbelin is still running. Close it, then press Retry."
FunctionEnd
!macroend
!insertmacro RemoveProgram ""
!insertmacro RemoveProgram "un."

Section "Orbelin, the game" SecGame
  SectionIn RO
  SetOutPath "$INSTDIR"
  Call RemoveProgram
  File "${DIST}\orbelin.exe"
  File "${DIST}\guide.txt"
  ; Installed before as the guide; the guide is guide.txt now.
  Delete "$INSTDIR\README.md"
  File "${DIST}\LICENSE.txt"
  File "${DIST}\copyright.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The game starts orbelin-server.exe on 127.0.0.1:8000 when nothing answers there, and the
  ; server ends with the last window that uses it.
  CreateShortcut "$SMPROGRAMS\Orbelin.lnk" "$INSTDIR\orbelin.exe" "--local-server" \
    "$INSTDIR\orbelin.exe" 0 SW_SHOWNORMAL "" "Land a lunar module on a game server's landing pad"
SectionEnd

Section "orbelin-server, a game server of your own" SecServer
  SetOutPath "$INSTDIR"
  File "${DIST}\orbelin-server.exe"
  File "${DIST}\orbelin-server-README.md"
  ; A server for playing against others on the network, in a console window that stops it when
  ; closed; on every address, so Windows asks about its firewall (the game's own server listens
  ; on 127.0.0.1 only).
  CreateShortcut "$SMPROGRAMS\Orbelin server.lnk" "$INSTDIR\orbelin-server.exe" \
    "--listen 0.0.0.0 --port 8000" "$INSTDIR\orbelin-server.exe" 0 SW_SHOWNORMAL "" \
    "An Orbelin game server for players on the network, port 8000"
SectionEnd

Section "-Registration"
  ; An upgrade that leaves the server out removes the one installed before.
  ${IfNot} ${SectionIsSelected} ${SecServer}
    Delete "$INSTDIR\orbelin-server.exe"
    Delete "$INSTDIR\orbelin-server-README.md"
    Delete "$SMPROGRAMS\Orbelin server.lnk"
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayName "Orbelin"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayIcon "$INSTDIR\orbelin.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoRepair 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" EstimatedSize $0
SectionEnd

; The folder: the one /D= named; else that of the Orbelin installed for these users, so that
; this upgrades it in place; else the default for these users.
Function ChooseFolder
  ${If} $FolderGiven == 1
    Return
  ${EndIf}
  ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" InstallLocation
  ${If} $INSTDIR == ""
    ${If} $AllUsers == 1
      StrCpy $INSTDIR "$PROGRAMFILES64\Orbelin"
    ${Else}
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Orbelin"
    ${EndIf}
  ${EndIf}
FunctionEnd

; For whom: the player (the default, no administrator rights) or everyone on the computer (only
; offered when the setup runs as administrator).
Function InstallModePage
  ${If} $ModeGiven == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Choose Users" "Install Orbelin for yourself or for everyone."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 10u 100% 12u "&Only for me (no administrator rights needed)"
  Pop $ForMe
  ${NSD_CreateRadioButton} 0 28u 100% 12u "For &everyone on this computer"
  Pop $ForAll
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    EnableWindow $ForAll 0
    ${NSD_CreateLabel} 12u 42u 100% 20u \
      "To install for everyone, start the setup with Run as administrator."
    Pop $0
  ${EndIf}
  ${If} $AllUsers == 1
    ${NSD_Check} $ForAll
  ${Else}
    ${NSD_Check} $ForMe
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function InstallModeLeave
  ${NSD_GetState} $ForAll $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $AllUsers 1
    SetShellVarContext all
  ${Else}
    StrCpy $AllUsers 0
    SetShellVarContext current
  ${EndIf}
  Call ChooseFolder
FunctionEnd

Function .onInit
  SetRegView 64
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    UserInfo::GetAccountType
    Pop $R2
    ${If} $R2 != "Admin"
      MessageBox MB_ICONSTOP "Installing Orbelin for all users needs administrator rights: \
        start the setup with Run as administrator." /SD IDOK
      SetErrorLevel ${EXIT_NOT_ADMIN}
      Quit
    ${EndIf}
    StrCpy $AllUsers 1
    StrCpy $ModeGiven 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NoServer" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecServer}
  ${EndIf}
  ${If} $INSTDIR != ""
    StrCpy $FolderGiven 1
  ${EndIf}
  Call ChooseFolder
  Call WaitForGame
FunctionEnd

Function un.onInit
  SetRegView 64
  ; For every user when this is the uninstaller of the machine-wide installation.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" InstallLocation
  ${If} $R0 == $INSTDIR
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  Call un.WaitForGame
FunctionEnd

Section "Uninstall"
  Call un.RemoveProgram
  Delete "$INSTDIR\orbelin-server.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\guide.txt"
  Delete "$INSTDIR\orbelin-server-README.md"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\copyright.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Orbelin.lnk"
  Delete "$SMPROGRAMS\Orbelin server.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
