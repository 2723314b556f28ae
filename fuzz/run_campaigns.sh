#!/bin/sh
# Runs the fuzz campaigns one after another, each with four worker processes
# for SECONDS_EACH seconds (default 300). Usage, from the repository root
# after building build-fuzz:  fuzz/run_campaigns.sh [SECONDS_EACH] [NAME...]
# Names: free text hz uue uuewrap binary utf8 gbk big5 exact xgbk xbig5 toutf8 togb18030 mail yenc (default: all); a name
# may carry a suffix after "-" (free-2) to keep a second run apart. Findings land in
# build-fuzz/campaigns/NAME/, the growing corpus in build-fuzz/campaigns/NAME/corpus. The mail
# and yenc campaigns classify their inputs and start from their own seeds alone (mails,
# mailboxes and digests; yEnc), so that the mutations stay near those forms.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
[ $# -gt 0 ] && shift
names=${*:-free text hz uue uuewrap binary utf8 gbk big5 exact xgbk xbig5 toutf8 togb18030 mail yenc}
for name in $names; do
  seeds="$root/fuzz/corpus"
  case ${name%%-*} in
    free) pin="-1,-1" ;;
    uuewrap) pin="384,-1" ;;
    text) pin="1,0" ;;
    hz) pin="2,-1" ;;
    uue) pin="3,-1" ;;
    binary) pin="5,-1" ;;
    utf8) pin="60,-1" ;;
    gbk) pin="56,-1" ;;
    big5) pin="58,-1" ;;
    exact) pin="64,-1" ;;
    xgbk) pin="120,-1" ;;
    xbig5) pin="122,-1" ;;
    toutf8) pin="-1,252" ;;
    togb18030) pin="-1,248" ;;
    mail) pin="0,-1" seeds="seed-mail-* seed-mbox-* seed-digest-*" ;;
    yenc) pin="0,-1" seeds="seed-yenc-*" ;;
    *) echo "unknown campaign $name"; exit 2 ;;
  esac
  dir="$root/build-fuzz/campaigns/$name"
  mkdir -p "$dir/corpus"
  if [ "$seeds" != "$root/fuzz/corpus" ]; then
    mkdir -p "$dir/seeds"
    (cd "$root/fuzz/corpus" && cp $seeds "$dir/seeds/")
    seeds="$dir/seeds"
  fi
  (cd "$dir" && YOT_FUZZ_PIN=$pin "$root/build-fuzz/yot_fuzz" -fork=4 -ignore_crashes=1 -ignore_timeouts=1 \
      -ignore_ooms=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -dict="$root/fuzz/yot.dict" -artifact_prefix="$dir/" corpus "$seeds" >"$dir/log" 2>&1)
  echo "$name: $(grep -E '^#[0-9]+' "$dir/log" | tail -1)"
done
