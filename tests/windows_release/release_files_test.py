#!/usr/bin/env python3
"""The Windows release's files against what was built. Notices: every component that Qt's
configure summary shows as bundled has its notice, with its licence text from Qt's source;
the LGPL and GPL texts are Qt's own; NOTICE.txt names Qt's version, licence, corresponding
source and configure line, and no folder of the build machine; the runtime notices are
Debian's. The corresponding-source archive holds the source package and the build scripts,
and the portable .zip is the program folder.

Usage: release_files_test.py QT_CACHE PROGRAM_DIR RELEASE_DIR
"""
import re
import sys
import tarfile
import unittest
import zipfile
from pathlib import Path

# Each name that configure's summary gives a bundled copy: its notice in licenses/, and the
# licence files (in Qt's source) or words that notice must hold. None: not built for Windows.
BUNDLED = {
    "zlib": ("qt-zlib.txt", ["src/3rdparty/zlib/LICENSE"]),
    "DoubleConversion": ("qt-doubleconversion.txt", ["src/3rdparty/double-conversion/LICENSE"]),
    "libb2": ("qt-blake2.txt", ["src/3rdparty/blake2/COPYING"]),
    "PCRE2": ("qt-pcre2.txt", ["src/3rdparty/pcre2/LICENCE"]),
    "FreeType": ("qt-freetype.txt", ["src/3rdparty/freetype/LICENSE.txt",
                                     "src/3rdparty/freetype/docs/FTL.TXT"]),
    "HarfBuzz": ("qt-harfbuzz-ng.txt", ["src/3rdparty/harfbuzz-ng/COPYING"]),
    "libjpeg": ("qt-libjpeg.txt", ["src/3rdparty/libjpeg/LICENSE",
                                   "src/3rdparty/libjpeg/ijg-license.txt"]),
    "libpng": ("qt-libpng.txt", ["src/3rdparty/libpng/LICENSE"]),
    "libmd4c": ("qt-md4c.txt", ["src/3rdparty/md4c/LICENSE.md"]),
    "MIME database": ("qt-mime-database.txt", ["redistribute copies of freedesktop.org.xml"]),
    "xcb-xinput": None,
}


def bundled_components(summary):
    """Names of the summary's "Using system X ... no" under a feature that is on (or under no
    feature), and its built-in copies that are on."""
    names = []
    stack = []  # (indent, value) of the lines that enclose the current one
    for line in summary.splitlines():
        match = re.match(r"^( *)(.*?)(?: \.+ ?(.*)|:)?$", line)
        indent, label, value = len(match[1]), match[2], match[3]
        while stack and stack[-1][0] >= indent:
            stack.pop()
        enclosing_on = all(v in (None, "yes") for _, v in stack)
        system = re.match(r"Using system(?:-provided)? (.+)", label)
        if system and value == "no" and enclosing_on:
            names.append(system[1])
        built_in = re.match(r"Built-in copy of the (.+)", label)
        if built_in and value == "yes" and enclosing_on:
            names.append(built_in[1])
        stack.append((indent, value))
    return names


