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
REM No part of a name is run or read again: under DOS a name is only %1
REM (DOSBox's SET reads a % in its value), under Windows only the variable
REM of a FOR (Wine's cmd reads a % in a variable's value again).
IF "%OS%"=="Windows_NT" GOTO STARTNT
IF "%1"=="-ONE-" GOTO ONE
GOTO START

REM The Windows command prompt: each name given (%*), or else each of the
REM pattern, as %%F, with delayed expansion off (a name may hold a !).
:STARTNT
SETLOCAL DISABLEDELAYEDEXPANSION
IF NOT EXIST LONG\NUL MD LONG
SET LDA=0
SET LDB=0
SET LDP=
IF "%~1"=="" SET "LDP=%LDPAT%"
SET "LDS= ^(a name with an extension is not a listing^)"
FOR %%F IN (%* %LDP%) DO (
SET LDR=
SET LDO=
IF NOT "%%~xF"=="" SET LDR=X
IF EXIST "LONG\%%~F" IF NOT EXIST "LONG\%%~F\*" SET LDO=1
IF DEFINED LDO IF NOT DEFINED LDR DEL "LONG\%%~F"
IF DEFINED LDO IF NOT DEFINED LDR IF EXIST "LONG\%%~F" SET LDR=F
IF NOT DEFINED LDR DIRWEAVE "%%~F" "LONG\%%~F" 32 34
IF NOT DEFINED LDR IF ERRORLEVEL 1 SET LDR=F
IF NOT DEFINED LDR IF NOT EXIST "LONG\%%~F" SET LDR=F
IF NOT DEFINED LDR ECHO converted: %%~F
IF NOT DEFINED LDR SET /A LDA+=1 >NUL
IF DEFINED LDR SET /A LDB+=1 >NUL
IF "%%~xF"=="" IF DEFINED LDR ECHO not converted: %%~F
IF NOT "%%~xF"=="" ECHO not converted: %%~F%LDS%
)
ECHO LONGDIR: %LDA% converted, %LDB% not converted
IF NOT "%LDB%"=="0" EXIT /B 1
IF "%LDA%"=="0" EXIT /B 1
EXIT /B 0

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
IF "%1"=="" GOTO ALL

REM The names given, one by one.
:NAME
SET LDRET=NEXTNAME
GOTO FILE
:NEXTNAME
SHIFT
IF NOT "%1"=="" GOTO NAME
GOTO TOTAL

REM No names: every file of the pattern, each through a call of this batch
REM file, so that ERRORLEVEL can be tested after each.  DOSBox's own shell
REM (COMSPEC Z:\COMMAND.COM) has no FOR.
:ALL
IF "%COMSPEC%"=="Z:\COMMAND.COM" GOTO NOFOR
FOR %%F IN (%LDPAT%) DO CALL %0 -ONE- %%F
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

REM One file, %1: refused if its name has an extension, else converted.
REM The LONG\%1 of an earlier run goes first, so that only a file this
REM run wrote counts as converted (DIRWEAVE may not even be found); a
REM directory of that name is left for DIRWEAVE to refuse.
:FILE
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
:RUN
DIRWEAVE %1 LONG\%1 32 34
IF ERRORLEVEL 1 GOTO FAILED
IF NOT EXIST LONG\%1 GOTO FAILED
ECHO converted: %1
GOTO ADDOK
:FAILED
ECHO not converted: %1
GOTO ADDNOT
:HASEXT
ECHO not converted: %1 (a name with an extension is not a listing)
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
:END
