# Sourced by the lvman tests: writes a small manual of test pages into $1
# (roff sources, as packages install them).
#   make_manual DIR
make_manual() {
    local m=$1 i
    mkdir -p "$m"/man1 "$m"/man2 "$m"/man3 "$m"/man5 "$m"/man6 "$m"/man7 "$m"/man8 "$m"/de/man1
    cat >"$m/man3/printf.3" <<'PAGE'
.TH PRINTF 3 2024-01-01 "Test pages" "Test Manual"
.SH NAME
printf, fprintf, sprintf \- formatted output conversion
.SH SYNOPSIS
.nf
.B #include <stdio.h>
.PP
.BI "int printf(const char *" format ", ...);"
.fi
.SH DESCRIPTION
The functions in the
.B printf
family produce output according to a
.I format
as described below.
.SH SEE ALSO
.BR puts (3),
.BR write (2),
.BR nosuchpage (3),
.BR ls (1)
PAGE
    cat >"$m/man3/puts.3" <<'PAGE'
.TH PUTS 3 2024-01-01 "Test pages" "Test Manual"
.SH NAME
puts, fputs \- output of strings
.SH DESCRIPTION
.B puts
writes a string and a newline.
.SH SEE ALSO
.BR printf (3),
.BR puts (3)
PAGE
    cat >"$m/man2/write.2" <<'PAGE'
.TH WRITE 2 2024-01-01 "Test pages" "Test Manual"
.SH NAME
write \- write to a file descriptor
.SH DESCRIPTION
.BR write ()
writes up to
.I count
bytes.
.SH SEE ALSO
.BR printf (3)
PAGE
    echo '.so man3/printf.3' >"$m/man3/snprintf.3"
    ln -s printf.3 "$m/man3/vprintf.3"
    echo '.so man3/missing.3' >"$m/man3/gone.3"
    ln -s nothing-here.3 "$m/man3/dangling.3"
    : >"$m/man3/empty.3"
    # groff loops for ever on this one
    printf '.TH HANG 3\n.SH NAME\nhang \\- never ends\n.nr i 0\n.while 1 \\{\\\n.nr i +1\n.\\}\n' >"$m/man3/hang.3"
    {
        printf '.TH LONG 3 2024-01-01 "Test pages" "Test Manual"\n.SH NAME\nlong \\- a page of thousands of lines\n.SH DESCRIPTION\n.nf\n'
        for ((i = 1; i <= 6000; i++)); do echo "line $i of the long page"; done
        printf '.fi\n.SH SEE ALSO\n.BR printf (3)\n'
    } >"$m/man3/long.3"
    cat >"$m/man3/table.3" <<'PAGE'
'\" t
.TH TABLE 3 2024-01-01 "Test pages" "Test Manual"
.SH NAME
table \- a page with a table
.SH DESCRIPTION
.TS
box;
l | l.
Name	Value
_
alpha	one
beta	two
.TE
PAGE
    cat >"$m/man3/warn.3" <<'PAGE'
.TH WARN 3 2024-01-01 "Test pages" "Test Manual"
.SH NAME
warn \- a page groff warns about
.SH DESCRIPTION
.XX an unknown macro
Text with an unknown character \[nosuchchar] and a string \*[nosuchstring] in it.
.SH SEE ALSO
.BR printf (3)
PAGE
    # ISO 8859-1, as older pages are: "café", "Müller", "Straße"
    printf '.TH LATIN1 3 2024-01-01 "Test pages" "Test Manual"\n.SH NAME\nlatin1 \\- caf\xe9 M\xfcller Stra\xdfe\n.SH DESCRIPTION\nDer Stra\xdfenname.\n' >"$m/man3/latin1.3"
    cat >"$m/man1/ls.1" <<'PAGE'
.TH LS 1 2024-01-01 "Test pages" "Test Manual"
.SH NAME
ls \- list directory contents
.SH DESCRIPTION
Lists files.
.SH SEE ALSO
.BR printf (3),
.BR bsdtool (1)
PAGE
    cat >"$m/de/man1/ls.1" <<'PAGE'
.TH LS 1 2024-01-01 "Testseiten" "Testhandbuch"
.SH BEZEICHNUNG
ls \- Verzeichnisinhalte auflisten
PAGE
    cat >"$m/man1/bsdtool.1" <<'PAGE'
.Dd January 1, 2024
.Dt BSDTOOL 1
.Os
.Sh NAME
.Nm bsdtool ,
.Nm bsdt
.Nd a page in the BSD macros
.Sh DESCRIPTION
The
.Nm
utility does nothing.
.Sh SEE ALSO
.Xr ls 1
PAGE
    printf '.TH ADMIN 8\n.SH NAME\nadmin \\- administer\n' >"$m/man8/admin.8"
    printf '.TH GAME 6\n.SH NAME\ngame \\- a game\n' >"$m/man6/game.6"
    printf '.TH CONF 5\n.SH NAME\nconf.conf \\- a file format\n' >"$m/man5/conf.conf.5"
    printf '.TH INTRO 7\n.SH NAME\nintro \\- an overview\n' >"$m/man7/intro.7"
}
