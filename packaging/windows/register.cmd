@echo off
rem Registers the Orvane automation server: x86\orvane.dll with the 32-bit regsvr32 and, on 64-bit
rem Windows, x64\orvane.dll with the 64-bit one. Run it from a command prompt opened as
rem administrator; it says what it did and ends with 1 when a registration failed.
setlocal
set "HERE=%~dp0"
set "STATUS=0"
set "MODE="
set "DONE=Registered"
set "DOING=Registering"
if /i "%~1"=="/u" (
    set "MODE=/u"
    set "DONE=Unregistered"
    set "DOING=Unregistering"
)
if exist "%SystemRoot%\SysWOW64\regsvr32.exe" goto win64
call :regsvr32 32-bit "%SystemRoot%\System32\regsvr32.exe" "%HERE%x86\orvane.dll"
goto done

:win64
rem A 32-bit command prompt sees the 64-bit System32 as Sysnative.
set "NATIVE=%SystemRoot%\System32"
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "NATIVE=%SystemRoot%\Sysnative"
call :regsvr32 32-bit "%SystemRoot%\SysWOW64\regsvr32.exe" "%HERE%x86\orvane.dll"
call :regsvr32 64-bit "%NATIVE%\regsvr32.exe" "%HERE%x64\orvane.dll"

:done
exit /b %STATUS%

:regsvr32
"%~2" /s %MODE% "%~3"
if errorlevel 1 goto failed
echo %DONE% the %~1 server %~3
exit /b 0
:failed
echo %DOING% the %~1 server %~3 failed: regsvr32 exit code %errorlevel%
set "STATUS=1"
exit /b 0
