"""The progress of a batch: a tqdm bar where Debian's python3-tqdm is
installed, else plain lines on stderr."""
import sys
import time

# With progress=None a batch shows its progress only on a terminal, and only
# once it is expected to last longer than this many seconds in all.
AUTO_SECONDS = 3.0
# The plain lines come at most this often.
LINE_SECONDS = 2.0


class Progress:
    """Reports done of total calls.  show: True (from the start), False
    (never) or None (on a terminal, once the batch has run for a second and
    its expected length passes AUTO_SECONDS)."""

    def __init__(self, total, show, stream=None):
        self.total = total
        self.stream = stream if stream is not None else sys.stderr
        self.mode = show
        self.start = time.monotonic()
        self.done = 0
        self.bar = None
        self.last_line = None
        if show is None and not getattr(self.stream, "isatty", lambda: False)():
            self.mode = False
        if self.mode is True:
            self._begin()

    def _expected_seconds(self, now):
        elapsed = now - self.start
        return elapsed * self.total / self.done if self.done else float("inf")

    def _begin(self):
        self.mode = True
        try:
            from tqdm import tqdm
        except ImportError:
            return
        self.bar = tqdm(total=self.total, initial=self.done, file=self.stream, unit="call", desc="map_problems")

    def update(self, done):
        """done: the number of calls finished so far."""
        if self.mode is False or done == self.done and self.mode is True:
            return
        now = time.monotonic()
        step, self.done = done - self.done, done
        if self.mode is None:
            if now - self.start < 1.0 or self._expected_seconds(now) <= AUTO_SECONDS:
                return
            self._begin()
            step = 0
        if self.bar is not None:
            self.bar.update(step)
        elif self.last_line is None or now - self.last_line >= LINE_SECONDS or done == self.total:
            self.last_line = now
            left = self._expected_seconds(now) - (now - self.start)
            tail = ", about %.0f s left" % left if self.done and done < self.total else ""
            self.stream.write("map_problems: %d of %d calls done%s\n" % (done, self.total, tail))
            self.stream.flush()

    def close(self):
        if self.bar is not None:
            self.bar.close()
            self.bar = None
