"""afmclean.clean against the command: the same saved bytes, the same numbers,
the same refusals and messages, on any array and from many threads."""

import threading
import time

import numpy as np
import pytest

import afmclean
from conftest import command_report, copy_scans, generated_scan, real_scans, run_command

# Each method of the command with settings of its own: the Python call and
# the command-line flags that say the same.
CASES = [
    ("destripe", {}, ["--destripe"]),
    ("auto", {}, ["--auto"]),
    ("auto", {"auto": 15}, ["--auto=15"]),
    ("low-cut", {"low_cut": 8}, ["--low-cut", "8"]),
    ("high-cut", {"high_cut": 8}, ["--high-cut", "8"]),
    ("correction", {"absolute_threshold": 1200}, ["--correction", "--absolute-threshold", "1200"]),
    ("correction-simple", {"tolerance": 0.25, "low": True, "filter_width": 32},
     ["--correction-simple", "--tolerance", "0.25", "--low", "--filter-width", "32"]),
    ("noise", {"derived_level": 16}, ["--noise", "--derived-level", "16"]),
    ("noise_simple", {"high": True}, ["--noise-simple", "--high"]),
]


@pytest.fixture(scope="module")
def scans(tmp_path_factory):
    """Two real scans of each size (all seven for destripe and auto), or
    generated ones where the real ones are absent."""
    folder = tmp_path_factory.mktemp("scans")
    try:
        real = real_scans()
        return copy_scans(real, folder / "all"), copy_scans([real[2], real[6]], folder / "two")
    except pytest.skip.Exception:
        (folder / "two").mkdir()
        for seed in (1, 2):
            generated_scan(folder / "two" / f"g{seed}.000", 128, 64, seed=seed)
        return folder / "two", folder / "two"


def cleaned_bytes(path, target, method, settings):
    scan = afmclean.read(path)
    cleaned, numbers = afmclean.clean(scan, method, **settings)
    afmclean.write(target, scan, cleaned, method)
    return target.read_bytes(), numbers


@pytest.mark.parametrize("method,settings,flags", CASES, ids=[" ".join(c[2]) for c in CASES])
def test_clean_and_write_give_the_commands_bytes_and_numbers(tmp_path, scans, method, settings, flags):
    folder = scans[0] if method in ("destripe", "auto") and not settings else scans[1]
    out = tmp_path / "command"
    run_command(*flags, folder, "-o", out)
    entries = command_report(out)["scans"]
    assert entries and all(entry["outcome"] == "cleaned" for entry in entries)
    for entry in entries:
        data, numbers = cleaned_bytes(entry["path"], tmp_path / "python.000", method, settings)
        assert data == (out / entry["output_path"]).read_bytes(), entry["path"]
        assert numbers == entry["numbers"], entry["path"]


def test_a_size_the_method_cannot_take_is_refused_with_the_commands_reason(tmp_path):
    path = generated_scan(tmp_path / "in" / "odd.000", 96, 40)
    run_command("--auto", path, "-o", tmp_path / "out")
    [entry] = command_report(tmp_path / "out")["scans"]
    assert entry["outcome"] == "refused"
    for data in (afmclean.read(path), afmclean.read(path).heights.astype(float)):
        with pytest.raises(afmclean.ScanError) as refused:
            afmclean.clean(data, "auto")
        assert refused.value.reason == entry["reason"]
    assert refused.value.path == "<array>"


def test_settings_the_command_refuses_are_refused_with_its_message(tmp_path):
    scan = afmclean.read(generated_scan(tmp_path / "a.000"))
    for settings, flags in (({"method": "correction", "tolerance": 2}, ["--correction", "--tolerance", "2"]),
                            ({"tolerance": 0.5}, ["--destripe", "--tolerance", "0.5"]),
                            ({"auto": "much"}, ["--auto=much"]),
                            ({"low_cut": 8, "high_cut": 8}, ["--low-cut", "8", "--high-cut", "8"])):
        done = run_command(*flags, tmp_path / "a.000", "-o", tmp_path / "out", check=False)
        assert done.returncode == 2
        message = done.stderr.strip().splitlines()[0].removeprefix("afmclean: ")
        with pytest.raises(ValueError) as refused:
            afmclean.clean(scan, **settings)
        assert str(refused.value).splitlines()[0] == message
    with pytest.raises(ValueError, match="no method \"smooth\"; the methods are auto, .*line-rows"):
        afmclean.clean(scan, "smooth")
    with pytest.raises(ValueError, match="low-cut needs its band width: low_cut=W"):
        afmclean.clean(scan, "low-cut")
    for wrong in ({"jobs": 4}, {"output": "x"}, {"force": True}):
        with pytest.raises(TypeError, match="is not a cleaning setting"):
            afmclean.clean(scan, **wrong)
    with pytest.raises(TypeError):
        afmclean.clean("not heights")


