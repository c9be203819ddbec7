#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed corpora of the fuzz targets from real games.

Usage: fuzz/seeds.py QUELM_BINARY PGN_DIR

The games are replayed by the engine itself (force mode, one `fen` after
every move), so every position and move text in a seed comes from a real
game. Only a few games and a few positions of each are used: the corpora stay
small excerpts of the collections named in fuzz/corpus/README.md.
"""
import hashlib
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def games(path):
    """Yields (tags, move tokens) of each game; comments, variations, NAGs,
    move numbers and results are dropped, everything else is kept as written
    (check marks, odd castling, null moves...)."""
    text = open(path, encoding="utf-8", errors="replace").read().replace("\r", "")
    tags, body = {}, []
    for line in text.split("\n") + ["[End"]:
        if line.startswith("["):
            if body:
                yield tags, tokens(" ".join(body))
                tags, body = {}, []
            m = re.match(r'\[(\w+) "(.*)"\]', line)
            if m:
                tags[m.group(1)] = m.group(2)
        elif not line.startswith("%"):
            body.append(line)


def tokens(movetext):
    out, depth, i = [], 0, 0
    movetext = re.sub(r"\{[^}]*\}", " ", movetext)
    movetext = re.sub(r";[^\n]*", " ", movetext)
    clean = []
    for c in movetext:
        if c == "(":
            depth += 1
        elif c == ")":
            depth = max(0, depth - 1)
        elif depth == 0:
            clean.append(c)
    for tok in re.split(r"[\s]+", "".join(clean)):
        tok = re.sub(r"^\d+\.+", "", tok)
        if not tok or tok[0] == "$" or tok in ("1-0", "0-1", "1/2-1/2", "*") or tok.isdigit():
            continue
        out.append(tok)
    return out


def replay(binary, moves, fen=None):
    """(fen before the move, move token, coordinate text) for each move the
    engine accepts, stopping at the first it does not; and the last FEN."""
    script = "new\nforce\n" + (f"setboard {fen}\n" if fen else "") + "fen\n"
    script += "".join(f"{m}\nfen\n" for m in moves) + "quit\n"
    out = subprocess.run([binary], input=script, capture_output=True, text=True, timeout=60).stdout
    fens = [l for l in out.split("\n") if re.match(r"^[1-8pnbrqkPNBRQK/]+ [wb] ", l)]
    result = []
    for i, m in enumerate(moves):
        if i + 1 >= len(fens) or fens[i + 1] == fens[i]:
            break
        result.append((fens[i], m, coordinate(fens[i], fens[i + 1])))
    return result, fens[len(result)] if len(result) < len(fens) else None


def board(fen):
    squares = {}
    for r, row in enumerate(fen.split()[0].split("/")):
        f = 0
        for c in row:
            if c.isdigit():
                f += int(c)
            else:
                squares["abcdefgh"[f] + str(8 - r)] = c
                f += 1
    return squares


def coordinate(before, after):
    white = before.split()[1] == "w"
    a, b = board(before), board(after)
    mine = str.isupper if white else str.islower
    left = [s for s in a if mine(a[s]) and (s not in b or b[s] != a[s])]
    came = [s for s in b if mine(b[s]) and (s not in a or a[s] != b[s])]
    if len(left) == 2:  # castling: the king's move
        left = [s for s in left if a[s] in "Kk"]
        came = [s for s in came if b[s] in "Kk"]
    frm, to = left[0], came[0]
    promo = b[to].lower() if a[frm] in "Pp" and b[to] not in "Pp" else ""
    return frm + to + promo


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    digest = hashlib.sha1(data).hexdigest()[:8]
    with open(os.path.join(folder, f"{name}_{digest}"), "wb") as f:
        f.write(data)


def edit_lines(fen):
    """The board editor's dialogue for a FEN, as the interface sends it."""
    white, black = [], []
    for sq, c in sorted(board(fen).items()):
        (white if c.isupper() else black).append(c.upper() + sq)
    side = "" if fen.split()[1] == "w" else "black\n"
    return side + "edit\n#\n" + "".join(p + "\n" for p in white) + "c\n" + "".join(p + "\n" for p in black) + ".\n"


