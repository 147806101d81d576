#!/usr/bin/python3
"""Tags written and read by tools we did not write, for the interoperability tests.

  tag-tools.py make OUTDIR SOURCE.mp3   tag copies of SOURCE with mutagen and eyeD3, every
                                        version and text encoding they write, and a v2.2 tag
                                        built byte by byte
  tag-tools.py read FILE...             one JSON object per file: the ID3v2 version and the
                                        texts mutagen reads, and the ID3v1 texts
  tag-tools.py ogg-read FILE...         one JSON object per Ogg Vorbis file: the vendor, the
                                        comment items (name and value pairs, in file order) and
                                        the stream properties mutagen reads
  tag-tools.py ogg-raw FILE VENDOR ITEM...
                                        replace the comment of an Ogg Vorbis file by exactly
                                        these items, given as bytes (mutagen checks the items
                                        it writes itself, so items no tagger writes come from
                                        here), the pages laid out anew by mutagen
"""
import json
import os
import shutil
import struct
import subprocess
import sys

from mutagen.ogg import OggPage
from mutagen.oggvorbis import OggVorbis
from mutagen.id3 import (ID3, TIT2, TPE1, TALB, TRCK, TCON, TCOM, TENC, TLAN, TCOP, COMM, WXXX,
                         TYER, TDRC, ID3NoHeaderError)

LATIN = {
    "title": "Caf\u00e9 del Mar", "artist": "Jos\u00e9 Padilla", "album": "Ib\u00edza Vol. 1",
    "year": "1999", "track": "3/12", "genre": "Rock", "composer": "M\u00fcller",
    "encoder": "Studio 7", "language": "eng", "copyright": "(c) 1999 Label",
    "comment": "Good one", "link": "http://example.org/cafe",
}
CYRILLIC = dict(LATIN, title="\u041f\u0435\u0441\u043d\u044f \u043e \u043c\u043e\u0440\u0435",
                artist="\u0413\u0440\u0443\u043f\u043f\u0430 \u041a\u0438\u043d\u043e",
                album="\u0417\u0432\u0435\u0437\u0434\u0430", comment="\u0425\u043e\u0440\u043e\u0448\u0430\u044f")


def mutagen_tag(path, texts, version, encoding):
    tag = ID3()
    tag.add(TIT2(encoding=encoding, text=texts["title"]))
    tag.add(TPE1(encoding=encoding, text=texts["artist"]))
    tag.add(TALB(encoding=encoding, text=texts["album"]))
    tag.add((TYER if version == 3 else TDRC)(encoding=encoding, text=texts["year"]))
    tag.add(TRCK(encoding=encoding, text=texts["track"]))
    tag.add(TCON(encoding=encoding, text=texts["genre"]))
    tag.add(TCOM(encoding=encoding, text=texts["composer"]))
    tag.add(TENC(encoding=encoding, text=texts["encoder"]))
    tag.add(TLAN(encoding=encoding, text=texts["language"]))
    tag.add(TCOP(encoding=encoding, text=texts["copyright"]))
    tag.add(COMM(encoding=encoding, lang="eng", desc="", text=texts["comment"]))
    tag.add(WXXX(encoding=encoding, desc="", url=texts["link"]))
    tag.save(path, v2_version=version, v1=0)


def eyed3_tag(path, texts, version, encoding):
    args = ["eyeD3", "--quiet", "--no-color", "--to-v%s" % version if version != "1.1" else "-1",
            "-t", texts["title"], "-a", texts["artist"], "-A", texts["album"], "-n", "3",
            "-G", texts["genre"]]
    if version != "1.1":
        args += ["--encoding", encoding, "-Y", texts["year"], "--text-frame", "TCOM:" + texts["composer"],
                 "-c", texts["comment"], "--user-url-frame", ":" + texts["link"]]
    else:
        args += ["-Y", texts["year"], "-c", texts["comment"]]
    subprocess.run(args + [path], check=True, stdout=subprocess.DEVNULL)


def v22_tag(path, texts):
    """mutagen and eyeD3 write no version 2.2 tags: this one is built from the layout."""
    def frame(ident, text):
        body = b"\x01" + text.encode("utf-16")  # UTF-16 with its byte order mark
        return ident + struct.pack(">I", len(body))[1:] + body
    frames = b"".join(frame(i, texts[k]) for i, k in
                      [(b"TT2", "title"), (b"TP1", "artist"), (b"TAL", "album"), (b"TYE", "year"),
                       (b"TRK", "track"), (b"TCO", "genre"), (b"TCM", "composer")])
    frames += b"\x00" * 200
    size = len(frames)
    header = b"ID3\x02\x00\x00" + bytes([(size >> 21) & 127, (size >> 14) & 127, (size >> 7) & 127, size & 127])
    with open(path, "rb") as f:
        audio = f.read()
    with open(path, "wb") as f:
        f.write(header + frames + audio)


