#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine with dpkg, checks the
# installed programs and manual pages, runs lintian on the package (errors
# fail, warnings are shown) and removes the package again, also when a step
# fails. Run as root or with sudo at hand; needs no terminal.
#   scripts/package.sh [BUILD_DIR]     default build-deb/
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-deb}
package=qel-reader

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

scripts/setup.sh
. scripts/ensure_packages.sh
ensure_packages lintian groff-base man-db dpkg-dev file

# dpkg's word for the package on this machine: installed, half-installed,
# config-files, ... or nothing when dpkg has never heard of it.
state() { dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true; }
case $(state) in
  "" | not-installed) ;;
  *)
    echo "$package is on this machine already; remove it first (dpkg --purge $package)" >&2
    exit 1
    ;;
esac

# Debian's hardening flags, all of them (bind-now too), as a package build
# of the distribution gets them; warnings and tests are scripts/test.sh's
# business, not the package's, so the package needs no test libraries.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DQEL_WERROR=OFF -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/"$package"_*.deb
(cd "$dir" && cpack -G DEB)
deb=$(realpath "$dir"/"$package"_*.deb)
version=$(dpkg-deb -f "$deb" Version)
echo "== $(basename "$deb")"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

remove() {
  if [ -n "$(state)" ] && [ "$(state)" != not-installed ]; then
    echo "== removing $package"
    $sudo dpkg --purge "$package" >/dev/null
  fi
}
trap remove EXIT
trap 'exit 1' INT TERM HUP  # so that a cancelled run removes the package too
$sudo dpkg -i "$deb"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
echo "== checking the installed package"
for program in qel-reader qel-press; do
  said=$(/usr/bin/$program --version </dev/null) || fail "$program --version failed"
  echo "$program --version: $said"
  [[ $said == *"$version"* ]] || fail "$program --version does not name $version"
done
page=$(man -w qel-reader) || fail "man -w qel-reader found no page"
[ "$page" = /usr/share/man/man1/qel-reader.1.gz ] || fail "man -w qel-reader gave $page"
man -w qel-press >/dev/null || fail "man -w qel-press found no page"
for file in /usr/share/bash-completion/completions/qel-press /usr/share/bash-completion/completions/qel-reader \
  /usr/share/doc/$package/examples/NEWS0001.QEL /usr/share/doc/$package/examples/quarry-end.txt; do
  [ -f "$file" ] || fail "$file is missing"
done
status=0
/usr/bin/qel-reader </dev/null 2>/dev/null || status=$?
[ $status -eq 2 ] || fail "qel-reader without a terminal ended with $status, not 2"

echo "== lintian"
lintian --fail-on error --display-info "$deb"

remove
trap - EXIT INT TERM HUP
case $(state) in
  "" | not-installed) ;;
  *) fail "$package is still on this machine: $(state)" ;;
esac
echo "== $package $version: built, installed, checked and removed"