class Notices(unittest.TestCase):
    def setUp(self):
        self.source = next((cache / "source").glob("qt6-base-*/"))
        self.licenses = program / "licenses"
        self.notice = (program / "NOTICE.txt").read_text(encoding="utf-8")
        # Compared across line breaks, which the text's wrapping puts anywhere.
        self.notice_words = " ".join(self.notice.split())

    def test_every_bundled_component_has_its_notice_with_its_licence(self):
        names = bundled_components((cache / "config.summary").read_text())
        self.assertIn("zlib", names)
        for name in names:
            with self.subTest(component=name):
                self.assertIn(name, BUNDLED, "a bundled component that has no notice here")
                if BUNDLED[name] is None:
                    continue
                file, texts = BUNDLED[name]
                notice = (self.licenses / file).read_text(encoding="utf-8")
                for text in texts:
                    licence = self.source / text
                    if licence.is_file():
                        text = licence.read_text(encoding="utf-8", errors="replace").rstrip()
                    self.assertIn(text, notice)
                self.assertIn(f"licenses\\{file}", self.notice)

    def test_licence_texts_are_qts_own(self):
        for name, original in (("LGPL-3.0.txt", "LGPL-3.0-only.txt"),
                               ("GPL-3.0.txt", "GPL-3.0-only.txt")):
            with self.subTest(licence=name):
                self.assertEqual((self.licenses / name).read_bytes(),
                                 (self.source / "LICENSES" / original).read_bytes())

    def test_notice_names_qt_its_licence_source_configure_line_and_cross_tools(self):
        version = (cache / "source/version").read_text().strip()
        # The cross tools that built the DLLs, as the Qt build recorded them.
        tools = (cache / "toolchain").read_text().splitlines()
        self.assertEqual(sorted(line.split()[0] for line in tools),
                         ["binutils-mingw-w64-x86-64", "g++-mingw-w64-x86-64-posix"])
        for text in ("Copyright © Brenwick. All rights reserved.", "Qt 6.4.2",
                     "GNU Lesser General Public License version 3",
                     f"qt6-base {version}", archive.name,
                     f"tools/windows/build-qt.sh CACHE_DIR qt6-base_{version.split(':')[-1]}.dsc",
                     *tools,
                     "configure -prefix CACHE_DIR/qt -release -shared -xplatform win32-g++",
                     "-DCMAKE_TOOLCHAIN_FILE=CHECKOUT/tools/windows/mingw-w64-x86_64.cmake"):
            with self.subTest(text=text):
                self.assertIn(text, self.notice_words)
        self.assertNotIn(str(cache), self.notice)

    def test_runtime_notices_are_debians(self):
        mingw = (self.licenses / "mingw-w64.txt").read_text(encoding="utf-8")
        self.assertIn("Files: mingw-w64-libraries/winpthreads/*", mingw)
        self.assertIn("Files: mingw-w64-crt/", mingw)
        gcc = (self.licenses / "gcc-runtime.txt").read_text(encoding="utf-8")
        self.assertIn("GCC RUNTIME LIBRARY EXCEPTION", gcc)

    def test_source_archive_holds_the_source_package_and_the_build_scripts(self):
        top = archive.name.removesuffix(".tar")
        with tarfile.open(archive) as tar:
            members = {m.name: m for m in tar.getmembers()}
            for original in sorted((cache / "source").glob("qt6-base_*")):
                with self.subTest(file=original.name):
                    packed = tar.extractfile(members[f"{top}/{original.name}"]).read()
                    self.assertEqual(packed, original.read_bytes())
            for script in ("tools/windows/build-qt.sh", "tools/windows/mingw-w64-x86_64.cmake",
                           "tools/install-packages.sh", "tools/packages.txt"):
                self.assertIn(f"{top}/{script}", members)
        self.assertEqual({p.suffix for p in (cache / "source").glob("qt6-base_*")},
                         {".dsc", ".xz"})


class PortableArchive(unittest.TestCase):
    def test_zip_is_the_program_folder_in_one_folder(self):
        (portable,) = release.glob("tessaro-updater-*-win64.zip")
        top = portable.name.removesuffix(".zip")
        built = {p.relative_to(program).as_posix(): p for p in program.rglob("*") if p.is_file()}
        with zipfile.ZipFile(portable) as packed:
            files = {i.filename.removeprefix(f"{top}/"): i for i in packed.infolist()
                     if not i.is_dir()}
            self.assertEqual(sorted(files), sorted(built))
            for name, info in files.items():
                with self.subTest(file=name):
                    self.assertEqual(packed.read(info), built[name].read_bytes())


if __name__ == "__main__":
    cache, program, release = (Path(a) for a in sys.argv[1:4])
    (archive,) = release.glob("tessaro-updater-*-qt-source.tar")
    unittest.main(argv=sys.argv[:1], verbosity=2)
