"""Point-set matching end to end with the graphmatch functions.

Run it as ``python -m graphmatch.demo`` (``--help`` lists the options).  It
builds two matching problems from one seed: a rotated, noisy copy of a set of
inlier points with outliers added to both sets, and the same with the copy
also scaled.  The candidate matches (every point of P with every point of Q)
are scored with ``pair_score`` (first problem) or ``stretch_pair_list`` with a
scale factor (second problem), and matched three ways:

- replicator: ``fitness_dynamics`` on the scored pairs;
- dense sets: ``mode_sweep`` from the best-connected candidates, then
  ``clique_harvest``, keeping the set of largest summed affinity;
- particles: ``particle_match``;

and by ``match_point_sets`` in its automatic mode (the column ``auto``),
which builds its own affinity with the width it finds from the data and
searches the scale of the second problem itself.  Each route's candidate
weights become a one-to-one assignment through ``sinkhorn_balance`` and
``hungarian_assign``.  The demo prints a table
(problem, route, matches, correct ones, accuracy, time) and draws the point
sets and matches with matplotlib into build/demo/matches_python.png: one row
of panels per problem, one column per route, the accuracy in every title.

These are the problems and routes of the toolbox's Octave demo
(toolbox/demo_point_matching_run.m), with numpy's generator in place of
Octave's, so the point sets themselves differ.

``make_problem`` and ``matching_inputs`` also serve as a generator of
demo-sized problems for batches (see ``graphmatch.map_problems``).
"""
import argparse
import math
import os
import time
from dataclasses import dataclass, field, fields

import numpy as np

import graphmatch


@dataclass
class Options:
    """The demo's settings (the command line takes each as --name; see HELP)."""
    seed: int = 1
    inliers: int = 30
    outliers: int = 10
    noise: float = 0.02
    angle: float = math.pi / 6
    scale: float = 1.5
    known_scale: bool = False
    sigma: float = None
    tolerance: float = 1e-9
    starts: int = 60
    max_added: int = 10
    particles: int = 3000
    window: int = 20
    temperature: float = 1.0
    png: str = os.path.join("build", "demo", "matches_python.png")
    quiet: bool = False

    def width(self):
        # A noise-free copy still needs a width above rounding.
        return self.sigma if self.sigma is not None else 5 * max(self.noise, 0.002)


@dataclass
class Problem:
    name: str
    P: np.ndarray              # N1 x 2
    Q: np.ndarray              # N2 x 2
    truth: np.ndarray          # truth[i]: the row of Q matching row i of P, -1 for an outlier of P
    inliers: int
    true_scale: float
    scale_used: float = 1.0
    scale_searched: bool = False
    sigma: float = 0.0
    pairs: int = 0
    affinity_time: float = 0.0
    routes: list = field(default_factory=list)

    @property
    def scaled(self):
        return self.true_scale != 1


@dataclass
class Route:
    name: str
    matches: np.ndarray  # k x 2: (row of P, row of Q)
    correct: int
    accuracy: float
    seconds: float


HELP = {
    "seed": "random seed of the point sets and of particle_match",
    "inliers": "points that both sets share",
    "outliers": "extra points in each set",
    "noise": "standard deviation of the noise added to the copy, as a fraction of the inliers' spread",
    "angle": "rotation of the copy, in radians",
    "scale": "scale of the copy in the second problem",
    "known_scale": "give stretch_pair_list the true scale instead of finding it from the data",
    "sigma": "width of the affinity as a fraction of the spread of P (default 5 * noise, at least 0.01)",
    "tolerance": "fitness_dynamics stopping tolerance",
    "starts": "mode_sweep start points: the best-connected candidates",
    "max_added": "mode_sweep's most nodes added by one expand step",
    "particles": "particle_match particles",
    "window": "particle_match window: the candidates of highest affinity to each candidate",
    "temperature": "particle_match temperature",
    "png": "where to write the picture; '' draws none",
    "quiet": "print nothing",
}


def spread_of(points):
    """The standard deviation of the coordinates, averaged over x and y."""
    return float(np.mean(np.std(points, axis=0)))


