# Steps the paste tests share: the panel's window, a prompt written behind the
# app's back, a text-field target, and a paste through the shortcut. Sourced
# after lib.sh, once the app's library window is mapped.

# Sets panel to the app's "Prompt Search" window.
find_panel() {
  panel=$(windows_named "Prompt Search")
  [[ -n $panel ]] || fail "no Prompt Search window"
}

# The desktop and the app, up to its library window drawn; finds the panel.
start_app_with_panel() {
  start_desktop
  start_app
  wait_until 60 library_mapped || fail "the library window was not mapped; stderr: $(cat "$x11_tmp/app.err")"
  find_panel
}
panel_mapped() { [[ $(map_state "$panel") == IsViewable ]]; }
panel_unmapped() { [[ $(map_state "$panel") != IsViewable ]]; }
panel_has_focus() { [[ $(xdotool getwindowfocus) == "$panel" ]] || [[ $(xdotool getactivewindow) == "$panel" ]]; }

# add_prompt TITLE BODY: inserted into the database directly; only a reload of
# the panel's list shows it.
add_prompt() {
  local db="$XDG_CONFIG_HOME/app.corvella.desktop/lumenark.db"
  add_prompt_to "$db" "$1" "$2" || fail "could not add '$1' to the library at $db"
}

# Starts the helper's "Paste Target" window, a GTK text field that prints
# "text: ..." to $x11_tmp/target.out on each change; sets target.
start_entry_target() {
  spawn "$HELPER" entry >"$x11_tmp/target.out" 2>"$x11_tmp/target.err"
  target_window() { xdotool search --name '^Paste Target$' | head -n 1; }
  wait_for_value target 30 target_window || fail "the paste target did not map"
}
target_says() { grep -qF "text: $1" "$x11_tmp/target.out"; }

# paste_into WINDOW RECEIVED_TEST: the shortcut over WINDOW, then Return in
# the panel until RECEIVED_TEST passes: a Return sent before the page has drawn
# its reloaded list is sent again. The newest prompt is the first row.
paste_into() {
  local window=$1 received=$2
  xdotool windowactivate --sync "$window"
  active_is_window() { [[ $(xdotool getactivewindow) == "$window" ]]; }
  wait_until 20 active_is_window || fail "window $window did not take the focus"
  xdotool key super+alt+p
  wait_until 30 panel_mapped || fail "the shortcut did not map the panel over $window"
  wait_until 20 panel_has_focus || fail "the panel did not take the focus"
  pasted() {
    xdotool key Return
    wait_until 5 "$received"
  }
  wait_until 40 pasted || return 1
  wait_until 10 panel_unmapped || fail "the panel stayed mapped after the paste"
}
