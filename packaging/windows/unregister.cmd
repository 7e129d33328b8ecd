@echo off
rem Unregisters the Orvane automation server that register.cmd registered, with the same
rem regsvr32 for each architecture and all or nothing as well. Run it from a command prompt
rem opened as administrator.
setlocal EnableExtensions DisableDelayedExpansion
rem The folder is entered rather than passed to "call", which would expand % and ^ in its name.
cd /d "%~dp0" >nul 2>&1
call register.cmd /u
exit /b %errorlevel%