def make_problem(options, index=1, name="rotated", scale=1.0):
    """P: inliers and outliers in shuffled order; Q: the inliers rotated by
    the angle about their centre, scaled, moved and disturbed by noise, plus
    outliers spread over the copy's bounding box, also shuffled."""
    rng = np.random.default_rng(options.seed * 1000 + index)
    n_in, n_out = options.inliers, options.outliers
    inl = rng.random((n_in, 2))
    spread = spread_of(inl)
    c, s = math.cos(options.angle), math.sin(options.angle)
    centre = inl.mean(axis=0)
    copy = scale * (inl - centre) @ np.array([[c, s], [-s, c]]) + centre + np.array([0.25, -0.15])
    copy = copy + options.noise * spread * scale * rng.standard_normal((n_in, 2))
    lo, hi = copy.min(axis=0), copy.max(axis=0)
    p_out = rng.random((n_out, 2))
    q_out = lo + rng.random((n_out, 2)) * (hi - lo)
    p_order = rng.permutation(n_in + n_out)
    q_order = rng.permutation(n_in + n_out)
    all_p = np.vstack([inl, p_out])
    all_q = np.vstack([copy, q_out])
    q_row = np.empty(n_in + n_out, dtype=np.intp)
    q_row[q_order] = np.arange(n_in + n_out)
    source = np.concatenate([q_row[:n_in], np.full(n_out, -1)])
    return Problem(name, all_p[p_order], all_q[q_order], source[p_order], n_in, scale)


def candidate_points(n1, n2):
    """Candidate a pairs point a // n2 of P with point a % n2 of Q."""
    return np.divmod(np.arange(n1 * n2), n2)


def drop_conflicts(edges, p_idx, q_idx):
    """Two candidates that share a point cannot both be matches: their pair goes."""
    a, b = edges[:, 0].astype(np.intp), edges[:, 1].astype(np.intp)
    return edges[(p_idx[a] != p_idx[b]) & (q_idx[a] != q_idx[b])]


def scored_pairs(P, Q, sigma, scale):
    """The scored candidate pairs (a, b, score), a < b, 0-based."""
    p_idx, q_idx = candidate_points(len(P), len(Q))
    if scale == 1:
        A = graphmatch.pair_score(P, Q, sigma)
        # The upper triangle's entries column by column, as Octave's find
        # lists them: the same edge list as the Octave demo's.
        b, a = np.nonzero(np.triu(A).T)
        edges = np.column_stack([a, b, A[a, b]])
    else:
        edges = graphmatch.stretch_pair_list(P, Q, sigma, 1 / scale)
    return drop_conflicts(np.asarray(edges, dtype=float).reshape(-1, 3), p_idx, q_idx)


def start_points(edges, n, count):
    """Single-candidate start points: the candidates of the largest weighted
    degree, each with weight 1."""
    ends = edges[:, :2].astype(np.intp).ravel()
    degree = np.bincount(ends, weights=np.repeat(edges[:, 2], 2), minlength=n)
    order = np.argsort(-degree, kind="stable")[:min(count, n)]
    return [np.array([[a, 1.0]]) for a in order]


def rms_radius(points):
    return float(np.sqrt(np.mean(np.sum((points - points.mean(axis=0)) ** 2, axis=1))))


def find_scale(P, Q, sigma, options):
    """The scale of Q against P from the data alone: a first guess from the
    two sets' spreads, then the factor near it (within +-15%, in steps of 1%)
    at which the densest subgraph that mode_sweep finds is densest."""
    n = len(P) * len(Q)
    guess = rms_radius(Q) / rms_radius(P)
    grid = guess * np.exp(np.arange(-15, 16) / 100)
    best, best_value = grid[0], -np.inf
    for s in grid:
        edges = scored_pairs(P, Q, sigma, s)
        if not len(edges):
            continue
        _, _, values = graphmatch.mode_sweep(edges, start_points(edges, n, options.starts), n,
                                             max_added=options.max_added)
        if values.max() > best_value:
            best, best_value = s, values.max()
    return float(best)


def matching_inputs(P, Q, sigma, scale=1.0):
    """What the three routes take: the scored pairs (edges, 0-based), the
    symmetric n x n affinity they make and the two group matrices of
    particle_match (the candidates of one point of P, and of one point of Q)."""
    n1, n2 = len(P), len(Q)
    n = n1 * n2
    p_idx, q_idx = candidate_points(n1, n2)
    edges = scored_pairs(P, Q, sigma, scale)
    A = np.zeros((n, n))
    a, b = edges[:, 0].astype(np.intp), edges[:, 1].astype(np.intp)
    np.add.at(A, (a, b), edges[:, 2])
    A = A + A.T
    groups1 = (p_idx[:, None] == np.arange(n1)).astype(np.int32)
    groups2 = (q_idx[:, None] == np.arange(n2)).astype(np.int32)
    return edges, A, groups1, groups2


def route_replicator(edges, n, options):
    weights, _ = graphmatch.fitness_dynamics(edges, n, options.tolerance)
    return weights


