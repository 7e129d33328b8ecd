@echo off
rem Unregisters the Orvane automation server that register.cmd registered, with the same
rem regsvr32 for each architecture. Run it from a command prompt opened as administrator.
call "%~dp0register.cmd" /u
exit /b %errorlevel%
