@ECHO OFF
REM LONGDIR.BAT (DIRWEAVE @PROJECT_VERSION@) converts the listings, the DIR
REM files of the current directory, into the directory LONG.
REM   LONGDIR             every file the pattern below names (needs FOR)
REM   LONGDIR DIR1 DIR7   just those files
REM A name with an extension (DIR.LST, DIR1.BAK, DIRWEAVE.EXE) is never
REM converted: it is not a listing.  DIRWEAVE must be on the PATH.
REM The listings' names; the dot at the end means "no extension":
SET LDPAT=DIR*.
REM The two columns (of the bar and of the text) are on the DIRWEAVE line.
REM Ends with ERRORLEVEL 1 if a file was not converted or none was found,
REM else 0.  Runs under COMMAND.COM (MS-DOS, FreeDOS), DOSBox's shell and
REM the Windows command prompt, which alone takes names in quotes.  Only
REM the lines at the very end redirect output: in DOSBox that ends the log
REM of COMMAND /C LONGDIR.  Counts up to 9999 of each.
IF "%OS%"=="Windows_NT" GOTO STARTNT
IF "%1"=="-ONE-" GOTO ONE
GOTO START
:STARTNT
IF "%~1"=="-ONE-" GOTO ONE
:START
SET LDA1=0
SET LDA2=
SET LDA3=
SET LDA4=
SET LDB1=0
SET LDB2=
SET LDB3=
SET LDB4=
IF NOT EXIST LONG\NUL MD LONG
IF "%OS%"=="Windows_NT" GOTO ARGSNT
IF "%1"=="" GOTO ALL
GOTO NAME
:ARGSNT
IF "%~1"=="" GOTO ALL

REM The names given, one by one.
:NAME
SET LDRET=NEXTNAME
GOTO FILE
:NEXTNAME
SHIFT
IF "%OS%"=="Windows_NT" GOTO NEXTNT
IF NOT "%1"=="" GOTO NAME
GOTO TOTAL
:NEXTNT
IF NOT "%~1"=="" GOTO NAME
GOTO TOTAL

