"""Many independent calls at once: a thread pool here, a Dask cluster by recipe."""
import os
import sys
from concurrent.futures import FIRST_EXCEPTION, ThreadPoolExecutor, wait

from ._progress import Progress


def _call(func, problem):
    if isinstance(problem, tuple):
        return func(*problem)
    if isinstance(problem, dict):
        return func(**problem)
    return func(problem)


def map_problems(func, problems, workers=None, progress=None):
    """map_problems(func, problems, workers=None, progress=None)

    Runs func on every problem on a pool of threads and returns the results
    in the order of the problems.  A problem that is a tuple is passed as
    positional arguments, a dict as keyword arguments, anything else as the
    one argument.  The graphmatch functions release the GIL while their
    kernels run, so the calls run in parallel.  The first exception raised
    by a call is raised again here: problems not yet started are dropped,
    and the calls already running end first.  Ctrl-C (KeyboardInterrupt)
    also ends the calls that are running.

    Parameters
    ----------
    func : callable
    problems : iterable
    workers : int, optional
        Number of threads; default os.cpu_count().
    progress : bool or None, optional
        Show the calls done so far on stderr (a tqdm bar where python3-tqdm
        is installed, else a plain line every two seconds).  None (the
        default): only when stderr is a terminal and the batch, once it has
        run a second, is expected to last more than a few seconds; so never
        in a test or a log.  True: always; False: never.

    Returns
    -------
    list

    The same calls run on a Dask cluster (python3-distributed) with:

        from dask.distributed import Client, LocalCluster
        client = Client(LocalCluster(n_workers=4))        # or Client("scheduler:8786")
        results = client.gather(client.map(graphmatch.hungarian_assign, cost_matrices))

    Example
    -------
    >>> import numpy as np, graphmatch
    >>> costs = [np.array([[4.0, 1.0], [2.0, 3.0]]), np.array([[1.0, 2.0], [3.0, 0.0]])]
    >>> [total for _, total in graphmatch.map_problems(graphmatch.hungarian_assign, costs)]
    [3.0, 1.0]
    """
    problems = list(problems)
    if workers is None:
        workers = os.cpu_count() or 1
    workers = max(1, min(int(workers), len(problems) or 1))
    shown = Progress(len(problems), progress)
    if workers == 1:
        try:
            results = []
            for p in problems:
                results.append(_call(func, p))
                shown.update(len(results))
            return results
        finally:
            shown.close()
    pool = ThreadPoolExecutor(max_workers=workers)
    futures = [pool.submit(_call, func, p) for p in problems]
    try:
        pending = futures
        while pending:
            # A short timeout: the main thread comes back to Python often
            # enough to run a Ctrl-C handler whichever thread got the signal.
            done, pending = wait(pending, timeout=0.05, return_when=FIRST_EXCEPTION)
            for f in done:
                if f.exception() is not None:
                    raise f.exception()
            shown.update(len(futures) - len(pending))
        return [f.result() for f in futures]
    except KeyboardInterrupt:
        cancel_running_calls()
        raise
    finally:
        shown.close()
        for f in futures:
            f.cancel()
        pool.shutdown(wait=True)


def cancel_running_calls():
    """Ends every graphmatch call running in this process, on any thread,
    with KeyboardInterrupt (calls started afterwards are not affected)."""
    for name, module in list(sys.modules.items()):
        if name.startswith("graphmatch._") and hasattr(module, "_cancel_running_calls"):
            module._cancel_running_calls()
