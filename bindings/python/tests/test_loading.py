"""Finding the library: explicit path, VELK_LIBRARY, the library a platform
wheel carries, the platform name through the system's search, and one clear
error for each way it fails."""

import json
import os
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import velkdecompose as velk
from conftest import BIN_DIR, CORE_FILE, LIBRARY_FILE, MOXSIM_FILE, SAMPLE_CARDS

# What every binding says for each way loading fails (tests/data/README.md).
LOADING = json.loads((Path(__file__).resolve().parents[3] / "tests" / "data"
                      / "library_loading.json").read_text(encoding="utf-8"))

READ_ONE_CARD = textwrap.dedent("""
    import velkdecompose as velk
    try:
        with velk.Reader() as reader:
            reader.find_card()
            print(reader.read().kind.key, velk.default_library().path)
    except (velk.VelkError, velk.LibraryLoadError) as error:
        print(type(error).__name__, getattr(error, "status", ""), error)
""")


def run_python(code, **env_changes):
    """`code` in a fresh interpreter, with the library environment changed."""
    env = {k: v for k, v in os.environ.items() if k not in ("VELK_LIBRARY", "LD_LIBRARY_PATH")}
    env.update({k: v for k, v in env_changes.items() if v is not None})
    env["MOXSIM_CARD"] = str(next(p for p in SAMPLE_CARDS if p.stem == "residence-permit"))
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                            encoding="utf-8", check=False)
    assert result.returncode == 0, result.stderr
    return result.stdout.strip()


def test_explicit_path_loads_that_file():
    library = velk.Library(LIBRARY_FILE)
    assert library.path == str(LIBRARY_FILE)
    assert velk.decode("1".encode("utf-16-le") * 128, library=library)["nation"] == "满"


def test_platform_name_is_found_through_the_loader_search_path():
    out = run_python(READ_ONE_CARD, LD_LIBRARY_PATH=str(BIN_DIR))
    assert out == "residence-permit libVelkDecompose.so.1"


def test_velk_library_names_the_file_to_load():
    assert run_python(READ_ONE_CARD, VELK_LIBRARY=str(LIBRARY_FILE)) == (
        f"residence-permit {LIBRARY_FILE}")


def test_library_nowhere_to_be_found_is_one_error_naming_what_was_tried():
    out = run_python(READ_ONE_CARD)
    carried = os.path.join(os.path.dirname(velk.__file__), "_native", "libVelkDecompose.so.1")
    # The places in their order: the library a platform wheel carries (this
    # package is none), then the platform name through the system's search.
    assert out.startswith("LibraryLoadError  cannot load the VelkDecompose library (from the package's own "
                          f"library and the system's library search); tried {carried}: this package "
                          "carries no library for this platform; libVelkDecompose.so.1: "), out
    assert out.endswith(". Point at the library with VELK_LIBRARY=/path/to/libVelkDecompose.so.1"
                        " (a source build has it in build/release/bin/)"
                        " or velkdecompose.Library('/path/to/libVelkDecompose.so.1')")


def test_missing_velk_library_file_is_named(monkeypatch, tmp_path):
    missing = tmp_path / "nowhere" / "libVelkDecompose.so.1"
    monkeypatch.setenv("VELK_LIBRARY", str(missing))
    with pytest.raises(velk.LibraryLoadError) as caught:
        velk.Library()
    assert str(missing) in str(caught.value) and "VELK_LIBRARY" in str(caught.value)
    assert caught.value.tried == (str(missing),)


def test_missing_explicit_path_is_named_and_is_an_os_error(tmp_path):
    missing = tmp_path / "VelkDecompose.dll"
    with pytest.raises(OSError) as caught:
        velk.Library(missing)
    assert isinstance(caught.value, velk.LibraryLoadError)
    assert str(missing) in str(caught.value)


def test_a_library_without_the_functions_is_refused():
    with pytest.raises(velk.LibraryLoadError) as caught:
        velk.Library(MOXSIM_FILE)
    assert "is not the VelkDecompose library" in str(caught.value)


@pytest.mark.parametrize("decoder", [None, "no-unpack"])
def test_photo_decoder_missing_beside_the_library_is_165(tmp_path, decoder):
    # An installation of the library and reader alone, or beside a decoder
    # library that has no unpack.
    shutil.copy(LIBRARY_FILE, tmp_path)
    shutil.copy(CORE_FILE, tmp_path)
    shutil.copy(MOXSIM_FILE, tmp_path)
    if decoder == "no-unpack":
        shutil.copy(MOXSIM_FILE, tmp_path / "libDLL_File.so")
    out = run_python(READ_ONE_CARD, VELK_LIBRARY=str(tmp_path / LIBRARY_FILE.name))
    assert out == ("VelkError 165 reading the card failed: status 165 "
                   "(photo decoder library or its unpack not found)")


def test_the_card_core_comes_from_beside_the_library(tmp_path):
    shutil.copy(LIBRARY_FILE, tmp_path)
    with pytest.raises(velk.LibraryLoadError) as caught:
        velk.Library(tmp_path / LIBRARY_FILE.name)
    core = str(tmp_path / CORE_FILE.name)
    assert caught.value.tried == (core,)
    assert f"cannot load the card core libVelkCard.so.1 for {tmp_path / LIBRARY_FILE.name}" \
        f" from {core}" in str(caught.value)
    shutil.copy(CORE_FILE, tmp_path)
    assert velk.Library(tmp_path / LIBRARY_FILE.name).card.path == core


def test_the_library_is_loaded_once_per_process():
    assert velk.default_library() is velk.default_library()


@pytest.mark.parametrize("case", LOADING["cases"], ids=lambda case: case["name"])
def test_a_load_that_fails_names_its_fix(tmp_path, case):
    if case["setup"] == "library_alone":
        shutil.copy(LIBRARY_FILE, tmp_path)  # no reader library beside it, none on the search path
    named = tmp_path / LIBRARY_FILE.name
    out = run_python(READ_ONE_CARD, VELK_LIBRARY=str(named))
    words = {"library": LIBRARY_FILE.name, "reader": LOADING["reader"]["linux"],
             "stand_ins": LOADING["stand_ins"]["python"]}
    assert out.startswith("LibraryLoadError"), out
    for text in case["says"]:
        assert text.format(**words) in out
    for text in case["says_not"]:
        assert text.format(**words) not in out


CARRIED_FIRST = textwrap.dedent("""
    import velkdecompose as velk
    library = velk.default_library()
    mapped = {line.split()[-1] for line in open("/proc/self/maps") if "libVelkDecompose" in line}
    print(library.path)
    print(sorted(mapped))
""")


def test_the_carried_library_comes_before_the_systems_copy(tmp_path):
    # The installed package as a platform wheel lays it out, its own
    # library in _native/, with another copy of the library where the
    # system's search finds it and no VELK_LIBRARY.
    package = tmp_path / "velkdecompose"
    shutil.copytree(os.path.dirname(velk.__file__), package,
                    ignore=shutil.ignore_patterns("_native", "__pycache__"))
    (package / "_native").mkdir()
    carried = package / "_native" / LIBRARY_FILE.name
    shutil.copy(LIBRARY_FILE, carried)
    shutil.copy(CORE_FILE, package / "_native" / CORE_FILE.name)
    out = run_python(CARRIED_FIRST, LD_LIBRARY_PATH=str(BIN_DIR), PYTHONPATH=str(tmp_path))
    assert out.splitlines() == [str(carried), str([str(carried)])]