def route_dense_sets(edges, A, n, options):
    weights, nodes, _ = graphmatch.mode_sweep(edges, start_points(edges, n, options.starts), n,
                                              max_added=options.max_added)
    sets = graphmatch.clique_harvest(edges, nodes, weights, n)
    best = max(sets, key=lambda s: A[np.ix_(s, s)].sum())
    x = np.zeros(n)
    x[best] = 1
    return x


def route_particles(A, groups1, groups2, options):
    window = np.argsort(-A, axis=0, kind="stable")[:min(options.window, len(A))]
    best, _ = graphmatch.particle_match(A, groups1, groups2, window, options.particles, options.temperature,
                                        seed=options.seed)
    return best


def to_assignment(x, n1, n2):
    """Candidate weights to a one-to-one matching: the n1 x n2 weight matrix
    is balanced by sinkhorn_balance, hungarian_assign picks the assignment of
    the largest balanced weight, and pairs the route gave no weight are
    dropped.  Weights below 1e-6 of the largest (and weights that are not
    numbers) count as zero."""
    X = np.array(x, dtype=float).reshape(n1, n2)
    with np.errstate(invalid="ignore"):
        X[~(X >= 1e-6 * np.nanmax(X, initial=0))] = 0
    if not X.any():
        return np.zeros((0, 2), dtype=np.intp)
    B = graphmatch.sinkhorn_balance(X, 1e-9, 1000)
    B = B[0] if isinstance(B, tuple) else B
    assignment, _ = graphmatch.hungarian_assign(B.max() - B)
    rows = np.flatnonzero(assignment >= 0)
    rows = rows[X[rows, assignment[rows]] > 0]
    return np.column_stack([rows, assignment[rows]])


def solve_problem(pr, options):
    n1, n2 = len(pr.P), len(pr.Q)
    n = n1 * n2
    pr.sigma = options.width() * spread_of(pr.P)
    start = time.perf_counter()
    if pr.scaled:
        pr.scale_searched = not options.known_scale
        pr.scale_used = find_scale(pr.P, pr.Q, pr.sigma, options) if pr.scale_searched else pr.true_scale
    edges, A, groups1, groups2 = matching_inputs(pr.P, pr.Q, pr.sigma, pr.scale_used)
    pr.affinity_time = time.perf_counter() - start
    pr.pairs = len(edges)
    routes = [("replicator (fitness_dynamics)", lambda: route_replicator(edges, n, options)),
              ("dense sets (mode_sweep+clique_harvest)", lambda: route_dense_sets(edges, A, n, options)),
              ("particles (particle_match)", lambda: route_particles(A, groups1, groups2, options))]
    for name, route in routes:
        start = time.perf_counter()
        matches = to_assignment(route(), n1, n2)
        seconds = time.perf_counter() - start
        correct = int(np.sum(pr.truth[matches[:, 0]] == matches[:, 1]))
        pr.routes.append(Route(name, matches, correct, correct / pr.inliers, seconds))
    # The whole call: its affinity, its scale search (second problem) and its routes.
    start = time.perf_counter()
    known = pr.true_scale if (not pr.scaled or options.known_scale) else None
    matches = graphmatch.match_point_sets(pr.P, pr.Q, scale=known, starts=options.starts,
                                          max_added=options.max_added).matches
    seconds = time.perf_counter() - start
    correct = int(np.sum(pr.truth[matches[:, 0]] == matches[:, 1]))
    pr.routes.append(Route("auto (match_point_sets)", matches, correct, correct / pr.inliers, seconds))
    return pr


def print_table(problems):
    print("\n%-15s %-40s %7s %7s %9s %9s" % ("problem", "route", "matches", "correct", "accuracy", "time"))
    for p in problems:
        for r in p.routes:
            print("%-15s %-40s %7d %7d %8.1f%% %7.3f s" % (p.name, r.name, len(r.matches), r.correct,
                                                         100 * r.accuracy, r.seconds))
    print()
    for p in problems:
        line = "%s: %d x %d points (%d inliers), %d candidates, %d scored pairs, sigma %.4g, " % (
            p.name, len(p.P), len(p.Q), p.inliers, len(p.P) * len(p.Q), p.pairs, p.sigma)
        if p.scaled:
            line += "scale %.4g (true %.4g), " % (p.scale_used, p.true_scale)
        what = "affinity and scale search" if p.scale_searched else "affinity"
        print(line + "%s %.3f s" % (what, p.affinity_time))


