#!/usr/bin/env python3
"""Every include points down: a library's sources include only their own folder, the folders of
the libraries it links (directly or through them, as src/*/CMakeLists.txt declare) and outside
headers. Prints each include that points up or sideways; fails when there is one."""
import os, re, sys

src = sys.argv[1]
libraries = sorted(d for d in os.listdir(src) if os.path.isfile(os.path.join(src, d, 'CMakeLists.txt')))

def direct_links(library):
    with open(os.path.join(src, library, 'CMakeLists.txt')) as f:
        text = f.read()
    found = set()
    for call in re.findall(r'zentaro_add_subsystem\s*\(([^)]*)\)', text, re.S):
        if 'LINKS' in call:
            found.update(m for m in re.findall(r'zentaro_(\w+)', call.split('LINKS', 1)[1]) if m in libraries)
    return found

links = {library: direct_links(library) for library in libraries}

def reachable(library, seen=None):
    seen = set() if seen is None else seen
    for below in links[library]:
        if below not in seen:
            seen.add(below)
            reachable(below, seen)
    return seen

include = re.compile(r'^\s*#\s*include\s+"([a-z]+)/[^"]+"', re.M)
wrong = []
for library in libraries:
    allowed = reachable(library) | {library}
    folder = os.path.join(src, library)
    for name in sorted(os.listdir(folder)):
        if name.endswith(('.h', '.cpp')):
            with open(os.path.join(folder, name), encoding='utf-8', errors='replace') as f:
                for target in include.findall(f.read()):
                    if target in libraries and target not in allowed:
                        wrong.append(f'src/{library}/{name} includes {target}/')
for line in wrong:
    print(line)
print(f'{len(wrong)} includes point up or sideways')
sys.exit(1 if wrong else 0)
