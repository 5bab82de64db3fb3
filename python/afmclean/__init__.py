"""afmclean from Python: AFM height scans read, cleaned and written with the
batch cleaner's own code, as NumPy arrays.

    import afmclean
    scan = afmclean.read("session/scan-07.000")
    cleaned, report = afmclean.clean(scan, "destripe")
    afmclean.write("clean/scan-07.000", scan, cleaned)

A cleaned scan is bit for bit what the command ``afmclean`` writes for that
scan and those settings, and the report's numbers are those of its
report.json. ``afmclean.dask.clean_many`` cleans many scans as Dask tasks, on
one machine or a cluster, and writes the command's outputs and record.
"""

from ._afmclean import ScanError, Scan, __version__, clean, methods, read, write

__all__ = ["ScanError", "Scan", "clean", "methods", "read", "write", "__version__"]
