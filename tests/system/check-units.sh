#!/bin/sh
# Runs inside the booted test system, as root, from korvan-system-check.service: sets up
# the demo board as the manual page and the unit's comments tell an administrator to,
# with the units and drive settings installed by the package, and checks what systemd
# makes of them; then runs the cron example's command as cron would. Each check writes "ok - NAME" or "not ok - NAME: WHY" to
# /results/checks; /results/journal keeps the journal of every run of korvan.service;
# /results/finished marks the end.
set -u
results=/results
mkdir -p "$results"
exec >"$results/log" 2>&1
examples=/usr/share/doc/korvan/examples
board=/srv/bbs
checks="$results/checks"
: >"$checks"

pass() { echo "ok - $1" >>"$checks"; }
fail() { echo "not ok - $1: $2" >>"$checks"; }
# check NAME WHY COMMAND...: the check passes when the command succeeds.
check() {
  name="$1"
  why="$2"
  shift 2
  if "$@"; then pass "$name"; else fail "$name" "$why"; fi
}

# A fresh copy of the demo board from the package's examples, owned by the board's user
# (when there is one). Drive D: is a file system of its own, so the moves into the
# areas are copies (a temporary name, fsync, a rename that never replaces). The
# uploads stay root's: a filed copy that belongs to bbs was made by the service's user.
fresh_board() {
  if mountpoint -q "$board/drive-d"; then umount "$board/drive-d"; fi
  rm -rf "$board"
  mkdir -p "$board/drive-d"
  mount -t tmpfs -o mode=0755 board-d "$board/drive-d"
  cp -R "$examples/demo/." "$board/"
  if id bbs >/dev/null 2>&1; then chown -R bbs:bbs "$board"; fi
  chown root:root "$board"/drive-e/UPLOAD/*
}

# The drive settings of the package's example.
install_drives() {
  install -D -m 644 "$examples/systemd/drives.env" /etc/korvan/drives.env
}

# Waits until journald has stored every line written to it so far, for at most a
# minute: a sync that could not be asked for is asked for again.
sync_journal() {
  tries=0
  until journalctl --sync; do
    tries=$((tries + 1))
    [ "$tries" -lt 60 ] || { echo "journalctl --sync failed $tries times"; return 1; }
    sleep 1
  done
}

# Runs korvan.service once, as a timer would, and keeps its journal: the notes korvan
# wrote (in $run.notes), those at priority warning or above (in $run.warnings), each
# note after its priority (in $run.priorities), and what systemd said of the run (in
# $run.systemd).
# journald takes korvan's lines in its own time, and may take the last ones (on a busy
# machine, all of them) only once the run has ended: the process is gone by then, and
# journald knows their unit only by the name systemd gave the stream, not the run's
# invocation ID. So the notes are the unit's lines that journald took since the run
# started, looked at once it has taken all that the run wrote. (Not the unit's lines
# after a cursor: with a match, this journalctl passes over the first entry that matches.)
run_service() {
  run="$results/$1"
  started=$(date +%s.%6N)
  systemctl start korvan.service
  echo "$?" >"$run.start"
  sync_journal
  id=$(systemctl show -p InvocationID --value korvan.service)
  journalctl -o cat --since="@$started" _SYSTEMD_UNIT=korvan.service >"$run.notes"
  journalctl -o cat -p warning --since="@$started" _SYSTEMD_UNIT=korvan.service >"$run.warnings"
  journalctl -o verbose --output-fields=PRIORITY,MESSAGE --since="@$started" \
    _SYSTEMD_UNIT=korvan.service | awk '
    function flush() { if (message != "") print "<" priority "> " message; message = "" }
    /^[^ ]/ { flush() }
    /^ *PRIORITY=/ { sub(/^ *PRIORITY=/, ""); priority = $0 }
    /^ *MESSAGE=/ { sub(/^ *MESSAGE=/, ""); message = $0 }
    END { flush() }' >"$run.priorities"
  journalctl -o cat _PID=1 UNIT=korvan.service INVOCATION_ID="$id" >"$run.systemd"
  systemctl show -p Result --value korvan.service >"$run.result"
  systemctl show -p ExecMainStatus --value korvan.service >"$run.status"
  {
    echo "== $1 (invocation $id): systemctl start said $(cat "$run.start"), result $(cat "$run.result"), status $(cat "$run.status")"
    cat "$run.priorities" "$run.systemd"
  } >>"$results/journal"
  systemctl reset-failed korvan.service 2>/dev/null
}

result_is() { [ "$(cat "$results/$1.result")" = "$2" ] && [ "$(cat "$results/$1.status")" = "$3" ]; }
notes_have() { grep -qxF -- "$2" "$results/$1.notes"; }
warnings_have() { grep -qxF -- "$2" "$results/$1.warnings"; }
systemd_says() { grep -qF -- "$2" "$results/$1.systemd"; }
# Every line of the run's own output is one of korvan's notes: none of the screen
# report (banner, settings, spinner steps) reached the journal.
only_notes() { [ -s "$results/$1.notes" ] && ! grep -qv '^korvan: ' "$results/$1.notes"; }
# Each AREA/NAME is in its area under some spelling of the name (the interpreter keeps
# the upload's host spelling), made by bbs.
filed_by_bbs() {
  for file in "$@"; do
    area="$board/drive-d/DOWNLOAD/${file%/*}"
    host=$(ls "$area" | grep -ixF -- "${file#*/}" | head -n 1)
    [ -n "$host" ] && [ -f "$area/$host" ] && [ "$(stat -c %U "$area/$host")" = bbs ] || {
      echo "$file is not filed by bbs:"
      ls -lR "$board/drive-d/DOWNLOAD"
      return 1
    }
  done
}
still_waiting() {
  for file in "$@"; do [ -f "$board/drive-e/UPLOAD/$file" ] || return 1; done
}
no_batch_left() { [ ! -e "$board/bbs/TEMP.BAT" ]; }

