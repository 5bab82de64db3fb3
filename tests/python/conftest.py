"""Shared fixtures of the Python module's tests: the package and the command
from one build folder (AFM_BUILD_DIR, default build/), the real scans when
they are there, and the command run on a folder."""

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("AFM_BUILD_DIR", ROOT / "build"))
sys.path.insert(0, str(BUILD / "python"))
SAMPLES = Path(os.environ.get("AFM_SAMPLES_DIR", ROOT.parent / "shared" / "afm-samples"))
AFMCLEAN = BUILD / "afmclean" / "afmclean"
MAKE_SCANS = BUILD / "tools" / "make_sample_scans"
MAKE_WIDE = BUILD / "tools" / "make_wide_scan"


def real_scans():
    """The real instrument scans, sorted; the test is skipped without them."""
    scans = sorted(SAMPLES.glob("scan-*.000")) if SAMPLES.is_dir() else []
    if not scans:
        pytest.skip(f"no real scans in {SAMPLES}")
    return scans


@pytest.fixture(scope="session")
def samples():
    return real_scans()


def run_command(*arguments, check=True):
    """afmclean ARGUMENTS..., quiet; returns the completed process."""
    done = subprocess.run([str(AFMCLEAN), "-q", *map(str, arguments)], capture_output=True, text=True)
    if check and done.returncode not in (0, 1):
        raise AssertionError(f"afmclean {arguments} exited {done.returncode}: {done.stderr}")
    return done


def command_report(outdir):
    return json.loads((Path(outdir) / "report.json").read_text())


def generated_scan(path, width=64, height=64, seed=1, channels=2):
    """A synthetic scan written by the project's generator."""
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    subprocess.run([str(MAKE_SCANS), str(path), str(width), str(height), str(seed), str(channels)], check=True,
                   capture_output=True)
    return Path(path)


def afm_bytes(width, height, samples=None, offset=512, lines=None, trailer=b""):
    """A small AFM file: the three key lines (or lines, as given) padded
    with NUL bytes to offset, then width x height little-endian samples."""
    if lines is None:
        lines = [f"\\Data offset: {offset}", f"\\Valid data len X: {width}", f"\\Valid data len Y: {height}"]
    header = ("\r\n".join(lines) + "\r\n").encode("latin-1")
    header += b"\0" * max(0, offset - len(header))
    if samples is None:
        samples = bytes(2 * width * height)
    return header + bytes(samples) + trailer


def copy_scans(scans, folder):
    folder.mkdir(parents=True, exist_ok=True)
    for scan in scans:
        shutil.copyfile(scan, folder / scan.name)
    return folder


# What a run's record says of each scan, apart from the times and the command line.
SCAN_FIELDS = ("path", "output_path", "bytes", "sha256", "width", "height", "numbers", "outcome", "outputs",
               "reason", "held_at_ends")


def files_of(folder):
    """Every file under folder but the run's record and temporary files, by relative path."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder)
            if relative in ("report.json", "index.html", ".afmclean-outputs") or name.startswith(".afmtmp-"):
                continue
            found[relative] = open(path, "rb").read()
    return found


def same_run(record, command):
    """The same outcomes, numbers and output digests, and the same options but
    OUTDIR and the cores: a run's default -j is the cores its process may use,
    which a Dask worker (OMP_NUM_THREADS=1 in its environment) or a pinned
    test sees otherwise than this process."""
    assert record["summary"] == command["summary"]
    assert record["other_files"] == command["other_files"]
    unsaid = {"output": None, "jobs": None}
    assert {**record["options"], **unsaid} == {**command["options"], **unsaid}
    ours = [{k: s.get(k) for k in SCAN_FIELDS} for s in record["scans"]]
    theirs = [{k: s.get(k) for k in SCAN_FIELDS} for s in command["scans"]]
    assert ours == theirs


def session_folder(folder, copies, size):
    """A folder of scans: the real ones in copies subfolders (or generated
    ones of size squared), one of a size the transform methods refuse, and a
    file that is no scan."""
    try:
        scans = real_scans()
        for copy in copies:
            copy_scans(scans, folder / copy)
    except pytest.skip.Exception:
        for k in range(12):
            generated_scan(folder / "g" / f"scan-{k:02d}.000", size, size, seed=k + 1)
    generated_scan(folder / "odd" / "odd.000", 96, 40)
    (folder / "notes.txt").write_text("not a scan\n")
    return folder
