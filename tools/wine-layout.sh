# Sourced first thing by the scripts that run Wine: runs the script again, and
# so Wine and everything it starts, with the one address-space layout that has
# no randomization.
#
# Debian's Wine has no preloader, and its loader is a program at a fixed
# address (0x7d000000): the kernel starts the process's heap at a random place
# up to 1 GB above it, and every new Wine process must then put its shared
# user data at 0x7ffe0000, inside that range. About one start in two thousand
# finds its heap there already and ends at once ("failed to map the shared
# user data", c0000018, silent under WINEDEBUG=-all; the parent's
# CreateProcess fails with ERROR_INTERNAL_ERROR). Without randomization the
# heap starts right after the loader and stays far below.
if ! (( 0x$(cat /proc/self/personality 2>/dev/null || echo 0) & 0x0040000 )) &&
  setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R bash "$0" "$@"
fi