check systemd-252 "$(systemctl --version | head -n 1)" sh -c 'systemctl --version | head -n 1 | grep -q "^systemd 252 "'
check package-installed "korvan is not installed" dpkg -s korvan >/dev/null

# Set up as the unit's comments say (enabling the timer reloads the units).
cp "$examples/systemd/korvan.service" "$examples/systemd/korvan.timer" /etc/systemd/system/
install_drives
fresh_board
systemctl enable korvan.timer

# Without the board's user the unit fails before korvan starts.
run_service no-user
check fails-without-user "$(cat "$results/no-user.result") $(cat "$results/no-user.status")" \
  result_is no-user exit-code 217
check says-217-user "no 217/USER in the journal" systemd_says no-user "status=217/USER"

useradd --system --user-group --home-dir /srv/bbs --no-create-home --shell /usr/sbin/nologin bbs
fresh_board

# The timer, enabled as shipped, schedules the service at the next quarter hour (and
# five minutes after boot). It is stopped again, so that it cannot start a run between
# the runs below.
systemctl start korvan.timer
list=$(systemctl list-timers --all --no-legend korvan.timer)
echo "$list" >"$results/timers"
check timer-activates-service "list-timers: $list" sh -c 'echo "$1" | grep -q "korvan\.timer *korvan\.service"' - "$list"
next=$(systemctl show -p NextElapseUSecRealtime --value korvan.timer)
now=$(date +%s)
at=$(date -d "$next" +%s 2>/dev/null || echo 0)
check timer-next-quarter "NextElapseUSecRealtime=$next at $now" \
  sh -c '[ "$1" -gt "$2" ] && [ $(($1 - $2)) -le 900 ] && [ $(($1 % 900)) -eq 0 ]' - "$at" "$now"
check timer-enabled "korvan.timer is not enabled" systemctl is-enabled -q korvan.timer
systemctl stop korvan.timer

# The service's sandbox, as systemd sees the loaded unit.
security=$(systemd-analyze security korvan.service 2>&1 | tail -n 1)
echo "$security" >"$results/security"
check exposure-at-most-2 "$security" sh -c '
  level=$(echo "$1" | sed -n "s/.*: \([0-9.]*\) .*/\1/p")
  [ -n "$level" ] && awk -v l="$level" "BEGIN { exit !(l <= 2.0) }"' - "$security"

# The demo board as shipped: an upload whose name its area holds already (STONES.ZIP)
# and two unsafe listing lines leave work undone: the unit fails with 2, and the
# journal tells what was filed and what was left.
run_service demo
check demo-fails-with-2 "$(cat "$results/demo.result") $(cat "$results/demo.status")" result_is demo exit-code 2
check demo-journal-only-notes "other lines in the journal" only_notes demo
for note in 'filed BEANPOLE.ZIP into D:\DOWNLOAD\GAM' 'filed CLOCKSET.ZIP into D:\DOWNLOAD\UTL' \
  'filed TIDYUP.ZIP into D:\DOWNLOAD\UTL' 'filed BOARDFAQ.TXT into D:\DOWNLOAD\DOC' \
  'filed CALLERS.TXT into D:\DOWNLOAD\DOC' \
  'STONES.ZIP is already in D:\DOWNLOAD\GAM; it stays in E:\UPLOAD'; do
  check "demo-note: $note" "not in the journal" notes_have demo "korvan: $note"
done
check demo-notes-unsafe-lines "no note on lines 10 and 11" \
  sh -c 'grep -q "^korvan: line 10 of FMS.DIR is passed over" "$1" && grep -q "^korvan: line 11 of FMS.DIR is passed over" "$1"' - "$results/demo.notes"
