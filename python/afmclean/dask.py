"""afmclean's runs as Dask tasks, on one machine or on a cluster.

    from distributed import Client, LocalCluster
    import afmclean.dask

    with LocalCluster(n_workers=4, threads_per_worker=1, host="127.0.0.1") as cluster, Client(cluster) as client:
        record = afmclean.dask.clean_many(["session/"], "session-clean", client, method="destripe")
    print(record["summary"])

The run is planned where clean_many is called, exactly as the command plans
it; each scan still to clean is one task, which reads the scan, cleans it and
writes its outputs into OUTDIR as the command does; the run's record
(report.json, index.html) is then written from the tasks' records by the
command's own code. Workers must see the inputs and OUTDIR under the same
paths (one machine, or a shared file system).
"""

import json
import os
import uuid
from typing import Any, Dict, Iterable, Optional, Union

from . import _afmclean

PathLike = Union[str, bytes, os.PathLike]


def _clean_scan(arguments, outdir, planned):
    """The task of one scan: its outputs written, its record back (bytes).
    Its transforms keep to one core: Dask runs as many tasks as it has
    threads."""
    return _afmclean._clean_task(arguments, outdir, planned, 1)


def _default_client():
    try:
        from distributed import default_client
        return default_client()
    except (ImportError, ValueError):
        return None


def _run_on_client(client, tasks, arguments, outdir):
    """Each task on the cluster, the largest scans first; a task's result by
    its place, or the exception it ended with."""
    from distributed import as_completed

    run = uuid.uuid4().hex
    futures = [client.submit(_clean_scan, arguments, outdir, planned, key=f"afmclean-scan-{run}-{index}",
                             priority=len(tasks) - rank, pure=False)
               for rank, (index, planned) in enumerate(tasks)]
    places = {future.key: index for future, (index, _) in zip(futures, tasks)}
    results = {}
    for future in as_completed(futures):
        try:
            results[places[future.key]] = future.result()
        except Exception as error:  # the record says which scans it lost; raised after it is written
            results[places[future.key]] = error
    return results


def _run_here(tasks, arguments, outdir):
    """Without a cluster: the tasks on Dask's threaded scheduler (the
    cleaning releases the GIL)."""
    import dask

    values = [dask.delayed(_clean_scan, pure=False)(arguments, outdir, planned) for _, planned in tasks]
    return dict(zip([index for index, _ in tasks], dask.compute(*values, scheduler="threads")))


def clean_many(paths: Union[PathLike, Iterable[PathLike]], outdir: PathLike, client: Any = None,
               method: Optional[str] = None, **settings: Union[bool, int, float, str, None]) -> Dict[str, Any]:
    """Cleans every scan found in paths (files and folders, as the command's
    INPUTs) into outdir as Dask tasks, one a scan, and returns the run's
    record: the report.json that it also writes into outdir, beside
    index.html, as ``afmclean INPUTS -o OUTDIR`` with the same settings does.

    client: a distributed.Client, or a scheduler's address ("tcp://host:8786")
    to connect to for this run; None takes the current default client, or
    Dask's threaded scheduler on this machine when there is none.

    method and settings: as for afmclean.clean (afmclean's long options with
    "_" for "-"), and force=True, pgm=True as the command's --force, --pgm.

    An output is whole under its name or absent: a worker that dies in the
    middle of a scan leaves no half-written file, and Dask gives the task to
    another worker, which writes the scan again. Raises ValueError with the
    command's message where the command would stop before writing anything
    (a usage error, no scan found, an output over an input, outputs of other
    settings without force). A task lost for good (a scan that kills every
    worker it is given to) is raised as RuntimeError once the record, which
    gives that scan as interrupted, is written.
    """
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    run = _afmclean._RunSession(method, settings, [os.fsdecode(p) for p in paths], os.fsdecode(outdir))
    tasks = run.tasks()
    where = os.path.abspath(os.fsdecode(outdir))
    owned = None
    if isinstance(client, str):
        from distributed import Client
        client = owned = Client(client)
    elif client is None:
        client = _default_client()
    try:
        if client is None:
            results = _run_here(tasks, run.arguments, where)
        else:
            results = _run_on_client(client, tasks, run.arguments, where)
    finally:
        if owned is not None:
            owned.close()
    lost = {index: error for index, error in results.items() if isinstance(error, BaseException)}
    record = json.loads(run.finish([(index, done) for index, done in results.items() if index not in lost]))
    if lost:
        index, error = next(iter(lost.items()))
        raise RuntimeError(f"{len(lost)} scan(s) not cleaned, the first by: {error!r}") from error
    return record
