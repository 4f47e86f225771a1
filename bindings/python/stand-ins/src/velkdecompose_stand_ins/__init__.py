"""The simulated card reader and the stand-in photo decoder of VelkDecompose.

Installed beside velkdecompose, they are what the library it carries reads
from: the package loads them first. The simulated reader serves its
built-in sample card, or the card file that ``MOXSIM_CARD`` names.
"""

import os

FOLDER = os.path.dirname(os.path.abspath(__file__))
"""The folder holding the simulated reader and the stand-in photo decoder."""
