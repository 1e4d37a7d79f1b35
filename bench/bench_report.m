function bench_report(name, ourSeconds, peer, peerSeconds, maxRatio)
  % One row of the benchmark report: our time, the peer's time measured in the
  % same run, and the largest ratio ours/peer that the row's bar allows.
  printf('BENCH|%s|%.6g|%s|%.6g|%.4g\n', name, ourSeconds, peer, peerSeconds, maxRatio);
  fflush(stdout);
end
