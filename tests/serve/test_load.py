"""velk-serve under load: 50 clients reading 20 times each against one
service. Every request is answered with the card, the reads never overlap
at the reader, and the service holds no more memory afterwards."""

import threading
from pathlib import Path

from serve_harness import EMULATOR, READ_CALLS

CLIENTS = 50
READS = 20
# Each read takes a few milliseconds; 50 in the line are well within this.
WAIT_MS = 30000


def read_many(service, reads, statuses):
    connection = service.connection(timeout=60)
    try:
        for _ in range(reads):
            answer = service.read({"wait_ms": WAIT_MS, "photo": "png"}, connection=connection)
            statuses.append(answer.status)
    finally:
        connection.close()


def run_clients(service, reads):
    statuses = []
    threads = [threading.Thread(target=read_many, args=(service, reads, statuses))
               for _ in range(CLIENTS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=240)
    return statuses


def reads_in_order(calls):
    """The reader calls of the reads, grouped per read; a read's calls
    always come together when reads never overlap."""
    reading = [call for call in calls if call in READ_CALLS]
    return [tuple(reading[i:i + 3]) for i in range(0, len(reading), 3)]


def under_address_sanitizer(service):
    """AddressSanitizer holds freed memory back to catch late uses, which
    reads as growth; its own leak check at exit stands in for the memory
    comparison there."""
    return "libasan" in Path(f"/proc/{service.process.pid}/maps").read_text()


def test_fifty_clients_twenty_reads_each(service):
    # Warm-up: buffers, connections and the allocator reach their size.
    assert run_clients(service, 2) == [200] * (CLIENTS * 2)
    before = service.rss_kib()
    calls_before = len(service.calls())

    statuses = run_clients(service, READS)
    assert len(statuses) == CLIENTS * READS
    assert set(statuses) == {200}

    reads = reads_in_order(service.calls()[calls_before:])
    assert len(reads) == CLIENTS * READS
    assert set(reads) == {("MOX_StartFindIDCard", "MOX_SelectIDCard", "MOX_ReadBaseMsg")}
    threads = {line.split()[2] for line in service.call_log.read_text().splitlines()}
    assert len(threads) <= 2  # the main thread opens the port; one thread reads

    after = service.rss_kib()
    # Under an emulator the process is the emulator, whose translated code
    # grows with what it runs.
    if not under_address_sanitizer(service) and not EMULATOR:
        assert after - before < 2048, f"memory grew from {before} KiB to {after} KiB"
