"""afmclean.dask.clean_many on a LocalCluster of worker processes against the
command run on the same folder: the same outputs byte for byte and the same
outcomes, with a worker killed during the run."""

import os
import signal
import threading
import time

import pytest

import afmclean
import afmclean.dask
from conftest import command_report, files_of, run_command, same_run, session_folder

distributed = pytest.importorskip("distributed")

@pytest.fixture(scope="module")
def client():
    """One cluster of three worker processes for the module (it costs seconds to start)."""
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as connected:
        yield connected


@pytest.fixture(scope="module")
def session(tmp_path_factory):
    return session_folder(tmp_path_factory.mktemp("session"), ("a", "b", "c"), 256)


@pytest.mark.parametrize("method,settings,flags", [("destripe", {}, ["--destripe"]),
                                                  ("auto", {"pgm": True}, ["--auto", "--pgm"])])
def test_clean_many_writes_what_the_command_writes(tmp_path, client, session, method, settings, flags):
    run_command(*flags, session, "-o", tmp_path / "command")
    record = afmclean.dask.clean_many([session], tmp_path / "dask", client, method=method, **settings)
    command = command_report(tmp_path / "command")
    same_run(record, command)
    assert command_report(tmp_path / "dask") == record
    assert files_of(tmp_path / "dask") == files_of(tmp_path / "command")
    assert (tmp_path / "dask" / "index.html").is_file()
    # Run again: everything is kept, as by the command.
    again = afmclean.dask.clean_many([session], tmp_path / "dask", client, method=method, **settings)
    assert again["summary"]["skipped"] == command["summary"]["cleaned"]


def test_a_worker_killed_during_the_run_loses_nothing(tmp_path, client, session):
    run_command("--destripe", session, "-o", tmp_path / "command")
    pids = list(client.run(os.getpid).values())
    killed = []

    def kill_one_at_work():
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not killed:
            busy = [worker for worker, tasks in client.processing().items() if tasks]
            if busy:
                pid = client.run(os.getpid, workers=[busy[0]])[busy[0]]
                time.sleep(0.05)
                os.kill(pid, signal.SIGKILL)
                killed.append(pid)
            time.sleep(0.01)

    killer = threading.Thread(target=kill_one_at_work)
    killer.start()
    record = afmclean.dask.clean_many([session], tmp_path / "dask", client, method="destripe")
    killer.join()
    assert killed and killed[0] in pids
    same_run(record, command_report(tmp_path / "command"))
    assert files_of(tmp_path / "dask") == files_of(tmp_path / "command")
    client.wait_for_workers(3, timeout=60)


def test_without_a_cluster_and_with_a_scheduler_address(tmp_path, client, session):
    run_command("--destripe", session / "a", "-o", tmp_path / "command")
    command = command_report(tmp_path / "command")
    here = afmclean.dask.clean_many(session / "a", tmp_path / "threads", method="destripe")
    there = afmclean.dask.clean_many([session / "a"], tmp_path / "address", client.scheduler.address,
                                     method="destripe")
    for record, out in ((here, "threads"), (there, "address")):
        same_run(record, command)
        assert files_of(tmp_path / out) == files_of(tmp_path / "command")


def test_what_the_command_stops_on_is_a_value_error(tmp_path, client, session):
    with pytest.raises(ValueError, match="no scan found"):
        afmclean.dask.clean_many([tmp_path], tmp_path / "out", client)
    with pytest.raises(ValueError, match="no method"):
        afmclean.dask.clean_many([session], tmp_path / "out", client, method="median-rows")
    with pytest.raises(TypeError, match="is not a cleaning setting"):
        afmclean.dask.clean_many([session], tmp_path / "out", client, jobs=4)
    afmclean.dask.clean_many([session / "a"], tmp_path / "out", client, method="destripe")
    with pytest.raises(ValueError, match="nothing was written"):
        afmclean.dask.clean_many([session / "a"], tmp_path / "out", client, method="auto")
