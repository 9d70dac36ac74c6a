# A script's options: the declared parser, the options every script has,
# the usage (sourced by lib.sh).

# e2e_usage [WHY]: fails with the script's usage: the line of its header
# comment that starts with its name, and the lines indented like it below.
e2e_usage() {
    local usage
    usage=$(awk -v name="$(basename "$0")" '$1 == "#" && $2 == name && /^#   [^ ]/ {on = 1}
        on && !/^#   / {exit} on {print substr($0, 5)}' "$0")
    e2e_fail "${1:+$1; }usage: ${usage:-$(basename "$0") ...}"
}

# e2e_options DECLARATION... -- ARG...: reads a script's options. Each DECLARATION
# declares one option and its variable (the option's name, dashes as
# underscores) and sets the default:
#   NAME=DEFAULT   --NAME VALUE (DEFAULT may be empty: e2e_require it)
#   NAME+          --NAME VALUE, repeatable: the array NAME, empty by default
#   NAME!          --NAME, a switch without a value: NAME is 1 when given, else empty
# The options every script has (e2e_common_option) come on top. An unknown
# option, a stray argument or a missing value fails with the usage.
#
#   e2e_options exe= screen=1024x768x24 expect+ zoom! -- "$@"
#   e2e_require exe
e2e_options() {
    local -A _e2e_kinds=()
    local _e2e_declared _e2e_var _e2e_kind
    while (( $# )) && [[ $1 != -- ]]; do
        _e2e_declared=$1
        shift
        case $_e2e_declared in
            *+) _e2e_var=${_e2e_declared%+} _e2e_kind=list ;;
            *!) _e2e_var=${_e2e_declared%!} _e2e_kind=switch ;;
            *=*) _e2e_var=${_e2e_declared%%=*} _e2e_kind=value ;;
            *) e2e_fail "e2e_options: \"$_e2e_declared\" is not NAME=DEFAULT, NAME+ or NAME!" ;;
        esac
        [[ $_e2e_var =~ ^[a-z_][a-z0-9_]*$ ]] || e2e_fail "e2e_options: bad name \"$_e2e_var\""
        _e2e_kinds[$_e2e_var]=$_e2e_kind
        case $_e2e_kind in
            list) eval "$_e2e_var=()" ;;  # a checked name
            switch) printf -v "$_e2e_var" '' ;;
            value) printf -v "$_e2e_var" %s "${_e2e_declared#*=}" ;;
        esac
    done
    (( $# )) || e2e_fail "e2e_options: no -- before the arguments"
    shift
    while (( $# )); do
        _e2e_var=""
        [[ $1 =~ ^--[a-z0-9][a-z0-9-]*$ ]] && _e2e_var=${1#--} _e2e_var=${_e2e_var//-/_}
        case ${_e2e_kinds[$_e2e_var]:-} in
            value) (( $# > 1 )) || e2e_usage "$1 needs a value"
                   printf -v "$_e2e_var" %s "$2"
                   shift 2 ;;
            list) (( $# > 1 )) || e2e_usage "$1 needs a value"
                  local -n _e2e_list=$_e2e_var
                  _e2e_list+=("$2")
                  unset -n _e2e_list
                  shift 2 ;;
            switch) printf -v "$_e2e_var" 1
                    shift ;;
            *) e2e_common_option "$@"
               shift 2 ;;
        esac
    done
}

# e2e_common_option ARG...: the options every script has, taken by
# e2e_options (or by the last branch of a script's own option loop), given
# the remaining arguments: --arch x64|x86 sets E2E_ARCH (and so the folder
# e2e_windows_exe looks in), --desktop bare|openbox|xfwm4 sets E2E_DESKTOP;
# any other argument, or a missing or wrong value, fails with the usage.
e2e_common_option() {
    case $1 in
        --arch) (( $# > 1 )) || e2e_usage "--arch needs a value"
                [[ $2 =~ ^(x64|x86)$ ]] || e2e_usage "--arch is x64 or x86, not \"$2\""
                E2E_ARCH=$2 ;;
        --desktop) (( $# > 1 )) || e2e_usage "--desktop needs a value"
                   [[ $2 =~ ^(bare|openbox|xfwm4)$ ]] || e2e_usage "--desktop is bare, openbox or xfwm4, not \"$2\""
                   E2E_DESKTOP=$2 ;;
        --*) e2e_usage "unknown option $1" ;;
        *) e2e_usage "unexpected argument \"$1\"" ;;
    esac
}

# e2e_require NAME...: fails with the usage, "--NAME is required", for the
# first variable NAME (an option's, dashes as underscores) that is empty.
e2e_require() {
    local name
    for name; do
        [[ -n ${!name} ]] || e2e_usage "--${name//_/-} is required"
    done
}
