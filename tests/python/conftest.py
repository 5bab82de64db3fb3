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
