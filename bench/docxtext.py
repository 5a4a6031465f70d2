#!/usr/bin/env python3
"""Compares the text the program reads from DOCX files with LibreOffice's.

The same comparison as bench/odttext.py (see there), over DOCX packages and their
template and macro-enabled forms:

  bench/docxtext.py [--docbench PATH] [--threshold 0.95] [--keep DIR] [--jobs N] FILE_OR_FOLDER...

Without arguments: docx/ of the shared corpus. A file that our reader does not open
(the encrypted package) is listed with our message.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import odttext  # noqa: E402

if __name__ == "__main__":
    sys.exit(odttext.main(extensions=(".docx", ".docm", ".dotx", ".dotm"), folder="docx", prefix="docxtext-"))
