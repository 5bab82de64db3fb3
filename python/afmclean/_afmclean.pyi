"""Type hints of the compiled part of afmclean."""

import os
from typing import Any, Dict, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

PathLike = Union[str, os.PathLike]

class ScanError(Exception):
    """A scan afmclean refuses; str() is 'PATH: REASON'."""

    path: str
    reason: str

class Scan:
    """An AFM scan as afmclean reads it."""

    @property
    def heights(self) -> npt.NDArray[np.int16]: ...
    @property
    def header(self) -> bytes: ...
    @property
    def trailer(self) -> bytes: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def data_offset(self) -> int: ...
    @property
    def path(self) -> str: ...

def read(source: Union[PathLike, bytes, bytearray, memoryview]) -> Scan: ...
def write(path: PathLike, scan: Scan, cleaned: npt.ArrayLike, method: Optional[str] = None) -> None: ...
def clean(data: Union[Scan, npt.ArrayLike], method: Optional[str] = None,
          **settings: Union[bool, int, float, str, None]) -> Tuple[npt.NDArray[np.float64], Dict[str, Any]]: ...
def methods() -> Dict[str, str]: ...
