#!/usr/bin/env python3
"""Checks the installed tree: `cmake --install` into a scratch prefix, then the files there.

The manual page and the bash completion name the same options and actions as
`morvelle-batch --help`, the completion completes what it should, the version is the project's,
and, where the tools are present, the desktop entry, the AppStream file and both manual pages
pass their validators.
"""
import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def options_in(text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]*", text))


def help_actions(help_text):
    # The lines of the "Actions" paragraph: two blanks, the action's name, its description.
    block = help_text.split("\nActions", 1)[1].split("\n\n", 1)[0]
    return {m.group(1) for m in re.finditer(r"^  ([a-z][a-z0-9-]*)\s", block, re.M)}


def man_text(path):
    # The pages are installed gzipped, as Debian ships them.
    with gzip.open(path, "rt", encoding="utf-8") as f:
        return f.read().replace("\\-", "-")


def man_section(text, name):
    m = re.search(r"^\.SH " + name + r"\n(.*?)(?=^\.SH |\Z)", text, re.M | re.S)
    return m.group(1) if m else ""


def complete(completion, line, cwd):
    """The completions bash offers for line (the word being completed is the last one)."""
    words = line.split(" ")
    script = (
        f"source {shlex_quote(completion)}\n"
        f"COMP_WORDS=({' '.join(shlex_quote(w) for w in words)})\n"
        f"COMP_CWORD={len(words) - 1}\n"
        f"COMP_LINE={shlex_quote(line)}\n"
        "_morvelle_batch\n"
        'printf "%s\\n" "${COMPREPLY[@]}"\n'
    )
    out = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], cwd=cwd,
                         capture_output=True, text=True, check=True).stdout
    return sorted(w for w in out.split("\n") if w)


def shlex_quote(s):
    return "'" + s.replace("'", "'\\''") + "'"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--gui", action="store_true", help="the window was built")
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(["cmake", "--install", args.build, "--prefix", prefix],
                       check=True, capture_output=True)
        p = lambda rel: os.path.join(prefix, rel)
        expected = ["bin/morvelle-batch", "share/man/man1/morvelle-batch.1.gz",
                    "share/bash-completion/completions/morvelle-batch",
                    "share/doc/morvelle/README.md", "share/doc/morvelle/CHANGELOG.md",
                    "share/doc/morvelle/copyright"]
        if args.gui:
            expected += ["bin/morvelle", "share/man/man1/morvelle.1.gz",
                         "share/applications/morvelle.desktop",
                         "share/metainfo/io.github.morvelle.Morvelle.metainfo.xml",
                         "share/icons/hicolor/scalable/apps/morvelle.svg"]
            expected += [f"share/icons/hicolor/{n}x{n}/apps/morvelle.png"
                         for n in (16, 32, 48, 64, 128, 256)]
        for rel in expected:
            check(os.path.isfile(p(rel)), f"not installed: {rel}")
        if failures:
            return report()

        batch = p("bin/morvelle-batch")
        help_text = subprocess.run([batch, "--help"], capture_output=True, text=True,
                                   check=True).stdout
        version = subprocess.run([batch, "--version"], capture_output=True, text=True,
                                 check=True).stdout
        check(version == f"morvelle-batch {args.version}\n", f"--version printed {version!r}")
        help_options = options_in(help_text)
        actions = help_actions(help_text)
        check(len(help_options) >= 5 and len(actions) >= 4,
              f"--help read wrongly: {sorted(help_options)} {sorted(actions)}")

        # The manual page: every option of --help and no other, the actions, the version.
        page = man_text(p("share/man/man1/morvelle-batch.1.gz"))
        man_options = options_in(page)
        check(man_options == help_options,
              "morvelle-batch.1 and --help differ: only in the page "
              f"{sorted(man_options - help_options)}, only in --help "
              f"{sorted(help_options - man_options)}")
        man_actions = set(re.findall(r"^\.B ([a-z][a-z0-9-]*)$", man_section(page, "ACTIONS"),
                                     re.M))
        check(man_actions == actions, f"actions: page {sorted(man_actions)}, --help "
                                      f"{sorted(actions)}")
        for name in ["morvelle-batch.1"] + (["morvelle.1"] if args.gui else []):
            th = man_text(p("share/man/man1/" + name + ".gz")).split("\n", 1)[0]
            check(f'"Morvelle {args.version}"' in th, f"{name}: version not in {th!r}")

        # The completion: the same options and actions, the methods, folders after --dir.
        completion = p("share/bash-completion/completions/morvelle-batch")
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "out1"))
            os.mkdir(os.path.join(work, "out2"))
            open(os.path.join(work, "notes.txt"), "w").close()
            cases = [
                ("morvelle-batch --", sorted(help_options)),
                ("morvelle-batch ", sorted(actions)),
                ("morvelle-batch --pr", ["--prob-a", "--prob-b"]),
                ("morvelle-batch est", ["estimate-a", "estimate-b", "estimate-custom"]),
                ("morvelle-batch --method ", ["monte-carlo", "sivia"]),
                ("morvelle-batch --json --method m", ["monte-carlo"]),
                ("morvelle-batch --dir ", ["out1", "out2"]),
                ("morvelle-batch --dir o", ["out1", "out2"]),
                ("morvelle-batch --q ", []),
                ("morvelle-batch --threads 4 g", ["generate"]),
            ]
            for line, want in cases:
                got = complete(completion, line, work)
                check(got == want, f"completing {line!r}: {got}, expected {want}")

        # The validators, where installed (CI installs them).
        def run_tool(cmd):
            return subprocess.run(cmd, capture_output=True, text=True)

        if args.gui and shutil.which("desktop-file-validate"):
            r = run_tool(["desktop-file-validate", p("share/applications/morvelle.desktop")])
            bad = [l for l in (r.stdout + r.stderr).splitlines()
                   if "error" in l.lower() or "warning" in l.lower()]
            check(r.returncode == 0 and not bad, f"desktop-file-validate: {r.stdout}{r.stderr}")
        if args.gui and shutil.which("appstreamcli"):
            r = run_tool(["appstreamcli", "validate", "--no-net",
                          p("share/metainfo/io.github.morvelle.Morvelle.metainfo.xml")])
            check(r.returncode == 0, f"appstreamcli validate: {r.stdout}{r.stderr}")
        if shutil.which("man"):
            for name in ["morvelle-batch.1"] + (["morvelle.1"] if args.gui else []):
                r = subprocess.run(["man", "--warnings", "-l", p("share/man/man1/" + name + ".gz")],
                                   capture_output=True, text=True,
                                   env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING=""))
                check(r.returncode == 0 and r.stderr == "" and "morvelle" in r.stdout,
                      f"man -l {name}: status {r.returncode}, {r.stderr}")
    return report()


def report():
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("installed tree checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