def test_every_method_of_the_table_runs_and_each_says_what_it_does(tmp_path):
    scan = afmclean.read(generated_scan(tmp_path / "a.000", 64, 64))
    for name, what in afmclean.methods().items():
        assert name in afmclean.clean.__doc__ and what in afmclean.clean.__doc__
        width = {name.replace("-", "_"): 4} if name.endswith("-cut") else {}
        cleaned, numbers = afmclean.clean(scan, name, **width)
        assert cleaned.shape == scan.heights.shape and cleaned.dtype == np.float64
        assert isinstance(numbers, dict)
        np.testing.assert_array_equal(afmclean.clean(scan.heights, name, **width)[0], cleaned)


DTYPES = ["int16", "int32", "int64", "uint16", "uint32", "uint64", "float32", "float64", ">f8", ">i4", "float16"]


def test_any_real_dtype_and_memory_order_gives_the_bits_of_its_values_as_doubles(tmp_path):
    scan = afmclean.read(generated_scan(tmp_path / "a.000", 64, 32))
    heights = scan.heights.astype(np.int64)
    for method in ("destripe", "auto"):
        reference, numbers = afmclean.clean(scan, method)
        for dtype in DTYPES:
            values = heights - heights.min() if np.dtype(dtype).kind == "u" else heights
            if dtype == "float16":
                values = values // 64
            given = values.astype(dtype)
            expected, _ = afmclean.clean(given.astype(np.float64), method)
            if dtype in ("int16", "int32", "int64", "float64", ">f8", ">i4", "float32"):
                np.testing.assert_array_equal(afmclean.clean(given, method)[0], reference)
            np.testing.assert_array_equal(afmclean.clean(given, method)[0], expected, err_msg=dtype)
        wide = np.zeros((64, 128))
        wide[::2, ::2] = heights
        for view in (np.asfortranarray(heights), heights.T.copy().T, wide[::2, ::2], heights.tolist()):
            cleaned, again = afmclean.clean(view, method)
            np.testing.assert_array_equal(cleaned, reference)
            assert again == numbers


def test_threads_clean_at_once_and_give_the_bytes_of_one(tmp_path):
    try:
        paths = real_scans()[4:7]
    except pytest.skip.Exception:
        paths = [generated_scan(tmp_path / f"g{k}.000", 256, 256, seed=k) for k in range(3)]
    scans = [afmclean.read(p) for p in paths]
    alone = [afmclean.clean(s, "destripe")[0].tobytes() for s in scans]
    jobs = [k % len(scans) for k in range(8)]
    results, spans = [None] * len(jobs), [None] * len(jobs)
    start = threading.Barrier(len(jobs))

    def work(slot):
        start.wait()
        begun = time.perf_counter()
        results[slot] = afmclean.clean(scans[jobs[slot]], "destripe")[0].tobytes()
        spans[slot] = (begun, time.perf_counter())

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(jobs))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert [results[k] == alone[jobs[k]] for k in range(len(jobs))] == [True] * len(jobs)
    # Every call had begun before the first ended: none waited for another's lock.
    assert max(s for s, _ in spans) < min(e for _, e in spans)


def test_heights_that_are_no_finite_number_are_refused_and_the_array_left():
    heights = np.arange(64 * 32, dtype=float).reshape(32, 64) % 13
    heights[5, 7] = np.nan
    heights[9, 1] = np.inf
    given = heights.copy()
    for method in ("destripe", "auto"):
        with pytest.raises(afmclean.ScanError) as refused:
            afmclean.clean(heights, method)
        assert refused.value.reason == "2 heights are not a finite number (NaN or infinity); replace or mask them first"
    np.testing.assert_array_equal(heights, given)
