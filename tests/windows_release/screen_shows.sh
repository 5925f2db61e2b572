#!/usr/bin/env bash
# Succeeds when the X screen in DISPLAY shows every TEXT, read off it with Tesseract and compared
# without case and spaces, which the reading gets wrong at a dialog font's size. Saves the
# screen, trimmed, to SCREENSHOT and what was read to READING.
# Usage: screen_shows.sh SCREENSHOT READING TEXT...
set -euo pipefail
screenshot=$1
reading=$2
shift 2
large=$(mktemp -d)
trap 'rm -rf "$large"' EXIT
import -window root png:- 2>/dev/null | convert - -trim +repage "$screenshot"
# Enlarged, since the dialog font is small; read as a page and as scattered words: each finds
# texts the other misses.
convert "$screenshot" -colorspace Gray -resize 400% "$large/screen.png"
tesseract "$large/screen.png" "$large/page" --psm 3 >/dev/null 2>&1
tesseract "$large/screen.png" "$large/words" --psm 11 >/dev/null 2>&1
cat "$large/page.txt" "$large/words.txt" >"$reading"
screen=$(tr -d '[:space:]' <"$reading" | tr '[:upper:]' '[:lower:]')
for text in "$@"; do
  text=$(tr -d '[:space:]' <<<"$text" | tr '[:upper:]' '[:lower:]')
  [[ $screen == *"$text"* ]] || exit 1
done
