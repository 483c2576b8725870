#!/usr/bin/env python3
"""Writes the zip reader's seed corpus (run once; the seeds are kept in corpus/).

Small archives as different archivers write them: Python's zipfile (stored, deflated, folders,
zip64 records, data descriptors, a Java-style folder without attributes, names that need
cleaning, a CP866 name without the UTF-8 flag) and Info-ZIP's zip (UT and Unix extra fields,
traditional encryption). Each stays below 4 KB.
"""
import io
import os
import subprocess
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
DATE = (2021, 3, 4, 5, 6, 8)


def write(name, data):
    assert len(data) < 4096, name
    with open(os.path.join(CORPUS, name), "wb") as out:
        out.write(data)


def build(entries, **options):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", **options) as archive:
        for info, data in entries:
            archive.writestr(info, data)
    return buffer.getvalue()


def info(name, method=zipfile.ZIP_DEFLATED, system=3, external=0o100644 << 16):
    entry = zipfile.ZipInfo(name, DATE)
    entry.compress_type = method
    entry.create_system = system
    entry.external_attr = external
    return entry


def folder(name, system=3, external=(0o40755 << 16) | 0x10):
    return info(name, zipfile.ZIP_STORED, system, external)


class Unseekable(io.RawIOBase):
    """A stream that cannot seek, so zipfile writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, chunk):
        self.data += chunk
        return len(chunk)


def main():
    os.makedirs(CORPUS, exist_ok=True)
    text = b"babile_ver=2.01\r\n"
    write("stored.zip", build([(info("Sapvox/ver.txt", zipfile.ZIP_STORED), text),
                               (info("Sapvox/readme.txt", zipfile.ZIP_STORED), b"plain words\n")]))
    write("deflated.zip", build([(info("voice.ini"), b"[voice]\nrate=5\n" * 40),
                                 (info("empty.txt"), b"")]))
    write("folders.zip", build([(folder("Sapvox/"), b""), (folder("Sapvox/voices/"), b""),
                                (info("Sapvox/voices/a.bin"), bytes(range(256))),
                                (folder("dos_folder/", 0, 0x10), b""),
                                (folder("java_folder/", 0, 0), b""),
                                (info("readonly.txt", zipfile.ZIP_STORED, 0, 0x21), b"ro")]))
    write("names.zip", build([(info("C:\\temp\\x.txt"), b"drive"), (info("/abs/x.txt"), b"absolute"),
                              (info("a/../b.txt"), b"once"), (info("a/../../x.txt"), b"climbs"),
                              (info("\u0413\u043e\u043b\u043e\u0441.txt"), b"utf-8")]))

    # zipfile writes an ASCII name as is; the CP866 bytes of "Привет" replace a placeholder.
    cp866 = build([(info("XXXXXX/a.txt", system=0, external=0x20), b"oem")])
    write("cp866_name.zip", cp866.replace(b"XXXXXX", "Привет".encode("cp866")))

    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        with archive.open(info("big.txt"), "w", force_zip64=True) as entry:
            entry.write(b"zip64 records " * 20)
        archive.writestr(info("small.txt"), b"after")
    write("zip64.zip", buffer.getvalue())

    stream = Unseekable()
    with zipfile.ZipFile(stream, "w") as archive:
        archive.writestr(info("streamed.txt"), b"written without seeking " * 10)
    write("data_descriptor.zip", bytes(stream.data))

    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "tree", "sub"))
        for name, data in (("tree/a.txt", b"alpha\n" * 30), ("tree/sub/b.txt", b"beta\n")):
            path = os.path.join(work, name)
            with open(path, "wb") as out:
                out.write(data)
            os.utime(path, (1600000500, 1600000000))
        subprocess.run(["zip", "-q", "-r", os.path.join(work, "ut.zip"), "tree"], cwd=work, check=True)
        subprocess.run(["zip", "-q", "-P", "secret", os.path.join(work, "enc.zip"), "tree/a.txt"], cwd=work,
                       check=True)
        for source, target in (("ut.zip", "infozip_ut.zip"), ("enc.zip", "encrypted.zip")):
            with open(os.path.join(work, source), "rb") as made:
                write(target, made.read())


if __name__ == "__main__":
    main()
