# bash completion for lv (Lorvane in a terminal): the host options and their
# values, and after "--" the engine's options.
_lv() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [ "${COMP_WORDS[i]}" = -- ]; then
            # the engine's options ignore case; they are offered as LV -H lists them
            mapfile -t COMPREPLY < <(compgen -W '-H -F -I -BW -M -B3 -C -MC -L -S -V -P -O -U -N' \
                -- "${cur^^}")
            return 0
        fi
    done
    case $prev in
        --dir | --snap-dir)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return 0 ;;
        --play | --printer)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return 0 ;;
        --over)
            mapfile -t COMPREPLY < <(compgen -c -- "$cur")
            return 0 ;;
        --rows)
            mapfile -t COMPREPLY < <(compgen -W '25 43 50' -- "$cur")
            return 0 ;;
        --display)
            mapfile -t COMPREPLY < <(compgen -W 'vga mono ega mcga cga cga-snow mda hercules' -- "$cur")
            return 0 ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W '--dir --rows --display --no-mouse --no-manual --printer --play
        --snap-dir --over --resident --key-test --help -h --' -- "$cur")
}
complete -F _lv lv
