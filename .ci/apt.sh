# Sourced by the CI scripts: installs the Debian packages named that are not
# installed yet, and compares what a check found with what it expects.
export DEBIAN_FRONTEND=noninteractive

install_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
      missing+=("$package")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Fails with a message unless the two texts are the same.
expect_same() {
  if [[ "$2" != "$3" ]]; then
    printf '%s:\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3" >&2
    exit 1
  fi
}
