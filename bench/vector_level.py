"""The vector level a build's loops take under this environment (LUMETRA_VECTOR_LEVEL
holds it lower), as the build's patchrun says: shared by the benchmark scripts."""

import os
import subprocess


def of_patchrun(patchrun):
    """The level, or None for a build that cannot say (one older than LUMETRA_VECTOR_LEVEL)."""
    done = subprocess.run([patchrun, "--vector-level"], capture_output=True, text=True)
    words = done.stdout.split()
    return words[0] if done.returncode == 0 and len(words) == 1 else None


def of_build(build):
    """The level of the build's patchrun, or "not told"."""
    return of_patchrun(os.path.join(build, "tools", "patchrun", "patchrun")) or "not told"
