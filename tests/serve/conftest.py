import pytest

from serve_harness import Service


@pytest.fixture
def start_service(tmp_path):
    """Starts velk-serve processes for a test and stops them after it."""
    services = []

    def start(*args, env=None, name="service", **kwargs):
        folder = tmp_path / f"{name}-{len(services)}"
        folder.mkdir()
        service = Service(folder, args, env, **kwargs)
        services.append(service)
        return service

    yield start
    # Each service stops cleanly on SIGTERM: a sanitizer's report at exit
    # (a leak, say) fails the test that ran it.
    failures = []
    for service in services:
        if service.stop() != 0:
            failures.append(service.log_text())
    assert not failures, "velk-serve did not stop cleanly:\n" + "\n".join(failures)


@pytest.fixture
def service(start_service):
    return start_service("--allow-origin", "http://localhost:8000")
