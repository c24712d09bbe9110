# Sourced by the checks of maglim-plan's languages: with build_dir set,
# installs its program into $stage (it finds its catalogue from its own
# folder) and makes the French locale there, in a folder of the test's
# own. Sets emulator (MAGLIM_EMULATOR: the command that runs a cross-built
# program), stage and fail.
emulator=${MAGLIM_EMULATOR:-}
stage=$(mktemp -d)
# Removed however the test ends, killed too; and no file in it grows past
# 100 MB (512-byte blocks): the sanitizers' program alone is some 17 MB.
trap 'rm -rf "$stage"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
[ "$(ulimit -f)" != unlimited ] || ulimit -f 200000
fail() { echo "$*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$stage" --component program >/dev/null
mkdir "$stage/locales"
localedef -i fr_FR -f UTF-8 "$stage/locales/fr_FR.UTF-8" 2>/dev/null ||
    fail "localedef could not make fr_FR.UTF-8 (Debian's locales package)"
export LOCPATH="$stage/locales"
unset LANGUAGE LANG LC_ALL LC_MESSAGES LC_NUMERIC LC_CTYPE
