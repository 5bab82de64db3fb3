"""afmclean.read and afmclean.write against the files and the command."""

import os
import re
import subprocess

import numpy as np
import pytest

import afmclean
from conftest import MAKE_WIDE, afm_bytes, command_report, generated_scan, real_scans, run_command


def file_samples(data, scan):
    return np.frombuffer(data, dtype="<i2", count=scan.width * scan.height,
                         offset=scan.data_offset).reshape(scan.height, scan.width)


def scan_files(tmp_path):
    """The real scans when present, and a generated scan of three images."""
    try:
        scans = real_scans()
    except pytest.skip.Exception:
        scans = []
    return scans + [generated_scan(tmp_path / "generated.000", 96, 40, seed=3, channels=3)]


def test_read_gives_the_files_parts_and_write_gives_the_file_back(tmp_path):
    for path in scan_files(tmp_path):
        data = path.read_bytes()
        scan = afmclean.read(path)
        from_bytes = afmclean.read(data)
        assert (scan.width, scan.height) == scan.heights.shape[::-1]
        assert scan.header == data[:scan.data_offset]
        assert scan.trailer == data[scan.data_offset + 2 * scan.width * scan.height:]
        np.testing.assert_array_equal(scan.heights, file_samples(data, scan))
        np.testing.assert_array_equal(from_bytes.heights, scan.heights)
        assert from_bytes.header == scan.header and from_bytes.trailer == scan.trailer
        target = tmp_path / "out" / path.name
        target.parent.mkdir(exist_ok=True)
        afmclean.write(target, scan, scan.heights)
        assert target.read_bytes() == data, path.name


def test_heights_are_a_view_that_keeps_its_scan():
    data = afm_bytes(4, 3, samples=np.arange(12, dtype="<i2").tobytes())
    heights = afmclean.read(data).heights
    assert not heights.flags.owndata and heights.base is not None
    np.testing.assert_array_equal(heights, np.arange(12).reshape(3, 4))


def test_refusals_are_scan_errors_with_the_commands_reasons(tmp_path):
    folder = tmp_path / "damaged"
    folder.mkdir()
    cases = {
        "truncated.000": afm_bytes(8, 8)[:-3],
        "zero-width.000": afm_bytes(0, 8),
        "offset-past-end.000": afm_bytes(8, 8, lines=["\\Data offset: 99999", "\\Valid data len X: 8",
                                                      "\\Valid data len Y: 8"]),
        "four-bytes.000": afm_bytes(8, 8, lines=["\\Data offset: 512", "\\Bytes/pixel: 4",
                                                 "\\Valid data len X: 8", "\\Valid data len Y: 8"]),
        "too-large.000": afm_bytes(8, 8, lines=["\\Data offset: 512", "\\Valid data len X: 100000",
                                                "\\Valid data len Y: 100000"]),
    }
    for name, data in cases.items():
        (folder / name).write_bytes(data)
    run_command(folder, "-o", tmp_path / "out")
    reasons = {os.path.basename(s["path"]): s.get("reason") for s in command_report(tmp_path / "out")["scans"]}
    assert set(reasons) == set(cases)
    for name, data in cases.items():
        for source, where in ((folder / name, str(folder / name)), (data, "<bytes>")):
            with pytest.raises(afmclean.ScanError) as refused:
                afmclean.read(source)
            assert refused.value.reason == reasons[name], name
            assert refused.value.path == where
            assert str(refused.value) == f"{where}: {reasons[name]}"
    # What the command never gets as a scan: no file, a folder, a file of another kind.
    (tmp_path / "notes.txt").write_text("no header here\n")
    for source, reason in ((tmp_path / "missing.000", "the file cannot be opened"),
                           (tmp_path, "it is not a regular file"),
                           (tmp_path / "notes.txt", "the header has no \\Valid data len X: line")):
        with pytest.raises(afmclean.ScanError, match="") as refused:
            afmclean.read(source)
        assert refused.value.reason == reason


DTYPES = ["int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "float16", "float32",
          "float64", ">i2", ">f8", "longdouble"]


def test_write_takes_every_real_dtype_as_the_command_saves_it(tmp_path):
    rng = np.random.default_rng(5)
    width, height = 24, 10
    scan = afmclean.read(afm_bytes(width, height, trailer=b"further image"))
    values = rng.integers(-40000, 40000, size=(height, width)).astype(float)
    values[0, :8] = [0.5, -0.5, 1.49999, -2.5, np.nan, np.inf, -np.inf, 32767.5]
    for dtype in DTYPES:
        info = np.finfo(dtype) if np.dtype(dtype).kind == "f" else np.iinfo(dtype)
        given = np.clip(values, max(info.min, -1e18), min(info.max, 1e18))
        if np.dtype(dtype).kind != "f":
            given = np.nan_to_num(np.trunc(given))
        array = given.astype(dtype)
        exact = array.astype(np.float64)
        # As each program saves: to the nearest, halves away from zero (Vanmoro's and afmclean's own
        # methods), or the fraction dropped (Ostrel's); held within 16 bits, NaN as 0.
        for method, whole in ((None, lambda v: np.sign(v) * np.floor(np.abs(v) + 0.5)), ("destripe", None),
                              ("auto", np.trunc), ("low-cut", np.trunc)):
            whole = whole or (lambda v: np.sign(v) * np.floor(np.abs(v) + 0.5))
            expected = np.where(np.isnan(exact), 0, np.clip(whole(exact), -32768, 32767))
            target = tmp_path / f"{np.dtype(dtype).name}-{method}.000"
            afmclean.write(target, scan, array, method)
            data = target.read_bytes()
            np.testing.assert_array_equal(file_samples(data, scan), expected, err_msg=f"{dtype} {method}")
            assert data.endswith(b"further image")


