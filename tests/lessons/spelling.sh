#!/bin/sh
# Spelling of the course. Every line of a lesson source that a student reads (the introduction,
# the lesson texts with their examples, the advice of the foreseen errors, the comments shown in
# the user window, the lessons' reference cards) is checked with aspell: a word must be known to the British or the American
# English dictionary or be listed in the project word list (the rule language's own words and the
# names the examples use). Answers, annotations and authors' comments are not checked.
#
# usage: spelling.sh WORD-LIST SOURCE-OR-FOLDER...   (a folder stands for its *.lesson files)
# Prints FILE:LINE: WORD for every unknown word and exits 1 if there is one.
set -u

words=$1; shift
if ! command -v aspell >/dev/null 2>&1; then
  echo "spelling: aspell is not installed (scripts/bootstrap.sh installs it)" >&2; exit 2
fi
for lang in en_GB en_US; do
  if ! aspell dicts | grep -qx "$lang"; then
    echo "spelling: the aspell dictionary $lang is missing (package aspell-en)" >&2; exit 2
  fi
done

files=""
for arg in "$@"; do
  if [ -d "$arg" ]; then
    for f in "$arg"/*.lesson; do [ -e "$f" ] && files="$files $f"; done
  else
    files="$files $arg"
  fi
done
if [ -z "$files" ]; then echo "spelling: no lesson sources given" >&2; exit 2; fi

tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT

# The student's text, one line each as FILE:LINE:TEXT. A body is every line indented deeper
# than its item; in an answer only what follows a ; outside a string is shown text.
# shellcheck disable=SC2086
awk '
  function indent(s) { match(s, /^ */); return RLENGTH }
  function comment_of(s,   i, c, q) {
    q = 0
    for (i = 1; i <= length(s); i++) {
      c = substr(s, i, 1)
      if (c == "\\" && q) { i++; continue }
      if (c == "\"") q = !q
      else if (c == ";" && !q) return substr(s, i + 1)
    }
    return ""
  }
  FNR == 1 { body = 0 }
  /^[ ]*$/ { next }
  {
    ind = indent($0); s = substr($0, ind + 1)
    if (body && ind > item) {
      if (kind == "text" && s !~ /^@/) print FILENAME ":" FNR ":" s
      else if (kind == "answer" && (c = comment_of(s)) != "") print FILENAME ":" FNR ":" c
      next
    }
    body = 0
    if (ind == 0 && s ~ /^;/) next
    if (ind == 0 && s == "introduction") { body = 1; kind = "text"; item = 0 }
    else if (s ~ /^text( |$)/ || s ~ /^error /) { body = 1; kind = "text"; item = ind }
    else if (s == "answer") { body = 1; kind = "answer"; item = ind }
    else if (ind == 0 && s == "summary") { body = 1; kind = "text"; item = 0 }
  }
' $files >"$tmp/text" || exit 2

{ echo "personal_ws-1.1 en 0"; grep -v '^[[:space:]]*#' "$words" | grep -v '^[[:space:]]*$'; } \
  >"$tmp/words.pws"
cut -d: -f3- "$tmp/text" |
  aspell --lang=en_GB --encoding=utf-8 --personal="$tmp/words.pws" list |
  aspell --lang=en_US --encoding=utf-8 --personal="$tmp/words.pws" list |
  sort -u >"$tmp/unknown"

[ -s "$tmp/unknown" ] || exit 0
while IFS= read -r word; do
  grep -F -w -- "$word" "$tmp/text" | while IFS= read -r line; do
    echo "${line%%:*}:$(echo "$line" | cut -d: -f2): $word"
  done
done <"$tmp/unknown" | sort -t: -k1,1 -k2,2n
exit 1
