# Sourced by around.sh and unprivileged.sh, for their BEFORE and AFTER:
#
#   metadata FILE >OUT   writes what FILE is besides its content: its mode
#                        (all of 07777), owner, group and number of links,
#                        and every extended attribute with its value (on
#                        Linux its ACL among them), for a later run to
#                        compare with
#   needs COMMAND...     exits with 77 unless every COMMAND is here
metadata() {
  stat -c '%a %u %g %h' "$1" &&
    getfattr --absolute-names -h -d -m - -e hex "$1" | sed '/^# file:/d'
}
needs() {
  for command in "$@"; do
    if ! command -v "$command" >/dev/null; then
      echo "$command is not installed (Debian packages acl and attr)" >&2
      exit 77
    fi
  done
}
