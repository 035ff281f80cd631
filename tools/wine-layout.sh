# Sourced first thing by the scripts that run Wine: runs the script again, and
# so Wine and everything it starts, with the one address-space layout that has
# no randomization.
#
# Debian's Wine has no preloader: a new Wine process maps its fixed system
# areas (the shared user data at 0x7ffe0000) only after the kernel has put its
# libraries at random places, and about one start in two thousand finds the
# place taken and ends at once ("failed to map the shared user data",
# c0000018, silent under WINEDEBUG=-all; the parent's CreateProcess fails with
# ERROR_INTERNAL_ERROR). Without randomization every start gets the same layout.
if ! (( 0x$(cat /proc/self/personality 2>/dev/null || echo 0) & 0x0040000 )) &&
  setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R bash "$0" "$@"
fi