def main():
    binary, pgn_dir = os.path.abspath(sys.argv[1]), sys.argv[2]
    collection = list(games(os.path.join(pgn_dir, "tcec-standard-100.pgn")))
    torture = list(games(os.path.join(pgn_dir, "torture.pgn")))
    derived = list(games(os.path.join(pgn_dir, "torture-derived.pgn")))

    # parseMove: the real move text in the real position (FEN form, byte 0
    # with the high bit set), and the move text after a few plies of a real
    # opening (position-list form).
    for g, (tags, moves) in enumerate(collection[:12] + torture + derived):
        played, last_fen = replay(binary, moves[:80], tags.get("FEN"))
        for i, (fen, token, coord) in enumerate(played):
            if i % 9 == 4 or any(c in token for c in "=#O0"):
                write("parsemove", "pgn", b"\x80" + fen.encode() + b"\n\x00" + token.encode())
                if i % 3 == 0:
                    write("parsemove", "coord", b"\x80" + fen.encode() + b"\n\x00" + coord.encode())
        if last_fen and len(played) < len(moves[:80]):
            # The first token the engine refused, in its position.
            token = moves[len(played)].encode()
            write("parsemove", "refused", b"\x80" + last_fen.encode() + b"\n\x00" + token)

    # The editor: real positions set up square by square.
    for tags, moves in collection[:8] + torture:
        fens = [tags["FEN"]] if "FEN" in tags else []
        fens += [p[0] for p in replay(binary, moves[:60], tags.get("FEN"))[0][10::25]]
        for fen in fens[:3]:
            text = edit_lines(fen)
            write("edit", "pgn", text.replace("edit\n", ""))

    # The command loop: real games as an interface plays them, in both
    # notations, with clock commands, takebacks and analysis.
    for n, (tags, moves) in enumerate(collection[:10] + derived[:3]):
        played = replay(binary, moves[:40])[0]
        if not played:
            continue
        coords = [p[2] for p in played]
        head = "xboard\nprotover 2\nnew\nrandom\nlevel 40 5 0\npost\n"
        if n % 3 == 0:
            body = "".join(f"time 30000\notim 30000\nusermove {c}\n" for c in coords[:20])
            write("loop", "game", head + "force\n" + body + "go\nping 1\n")
        elif n % 3 == 1:
            body = "".join(f"{p[1]}\n" for p in played[:16])
            write("loop", "san", head + "hard\nforce\n" + body + "undo\nremove\nsd 3\ngo\n?\nping 2\n")
        else:
            body = "".join(f"usermove {c}\n" for c in coords[:12])
            write("loop", "analyze", head + "force\nanalyze\n" + body + "undo\n.\nexit\nbk\nhint\nping 3\n")
        fen = played[len(played) // 2][0]
        write("loop", "setup", f"new\nforce\nsetboard {fen}\nd\nlegalmoves\neval\nfen\ngo\nping 4\n")
        write("loop", "edit", "new\nforce\n" + edit_lines(fen) + "fen\ngo\n")

    pgn_seeds(pgn_dir, binary)


def pgn_seeds(pgn_dir, binary):
    """PGN excerpts byte for byte (with the ply limit in front), and small
    books built from them."""
    plys = bytes([29])  # a limit of 30 plies
    raw = open(os.path.join(pgn_dir, "torture.pgn"), "rb").read().split(b"\n")
    sources = open(os.path.join(pgn_dir, "..", "SOURCES.md"), encoding="utf-8").read()
    for first, last, name in re.findall(r"^\| (\d+)-(\d+) \| ([\w.-]+) \|", sources, re.M):
        part = b"\n".join(raw[int(first) - 1 : int(last)]) + b"\n"
        write("pgn", name, plys + part)
    write("pgn", "derived", plys + open(os.path.join(pgn_dir, "torture-derived.pgn"), "rb").read())
    collection = open(os.path.join(pgn_dir, "tcec-standard-100.pgn"), "rb").read()
    starts = [m.start() for m in re.finditer(rb"^\[Event ", collection, re.M)]
    for i in range(3):
        write("pgn", "tcec", bytes([7 + 10 * i]) + collection[starts[i] : starts[i + 1]])

    # Books of a few games each, probed in the start position and after one
    # or two plies.
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        excerpts = [collection[starts[0] : starts[4]], open(os.path.join(pgn_dir, "torture-derived.pgn"), "rb").read()]
        for i, excerpt in enumerate(excerpts):
            games = os.path.join(tmp, f"games{i}.pgn")
            open(games, "wb").write(excerpt)
            book = os.path.join(tmp, f"{i}.book")
            subprocess.run([binary, "makebook", book, "6", "1", "0", games], capture_output=True, cwd=tmp, timeout=60)
            data = open(book, "rb").read()
            for selector in (b"\x00", b"\x01\x0c", b"\x02\x0c\x0b"):
                write("book", "tcec" if i == 0 else "derived", selector + data)


if __name__ == "__main__":
    main()
