# Sourced by around.sh and unprivileged.sh, for their BEFORE and AFTER:
#
#   metadata FILE >OUT   writes what FILE is besides its content: its mode
#                        (all of 07777), owner, group and number of links,
#                        and every extended attribute with its value (on
#                        Linux its ACL among them), for a later run to
#                        compare with
#   needs COMMAND...     exits with 77 unless every COMMAND is here
#   only_root            exits with 77 unless run by root
#   inode FILE >OUT      writes FILE's inode number, for how_written
#   how_written OUT FILE writes "replaced" if FILE is another file than the
#                        one whose number inode wrote into OUT, else
#                        "in place"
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
only_root() {
  if [ "$(id -u)" != 0 ]; then
    echo "only root can give a file to another user" >&2
    exit 77
  fi
}
inode() {
  stat -c %i "$1"
}
how_written() {
  if [ "$(cat "$1")" = "$(stat -c %i "$2")" ]; then
    echo "in place"
  else
    echo replaced
  fi
}
