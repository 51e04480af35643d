#!/bin/bash
# Time from the key that ends a problem (the ENTER after the first problem's closing text) to
# the report of the answer's run on the screen, in the release tutor on tmux; the polling every
# 10 ms makes it an upper bound.
# usage: answer_run_latency.sh PROGRAM-DIR LESSON-DIR REPS    (make all; sh ... build build/lessons 5)
bin=$1; lessons=$2; reps=$3
for i in $(seq 1 $reps); do
  d=$(mktemp -d /tmp/runs-lat-XXXX); cp -R $lessons/. $d/
  tmux kill-session -t runs-lat 2>/dev/null
  tmux new-session -d -s runs-lat -x 80 -y 25 "cd $d && TERM=xterm-256color $bin/dorvazun"
  w() { for k in $(seq 1 400); do tmux capture-pane -t runs-lat -p | grep -q "$1" && return 0; sleep 0.01; done; return 1; }
  w "Please enter your last name" && tmux send-keys -t runs-lat "lat$i" Enter
  w "WELCOME" && tmux send-keys -t runs-lat Enter
  w "LOADING LESSON 1" && tmux send-keys -t runs-lat Enter
  sleep 0.5
  for k in 1 2 3 4; do
    tmux capture-pane -t runs-lat -p | grep -q "start typing" && break
    tmux send-keys -t runs-lat Enter; sleep 0.5
  done
  tmux send-keys -t runs-lat Enter; sleep 0.5; tmux send-keys -t runs-lat "(animal dog)"
  w "Well done" ; sleep 0.2
  # the prompt's ENTER ends the problem: the run follows
  t0=$(date +%s%N); tmux send-keys -t runs-lat Enter
  w "YOUR ANSWER RAN" && t1=$(date +%s%N) && echo "$(( (t1 - t0) / 1000000 )) ms"
  tmux kill-session -t runs-lat; rm -rf $d
done