def make(out, source):
    os.makedirs(out, exist_ok=True)

    def new(name):
        path = os.path.join(out, name)
        shutil.copyfile(source, path)
        return path

    for version in (3, 4):
        for encoding in ((0, 1) if version == 3 else (0, 1, 2, 3)):
            mutagen_tag(new("mutagen-v2.%d-enc%d.mp3" % (version, encoding)),
                        LATIN if encoding == 0 else CYRILLIC, version, encoding)
    for version, encodings in (("2.3", ("latin1", "utf16")), ("2.4", ("latin1", "utf16", "utf16-be", "utf8"))):
        for encoding in encodings:
            eyed3_tag(new("eyed3-v%s-%s.mp3" % (version, encoding)),
                      LATIN if encoding == "latin1" else CYRILLIC, version, encoding)
    eyed3_tag(new("eyed3-v1.1.mp3"), dict(LATIN, title="Cafe del Mar", artist="Jose Padilla", album="Ibiza"),
              "1.1", None)
    v22_tag(new("bytes-v2.2-utf16.mp3"), CYRILLIC)


def text_of(tag, key):
    frames = tag.getall(key)
    if not frames:
        return ""
    frame = frames[0]
    if key.startswith("WXXX"):
        return frame.url
    return str(frame.text[0]) if frame.text else ""


def read(paths):
    for path in paths:
        result = {"file": path}
        try:
            tag = ID3(path)  # frames of every version under their version 2.4 names
            result["version"] = "2.%d" % tag.version[1]
            for name, key in [("title", "TIT2"), ("artist", "TPE1"), ("album", "TALB"), ("track", "TRCK"),
                              ("composer", "TCOM"), ("encoder", "TENC"),
                              ("language", "TLAN"), ("copyright", "TCOP"), ("link", "WXXX:"),
                              ("year", "TDRC")]:
                result[name] = text_of(tag, key)
            # The genre as a reader shows it: "(17)" and "(17)Rock" are both Rock.
            result["genre"] = tag["TCON"].genres[0] if "TCON" in tag and tag["TCON"].genres else ""
            comments = [c for c in tag.getall("COMM") if c.desc == ""]
            result["comment"] = str(comments[0].text[0]) if comments and comments[0].text else ""
        except ID3NoHeaderError:
            result["version"] = None
        with open(path, "rb") as f:
            f.seek(-128, 2) if os.path.getsize(path) >= 128 else None
            block = f.read(128)
        if block[:3] == b"TAG":
            def field(a, b):
                return block[a:b].split(b"\x00")[0].decode("latin-1").strip()
            result["v1"] = {"title": field(3, 33), "artist": field(33, 63), "album": field(63, 93),
                            "year": field(93, 97), "track": str(block[126]) if block[125] == 0 else "0",
                            "genre": block[127]}
        print(json.dumps(result, ensure_ascii=False))


def ogg_read(paths):
    for path in paths:
        ogg = OggVorbis(path)
        print(json.dumps({"file": path, "vendor": ogg.tags.vendor, "items": [[k, v] for k, v in ogg.tags],
                          "channels": ogg.info.channels, "samplerate": ogg.info.sample_rate,
                          "length": ogg.info.length, "bitrate": ogg.info.bitrate}, ensure_ascii=False))


def ogg_raw(path, vendor, items):
    """The comment packet is built here byte by byte; mutagen's pages carry it."""
    packet = b"\x03vorbis" + struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", len(items))
    for item in items:
        packet += struct.pack("<I", len(item)) + item
    packet += b"\x01"  # the framing bit
    with open(path, "r+b") as f:
        first = OggPage(f)
        old_pages = [OggPage(f)]
        while not (old_pages[-1].complete or len(old_pages[-1].packets) > 1):
            old_pages.append(OggPage(f))
        packets = OggPage.to_packets(old_pages, strict=False)
        packets[0] = packet
        new_pages = OggPage.from_packets(packets, old_pages[0].sequence)
        for page in new_pages:
            page.serial = first.serial
        OggPage.replace(f, old_pages, new_pages)


def arg_bytes(text):
    return os.fsencode(text)  # the bytes as given on the command line


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "read":
        read(sys.argv[2:])
    elif sys.argv[1] == "ogg-read":
        ogg_read(sys.argv[2:])
    elif sys.argv[1] == "ogg-raw":
        ogg_raw(sys.argv[2], arg_bytes(sys.argv[3]), [arg_bytes(a) for a in sys.argv[4:]])
    else:
        sys.exit(__doc__)