for note in 'STONES.ZIP is already in D:\DOWNLOAD\GAM; it stays in E:\UPLOAD' \
  'line 11 of FMS.DIR is passed over: its name "NEW GAME.ZIP" holds a blank'; do
  check "demo-warning: $note" "not in journalctl -p warning" warnings_have demo "korvan: $note"
done
check demo-filed-not-warning "a filed line at priority warning" \
  sh -c '! grep -q "^korvan: filed " "$1"' - "$results/demo.warnings"
check demo-summary "no summary line" notes_have demo 'korvan: 5 filed, 3 passed over, 0 stays waiting'
check demo-filed-as-bbs "an upload was not filed, or not by bbs" \
  filed_by_bbs GAM/BEANPOLE.ZIP UTL/CLOCKSET.ZIP UTL/TIDYUP.ZIP DOC/BOARDFAQ.TXT DOC/CALLERS.TXT
check demo-left-waiting "STONES.ZIP or UNLISTED.ZIP moved" still_waiting STONES.ZIP UNLISTED.ZIP
check demo-files-bbs-line "GAM's FILES.BBS lacks BEANPOLE.ZIP" grep -q '^BEANPOLE.ZIP ' "$board/drive-d/DOWNLOAD/GAM/FILES.BBS"
check demo-no-batch-left "TEMP.BAT stayed" no_batch_left

# A listing with nothing to leave undone: the run ends well.
fresh_board
grep -v -e '^STONES\.ZIP ' -e '^\*\.ZIP ' -e '^NEW GAME\.ZIP ' "$examples/demo/bbs/FMS.DIR" >"$board/bbs/FMS.DIR"
chown bbs:bbs "$board/bbs/FMS.DIR"
run_service clean
check clean-succeeds "$(cat "$results/clean.result") $(cat "$results/clean.status")" result_is clean success 0
check clean-deactivated-successfully "systemd did not say so" systemd_says clean "Deactivated successfully"
check clean-journal-only-notes "other lines in the journal" only_notes clean
check clean-notes-filed "no filed lines" notes_have clean 'korvan: filed CALLERS.TXT into D:\DOWNLOAD\DOC'
check clean-filed-as-bbs "an upload was not filed, or not by bbs" \
  filed_by_bbs GAM/BEANPOLE.ZIP UTL/CLOCKSET.ZIP UTL/TIDYUP.ZIP DOC/BOARDFAQ.TXT DOC/CALLERS.TXT
check clean-summary "no summary line" notes_have clean 'korvan: 5 filed, 0 passed over, 0 stays waiting'
check clean-no-warnings "$(head -n 3 "$results/clean.warnings")" [ ! -s "$results/clean.warnings" ]

# A move the interpreter refuses: another program holds an upload locked. Its reason
# reaches the journal at priority warning, with the upload that stays.
fresh_board
exec 9<"$board/drive-e/UPLOAD/BEANPOLE.ZIP"
flock -x 9
run_service refused
exec 9<&-
check refused-fails-with-2 "$(cat "$results/refused.result") $(cat "$results/refused.status")" \
  result_is refused exit-code 2
check refused-reason "not in journalctl -p warning" warnings_have refused \
  'korvan-command: E:\UPLOAD\BEANPOLE.ZIP => D:\DOWNLOAD\GAM: Sharing violation'
check refused-stays "not in journalctl -p warning" warnings_have refused \
  'korvan: BEANPOLE.ZIP stays in E:\UPLOAD: its move to D:\DOWNLOAD\GAM did not happen'
check refused-summary "no summary line" notes_have refused 'korvan: 4 filed, 3 passed over, 1 stays waiting'
check refused-still-waiting "BEANPOLE.ZIP moved" still_waiting BEANPOLE.ZIP

# Without KORVAN.CFG the run goes on with the built-in settings, which are the demo's,
# and tells it at priority warning.
fresh_board
rm "$board/bbs/KORVAN.CFG"
run_service no-config
check no-config-note "not in journalctl -p warning" warnings_have no-config \
  'korvan: KORVAN.CFG not found in C:\SRV\BBS\BBS (host /srv/bbs/bbs); the built-in settings are used'
check no-config-files-demo "an upload was not filed, or not by bbs" \
  filed_by_bbs GAM/BEANPOLE.ZIP UTL/CLOCKSET.ZIP UTL/TIDYUP.ZIP DOC/BOARDFAQ.TXT DOC/CALLERS.TXT

# A drive letter of the board without its setting: korvan cannot have seen the uploads.
fresh_board
grep -v '^KORVAN_DRIVE_E=' "$examples/systemd/drives.env" >/etc/korvan/drives.env
run_service no-drive
install_drives
check no-drive-fails-with-2 "$(cat "$results/no-drive.result") $(cat "$results/no-drive.status")" \
  result_is no-drive exit-code 2
