import sys

import kestrum


def pytest_report_header(config):
    # Which interpreter ran the tests, and which copy of the module they imported.
    return [f"interpreter: {sys.executable}", f"kestrum: {kestrum.__file__}"]
