# Makes the manual page tandrel.6 from the program's own --help, so the two never disagree.
#   cmake -DPROGRAM=path/to/tandrel -DOUTPUT=tandrel.6 -P makeManPage.cmake
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()
# roff reads a backslash as an escape and a line that starts with a dot or a quote as a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
file(WRITE "${OUTPUT}" ".TH TANDREL 6 \"\" \"Tandrel\" \"Games\"
.SH NAME
tandrel \\- an emulator of the Apple ][, ][ Plus and //e
.SH SYNOPSIS
.B tandrel
[options]
.SH DESCRIPTION
.nf
${help}.fi
.SH FILES
.TP
.I apple.rom, disk.rom, parallel.rom, massstor.rom
the system and slot-card ROM images, looked for in the current folder, then in the run folder
beside the program, then in the installed data folder (our own free firmware lies there)
.TP
.I tandrel.ini
the settings, in the current folder
")