check no-drive-note "not in the journal" notes_have no-drive 'korvan: drive E: has no KORVAN_DRIVE_E setting'
check no-drive-nothing-moved "an upload moved" still_waiting BEANPOLE.ZIP CALLERS.TXT

# A failure report: an area directory the listing names is missing. The report
# itself went nowhere with the screen; its line in the journal names the failure, and
# the unit fails with its number.
fresh_board
rm -rf "$board/drive-d/DOWNLOAD/UTL"
run_service failure
check failure-fails-with-its-number "$(cat "$results/failure.result") $(cat "$results/failure.status")" \
  sh -c '[ "$(cat "$1.result")" = exit-code ] && [ "$(cat "$1.status")" -gt 2 ]' - "$results/failure"
check failure-journal-only-notes "other lines in the journal" only_notes failure
check failure-note "no line of the failure report" \
  grep -qE "^korvan: .* \\($(cat "$results/failure.status")\\) at step [0-9]+" "$results/failure.notes"
check failure-warning "not in journalctl -p warning" \
  grep -qE "^korvan: .* \\($(cat "$results/failure.status")\\) at step [0-9]+" "$results/failure.warnings"
check failure-priority-3 "$(cat "$results/failure.priorities")" \
  grep -qE "^<3> korvan: .* at step [0-9]+" "$results/failure.priorities"
check failure-no-summary "a summary after the failure" \
  sh -c '! grep -q " filed, " "$1"' - "$results/failure.notes"

# A dry run in the unit's sandbox, as the board's user, checks the setup: an area whose
# FILES.BBS that user may not write is foreseen with the failure the run would meet,
# and nothing is touched.
fresh_board
chmod a-w "$board/drive-d/DOWNLOAD/GAM/FILES.BBS"
mkdir -p /etc/systemd/system/korvan.service.d
printf '[Service]\nExecStart=\nExecStart=/usr/bin/korvan --dry-run\n' \
  >/etc/systemd/system/korvan.service.d/dry-run.conf
systemctl daemon-reload
run_service dry-run
rm -r /etc/systemd/system/korvan.service.d
systemctl daemon-reload
check dry-run-fails-with-75 "$(cat "$results/dry-run.result") $(cat "$results/dry-run.status")" \
  result_is dry-run exit-code 75
check dry-run-foresees-the-failure "$(cat "$results/dry-run.priorities")" \
  grep -qF '<3> korvan: Path/File access error (75) at step 10200: D:\DOWNLOAD\GAM\FILES.BBS (host /srv/bbs/drive-d/DOWNLOAD/GAM/FILES.BBS)' \
  "$results/dry-run.priorities"
check dry-run-touches-nothing "an upload moved, or TEMP.BAT is there" \
  sh -c "[ ! -e '$board/bbs/TEMP.BAT' ] && [ -f '$board/drive-e/UPLOAD/BEANPOLE.ZIP' ]"

# The cron line, as cron would run it: its command (after the five time fields and the
# user), with cron's "\%" read as "%", as its user, with cron's bare environment.
fresh_board
line=$(grep -v '^#' "$examples/cron/korvan" | grep .)
user=$(echo "$line" | awk '{ print $6 }')
command=$(echo "$line" | sed -e 's/^\([^ ]* *\)\{6\}//' -e 's/\\%/%/g')
(cd / && runuser -u "$user" -- env -i PATH=/usr/bin:/bin SHELL=/bin/sh HOME=/srv/bbs \
  LOGNAME="$user" sh -c "$command") \
  >"$results/cron.mail" 2>&1
log="$board/bbs/korvan.log"
check cron-runs-as-bbs "the line's user is $user" [ "$user" = bbs ]
check cron-files-demo "an upload was not filed, or not by bbs" \
  filed_by_bbs GAM/BEANPOLE.ZIP UTL/CLOCKSET.ZIP UTL/TIDYUP.ZIP DOC/BOARDFAQ.TXT DOC/CALLERS.TXT
check cron-log-notes "korvan.log: $(cat "$log" 2>/dev/null | head -n 3)" \
  sh -c '[ -s "$1" ] && ! grep -qv "^korvan: " "$1" && grep -qxF "korvan: filed CALLERS.TXT into D:\DOWNLOAD\DOC" "$1"' - "$log"
check cron-mails-exit-status "cron would mail: $(cat "$results/cron.mail")" \
  sh -c '[ "$(wc -l <"$1")" -eq 1 ] && grep -q "^korvan ended with exit status 2 at " "$1"' - "$results/cron.mail"

touch "$results/finished"
sync
