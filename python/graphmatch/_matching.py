"""match_point_sets: the toolbox's main job, the same engine as the Octave function."""
from dataclasses import dataclass, field
from typing import Any, Optional

import numpy as np

from . import _point_matching


@dataclass(frozen=True)
class MatchResult:
    """What graphmatch.match_point_sets returns.

    Attributes
    ----------
    matches : ndarray of int64, shape (K, 2)
        One row per match, (row of P, row of Q), 0-based, ascending in P's row.
    confidence : ndarray of float64, shape (K,)
        Each match's support (its summed affinity to the other matches) per
        scored pair it forms with them, over the largest pair score 4.5: in [0, 1].
    objective : float
        The summed pairwise affinity of the matches (each pair once).
    info : dict
        What the call did: method, route (the route whose result was kept,
        'along lines' for an epipolar result found again near its lines,
        'none' without one), sigma, scale, scale_searched, radius (the
        longest P distance scored), candidates, pairs (scored pairs of the
        last pass), rounds (2 when the finer scale search ran), tried (list
        of (route, objective) per start of 'auto'), model (the position
        model of the result: 'similarity', 'affine', 'projective',
        'epipolar' or 'none'; a single route reports the similarity fitted
        to its matches), transform (ndarray (d + 1, d + 1): a point p of P
        lies near y[:d] / y[d] in Q's frame, y = transform @ [*p, 1]; for
        'epipolar' the fundamental matrix F of unit norm, q on the line
        F @ [*p, 1]; all NaN for 'none', a warp or no result), seconds.
    affinity : scipy.sparse.csr_matrix or None
        With affinity=True: the symmetric N1*N2 x N1*N2 affinity of the last
        pass (candidate i * N2 + j pairs row i of P with row j of Q).
    """
    matches: np.ndarray
    confidence: np.ndarray
    objective: float
    info: dict
    affinity: Optional[Any] = field(default=None, repr=False, compare=False)


