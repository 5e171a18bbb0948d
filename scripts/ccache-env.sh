# Sourced by the scripts that configure gcc builds: where ccache is installed, builds of the same sources
# in different folders (the tests' build/, the widget-less build-core/, the package's copy under
# build/package/) share its objects. The launcher carries ccache's settings itself, so that every later
# build of the folder uses them whoever starts it: paths under the repository are hashed relative to the
# build folder, the folder itself is left out, and the locale is fixed because ccache hashes it (the
# package's build runs under C.UTF-8), as is the cache, because debhelper gives the package's build a HOME
# of its own.
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
    ccache_launcher="env;LC_ALL=C.UTF-8;CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(git rev-parse --show-toplevel 2>/dev/null || pwd)}"
    ccache_launcher+=";CCACHE_NOHASHDIR=1;CCACHE_DIR=${CCACHE_DIR:-$(ccache --get-config cache_dir)};ccache"
    export CMAKE_CXX_COMPILER_LAUNCHER="$ccache_launcher" CMAKE_C_COMPILER_LAUNCHER="$ccache_launcher"
    unset ccache_launcher
fi
