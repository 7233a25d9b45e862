# Sourced by the real-window tests. window_named PATTERN prints the id of the first visible window
# whose title matches PATTERN. A busy machine may take long to show a window, so it waits until
# the window shows or the program (app_pid, when set) ends; window_seconds bounds only a program
# that hangs. Calls the test's own fail on either.
window_named() {
    local ids deadline=$((SECONDS + window_seconds))
    while :; do
        ids=$(xdotool search --onlyvisible --name "$1" 2>/dev/null) && [ -n "$ids" ] && break
        if [ -n "${app_pid:-}" ] && ! kill -0 "$app_pid" 2>/dev/null; then
            fail "the program ended before a window titled /$1/ showed"
        fi
        ((SECONDS < deadline)) || fail "no window titled /$1/ within ${window_seconds}s"
        sleep 0.1
    done
    echo "${ids%%$'\n'*}"
}
