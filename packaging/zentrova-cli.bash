# bash completion for zentrova-cli: commands, their fixed words, and file names where a command
# takes a file. The section and value names of 'config' come from the program itself.
_zentrova_cli() {
    local cur prev words cword
    _init_completion || return

    local commands="import check save list simulate mailto config run reload digest test-mail outbox source help"
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    local command=${words[1]} position=$((cword - 1))
    case $command in
        import)
            if [[ $position -eq 1 ]]; then
                COMPREPLY=($(compgen -W "new update add" -- "$cur"))
            else
                _filedir
            fi
            ;;
        check | save)
            _filedir
            ;;
        digest)
            if [[ $position -eq 1 ]]; then
                COMPREPLY=($(compgen -W "this-week next-week today tomorrow day-after" -- "$cur"))
            elif [[ $prev != --to ]]; then
                COMPREPLY=($(compgen -W "--to" -- "$cur"))
            fi
            ;;
        outbox)
            [[ $position -eq 1 ]] && COMPREPLY=($(compgen -W "list retry drop" -- "$cur"))
            ;;
        source)
            if [[ $position -eq 1 ]]; then
                COMPREPLY=($(compgen -W "add list sync trust remove" -- "$cur"))
            elif [[ $prev == --ca-file ]]; then
                _filedir
            elif [[ $prev == --user || $prev == --pin ]]; then
                :
            elif [[ ${words[2]} == add && $position -ge 3 ]]; then
                COMPREPLY=($(compgen -W "--user --ca-file --pin" -- "$cur"))
            elif [[ ${words[2]} == trust && $position -ge 3 ]]; then
                COMPREPLY=($(compgen -W "--ca-file --pin --system" -- "$cur"))
            elif [[ ${words[2]} == sync || ${words[2]} == remove || ${words[2]} == trust ]] &&
                [[ $position -eq 2 ]]; then
                # "source list" prints the ID first on each line.
                COMPREPLY=($(compgen -W "$("${words[0]}" source list 2>/dev/null | cut -f1)" -- "$cur"))
            fi
            ;;
        mailto)
            [[ $position -eq 2 ]] && COMPREPLY=($(compgen -W "--open" -- "$cur"))
            ;;
        config)
            if [[ $position -eq 1 ]]; then
                COMPREPLY=($(compgen -W "get set set-password show" -- "$cur"))
            elif [[ ${words[2]} == get || ${words[2]} == set ]] && [[ $position -le 3 ]]; then
                # "show" prints "[SECTION]" headers and "NAME = VALUE" lines.
                local shown
                shown=$("${words[0]}" config show 2>/dev/null)
                if [[ $position -eq 2 ]]; then
                    COMPREPLY=($(compgen -W "$(sed -n 's/^\[\(.*\)\]$/\1/p' <<<"$shown")" -- "$cur"))
                else
                    local names
                    names=$(awk -v s="[${words[3]}]" '/^\[/ {in_s = ($0 == s); next}
                                                      in_s && / = / {print $1}' <<<"$shown")
                    COMPREPLY=($(compgen -W "$names" -- "$cur"))
                fi
            fi
            ;;
        help)
            [[ $position -eq 1 ]] && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            ;;
    esac
} && complete -F _zentrova_cli zentrova-cli
