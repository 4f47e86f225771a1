"""What the package promises beyond the calls: the README's example is the
one the suite runs, and every public member says what it does."""

import inspect
from pathlib import Path

import velkdecompose as velk

HERE = Path(__file__).resolve().parent.parent


def test_readme_example_is_the_example_that_runs():
    example = (HERE / "examples" / "read_card.py").read_text(encoding="utf-8")
    readme = (HERE / "README.md").read_text(encoding="utf-8")
    assert f"```python\n{example}```" in readme
    assert len([line for line in example.splitlines() if line.strip()]) <= 10


def test_every_public_member_is_documented():
    undocumented = []
    for name in velk.__all__:
        member = getattr(velk, name)
        if inspect.isclass(member) or inspect.isfunction(member):
            if not inspect.getdoc(member):
                undocumented.append(name)
        if inspect.isclass(member):
            for attr, value in vars(member).items():
                if attr.startswith("_") or attr in ("_fields", "count", "index"):
                    continue
                if callable(value) or isinstance(value, (property, classmethod)):
                    if not inspect.getdoc(getattr(member, attr)):
                        undocumented.append(f"{name}.{attr}")
    assert undocumented == []
