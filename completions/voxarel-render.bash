# bash completion for voxarel-render: options, their values, and file names.
_voxarel_render() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local option=$prev prefix="" attached=""
    if [[ $cur == --*=* ]]; then
        # --name=value in one word (= is no word break here): complete the value after it.
        option=${cur%%=*}
        prefix=$option=
        cur=${cur#*=}
        attached=1
    elif [[ $cur == = ]]; then
        # bash splits --name=value at the sign: the words are --name, = and value.
        cur=""
        attached=1
    elif [[ $prev == = ]]; then
        option=${COMP_WORDS[COMP_CWORD-2]}
        attached=1
    fi
    case $option in
        --level) COMPREPLY=($(compgen -P "$prefix" -W '1 2 3 4 5 6 7 8 9 10' -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -P "$prefix" -W 'bmp png ppm pam y4m' -- "$cur")); return ;;
        --dots) COMPREPLY=($(compgen -P "$prefix" -W 'fresh static' -- "$cur")); return ;;
        --dots-colour) COMPREPLY=($(compgen -P "$prefix" -W 'colour grey bw' -- "$cur")); return ;;
        --method) COMPREPLY=($(compgen -P "$prefix" -W 'shifted linked' -- "$cur")); return ;;
        --oversample | --magnify)
            COMPREPLY=($(compgen -P "$prefix" -W '1 2 3 4 5 6 7 8' -- "$cur"))
            return
            ;;
        --marks)
            # The value is optional: after --marks= it is all there is, after --marks a file
            # may follow instead.
            if [[ -n $attached ]]; then
                COMPREPLY=($(compgen -P "$prefix" -W 'bottom top' -- "$cur"))
                return
            fi
            COMPREPLY=($(compgen -W 'bottom top' -- "$cur") $(compgen -f -- "$cur"))
            compopt -o filenames 2>/dev/null
            return
            ;;
        --chroma) COMPREPLY=($(compgen -P "$prefix" -W '444 420 mono' -- "$cur")); return ;;
        --out-dir)
            COMPREPLY=($(compgen -P "$prefix" -d -- "$cur"))
            compopt -o filenames 2>/dev/null
            return
            ;;
        --reduce | --random-tile | --seed | --fps | --start-number | --planes) COMPREPLY=(); return ;;
    esac
    local word options_end=0
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        [[ $word == -- ]] && options_end=1
    done
    if [[ $options_end == 0 && $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--level --marks --reduce --method --planes --oversample
            --crosseyed --magnify --quiet --out-dir --format --random-tile --seed --dots
            --dots-colour --chroma --fps --start-number -y --overwrite -n --no-overwrite
            -h --help -V --version --' -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
    compopt -o filenames 2>/dev/null
}
complete -F _voxarel_render voxarel-render
