"""Entry point: python3 tests/blackbox ..., or python3 -m blackbox from tests/."""

import os
import sys

# No __pycache__ left in the source tree by a test run.
sys.dont_write_bytecode = True

if not __package__:
    # Run by its folder's path: Python put the folder itself first on the
    # path, and the modules import each other as parts of the package.
    sys.path[0] = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

from blackbox.driver import main  # noqa: E402

main()