REM No names: every file of the pattern, each through a call of this batch
REM file, so that ERRORLEVEL can be tested after each.  DOSBox's own shell
REM (COMSPEC Z:\COMMAND.COM) has no FOR.
:ALL
IF "%COMSPEC%"=="Z:\COMMAND.COM" GOTO NOFOR
IF "%OS%"=="Windows_NT" GOTO ALLNT
FOR %%F IN (%LDPAT%) DO CALL %0 -ONE- %%F
GOTO TOTAL
:ALLNT
FOR %%F IN (%LDPAT%) DO CALL "%~f0" -ONE- "%%F"
GOTO TOTAL
:NOFOR
ECHO This shell has no FOR command (it is DOSBox's own), so LONGDIR cannot
ECHO find the listings itself.  Name them instead, as in
ECHO   LONGDIR DIR1 DIR2 DIR3
ECHO or run LONGDIR under the COMMAND.COM of MS-DOS or FreeDOS.
SET LDRET=1
GOTO CLEAN

REM One file of the pattern (LONGDIR -ONE- name, from the FOR above).
:ONE
SHIFT
SET LDRET=END

REM One file, %1 (LDF): refused if its name has an extension, else
REM converted.  The LONG\%1 of an earlier run goes first, so that only a
REM file this run wrote counts as converted (DIRWEAVE may not even be
REM found); a directory of that name is left for DIRWEAVE to refuse.
:FILE
IF "%OS%"=="Windows_NT" GOTO FILENT
SET LDF=%1
REM (DOS: a file without an extension is there under its name with a dot
REM after it, one with an extension is not.  FreeDOS reads NAME.EXT.XYZ
REM as NAME.EXT, so a file there under that name has an extension.)
IF NOT EXIST %1 GOTO OLD
IF NOT EXIST %1. GOTO HASEXT
IF EXIST %1.~~~ GOTO HASEXT
:OLD
IF EXIST LONG\%1\NUL GOTO RUN
IF EXIST LONG\%1 DEL LONG\%1
IF EXIST LONG\%1 GOTO FAILED
GOTO RUN
:FILENT
SET "LDF=%~1"
IF NOT "%~x1"=="" GOTO HASEXT
IF EXIST "LONG\%~1\*" GOTO RUN
IF EXIST "LONG\%~1" DEL "LONG\%~1"
IF EXIST "LONG\%~1" GOTO FAILED
:RUN
DIRWEAVE "%LDF%" "LONG\%LDF%" 32 34
IF ERRORLEVEL 1 GOTO FAILED
IF "%OS%"=="Windows_NT" GOTO RUNNT
IF NOT EXIST LONG\%LDF% GOTO FAILED
GOTO DONE
:RUNNT
IF NOT EXIST "LONG\%LDF%" GOTO FAILED
:DONE
ECHO converted: %LDF%
GOTO ADDOK
:FAILED
ECHO not converted: %LDF%
GOTO ADDNOT
:HASEXT
ECHO not converted: %LDF% (a name with an extension is not a listing)
GOTO ADDNOT

REM The counts: LDA1 to LDA4 (units to thousands) of the files converted,
REM LDB1 to LDB4 of those not; a digit not yet needed is empty.
:ADDOK
SET LDD=%LDA1%
SET LDR=A1
GOTO DIGIT
:A1
SET LDA1=%LDD%
IF NOT "%LDD%"=="0" GOTO %LDRET%
SET LDD=%LDA2%
SET LDR=A2
GOTO DIGIT
:A2
SET LDA2=%LDD%
IF NOT "%LDD%"=="0" GOTO %LDRET%
SET LDD=%LDA3%
SET LDR=A3
GOTO DIGIT
:A3
SET LDA3=%LDD%
IF NOT "%LDD%"=="0" GOTO %LDRET%
SET LDD=%LDA4%
SET LDR=A4
GOTO DIGIT
:A4
SET LDA4=%LDD%
GOTO %LDRET%
:ADDNOT
SET LDD=%LDB1%
SET LDR=B1
GOTO DIGIT
:B1
SET LDB1=%LDD%
IF NOT "%LDD%"=="0" GOTO %LDRET%
SET LDD=%LDB2%
SET LDR=B2
GOTO DIGIT
:B2
SET LDB2=%LDD%
IF NOT "%LDD%"=="0" GOTO %LDRET%
SET LDD=%LDB3%
SET LDR=B3
GOTO DIGIT
:B3
SET LDB3=%LDD%
IF NOT "%LDD%"=="0" GOTO %LDRET%
SET LDD=%LDB4%
SET LDR=B4
GOTO DIGIT
:B4
SET LDB4=%LDD%
GOTO %LDRET%

REM The digit after LDD (empty counts as 0; 9 is followed by 0, a carry),
REM back in LDD; then on at the label in LDR.
:DIGIT
SET LDN=1
IF "%LDD%"=="1" SET LDN=2
IF "%LDD%"=="2" SET LDN=3
IF "%LDD%"=="3" SET LDN=4
IF "%LDD%"=="4" SET LDN=5
IF "%LDD%"=="5" SET LDN=6
IF "%LDD%"=="6" SET LDN=7
IF "%LDD%"=="7" SET LDN=8
IF "%LDD%"=="8" SET LDN=9
IF "%LDD%"=="9" SET LDN=0
SET LDD=%LDN%
GOTO %LDR%

:TOTAL
SET LDF=
SET LDR=
SET LDD=
SET LDN=
SET LDA=%LDA4%%LDA3%%LDA2%%LDA1%
SET LDB=%LDB4%%LDB3%%LDB2%%LDB1%
ECHO LONGDIR: %LDA% converted, %LDB% not converted
REM The exit status, in LDRET (a variable already there: DOSBox gives
REM COMMAND /C little room for more).
SET LDRET=0
IF NOT "%LDB%"=="0" SET LDRET=1
IF "%LDA%"=="0" SET LDRET=1
:CLEAN
SET LDA=
SET LDB=
SET LDPAT=
SET LDA1=
SET LDA2=
SET LDA3=
SET LDA4=
SET LDB1=
SET LDB2=
SET LDB3=
SET LDB4=
IF "%LDRET%"=="0" GOTO OK
SET LDRET=
IF "%OS%"=="Windows_NT" EXIT /B 1
REM ERRORLEVEL 1, which no command of COMMAND.COM or of DOSBox's shell
REM sets, from a .COM program of 89 printable bytes written here, run and
REM deleted: its first instructions make the INT 21h (AX=4C01h, exit with
REM status 1) that it ends with.
ECHO XP-aa-Ad-J9P[XP-Af-Kz)GAXP-aA-eA-91u0>LONG\LDFAIL.COM
ECHO AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA>>LONG\LDFAIL.COM
LONG\LDFAIL
DEL LONG\LDFAIL.COM
GOTO END
:OK
SET LDRET=
REM After a conversion that worked, as every one did, ERRORLEVEL is 0.
IF "%OS%"=="Windows_NT" EXIT /B 0
:END
