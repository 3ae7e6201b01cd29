#!/usr/bin/env bash
# Runs help2man on a program of the given folder, found by its name alone: help2man hands the program's name
# to the shell unquoted, which a folder with spaces, quotes or '&' in its path would break.
#   help2man.sh HELP2MAN FOLDER HELP2MAN_ARGUMENT... PROGRAM_NAME
set -euo pipefail
help2man=$1 folder=$2
shift 2
PATH="$folder:$PATH" exec "$help2man" "$@"