def draw_picture(problems, path):
    """One row of panels per problem, one column per route: P on the left and
    Q on the right at one scale, a line for every match found."""
    # A Figure of its own (no pyplot): the caller's backend and figures stay as they are.
    from matplotlib.figure import Figure
    from matplotlib.lines import Line2D

    colours = dict(p="#1f59cc", q="#f2800d", outlier="#8c8c8c", right="#1aa633", wrong="#d91a1a")
    routes = len(problems[0].routes)
    fig = Figure(figsize=(5.2 * routes, 3.2 * len(problems) + 0.6))
    axes = fig.subplots(len(problems), routes, squeeze=False)
    for row, pr in enumerate(problems):
        extent = max(np.ptp(pr.P, axis=0).max(), np.ptp(pr.Q, axis=0).max())
        gap = 0.15 * extent
        p = pr.P - (pr.P.max(axis=0) + pr.P.min(axis=0)) / 2
        q = pr.Q - (pr.Q.max(axis=0) + pr.Q.min(axis=0)) / 2 + np.array([extent + gap, 0])
        q_inlier = np.zeros(len(pr.Q), dtype=bool)
        q_inlier[pr.truth[pr.truth >= 0]] = True
        for col, r in enumerate(pr.routes):
            ax = axes[row][col]
            right = pr.truth[r.matches[:, 0]] == r.matches[:, 1]
            # Wrong matches last, so that they stay visible.
            for ok in (True, False):
                for i, j in r.matches[right == ok]:
                    ax.plot([p[i, 0], q[j, 0]], [p[i, 1], q[j, 1]], color=colours["right" if ok else "wrong"],
                            linewidth=0.8, zorder=1)
            p_in = pr.truth >= 0
            ax.scatter(p[p_in, 0], p[p_in, 1], s=14, color=colours["p"], zorder=2)
            ax.scatter(q[q_inlier, 0], q[q_inlier, 1], s=14, color=colours["q"], zorder=2)
            ax.scatter(np.r_[p[~p_in, 0], q[~q_inlier, 0]], np.r_[p[~p_in, 1], q[~q_inlier, 1]], s=14,
                       color=colours["outlier"], zorder=2)
            ax.set_title("%s, %s\naccuracy %.1f%% (%d of %d)" % (pr.name, r.name, 100 * r.accuracy, r.correct,
                                                                 pr.inliers), fontsize=9)
            ax.set_aspect("equal")
            ax.set_xticks([])
            ax.set_yticks([])
    legend = [Line2D([], [], marker="o", linestyle="", color=colours["p"], label="point of P"),
              Line2D([], [], marker="o", linestyle="", color=colours["q"], label="point of Q"),
              Line2D([], [], marker="o", linestyle="", color=colours["outlier"], label="outlier"),
              Line2D([], [], color=colours["right"], label="correct match"),
              Line2D([], [], color=colours["wrong"], label="wrong match")]
    fig.legend(handles=legend, loc="lower center", ncol=len(legend), frameon=False)
    fig.tight_layout(rect=(0, 0.06, 1, 1))
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    fig.savefig(path, dpi=100)


def run(options=None, **changes):
    """Runs the demo; returns the two solved problems.  Options as an
    Options, or as keyword arguments (run(inliers=10, png=''))."""
    options = options or Options()
    for name, value in changes.items():
        if name not in {f.name for f in fields(Options)}:
            raise TypeError("unknown option %r" % name)
        setattr(options, name, value)
    problems = [make_problem(options, 1, "rotated", 1.0), make_problem(options, 2, "rotated+scaled", options.scale)]
    for pr in problems:
        solve_problem(pr, options)
    if not options.quiet:
        print_table(problems)
    if options.png:
        draw_picture(problems, options.png)
        if not options.quiet:
            print("\npicture: %s" % options.png)
            print("  rows: problems; columns: replicator, dense sets, particles; in each, P left and Q right")
            print("  blue: points of P, orange: points of Q, grey: outliers; green line: correct match, red: wrong")
    return problems


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python -m graphmatch.demo", description=__doc__.split("\n\n")[0])
    defaults = Options()
    for f in fields(Options):
        value = getattr(defaults, f.name)
        flag = "--" + f.name.replace("_", "-")
        if isinstance(value, bool):
            parser.add_argument(flag, action="store_true", help=HELP[f.name])
        else:
            shown = "" if value is None else " (default %(default)s)"
            parser.add_argument(flag, type=float if f.name == "sigma" else type(value), default=value,
                                metavar=f.name.upper(), help=HELP[f.name] + shown)
    args = parser.parse_args(argv)
    run(Options(**{f.name: getattr(args, f.name) for f in fields(Options)}))


if __name__ == "__main__":
    main()
