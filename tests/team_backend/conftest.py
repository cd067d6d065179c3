"""What the team backend's tests share: a network of their own."""

import pytest

from own_network import OwnNetwork


@pytest.fixture(scope="module")
def network():
    """This machine's end of a network of the module's own (root only;
    the module's tests that need it are skipped elsewhere)."""
    made = OwnNetwork()
    try:
        why_not = made.make()
        if why_not:
            pytest.skip(why_not)
        yield made
    finally:
        made.remove()
