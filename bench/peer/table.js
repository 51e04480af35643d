// What both comparison scripts print with: the median of a set of runs, and times and memory
// in the tables' units.
'use strict';

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

const fmt = (ms) => (ms >= 1000 ? `${(ms / 1000).toFixed(2)} s` : `${ms.toFixed(ms < 10 ? 2 : 1)} ms`);
const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;

module.exports = { median, fmt, mb };
