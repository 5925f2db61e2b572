#!/usr/bin/env python3
"""Writes the Windows program folder's licences and notices: NOTICE.txt (Qt: its version,
licence, corresponding source and how its DLLs were built) and licenses/ (the LGPL and GPL
texts, each third-party component built into the Qt DLLs, mingw-w64's runtime and
winpthreads, GCC's runtime). Every text is taken from the sources that were built.

Usage: tools/windows/collect-notices.py QT_CACHE PROGRAM_DIR PROGRAM_VERSION SOURCE_ARCHIVE
"""
import json
import re
import sys
from pathlib import Path

# Components with a notice in Qt's source that are not in the DLLs shipped here: other
# platforms, modules and features that this Qt is built without, and the build system.
NOT_SHIPPED = {
    "src/3rdparty/VulkanMemoryAllocator": "Vulkan is off",
    "src/3rdparty/android": "Android",
    "src/3rdparty/forkfd": "Unix",
    "src/3rdparty/gradle": "Android",
    "src/3rdparty/libpsl": "Qt Network is off",
    "src/3rdparty/pixman": "ARM only",
    "src/3rdparty/wasm": "WebAssembly",
    "src/3rdparty/xcb": "X11",
    "src/corelib/kernel": "macOS",
    "src/dbus": "Qt D-Bus is off",
    "src/gui/opengl": "OpenGL is off",
    "src/gui/vulkan": "Vulkan is off",
    "src/network": "Qt Network is off",
    "src/plugins/platforms/cocoa": "macOS",
    "src/testlib": "Qt Test is not shipped",
}

# Debian's copyright files of the mingw-w64 packages whose code is linked into every binary.
RUNTIME_NOTICES = {
    "mingw-w64.txt": "/usr/share/doc/mingw-w64-x86-64-dev/copyright",
    "gcc-runtime.txt": "/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright",
}


def attributions(source):
    """(directory, entry) for each component that Qt's source attributes, shipped here."""
    for path in sorted((source / "src").rglob("qt_attribution.json")):
        directory = path.parent.relative_to(source).as_posix()
        if any(directory == d or directory.startswith(d + "/") for d in NOT_SHIPPED):
            continue
        # Qt's files hold line breaks inside strings.
        entries = json.loads(path.read_text(encoding="utf-8"), strict=False)
        for entry in entries if isinstance(entries, list) else [entries]:
            yield path.parent, entry


def notice_text(directory, entry):
    lines = [f"{entry['Name']}" + (f", version {entry['Version']}" if "Version" in entry else "")]
    for label, key in (("Used", "QtUsage"), ("Homepage", "Homepage"), ("Licence", "License")):
        if key in entry:
            lines.append(f"{label}: {' '.join(entry[key].split())}")
    if "Copyright" in entry:
        lines += ["", entry["Copyright"].strip()]
    files = list(entry.get("LicenseFiles") or
                 ([entry["LicenseFile"]] if "LicenseFile" in entry else []))
    # FreeType's licence file only points to the licence chosen here, the FreeType License.
    if entry["Id"] in ("freetype", "grayraster"):
        files.append((Path(files[0]).parent / "docs/FTL.TXT").as_posix())
    if "CopyrightFile" in entry:
        files.insert(0, entry["CopyrightFile"])
    for name in files:
        lines += ["", "-" * 72, (directory / name).read_text(encoding="utf-8", errors="replace").rstrip()]
    return "\n".join(lines) + "\n"


def mime_database_notice(source):
    """Qt Core's built-in MIME database is freedesktop.org's, whose licence is in its comment."""
    database = source / "src/corelib/mimetypes/mime/packages/freedesktop.org.xml"
    text = database.read_text(encoding="utf-8")
    comment = next(c for c in re.findall(r"<!--(.*?)-->", text, re.S) if "redistribute" in c)
    return ("freedesktop.org shared MIME database (built into Qt6Core.dll)\n"
            "Licence: GNU General Public License version 2 or later; its version 3 is in "
            "GPL-3.0.txt.\n\n" + comment.strip() + "\n")


def configure_line(cache, options):
    """configure's arguments, with this machine's folders named as the build script names them."""
    words = []
    for word in options.read_text(encoding="utf-8").split("\n"):
        if not word:
            continue
        word = word.replace(str(cache), "CACHE_DIR")
        word = re.sub(r"=/\S*/(tools/windows/[^/]+)$", r"=CHECKOUT/\1", word)
        words.append(word)
    return "configure " + " ".join(words)


def main():
    cache, program, program_version, source_archive = sys.argv[1:5]
    cache, program = Path(cache), Path(program)
    version = (cache / "source/version").read_text().strip()
    upstream = version.split(":")[-1].rsplit("-", 1)[0]
    source = cache / f"source/qt6-base-{upstream}"
    licenses = program / "licenses"
    licenses.mkdir(exist_ok=True)

    (licenses / "LGPL-3.0.txt").write_bytes((source / "LICENSES/LGPL-3.0-only.txt").read_bytes())
    (licenses / "GPL-3.0.txt").write_bytes((source / "LICENSES/GPL-3.0-only.txt").read_bytes())
    components = []
    for directory, entry in attributions(source):
        name = f"qt-{entry['Id']}.txt"
        (licenses / name).write_text(notice_text(directory, entry), encoding="utf-8")
        components.append((entry["Name"], name))
    (licenses / "qt-mime-database.txt").write_text(mime_database_notice(source), encoding="utf-8")
    components.append(("freedesktop.org shared MIME database", "qt-mime-database.txt"))
    for name, copyright_file in RUNTIME_NOTICES.items():
        (licenses / name).write_bytes(Path(copyright_file).read_bytes())

    qt_version = upstream.split("+")[0]
    template = (Path(__file__).resolve().parents[2] / "dist/windows/NOTICE.txt.in").read_text()
    notice = (template.replace("@PROGRAM_VERSION@", program_version)
              .replace("@QT_VERSION@", qt_version)
              .replace("@DEBIAN_VERSION@", version)
              .replace("@SOURCE_FILES@", "\n".join(
                  f"  {p.name}" for p in sorted((cache / "source").glob("qt6-base_*"))))
              .replace("@SOURCE_ARCHIVE@", source_archive)
              .replace("@DSC_VERSION@", version.split(":")[-1])
              .replace("@TOOLCHAIN@", "\n".join(
                  f"  {line}" for line in (cache / "toolchain").read_text().splitlines()))
              .replace("@CONFIGURE_LINE@", configure_line(cache, cache / "config.opt"))
              .replace("@COMPONENTS@", "\n".join(
                  f"  {name} (licenses\\{file})" for name, file in sorted(components))))
    (program / "NOTICE.txt").write_text(notice, encoding="utf-8")


if __name__ == "__main__":
    main()
