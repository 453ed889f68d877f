#!/usr/bin/env python3
"""Signs a Windows executable with Authenticode (osslsigncode, SHA-256), the signing time given rather
than read from the clock, so that the same unsigned file, key and time always give the same signed bytes.

usage: sign-executable.py --chain PEM --key PEM --time SECONDS --description TEXT --url URL IN OUT
The chain is the signing certificate first, then its issuers; IN is left as it is."""
import argparse
import os
import pathlib
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--chain", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--time", required=True, type=int)
    parser.add_argument("--description", required=True)
    parser.add_argument("--url", required=True)
    parser.add_argument("input")
    parser.add_argument("output")
    args = parser.parse_args()
    output = pathlib.Path(args.output)
    # osslsigncode refuses to write over an existing file; a half-written one must never be taken for
    # the signed executable either, so it writes beside it and the result is renamed into place.
    partial = output.with_name(output.name + ".signing")
    partial.unlink(missing_ok=True)
    result = subprocess.run(["osslsigncode", "sign", "-h", "sha256", "-certs", args.chain, "-key", args.key,
                             "-n", args.description, "-i", args.url, "-time", str(args.time),
                             "-in", args.input, "-out", str(partial)], capture_output=True, text=True)
    if result.returncode != 0:
        partial.unlink(missing_ok=True)
        sys.stderr.write(result.stdout + result.stderr)
        sys.stderr.write(f"signing {args.input} failed\n")
        return 1
    os.replace(partial, output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
