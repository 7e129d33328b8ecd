@echo off
rem Registers the Orvane automation server: x86\orvane.dll with the 32-bit regsvr32 and, on 64-bit
rem Windows, x64\orvane.dll with the 64-bit one; "register.cmd /u" unregisters both. Run it from a
rem command prompt opened as administrator; it says what it did and ends with 1 when a step failed.
rem All or nothing: the keys of both servers are saved first, and when either architecture's step
rem fails the saved keys are put back, so both stay as they were before the script ran.
rem The script works in its own folder and names the DLLs relative to it; paths are only ever used
rem quoted and never passed through "call", so the folder's name may hold spaces, &, ^, %, ! and
rem parentheses.
setlocal EnableExtensions DisableDelayedExpansion
set "MODE="
set "DONE=Registered"
set "DOING=Registering"
if /i not "%~1"=="/u" goto mode_set
set "MODE=/u"
set "DONE=Unregistered"
set "DOING=Unregistering"
:mode_set
cd /d "%~dp0" >nul 2>&1
if exist "x86\orvane.dll" goto found
echo x86\orvane.dll is not in the current folder: run register.cmd from the folder that holds it.
exit /b 1
:found
rem The folder is shown by "cd" itself, which prints it as it is.
echo %DOING% the servers in
cd

if exist "%SystemRoot%\SysWOW64\regsvr32.exe" goto win64
rem 32-bit Windows: one server, whose own registration puts back what it changed when it fails.
set "ARCH=32-bit"
set "TOOL=%SystemRoot%\System32\regsvr32.exe"
set "DLL=x86\orvane.dll"
call :regsvr32
exit /b %errorlevel%

:win64
rem A 32-bit command prompt sees the 64-bit System32 as Sysnative.
set "NATIVE=%SystemRoot%\System32"
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "NATIVE=%SystemRoot%\Sysnative"
set "SAVE=%TEMP%\orvane-register-%RANDOM%%RANDOM%"
mkdir "%SAVE%" >nul 2>&1
if not exist "%SAVE%\" goto cannot_save
set "SAVED=1"
call :each save
if "%SAVED%"=="0" goto cannot_save

set "ARCH=32-bit"
set "TOOL=%SystemRoot%\SysWOW64\regsvr32.exe"
set "DLL=x86\orvane.dll"
call :regsvr32
if errorlevel 1 goto undo
set "ARCH=64-bit"
set "TOOL=%NATIVE%\regsvr32.exe"
set "DLL=x64\orvane.dll"
call :regsvr32
if errorlevel 1 goto undo
rmdir /s /q "%SAVE%" >nul 2>&1
exit /b 0

:undo
set "RESTORED=1"
call :each restore
rmdir /s /q "%SAVE%" >nul 2>&1
if "%RESTORED%"=="0" goto not_restored
echo Nothing was changed: both servers' keys are as they were before.
exit /b 1
:not_restored
echo The keys of the servers could not all be put back as they were.
exit /b 1

:cannot_save
echo The servers' keys could not be saved, so nothing was changed.
if defined SAVE rmdir /s /q "%SAVE%" >nul 2>&1
exit /b 1

rem Runs regsvr32 on DLL with TOOL and says what happened; errorlevel 1 when it failed.
:regsvr32
"%TOOL%" /s %MODE% "%DLL%"
if errorlevel 1 goto regsvr32_failed
echo %DONE% the %ARCH% server %DLL%
exit /b 0
:regsvr32_failed
set "CODE=%errorlevel%"
echo %DOING% the %ARCH% server %DLL% failed: regsvr32 exit code %CODE%
exit /b 1

rem Calls :save or :restore for each key that registering touches, in both registry views.
:each
for %%v in (32 64) do (
    call :%1 %%v 1 "CLSID\@CLASS@"
    call :%1 %%v 2 "Interface\@INTERFACE@"
    call :%1 %%v 3 "Interface\@EVENTS@"
    call :%1 %%v 4 "TypeLib\@LIBRARY@"
    call :%1 %%v 5 "Orvane.cPNG"
    call :%1 %%v 6 "Orvane.cPNG.1"
)
exit /b 0

rem save VIEW N KEY: HKCR\KEY of the view into SAVE\VIEW-N.reg; no file when it does not exist.
:save
reg query "HKCR\%~3" /reg:%1 >nul 2>&1
if errorlevel 1 exit /b 0
reg export "HKCR\%~3" "%SAVE%\%1-%2.reg" /reg:%1 /y >nul 2>&1
if errorlevel 1 set "SAVED=0"
exit /b 0

rem restore VIEW N KEY: HKCR\KEY of the view as it was saved, or gone when it did not exist.
:restore
reg query "HKCR\%~3" /reg:%1 >nul 2>&1
if errorlevel 1 goto restore_import
reg delete "HKCR\%~3" /reg:%1 /f >nul 2>&1
if errorlevel 1 set "RESTORED=0"
:restore_import
if not exist "%SAVE%\%1-%2.reg" exit /b 0
reg import "%SAVE%\%1-%2.reg" /reg:%1 >nul 2>&1
if errorlevel 1 set "RESTORED=0"
exit /b 0