def match_point_sets(P, Q, *, sigma=None, scale=None, method="auto", seed=1, max_candidates=2500, starts=60,
                     max_added=10, particles=3000, window=20, temperature=1.0, tolerance=1e-9, progress=False,
                     affinity=False, descriptors_p=None, descriptors_q=None):
    """match_point_sets(P, Q, *, sigma=None, scale=None, method='auto', seed=1, max_candidates=2500, starts=60, max_added=10, particles=3000, window=20, temperature=1.0, tolerance=1e-9, progress=False, affinity=False, descriptors_p=None, descriptors_q=None)

    Match two point sets (2-D or 3-D) seen under a change of view, shape
    or pose (a similarity, an affine or projective map, a change of view of
    a 3-D object, a smooth warp), with noise and outliers in both: the engine behind the Octave
    function match_point_sets, which gives the same matches on the same
    inputs (its rows 1-based, these 0-based).

    A candidate pairs a point of P with a point of Q; two candidates agree
    when the distance between their P points matches the distance between
    their Q points divided by the scale: the pair scores 4.5 - d^2 / (2
    sigma^2) for a distortion d below 3 sigma.  The engine centres each set
    and divides both by the spread of P, so the same problem in any units
    gives the same matches.  'auto' starts from the leading eigenvector of
    the affinity, from the three densest sets that ModeSweep and
    CliqueHarvest find and, with the scale searched, from the matching that
    rated it best; improves each by repeated assignment; refits the two best
    under the similarity they imply and pairs the points by position.  Step
    by step, as the Octave function's help tells in full:

    1. Wide starts (N1 * N2 at most max_candidates and 1600): dense
       affinities of every pair of candidates at four widths, coarse to fine
       (the plain distortion of a distance at 0.6 x the spread of P, then
       its distortion relative to the two distances, |d_ik - d_jl / scale| /
       (d_ik + d_jl / scale), at 0.2, 0.1 and 0.05); at each, reweighted
       random walks and projected ascent give matchings.
    2. The similarity pipeline above (narrow width, scale searched).
    3. The position pass under every model: each matching of 1 and 2 is
       placed by a similarity (a rotation in d dimensions, reflections
       allowed), an affine map and, in the plane, a projective map, each
       fitted robustly, and rated as it is under 'none' (a smooth warp: each
       match predicted by the affine map of its six nearest matches).
    4. The acceptance test: each placed matching's residuals rated by their
       number of false alarms (were Q's points spread uniformly with no
       relation to P, how many chance matchings this close the choices of
       the model's minimal matches, of the count of matches and of the
       results compared would give).  Of those below 1e-3, the pipeline's
       result when it has at least 0.9 of the most matches of a global
       model (unless that result holds as many and counts 1000 times fewer
       false alarms), otherwise the global result with the most matches; a
       'none' result replaces it with over 4/3 as many.
    5. In the plane, the epipolar model of two pictures of a solid scene:
       each matching's fundamental matrix (normalised eight-point method,
       refitted robustly, and the seven-point method on 100 samples of
       seven matches drawn by a fixed generator), the distances of its
       matches from their lines counted the same way with 7 matches fixing
       the model (between sets of more than 30 points, the geometric mean
       of N1 and N2, a result of K > 25 matches passes only below
       1e-3 x exp(-1.3 (K - 25)): the matchings a search finds on such
       unrelated sets fit some pencil of lines better than the count
       allows); the best that passes replaces the result when that has
       under 3/4 of its matches, shares half of them and counts more false
       alarms, keeping its matches and adding those that the neighbours'
       affine maps or the kept matches' own fundamental matrix confirm
       (both, when the kept matches are a map's); it replaces the result
       as it stands when it holds as many matches and counts fewer false
       alarms than the square of the fewest any map gives a result that
       keeps 0.9 of its matches.  Then a passing result that keeps 0.9 of
       the chosen one's matches, holds more and has fewer false alarms
       replaces it, until none does, counts of one kind weighed against
       each other only (the maps' and the warp's; the epipolar ones); and
       one of its kind that holds as many matches and counts fewer false
       alarms than the square of the fewest of those keeping 0.9 of its
       matches replaces it.  Last, where the best epipolar result keeps
       0.9 of a chosen map's (or the warp's) matches and holds 1/0.9 times
       as many (a map holds one wall of a building, the lines every wall),
       its pairs of the points that the matches both hold leave free join
       those matches, as an epipolar result holding more than the chosen
       one, where they lie near their lines beyond chance: each pair's
       distance t from its line under the matrix fitted to the matches both
       hold and the other pairs kept, without it; with p(t) = n_Q 2 t D / A (D, A the diagonal and area of
       Q's box), the farthest pair leaves while the k kept count
       n_P P(Bin(n_P, p(t_max)) >= k) >= 1e-2 false alarms.  An epipolar
       result so chosen (N1 x N2 at most
       1600 and max_candidates) is found again along its lines: each point of
       P may take only the points of Q within 6 times the result's median
       distance from its lines, weighted by that distance, and projected
       ascent on the relative distortion at width 0.2 among those chooses
       which; the matching found replaces the result when it holds as many
       matches and counts fewer false alarms.  Where nothing passes, or the
       result is an epipolar one, the same search also starts from the
       three candidates with the fewest epipolar false alarms, passing or
       not, each matching found drawing the next search's lines until its
       count no longer falls (four rounds at most); as it picks every
       partner near a line, its result passes only below
       1e-3 x exp(-1.5 (K - 12)) false alarms for K > 12 matches (less
       by exp(-log(n / 30) (K - 12)) between sets of n > 30 points), and
       replaces an epipolar result only when it holds as much and counts a
       thousand times fewer false alarms.  The points the result leaves
       free are then paired where chance would hardly pair them: each free
       point of P predicted by the affine map of its six nearest matches
       and by the result's map (a similarity, affine or projective result),
       a free point of P and one of Q that are each other's nearest make a
       pair; with p(t) = predictions per point x n_Q x pi t^2 / the area of
       Q's box (ball and volume in space), the k nearest pairs join for the
       largest k whose count n_P P(Bin(n_P, p(t_k)) >= k) is
       below 1e-2; the two replacements by the square of the own count
       above weigh each result with its free points so paired.
    6. With no model passing (after a second, finer scale search when the
       scale was not given), the matchings rated by their pairs of
       matches: the agreeing pairs (distances within 5% of their sum)
       against the chance that any distance of P agrees with any of Q; the
       least rating below -50 (well beneath all that unrelated sets of 30
       points reached; -50 (n / 30)^3 for larger sets, n the geometric
       mean of N1 and N2) is
       reported, its mostly disagreeing matches dropped, model 'none'.
       Otherwise nothing is matched.  This holds for every size: a few
       points against hundreds give no match by chance.

    Parameters
    ----------
    P : array_like, shape (N1, d), d = 2 or 3
    Q : array_like, shape (N2, d)
        Real, finite coordinates, any memory order and real dtype.
    sigma : float, optional
        Width of the affinity in P's units; default 0.1 x the spread of P
        (the mean standard deviation of its coordinates).
    scale : float, optional
        Q's size over P's when known; None searches it.
    method : {'auto', 'replicator', 'dense', 'particles', 'spectral'}
        'auto', or one route (FitnessDynamics, ModeSweep + CliqueHarvest,
        ParticleMatch, the leading eigenvector) whose weights become a
        matching by Sinkhorn balancing and the Hungarian method.
    seed : int
        ParticleMatch's seed, so that every call replays.
    max_candidates : float
        The most candidates (N1 * N2) for which 'particles', which needs a
        dense affinity, runs; beyond it the call raises tooLarge.
    starts, max_added : int
        ModeSweep's start points (the candidates of largest weighted degree)
        and the most candidates it adds per expand step.
    particles, window, temperature : int, int, float
        ParticleMatch's particles, proposal window and temperature.
    tolerance : float
        FitnessDynamics' tolerance.
    progress : bool
        Print one line per stage on sys.stdout, with the time since the call
        began.
    affinity : bool
        Also return the last pass's affinity (needs scipy).
    descriptors_p, descriptors_q : array_like, shape (N1, k) and (N2, k), optional
        Feature descriptors of the points (what a keypoint detector gives),
        both or neither, real and finite: 'auto' adds a node term,
        exp(-|f_i - g_j|^2 / (2 h^2)) for candidate (i, j), h^2 twice the
        median squared distance from a descriptor of P to its nearest of Q,
        to the wide affinities and to the similarity pipeline's gains, and
        compares its results by their descriptors' agreement; the single
        routes ignore them.

    Returns
    -------
    MatchResult
        matches (K, 2) int64, confidence (K,), objective, info dict and,
        with affinity=True, the affinity as a scipy.sparse.csr_matrix.

    Raises
    ------
    TypeError
        badPoints, badDescriptors: P, Q or the descriptors of a dtype that
        is not real numeric.
    ValueError
        badPoints (not 2-D, not finite, different column counts),
        badDimension (columns other than 2 or 3), badScale (P's points all
        coincide, or sigma out of range for the points' units), badOption,
        badDescriptors (one without the other, shapes that do not fit P and
        Q, values that are not finite), tooLarge.
    MemoryError
        outOfMemory: the distance tables and per-candidate vectors that
        the system cannot hold, refused before the call allocates them, or
        an affinity refused as it grows.

    The GIL is released while the engine runs, so graphmatch.map_problems
    runs many calls on threads at once; on a Dask cluster,
    client.map(graphmatch.match_point_sets, Ps, Qs).

    Example
    -------
    >>> import numpy as np, graphmatch
    >>> rng = np.random.default_rng(1)
    >>> P = rng.random((25, 2))
    >>> t = np.pi / 5
    >>> R = np.array([[np.cos(t), np.sin(t)], [-np.sin(t), np.cos(t)]])
    >>> Q = 2 * P[::-1] @ R + 0.002 * rng.standard_normal((25, 2))
    >>> result = graphmatch.match_point_sets(P, Q)
    >>> bool((result.matches[:, 1] == 24 - result.matches[:, 0]).all()), len(result.matches)
    (True, 25)
    >>> round(result.info["scale"], 2)
    2.0
    """
    matches, confidence, objective, info, triplets = _point_matching.match_point_sets(
        P, Q, sigma, scale, method, max_candidates, seed, starts, max_added, particles, window, temperature,
        tolerance, bool(progress), bool(affinity), descriptors_p, descriptors_q)
    matrix = None
    if triplets is not None:
        import scipy.sparse
        a, b, w = triplets
        n = info["candidates"]
        upper = scipy.sparse.coo_matrix((w, (a, b)), shape=(n, n))
        matrix = (upper + upper.T).tocsr()
    return MatchResult(matches, confidence, objective, info, matrix)
