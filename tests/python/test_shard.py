"""afmclean --shard K/N and afmclean merge: the parts of a run, written at once
into one OUTDIR, and their records joined, give what one whole run gives."""

import json
import subprocess

import pytest

from conftest import AFMCLEAN, command_report, files_of, run_command, same_run, session_folder


def merge(*reports):
    return subprocess.run([str(AFMCLEAN), "merge", *map(str, reports)], capture_output=True, text=True)


@pytest.fixture(scope="module")
def session(tmp_path_factory):
    return session_folder(tmp_path_factory.mktemp("session"), ("a", "b"), 128)


def test_the_parts_and_their_merge_equal_one_whole_run(tmp_path, session):
    run_command("--auto", session, "-o", tmp_path / "whole")
    parts = [subprocess.Popen([str(AFMCLEAN), "-q", "--auto", "--shard", f"{k}/3", str(session), "-o",
                               str(tmp_path / "parts")]) for k in (1, 2, 3)]
    # The odd scan is refused by --auto in the part that holds it, which exits 1.
    assert sorted(part.wait() for part in parts) == [0, 0, 1]
    reports = [tmp_path / "parts" / f"report-{k}-of-3.json" for k in (1, 2, 3)]
    sizes = [len(json.loads(report.read_text())["scans"]) for report in reports]
    whole = command_report(tmp_path / "whole")
    assert sum(sizes) == len(whole["scans"]) and min(sizes) > 0
    assert not (tmp_path / "parts" / "report.json").exists()
    merged = merge(*reports)
    assert merged.returncode == 1, merged.stderr
    same_run(command_report(tmp_path / "parts"), whole)
    assert (tmp_path / "parts" / "index.html").is_file()
    outputs = files_of(tmp_path / "parts")
    assert sorted(name for name in outputs if name.startswith("report-")) == [r.name for r in reports]
    assert {name: data for name, data in outputs.items() if not name.startswith("report-")} == \
        files_of(tmp_path / "whole")


def test_merge_and_shard_refuse_what_is_not_one_run(tmp_path, session):
    for k in (1, 2):
        run_command("--destripe", "--shard", f"{k}/3", session / "a", "-o", tmp_path / "out")
    run_command("--destripe", "--shard", "1/2", session / "a", "-o", tmp_path / "out")
    run_command("--destripe", session / "a", "-o", tmp_path / "whole")
    part = str(tmp_path / "out" / "report-{}-of-3.json")
    for reports, message in (([part.format(1), part.format(2)], "part 3 of 3 missing"),
                             ([part.format(1), part.format(1), part.format(2)], "part 1/3 is given twice"),
                             ([part.format(1), tmp_path / "out" / "report-1-of-2.json"], "not parts of one run"),
                             ([tmp_path / "whole" / "report.json"], "not of a part"),
                             ([tmp_path / "missing.json"], "cannot be read")):
        done = merge(*reports)
        assert done.returncode == 2 and message in done.stderr, (reports, done.stderr)
    assert not (tmp_path / "out" / "report.json").exists()
    for wrong in ("0/3", "4/3", "1/0", "x", "1/", "2"):
        done = run_command("--shard", wrong, session / "a", "-o", tmp_path / "bad", check=False)
        assert done.returncode == 2 and "--shard" in done.stderr, wrong
    assert not (tmp_path / "bad").exists()
