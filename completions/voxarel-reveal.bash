# bash completion for voxarel-reveal: options, their values, and file names.
_voxarel_reveal() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local option=$prev prefix=""
    if [[ $cur == --*=* ]]; then
        # --name=value in one word (= is no word break here): complete the value after it.
        option=${cur%%=*}
        prefix=$option=
        cur=${cur#*=}
    elif [[ $cur == = ]]; then
        # bash splits --name=value at the sign: the words are --name, = and value.
        cur=""
    elif [[ $prev == = ]]; then
        option=${COMP_WORDS[COMP_CWORD-2]}
    fi
    case $option in
        --format) COMPREPLY=($(compgen -P "$prefix" -W 'pgm png' -- "$cur")); return ;;
        --planes) COMPREPLY=(); return ;;
    esac
    local word options_end=0
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        [[ $word == -- ]] && options_end=1
    done
    if [[ $options_end == 0 && $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--planes --format -y --overwrite -n --no-overwrite
            -h --help -V --version --' -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
    compopt -o filenames 2>/dev/null
}
complete -F _voxarel_reveal voxarel-reveal
