"""Builds the graphmatch Python package from the kernels in src/.

Each python/bindings/<room>.cpp becomes the extension graphmatch._<room>,
compiled together with the kernels of src/<room>/ (every .cpp there; src/
holds host-free code only).  The units of src/common/ go into one static
library that every extension links.  The kernels are the very files the
plug-ins are built from, with the same numeric flags.
"""
import os
import re
import sys

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

ROOT = os.path.dirname(os.path.abspath(__file__))
SRC = "src"
BINDINGS = os.path.join("python", "bindings")


def plugin_flags():
    """The flags every plug-in is compiled with (mex/plugins.mk): the kernels
    give the same bits here as in the plug-ins only when built the same way."""
    with open(os.path.join(ROOT, "mex", "plugins.mk"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\s*PLUGIN_CXXFLAGS\s*=\s*(.*)", line)
            if m:
                return m.group(1).split()
    raise RuntimeError("mex/plugins.mk names no PLUGIN_CXXFLAGS")


NUMERIC_FLAGS = plugin_flags() + ["-g0"]


def room_peers(room):
    """The rooms whose kernels the room's kernels call (ROOM_PEERS_<room> of
    mex/plugins.mk): their units are compiled into the room's extension."""
    with open(os.path.join(ROOT, "mex", "plugins.mk"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\s*ROOM_PEERS_%s\s*=\s*(.*)" % re.escape(room), line)
            if m:
                return m.group(1).split()
    return []


def kernel_units(folder):
    names = sorted(os.listdir(os.path.join(ROOT, folder)))
    return [os.path.join(folder, n) for n in names if n.endswith(".cpp")]


def headers():
    found = []
    for base in (SRC, BINDINGS):
        for d, _, files in os.walk(os.path.join(ROOT, base)):
            found += [os.path.relpath(os.path.join(d, f), ROOT) for f in files if f.endswith(".h")]
    return sorted(found)


COMPILE_ARGS = ["-fvisibility=hidden"] + NUMERIC_FLAGS


def common_library():
    return ("graphmatch_common", {"sources": kernel_units(os.path.join(SRC, "common")),
                                  "include_dirs": [SRC], "cflags": COMPILE_ARGS})


def extensions():
    deps = headers() + common_library()[1]["sources"]
    exts = []
    for name in sorted(os.listdir(os.path.join(ROOT, BINDINGS))):
        if not name.endswith(".cpp"):
            continue
        room = name[:-4]
        sources = [os.path.join(BINDINGS, name)] + kernel_units(os.path.join(SRC, room))
        for peer in room_peers(room):
            sources += kernel_units(os.path.join(SRC, peer))
        exts.append(Pybind11Extension(
            "graphmatch._" + room, sources, include_dirs=[SRC, BINDINGS], cxx_std=17,
            extra_compile_args=list(NUMERIC_FLAGS), depends=deps))
    return exts


setup(
    packages=["graphmatch"],
    package_dir={"": "python"},
    package_data={"graphmatch": ["*.pyi", "py.typed"]},
    libraries=[common_library()],
    ext_modules=extensions(),
    cmdclass={"build_ext": build_ext},
    # Objects and the built tree stay under build/ with the rest of the build.
    # The extensions are built one after another: the engine's extension
    # compiles the other rooms' kernels too, into the same object files as
    # their own extensions, and two builds of one object at once would race.
    options={"build": {"build_base": os.path.join(os.environ.get("DEV_BUILD_DIR") or "build", "python")}},
    zip_safe=False,
)
