# Sourced by the scripts that build a library from its Debian source package for
# another target (web/build-deps.sh, scripts/build-windows.sh).
#   debian_source PKG DIR   unpacks the source package PKG into DIR/PKG (its top folder)
# `apt-get source` needs a deb-src line; scripts/setup.sh --web or --windows adds one.

debian_source() {
    local pkg=$1 dir=$2
    [ -d "$dir/$pkg" ] && return 0
    local tmp=$dir/.$pkg
    # The newest version first; a mirror may lack some archive's sources (the security
    # archive's, say), so each version the source lists know of is tried in turn.
    local version fetched=false
    for version in "" $(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p'); do
        rm -rf "$tmp" && mkdir -p "$tmp"
        if (cd "$tmp" && apt-get source -qq "$pkg${version:+=$version}" >/dev/null 2>&1); then
            fetched=true
            break
        fi
    done
    $fetched || {
        echo "apt-get source $pkg failed (is there a deb-src line? scripts/setup.sh adds one with --web or --windows)" >&2
        return 1
    }
    local top
    top=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)
    mv "$top" "$dir/$pkg"
    rm -rf "$tmp"
}
