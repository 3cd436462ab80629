"""Signed records: a key made by `kavlon keygen` or by openssl, the record
signed by `kavlon sign`, checked by `kavlon verify --key` and by `openssl
dgst -verify`; a record re-sealed after a deliberate change passes the seal
and fails the signature.  kavlon.exe makes and checks them through
Windows' CNG, the same files."""
import hashlib
import json
import os
import shutil
import stat
import subprocess

import pytest

from test_found import delete_row, earlier, reseal
from tool import ON_WINE, kavlon

OPENSSL = shutil.which("openssl")
SIGNED_BY = "kavlon verify: out.csv.meta.json: signed by the key in "


def openssl_verifies(tmp, pub):
    r = subprocess.run([OPENSSL, "dgst", "-sha256", "-verify", pub, "-signature", "out.csv.meta.json.sig",
                        "out.csv.meta.json"], cwd=tmp, capture_output=True, text=True)
    return r.returncode == 0 and r.stdout == "Verified OK\n"


@pytest.mark.skipif(OPENSSL is None, reason="openssl not installed")
def test_signature_round_trip_with_openssl(tmp_path):
    earlier(tmp_path)
    g = kavlon("keygen", "lab", cwd=tmp_path)
    assert (g.returncode, g.stdout) == (0, "kavlon keygen: lab.key.pem (private: keep it secret) and lab.pub.pem (public)\n")
    if not ON_WINE:
        assert stat.S_IMODE(os.stat(tmp_path / "lab.key.pem").st_mode) == 0o600
    assert kavlon("keygen", "lab", cwd=tmp_path).returncode == 1  # a key is never replaced
    s = kavlon("sign", "out.csv", "lab.key.pem", cwd=tmp_path)
    assert s.returncode == 0, s.stderr
    assert s.stdout.endswith("kavlon sign: out.csv.meta.json: signed (out.csv.meta.json.sig)\n")
    assert openssl_verifies(tmp_path, "lab.pub.pem")
    v = kavlon("verify", "out.csv", "--key", "lab.pub.pem", cwd=tmp_path)
    fp = hashlib.sha256(subprocess.run([OPENSSL, "pkey", "-pubin", "-in", "lab.pub.pem", "-outform", "DER"],
                                       cwd=tmp_path, capture_output=True, check=True).stdout).hexdigest()
    assert (v.returncode, v.stderr) == (0, "")
    assert v.stdout.endswith(SIGNED_BY + f"lab.pub.pem (ECDSA P-256, key SHA-256 {fp[:16]}...): the record and "
                             "the files it names are as that key's holder signed them\n")

    # A key of openssl's own making signs, and a list of trusted keys (PEM
    # one after the other) holds the signer.
    subprocess.run([OPENSSL, "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                    "other.key.pem"], cwd=tmp_path, check=True, capture_output=True)
    subprocess.run([OPENSSL, "pkey", "-in", "other.key.pem", "-pubout", "-out", "other.pub.pem"], cwd=tmp_path,
                   check=True, capture_output=True)
    wrong = kavlon("verify", "out.csv", "--key", "other.pub.pem", cwd=tmp_path)
    assert wrong.returncode == 4
    assert wrong.stdout.endswith("kavlon verify: out.csv: not verified: not signed by a trusted key\n")
    (tmp_path / "trusted.pem").write_bytes((tmp_path / "other.pub.pem").read_bytes()
                                           + (tmp_path / "lab.pub.pem").read_bytes())
    assert kavlon("verify", "out.csv", "--key", "trusted.pem", cwd=tmp_path).returncode == 0
    assert kavlon("sign", "out.csv", "other.key.pem", cwd=tmp_path).returncode == 0
    assert openssl_verifies(tmp_path, "other.pub.pem")
    assert not openssl_verifies(tmp_path, "lab.pub.pem")

    # A row deleted and the record sealed again: the seal passes (what it
    # cannot prove), the signature does not, for kavlon and for openssl.
    delete_row(tmp_path)
    meta = tmp_path / "out.csv.meta.json"
    m = json.loads(meta.read_text())
    m["output"]["sha256"] = hashlib.sha256((tmp_path / "out.csv").read_bytes()).hexdigest()
    m["output"]["row_digests"] = m["output"]["row_digests"][:8] + m["output"]["row_digests"][16:]
    m["rows"] -= 1
    reseal(meta, m)
    assert kavlon("verify", "out.csv", cwd=tmp_path).returncode == 0
    forged = kavlon("verify", "out.csv", "--key", "trusted.pem", cwd=tmp_path)
    assert (forged.returncode, forged.stderr) == (
        4, "kavlon verify: out.csv.meta.json: its signature is not of a key given by --key (or the record was "
           "changed after it was signed)\n")
    assert not openssl_verifies(tmp_path, "other.pub.pem")


@pytest.mark.skipif(OPENSSL is None, reason="openssl not installed")
def test_signed_run(tmp_path):
    earlier(tmp_path)
    assert kavlon("keygen", "lab", cwd=tmp_path).returncode == 0
    run = ["density", "--input", "in.csv", "--pass", "point", "--output", "out.csv"]
    r = kavlon(*run, "--sign", "lab.key.pem", cwd=tmp_path)
    assert (r.returncode, r.stderr) == (0, "")
    assert openssl_verifies(tmp_path, "lab.pub.pem")
    assert kavlon("verify", "out.csv", "--key", "lab.pub.pem", cwd=tmp_path).stdout.endswith(
        "as that key's holder signed them\n")
    # A run without --sign removes the signature of the earlier record.
    r = kavlon(*run, cwd=tmp_path)
    assert (r.returncode, r.stderr) == (0, "kavlon density: note: removed out.csv.meta.json.sig, the signature of "
                                           "the earlier record\n")
    assert not (tmp_path / "out.csv.meta.json.sig").exists()
    for bad, message in [(["--sign", "lab.pub.pem"], "lab.pub.pem holds no private key of ECDSA P-256 (kavlon keygen "
                                                     "NAME makes one)"),
                         (["--sign", "lab.key.pem", "--no-meta"], "--sign signs the record beside --output F.csv: it "
                                                                  "needs --output F.csv (not --json, not --no-meta)")]:
        r = kavlon(*run, *bad, cwd=tmp_path)
        assert (r.returncode, r.stderr) == (2, "kavlon density: error: " + message + "\n")


def test_unsigned_record_with_key_and_sign_of_a_changed_file(tmp_path):
    earlier(tmp_path)
    assert kavlon("keygen", "lab", cwd=tmp_path).returncode == 0
    v = kavlon("verify", "out.csv", "--key", "lab.pub.pem", cwd=tmp_path)
    assert (v.returncode, v.stderr) == (4, "kavlon verify: out.csv.meta.json: not signed (no .sig beside it)\n")
    delete_row(tmp_path)
    s = kavlon("sign", "out.csv", "lab.key.pem", cwd=tmp_path)
    assert s.returncode == 4 and s.stdout.endswith("kavlon sign: out.csv: not signed\n")
    assert not (tmp_path / "out.csv.meta.json.sig").exists()
    assert kavlon("sign", "out.csv", "lab.pub.pem", cwd=tmp_path).returncode == 4  # still the changed file
    earlier(tmp_path)
    k = kavlon("sign", "out.csv", "lab.pub.pem", cwd=tmp_path)
    assert (k.returncode, k.stderr) == (
        2, "kavlon sign: error: lab.pub.pem holds no private key of ECDSA P-256 (kavlon keygen NAME makes one)\n")


@pytest.mark.skipif(OPENSSL is None, reason="openssl not installed")
def test_signature_made_by_openssl_checked(tmp_path):
    # What a lab may do: keys and the signature made by openssl, checked by
    # kavlon (and kavlon.exe through Windows' CNG).
    earlier(tmp_path)
    for name in ("lab", "other"):
        subprocess.run([OPENSSL, "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                        name + ".key.pem"], cwd=tmp_path, check=True, capture_output=True)
        subprocess.run([OPENSSL, "pkey", "-in", name + ".key.pem", "-pubout", "-out", name + ".pub.pem"],
                       cwd=tmp_path, check=True, capture_output=True)
    subprocess.run([OPENSSL, "dgst", "-sha256", "-sign", "lab.key.pem", "-out", "out.csv.meta.json.sig",
                    "out.csv.meta.json"], cwd=tmp_path, check=True, capture_output=True)
    fp = hashlib.sha256(subprocess.run([OPENSSL, "pkey", "-pubin", "-in", "lab.pub.pem", "-outform", "DER"],
                                       cwd=tmp_path, capture_output=True, check=True).stdout).hexdigest()
    v = kavlon("verify", "out.csv", "--key", "lab.pub.pem", cwd=tmp_path)
    assert (v.returncode, v.stderr) == (0, "")
    assert v.stdout.endswith(SIGNED_BY + f"lab.pub.pem (ECDSA P-256, key SHA-256 {fp[:16]}...): the record and "
                             "the files it names are as that key's holder signed them\n")
    assert kavlon("verify", "out.csv", "--key", "other.pub.pem", cwd=tmp_path).returncode == 4
    delete_row(tmp_path)
    meta = tmp_path / "out.csv.meta.json"
    m = json.loads(meta.read_text())
    m["output"]["sha256"] = hashlib.sha256((tmp_path / "out.csv").read_bytes()).hexdigest()
    m["output"]["row_digests"] = m["output"]["row_digests"][:8] + m["output"]["row_digests"][16:]
    m["rows"] -= 1
    reseal(meta, m)
    assert kavlon("verify", "out.csv", cwd=tmp_path).returncode == 0
    assert kavlon("verify", "out.csv", "--key", "lab.pub.pem", cwd=tmp_path).returncode == 4
