#!/bin/sh
# The share of specific messages in diagnosis_bot's files, per kind of mistake and overall.
#   diagnosis_share.sh diagnosis_bot.tsv.0 diagnosis_bot.tsv.1 ...
# Also lists the attempts that got a general message or none.
cat "$@" | awk -F'\t' '
  { kinds[$5]++; total++; if ($8 == "specific") { specific[$5]++; all++ } else other[NR] = $0 }
  END {
    for (k in kinds) printf "%-24s %6d %6d %6.1f%%\n", k, kinds[k], specific[k], 100 * specific[k] / kinds[k]
    printf "%-24s %6d %6d %6.1f%%\n", "all", total, all, total ? 100 * all / total : 0
    for (n in other) print "not specific: " other[n]
  }'
