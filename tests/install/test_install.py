"""An installation, as an application sees it: the files laid out, the
CMake package and the pkg-config file building a C program, and the
installed tools working without any help from the environment, also after
the installation is moved."""

import os
import shlex
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

BUILD_DIR = Path(os.environ["VELK_BUILD_DIR"])
CONFIG = os.environ.get("VELK_INSTALL_CONFIG", "")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
GENERATOR = os.environ.get("VELK_CMAKE_GENERATOR", "Ninja")
C_COMPILER = os.environ.get("VELK_C_COMPILER", "cc")
C_FLAGS = os.environ.get("VELK_C_FLAGS", "")
EXE_LINKER_FLAGS = os.environ.get("VELK_EXE_LINKER_FLAGS", "")
SAMPLE_CARD = Path(os.environ["VELK_SAMPLE_CARD"])
CONSUMER = Path(__file__).resolve().parent / "consumer"
CARD_CONSUMER_OUTPUT = "name LI kind resident-id core 1.0.0\n"


def clean_environment(**extra):
    """No loader or reader settings from outside: what is installed must
    find its libraries on its own."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("LD_LIBRARY_PATH", "LD_PRELOAD", "MOXSIM_CARD", "PKG_CONFIG_PATH")}
    env.update(extra)
    return env


def run(*command, **kwargs):
    done = subprocess.run([str(c) for c in command], capture_output=True, text=True,
                          timeout=300, **kwargs)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, command))} failed ({done.returncode}):\n"
                             f"{done.stdout}{done.stderr}")
    return done.stdout


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._scratch = tempfile.TemporaryDirectory()
        cls.scratch = Path(cls._scratch.name)
        cls.prefix = cls.scratch / "prefix"
        config = ["--config", CONFIG] if CONFIG else []
        run(CMAKE, "--install", BUILD_DIR, "--prefix", cls.prefix, *config)

    @classmethod
    def tearDownClass(cls):
        cls._scratch.cleanup()

    def test_layout(self):
        lib = self.prefix / "lib"
        for path in ("include/VelkDecompose.h", "lib/libVelkDecompose.so.1.0.0",
                     "include/VelkCard.h", "lib/libVelkCard.so.1.0.0", "lib/pkgconfig/velkcard.pc",
                     "lib/libmoxapi.so", "lib/libDLL_File.so", "bin/velk-read",
                     "bin/velk-decode", "lib/pkgconfig/velkdecompose.pc",
                     "lib/cmake/VelkDecompose/VelkDecomposeConfig.cmake",
                     "lib/cmake/VelkDecompose/VelkDecomposeConfigVersion.cmake",
                     "lib/cmake/VelkDecompose/VelkDecomposeTargets.cmake"):
            self.assertTrue((self.prefix / path).is_file(), path)
        self.assertEqual(os.readlink(lib / "libVelkDecompose.so"), "libVelkDecompose.so.1")
        self.assertEqual(os.readlink(lib / "libVelkDecompose.so.1"), "libVelkDecompose.so.1.0.0")
        self.assertEqual(os.readlink(lib / "libVelkCard.so"), "libVelkCard.so.1")

    def test_build_output_folder_holds_only_what_installs(self):
        # The build's bin/ is an installation to try things in: a test
        # program or generator built there would be shipped by whoever
        # copies it.
        installed = {path.name for folder in ("bin", "lib") for path in (self.prefix / folder).iterdir()}
        extra = sorted(path.name for path in (BUILD_DIR / "bin").iterdir() if path.name not in installed)
        self.assertEqual(extra, [], "in the build's bin/ but not installed")

    def test_find_package_consumer(self):
        build = self.scratch / "consumer-cmake"
        run(CMAKE, "-S", CONSUMER, "-B", build, "-G", GENERATOR,
            f"-DCMAKE_PREFIX_PATH={self.prefix}", f"-DCMAKE_C_COMPILER={C_COMPILER}",
            f"-DCMAKE_C_FLAGS={C_FLAGS}", f"-DCMAKE_EXE_LINKER_FLAGS={EXE_LINKER_FLAGS}",
            env=clean_environment())
        run(CMAKE, "--build", build, env=clean_environment())
        self.assertEqual(run(build / "consumer", env=clean_environment()), "status 144 kind 1\n")
        self.assertEqual(run(build / "card_consumer", env=clean_environment()),
                         CARD_CONSUMER_OUTPUT)

    def test_find_package_refuses_another_major_version(self):
        probe = self.scratch / "probe.cmake"
        probe.write_text(f'set(VelkDecompose_DIR "{self.prefix}/lib/cmake/VelkDecompose")\n'
                         "find_package(VelkDecompose 2 QUIET)\n"
                         'message("found=${VelkDecompose_FOUND}")\n')
        done = subprocess.run([CMAKE, "-P", str(probe)], capture_output=True, text=True)
        self.assertIn("found=0", done.stderr)

    def test_pkg_config_consumer(self):
        env = clean_environment(PKG_CONFIG_PATH=str(self.prefix / "lib" / "pkgconfig"))
        flags = run("pkg-config", "--cflags", "--libs", "velkdecompose", env=env)
        program = self.scratch / "consumer-pc"
        run(C_COMPILER, *shlex.split(C_FLAGS), CONSUMER / "main.c", "-o", program,
            *shlex.split(flags), *shlex.split(EXE_LINKER_FLAGS), env=env)
        output = run(program, env=clean_environment(LD_LIBRARY_PATH=str(self.prefix / "lib")))
        self.assertEqual(output, "status 144 kind 1\n")
        # The core has a pkg-config file of its own; its program also
        # decodes, so it takes both.
        flags = run("pkg-config", "--cflags", "--libs", "velkdecompose", "velkcard", env=env)
        program = self.scratch / "card-consumer-pc"
        run(C_COMPILER, *shlex.split(C_FLAGS), CONSUMER / "card.c", "-o", program,
            *shlex.split(flags), *shlex.split(EXE_LINKER_FLAGS), env=env)
        output = run(program, env=clean_environment(LD_LIBRARY_PATH=str(self.prefix / "lib")))
        self.assertEqual(output, CARD_CONSUMER_OUTPUT)

    def test_installed_tools_work_where_they_are_and_when_moved(self):
        moved = self.scratch / "moved"
        shutil.copytree(self.prefix, moved, symlinks=True)
        for prefix in (self.prefix, moved):
            with self.subTest(prefix=prefix.name):
                photo = self.scratch / f"{prefix.name}.bmp"
                table = run(prefix / "bin" / "velk-read", "--photo", photo,
                            env=clean_environment(MOXSIM_CARD=str(SAMPLE_CARD)))
                self.assertIn("王芳", table)
                self.assertEqual(photo.stat().st_size, 38862)

                text = self.scratch / "block"
                # Name, gender code 1, nation code 01, the rest blank.
                text.write_bytes(("张三".ljust(15) + "1" + "01").ljust(128).encode("utf-16-le"))
                decoded = run(prefix / "bin" / "velk-decode", text, env=clean_environment())
                self.assertIn("张三", decoded)


if __name__ == "__main__":
    unittest.main()
