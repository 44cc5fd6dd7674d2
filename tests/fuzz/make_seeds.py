#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the stand-in data set's
"tiny" preset (answers fetched from a running stand-in service) plus a few
hand-made inputs. The output is deterministic; run it again after a change to
the answer forms and commit what changes.

    tests/fuzz/make_seeds.py build/default/standin/service
"""
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXED_TIME = (2019, 12, 31, 18, 30, 0)


def envelope(body: bytes) -> bytes:
    return hashlib.md5(body).hexdigest().upper().encode() + b"\n\r" + body + b"<END>"


def zip_bytes(entries):
    """entries: (name, bytes, unix mode, compress)"""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data, mode, deflate in entries:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.create_system = 3  # Unix, so the mode is read
            info.external_attr = mode << 16
            info.compress_type = zipfile.ZIP_DEFLATED if deflate else zipfile.ZIP_STORED
            z.writestr(info, data)
    return out.getvalue()


def records(days, size):
    """Day records: u16 day index then 1 or 5 u32 values."""
    out = bytearray()
    for i, day in enumerate(days):
        out += day.to_bytes(2, "little")
        for v in range(size // 4):
            out += (100000 + i * 7 + v).to_bytes(4, "little")
    return bytes(out)


def write_corpus(target, seeds):
    folder = os.path.join(HERE, target, "corpus")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(HERE, target, "crashes"), exist_ok=True)


def fetch(port, path, fields):
    args = ["curl", "-s", "--fail"]
    for k, v in fields:
        args += ["-F", f"{k}={v}"]
    return subprocess.run(args + [f"http://127.0.0.1:{port}/Mody/VQ/{path}"], check=True,
                          stdout=subprocess.PIPE).stdout


def main():
    tools = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "../../build/default/standin/service")
    work = tempfile.mkdtemp(prefix="vq-seeds-")
    try:
        program = os.path.join(work, "program.sh")
        with open(program, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(program, 0o755)
        data = os.path.join(work, "data")
        subprocess.run([os.path.join(tools, "vantiqo-standin-data"), "--preset", "tiny", "--out", data,
                        "--program", program], check=True, stdout=subprocess.DEVNULL)
        late = os.path.join(work, "late")
        subprocess.run([os.path.join(tools, "vantiqo-standin-data"), "--preset", "tiny", "--out", late,
                        "--program", program, "--end-date", "2020-03-31", "--no-special-groups"],
                       check=True, stdout=subprocess.DEVNULL)
        service = subprocess.Popen([os.path.join(tools, "vantiqo-standin-service"), "--data", data, "--port", "0"],
                                   stdout=subprocess.PIPE)
        try:
            port = int(service.stdout.readline())
            catalogue = fetch(port, "LstInwUTF.php", [("c", "c")])
            files = fetch(port, "LstFilesUTF.php", [("Beta", "0"), ("c", "c")])
            index = {g: fetch(port, "LstIdxZIP.php", [("GRP", g), ("c", "c")]) for g in ("Akcje", "Waluty")}
            dates = {g: fetch(port, "get_dat.php", [("KAT", g), ("FL", "0"), ("c", "c")])
                     for g in ("Akcje", "PL_Fund_01")}
        finally:
            service.terminate()
            service.wait(10)
    finally:
        pass

    def body_of(answer):
        """The body between the digest line and "<END>"."""
        return answer[answer.index(b"\r") + 1:answer.index(b"<END>")]

    index_text = {g: zipfile.ZipFile(io.BytesIO(z)).read(zipfile.ZipFile(io.BytesIO(z)).namelist()[0])
                  for g, z in index.items()}
    registration = ("MainCode;3F2A9C41B7E0D5A6\n\rEMAIL;jan.kowalski@example.pl\n\rPUNU;1001\n\r"
                    "Uwagi;Zażółć gęślą jaźń\n\r").encode("cp1250")
    files_ansi = body_of(files).decode("utf-8").encode("cp1250")

    write_corpus("answer_envelope", {
        "catalogue": catalogue,
        "file_list": files,
        "index_akcje": index_text["Akcje"],
        "date_list": dates["Akcje"],
        "registration": envelope(registration),
        "refused": envelope(b"0"),
        "msg": envelope(b"MSG Serwis w przerwie technicznej"),
        "short_digest": hashlib.md5(b"1;a;\n\r").hexdigest().upper().encode() + b"\n\r1;a;\n\r\n\r<END>",
        "failure": b"ERR : stand-in failure",
        "no_digest_line": b"1;2;3;\n\r<END>",
    })
    write_corpus("service_lines", {
        "catalogue": b"\x00" + body_of(catalogue),
        "catalogue_msg": b"\x00" + body_of(catalogue).split(b"\r")[0] + b"\rMSG przerwa",
        "catalogue_short_row": b"\x00Lp;Name;\n\r1;Waluty;2019-12-31;\n\r",
        "file_list": b"\x01" + files_ansi,
        "file_list_msg": b"\x01MSG przerwa",
        "file_list_short_row": b"\x01vantiqo.exe;33E4;\n\r",
        "registration": b"\x02" + registration,
        "registration_last_line_open": b"\x02MainCode;x\n\rEMAIL;y",
        "registration_refused": b"\x020",
    })
    write_corpus("index_rows", {
        "akcje": index_text["Akcje"],
        "waluty": index_text["Waluty"],
        "short_row": envelope(b"1013;Akcje;1013;\n\r"),
        "bad_date": envelope(b";".join([b"1013", b"Akcje", b"1013", b"A", b"T", b"dane/1013.dat", b"2019-02-31",
                                        b"2019-12-31"] + [b""] * 22) + b";\n\r"),
        "no_end": index_text["Akcje"].replace(b"<END>", b""),
    })
    write_corpus("date_list", {
        "akcje": body_of(dates["Akcje"]),
        "pl_fund": body_of(dates["PL_Fund_01"]),
        "impossible_date": b"2019-12-31\r\n2019-12-30\r\n1013.dat;2019-02-30;2019-01-01;\r\n",
        "slashed_dates": b"2019/12/31\r\n31.12.2019\r\n1014.dat;2019-12-31;\r\n9999999999.dat;;\r\nx\r",
        "unknown_numbers": b"2019-12-31\r\n2019-12-30\r\n7.dat;2019-12-31;2019-01-01;\r\n-1.dat;2019-12-31;\r\n",
    })

    def data_zip(folder, group):
        with open(os.path.join(folder, "data", group + ".zip"), "rb") as f:
            return f.read()

    write_corpus("store_build", {
        "waluty": data_zip(data, "Waluty"),
        "akcje": data_zip(data, "Akcje"),
        "past_2019": data_zip(late, "Waluty"),
        "empty": b"PK\x05\x06" + bytes(18),
        "odd_names": zip_bytes([
            ("x/y/z/1234.dat", records([1, 2, 3], 4), 0o644, True),
            ("1235.bin", records([10956, 10957, 65535], 20), 0o644, False),
            ("C:\\dane\\1236.dat", records([5], 4) + b"\x01", 0o644, True),
            ("dane/1.dat", records([7], 4), 0o644, True),
            ("dane/", b"", 0o40755, False),
        ]),
    })

    def program_zip(name):
        with open(os.path.join(data, "programs", name), "rb") as f:
            return f.read()

    write_corpus("archive_extract", {
        "vantiqo": program_zip("vantiqo.zip"),
        "dane": program_zip("dane.zip"),
        "licencja": program_zip("Licencja.zip"),
        "index_answer": index["Akcje"],
        "unsafe_names": zip_bytes([
            ("../../../../outside/escaped.txt", b"x", 0o644, False),
            ("/tmp/absolute.txt", b"x", 0o644, False),
            ("C:\\Windows\\x.txt", b"x", 0o644, False),
            ("a\\..\\..\\b.txt", b"x", 0o644, False),
            ("a/.../b.txt", b"x", 0o644, False),
            ("ok/./file.txt", b"kept", 0o644, True),
        ]),
        "through_links": zip_bytes([
            ("up/escaped.txt", b"x", 0o644, False),
            ("dangling", b"x", 0o644, False),
            ("sentinel.txt", b"overwritten", 0o644, False),
            ("up/", b"", 0o40755, False),
        ]),
        "link_entry": zip_bytes([
            ("link", b"../../../../outside", 0o120777, False),
            ("link/escaped.txt", b"x", 0o644, False),
            ("folder/", b"", 0o40755, False),
            ("folder/run.sh", b"#!/bin/sh\n", 0o104755, True),
        ]),
    })
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