def test_write_reads_any_memory_order(tmp_path):
    scan = afmclean.read(afm_bytes(6, 5))
    values = np.arange(30, dtype=np.float64).reshape(5, 6) * 3 - 40
    wide = np.zeros((10, 12))
    wide[::2, ::2] = values
    views = {"C": values, "F": np.asfortranarray(values), "transposed": values.T.copy().T,
             "strided": wide[::2, ::2], "reversed": values[::-1, ::-1].copy()[::-1, ::-1]}
    written = set()
    for name, view in views.items():
        afmclean.write(tmp_path / name, scan, view)
        written.add((tmp_path / name).read_bytes())
    assert len(written) == 1
    np.testing.assert_array_equal(file_samples(written.pop(), scan), values)


def test_write_refuses_with_the_reason_and_leaves_nothing(tmp_path):
    scan = afmclean.read(afm_bytes(4, 4))
    for wrong, error in ((np.zeros((4, 5)), ValueError), (np.zeros((4, 4, 1)), ValueError),
                         (np.zeros((4, 4), dtype=bool), TypeError), (np.zeros((4, 4), dtype=complex), TypeError),
                         (np.zeros((0, 4)), ValueError)):
        with pytest.raises(error):
            afmclean.write(tmp_path / "x.000", scan, wrong)
    with pytest.raises(OSError, match="No such file or directory"):
        afmclean.write(tmp_path / "missing" / "x.000", scan, scan.heights)
    # A header whose key lines lie among the samples would no longer state its image.
    among = afmclean.read(afm_bytes(16, 16, offset=0, lines=["\\Data offset: 0", "\\Valid data len X: 16",
                                                             "\\Valid data len Y: 16"]))
    (tmp_path / "kept.000").write_bytes(b"old")
    with pytest.raises(OSError, match="lie among the samples"):
        afmclean.write(tmp_path / "kept.000", among, np.full((16, 16), 7))
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept.000"]
    assert (tmp_path / "kept.000").read_bytes() == b"old"


def test_channels_and_heights_in_nanometres_from_the_header(tmp_path):
    images = {"scan-01": 2, "scan-02": 2, "scan-03": 1, "scan-04": 1, "scan-05": 2, "scan-06": 2, "scan-07": 3}
    for path in real_scans():
        scan = afmclean.read(path)
        assert len(scan.channels) == images[path.stem]
        assert scan.channels[0]["read"] and scan.channels[0]["name"].startswith("Height")
        assert [c["width"] for c in scan.channels] == [scan.width] * len(scan.channels)
        # nm = count x (the Z scale's value in V) / 2^16 x the sensitivity it names, from the first image's lines.
        text = scan.header.decode("latin-1")
        section = text[text.index("\\*Ciao image list"):]
        sensitivity_name, volts = re.search(r"\\@2:Z scale: V \[(Sens\. [^\]]+)\] \([^)]*\) ([-0-9.eE+]+) V",
                                            section).groups()
        per_volt = float(re.search(re.escape("\\@" + sensitivity_name) + r": V ([-0-9.eE+]+) nm/V", text).group(1))
        np.testing.assert_allclose(scan.nm(), scan.heights * (float(volts) / 65536 * per_volt), rtol=1e-12)
    # Another image by its name: its own samples, from its own offset.
    path = real_scans()[6]
    data = path.read_bytes()
    phase = afmclean.read(path, channel="Phase")
    offset = [c for c in phase.channels if c["name"] == "Phase"][0]["data_offset"]
    np.testing.assert_array_equal(phase.heights, np.frombuffer(data, "<i2", phase.width * phase.height,
                                                               offset).reshape(phase.height, phase.width))
    with pytest.raises(afmclean.ScanError, match='no image named "Nope"; its images are "Height", "Phase"'):
        afmclean.read(path, channel="Nope")
    with pytest.raises(afmclean.ScanError):
        afmclean.read(afm_bytes(4, 4)).nm()


def test_four_byte_samples_by_channel_name(tmp_path):
    source = real_scans()[0]
    wide = tmp_path / "wide.000"
    subprocess.run([str(MAKE_WIDE), str(source), str(wide)], check=True, capture_output=True)
    scan = afmclean.read(wide, channel="Height")
    # Read as the command reads it without --channel: the first height image, in its 4 bytes a sample.
    np.testing.assert_array_equal(afmclean.read(wide).heights, scan.heights)
    assert scan.heights.dtype == np.int32 and scan.channels[0]["bytes_per_pixel"] == 4
    # The same surface in finer counts: within one count of the 2-byte file.
    narrow = afmclean.read(source)
    np.testing.assert_allclose(scan.nm(), narrow.nm(), rtol=0, atol=narrow.channels[0]["per_count"])
    afmclean.write(tmp_path / "again.000", scan, scan.heights)
    assert (tmp_path / "again.000").read_bytes() == wide.read_bytes()
    cleaned, _ = afmclean.clean(scan, "destripe")
    afmclean.write(tmp_path / "cleaned.000", scan, cleaned + 0.5, "destripe")
    np.testing.assert_array_equal(afmclean.read(tmp_path / "cleaned.000", channel="Height").heights,
                                  np.clip(np.sign(cleaned + 0.5) * np.floor(np.abs(cleaned + 0.5) + 0.5),
                                          -2**31, 2**31 - 1))
