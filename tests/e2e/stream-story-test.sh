#!/usr/bin/env bash
# A network stream as the monitored input, from a local Icecast server fed by ffmpeg: a tone is heard at
# its level, silence in the stream raises the alarm after Silence s, a source that dies is a lost input,
# and the stream is heard again when the source comes back. "https" is the MP3 stream read through
# Icecast's own TLS port, with a certificate the monitor verifies against the test's authority.
#   stream-story-test.sh QUIETMON mp3|ogg|https
source "$(dirname "$0")/lib.sh"
quietmon=$(realpath "$1")
format=$2
case $format in
mp3 | https) encoding=(-c:a libmp3lame -b:a 128k -content_type audio/mpeg -f mp3) codec=mp3 ;;
ogg) encoding=(-c:a libvorbis -b:a 128k -page_duration 250000 -content_type application/ogg -f ogg) codec=vorbis ;;
*)
  echo "unknown format: $format"
  exit 2
  ;;
esac
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
icecast_port=$(free_port)
tls_port=$(free_port)
status_port=$(free_port)
mount=/live.${codec/vorbis/ogg}
address=http://listener:secret@127.0.0.1:$icecast_port$mount
shown=http://127.0.0.1:$icecast_port$mount
mkdir -p "$work/icecast/log"
python3 "$(dirname "$0")/../support/make-test-certificates.py" "$work/certificates" >/dev/null
cat "$work/certificates/trusted.pem" "$work/certificates/trusted.key" >"$work/icecast/tls.pem"
if [ "$format" = https ]; then
  address=https://listener:secret@127.0.0.1:$tls_port$mount
  shown=https://127.0.0.1:$tls_port$mount
  export SSL_CERT_FILE=$work/certificates/authority.pem
fi

# Icecast refuses to run as root: it runs as nobody, on loopback ports (one of them TLS), with its own
# folders.
cat >"$work/icecast/icecast.xml" <<XML
<icecast>
  <limits><sources>2</sources><burst-size>131072</burst-size></limits>
  <authentication><source-password>sourcepass</source-password><admin-user>admin</admin-user>
    <admin-password>adminpass</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>$icecast_port</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <listen-socket><port>$tls_port</port><bind-address>127.0.0.1</bind-address><ssl>1</ssl></listen-socket>
  <paths><basedir>/usr/share/icecast2</basedir><logdir>$work/icecast/log</logdir>
    <ssl-certificate>$work/icecast/tls.pem</ssl-certificate>
    <webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>
  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>
</icecast>
XML
chown -R nobody "$work/icecast"
setpriv --reuid=nobody --regid=nogroup --clear-groups icecast2 -c "$work/icecast/icecast.xml" >"$work/icecast.out" 2>&1 &
pids+=($!)
wait_for 15 curl -sf -o /dev/null "http://127.0.0.1:$icecast_port/status-json.xsl" || { echo "icecast did not start"; cat "$work/icecast.out"; exit 1; }

# The source: a 1 kHz tone at half scale (-6 dBFS), from `silent_from` s on silence until `tone_again` s.
source_started=0
start_source() { # start_source <silent from> <tone again>
  local tone="0.5*sin(2*PI*1000*t)*(lt(t\\,$1)+gte(t\\,$2))" # commas escaped for the filter
  # Each packet goes out at once, as a station's encoder sends it, not in ffmpeg's 32 KiB writes.
  ffmpeg -nostdin -loglevel error -re -f lavfi -i "aevalsrc=exprs=$tone|$tone:s=44100" -flush_packets 1 "${encoding[@]}" \
    "icecast://source:sourcepass@127.0.0.1:$icecast_port$mount" >"$work/source.out" 2>&1 &
  SOURCE_PID=$!
  pids+=("$SOURCE_PID")
  source_started=$(date +%s%N)
}
since_source() { echo $((($(date +%s%N) - source_started) / 1000000)); } # milliseconds
level() { curl -sf -H 'Authorization: Bearer streamtoken' "http://127.0.0.1:$status_port/status" |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["channels"][0]["levelDb"])'; }

