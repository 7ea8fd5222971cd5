; The launcher's installer: per user, no administrator rights. Built by scripts/build-windows.sh,
; which defines VERSION, DEPLOY_DIR (the launcher's folder), UNINSTALL_LIST (what the uninstaller
; deletes), ICON and OUTFILE.
; A 64-bit installer, like the launcher it carries.
Target amd64-unicode
!include "MUI2.nsh"

!define PRODUCT "Wobbleton Launcher"
!define GAME "Quillmoor's Wobbleton"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\WobbletonLauncher"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
BrandingText "${PRODUCT} ${VERSION}"

; The installer's version record (its Properties in the Explorer).
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${GAME}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${GAME}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\WTLauncher.exe"
; Others' software inside the launcher, with its licences (scripts/windows-notices.sh): shown
; before installing, nothing to agree to, and installed beside the launcher.
!define MUI_PAGE_HEADER_TEXT "Third-party software"
!define MUI_PAGE_HEADER_SUBTEXT "What ${PRODUCT} contains of others' software, and its licences."
!define MUI_LICENSEPAGE_TEXT_TOP "The launcher contains software by others, used under their licences:"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "This list and the full licence texts are installed in the licences folder beside the launcher, and the Start menu links to them."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${DEPLOY_DIR}/licences/NOTICES.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Launcher"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File /r "${DEPLOY_DIR}/*.*"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateDirectory "$SMPROGRAMS\${GAME}"
    CreateShortcut "$SMPROGRAMS\${GAME}\${PRODUCT}.lnk" "$INSTDIR\WTLauncher.exe"
    CreateShortcut "$SMPROGRAMS\${GAME}\${PRODUCT} licences.lnk" "$INSTDIR\licences\NOTICES.txt"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${GAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\WTLauncher.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes the launcher's own files and nothing else: the game folder (in the player's
; application data, beside but outside the launcher's folder) and any file the player put into
; the launcher's folder stay.
Section "Uninstall"
    SetShellVarContext current
    !include "${UNINSTALL_LIST}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${GAME}\${PRODUCT}.lnk"
    Delete "$SMPROGRAMS\${GAME}\${PRODUCT} licences.lnk"
    RMDir "$SMPROGRAMS\${GAME}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
