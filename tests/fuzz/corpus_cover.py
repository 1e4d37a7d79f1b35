#!/usr/bin/env python3
"""Shrinks a gateway's corpus to few files that reach the same code.

libFuzzer's merge keeps every file that reached a new edge in the order it
met them (smallest first), which leaves many files that later ones cover.
This script asks libFuzzer for each remaining file's own edges (a merge of
that file alone) and keeps a greedy set cover: the file reaching the most
edges not yet reached, until no file adds one.

Usage: corpus_cover.py FUZZER GATEWAY OUT_DIR IN_DIR...
(FUZZER is the libFuzzer executable; the sanitizer options come from the
environment.)
"""
import os
import shutil
import subprocess
import sys
import tempfile


def merge(fuzzer, gateway, out_dir, in_dirs, control=None):
    args = [fuzzer, f"-gateway={gateway}", "-merge=1", "-use_counters=0", "-timeout=20",
            "-rss_limit_mb=4096", "-malloc_limit_mb=2048"]
    if control:
        args.append(f"-merge_control_file={control}")
    subprocess.run(args + [out_dir] + in_dirs, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def edges_of(fuzzer, gateway, path, scratch):
    """The coverage edges that the one file reaches."""
    single = os.path.join(scratch, "single")
    shutil.rmtree(single, ignore_errors=True)
    os.makedirs(single)
    shutil.copy(path, single)
    out = os.path.join(scratch, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    control = os.path.join(scratch, "control")
    if os.path.exists(control):
        os.remove(control)
    merge(fuzzer, gateway, out, [single], control)
    edges = set()
    with open(control) as f:
        for line in f:
            if line.startswith("COV "):
                edges.update(line.split()[2:])
    return edges


def main():
    fuzzer, gateway, out_dir, in_dirs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    with tempfile.TemporaryDirectory() as scratch:
        merged = os.path.join(scratch, "merged")
        os.makedirs(merged)
        merge(fuzzer, gateway, merged, in_dirs)
        files = sorted(os.listdir(merged))
        cover = {f: edges_of(fuzzer, gateway, os.path.join(merged, f), scratch) for f in files}
        reached, chosen = set(), []
        while True:
            best = max(files, key=lambda f: (len(cover[f] - reached), -os.path.getsize(os.path.join(merged, f))),
                       default=None)
            if best is None or not cover[best] - reached:
                break
            chosen.append(best)
            reached |= cover[best]
        shutil.rmtree(out_dir, ignore_errors=True)
        os.makedirs(out_dir)
        for f in chosen:
            shutil.copy(os.path.join(merged, f), out_dir)
    print(f"{gateway}: {len(files)} files after libFuzzer's merge, {len(chosen)} kept, {len(reached)} edges")


if __name__ == "__main__":
    main()