silence=5
silent_from=14
tone_again=22
start_source $silent_from $tone_again
mounted() { curl -sf "http://127.0.0.1:$icecast_port/status-json.xsl" | grep -q "$mount"; }
wait_for 10 mounted || { echo "the source did not mount"; cat "$work/source.out"; exit 1; }
source_started=$(date +%s%N) # its clock starts as it begins to send, once connected
start_quietmon "$quietmon" "$(printf '%s\r\n' '[General]' LogEvents=1 StartUpDelay=0 Visible=0 \
  'AudioInDeviceName=Network stream' "StreamAddress=$address" "StatusAddress=127.0.0.1:$status_port" \
  StatusToken=streamtoken '[Activation]' "Silence=$silence" Return=1)"

check "the stream connects" wait_for 10 logged "Stream connected: $shown ($codec, 44100 Hz, 2 channel(s))"
sleep 3
tone_level=$(level)
echo "tone level $tone_level dB"
check "the tone's level is heard within 1 dB" test "${tone_level#-}" -ge 5 -a "${tone_level#-}" -le 7
check "no alarm while the tone plays" test "$(count_logged 'Alarm activated (silent channel(s): Left and Right)')" -eq 0
if [ "$format" = mp3 ]; then
  curl -sf -o /dev/null -u admin:adminpass \
    "http://127.0.0.1:$icecast_port/admin/metadata?mount=$mount&mode=updinfo&song=Morning+News"
  check "/status shows the stream's title" wait_for 10 sh -c \
    "curl -sf -H 'Authorization: Bearer streamtoken' http://127.0.0.1:$status_port/status | grep -q '\"streamTitle\":\"Morning News\"'"
fi

# Silence is timed in the stream's own time: from the moment the monitor hears it.
heard_silence() { [ "$(level)" -le -60 ]; }
wait_for $((silent_from + 5)) heard_silence || true
heard_ms=$(since_source)
echo "the silence is heard $((heard_ms - silent_from * 1000)) ms after the source sent it"
# Counted from the moment the mount appeared, give or take the status polls and the encoder's delay.
check "the monitor hears the stream within 2 s of its source" test $((heard_ms - silent_from * 1000)) -le 2000
wait_for $((silence + 5)) logged 'Alarm activated (silent channel(s): Left and Right)' || true
alarm_ms=$(($(since_source) - heard_ms))
echo "alarm ${alarm_ms} ms after the silence was heard"
check "silence raises the alarm after Silence s, within 1 s" \
  test "$alarm_ms" -ge $(((silence - 1) * 1000)) -a "$alarm_ms" -le $(((silence + 1) * 1000))
check "the tone's return ends it" wait_for 10 logged 'Returned from alarm condition'

kill -TERM "$SOURCE_PID"
check "the dead source is a lost stream" wait_for 5 grep -q "Stream lost - .* ($shown)" "$LOG"
check "and a lost input" wait_for 5 logged 'Audio input lost'
check "which raises the alarm" wait_for $((silence + 4)) logged 'Alarm activated (silent channel(s): Left and Right)'
start_source 0 0
check "the source's return is connected again within 10 s" wait_for 14 sh -c \
  "test \$(tr -d '\r' <'$LOG' | grep -c 'Stream connected: $shown') -ge 2"
check "the input comes back" wait_for 5 logged 'Audio input back'
check "and the alarm returns" wait_for 5 sh -c "test \$(tr -d '\r' <'$LOG' | grep -c 'Returned from alarm condition') -ge 2"
check "no line shows the credentials" sh -c "! grep -q secret '$LOG'"
check "the loss is logged once" test "$(tr -d '\r' <"$LOG" | grep -c 'Stream lost')" -eq 1
check "the program is still running" alive "$QUIETMON_PID"
[ "$failures" -eq 0 ]
