"""One card swapped for another, as at a busy counter: the serial the
reader's selection writes tells the service that the card changed even when
no look found the reader empty; a reader that writes the same bytes for
every card (or none) cannot tell, says so in GET /v1/reader, and is looked
at more often while a card lies on it. Each read answers with its card's
serial."""

import pytest

from event_stream import CONNECTED, PLACED, REMOVED, EventStream, sample, velk_sim

A, B = "resident-id", "residence-permit"
# The service's default pace: slower than the look while a card lies on a
# reader that cannot tell cards apart.
POLL_MS = 250
CARD_LOOK_MS = 100


@pytest.fixture
def reader_of(start_service):
    def start(kind):
        service = start_service("--poll-ms", POLL_MS)
        velk_sim(service, "serial", kind)
        velk_sim(service, "place", sample(A))
        return service
    return start


def reader_info(service):
    answer = service.request("GET", "/v1/reader")
    assert answer.status == 200, answer.body
    return answer.json()


def serial_of_read(service):
    answer = service.read({"photo": "none"})
    assert answer.status == 200, answer.body
    return answer.json()["card_serial"]


# (serial kind, gap without a card in ms, whether the swap must be seen).
# A reader that tells cards apart sees every swap; one that cannot sees a
# swap whose gap is longer than its look while a card lies there, and one
# with no gap never.
SWAPS = [
    ("per_card", 0, True),
    ("per_card", 50, True),
    ("per_card", 150, True),
    ("same", 0, False),
    ("same", 2 * CARD_LOOK_MS + 50, True),
    ("none", 0, False),
    ("none", 2 * CARD_LOOK_MS + 50, True),
]


@pytest.mark.parametrize("kind,gap,seen", SWAPS,
                         ids=[f"{kind}-gap-{gap}ms" for kind, gap, _ in SWAPS])
def test_a_swap_is_removed_then_placed(reader_of, kind, gap, seen):
    service = reader_of(kind)
    with EventStream(service) as stream:
        assert stream.take(2) == [CONNECTED, PLACED]
        velk_sim(service, "swap", sample(B), "--gap", gap)
        if seen:
            assert stream.take(2) == [REMOVED, PLACED]
        # Nothing more, seen or not: the new card is one card.
        assert stream.next(timeout=4 * POLL_MS / 1000) == ("none", None)


def test_each_card_has_its_own_stable_serial(reader_of):
    service = reader_of("per_card")
    first = serial_of_read(service)
    assert len(first) == 16 and first == serial_of_read(service)
    velk_sim(service, "swap", sample(B))
    second = serial_of_read(service)
    assert second != first
    velk_sim(service, "swap", sample(A))
    assert serial_of_read(service) == first


# (serial kind, what /v1/reader says after two cards were read, the
# card's serial in the reads)
KINDS = [
    ("per_card", "per_card", POLL_MS, str),
    ("same", "same_for_every_card", CARD_LOOK_MS, str),
    ("none", "none", CARD_LOOK_MS, type(None)),
]


@pytest.mark.parametrize("kind,said,card_look_ms,serial_type", KINDS,
                         ids=[kind for kind, *_ in KINDS])
def test_the_reader_says_whether_it_tells_cards_apart(reader_of, kind, said, card_look_ms,
                                                      serial_type):
    service = reader_of(kind)
    before = reader_info(service)
    assert before["card_serials"] == "not_known_yet"
    assert before["card_look_ms"] == CARD_LOOK_MS  # not known: looked at as often as needed
    first = serial_of_read(service)
    velk_sim(service, "swap", sample(B))
    second = serial_of_read(service)
    assert isinstance(first, serial_type) and isinstance(second, serial_type)
    after = reader_info(service)
    assert (after["card_serials"], after["card_look_ms"]) == (said, card_look_ms)


def test_a_reader_caught_giving_two_cards_one_serial_stays_so(reader_of):
    service = reader_of("same")
    serial_of_read(service)
    velk_sim(service, "swap", sample(B))
    serial_of_read(service)
    # Serials per card from here on prove nothing about the next card.
    velk_sim(service, "serial", "per_card")
    velk_sim(service, "swap", sample(A))
    serial_of_read(service)
    assert reader_info(service)["card_serials"] == "same_for_every_card"


def test_looks_are_quicker_only_while_a_card_lies_on_such_a_reader(reader_of):
    service = reader_of("same")

    def looks_in(seconds):
        with EventStream(service) as stream:
            stream.take(2)
            start = service.calls().count("MOX_StartFindIDCard")
            stream.next(timeout=seconds)
            return service.calls().count("MOX_StartFindIDCard") - start

    with_card = looks_in(2.0)
    velk_sim(service, "remove")
    without_card = looks_in(2.0)
    # About 20 and 8 looks in two seconds; a margin for a loaded machine.
    assert with_card >= 13 and without_card <= 11, (with_card, without_card)


def test_events_and_reads_name_the_same_card(reader_of):
    service = reader_of("per_card")
    with EventStream(service) as stream:
        assert stream.take(2) == [CONNECTED, PLACED]
        first = service.read({"photo": "none"}).json()["placement"]
        assert stream.placements == [("placed", first)]
        velk_sim(service, "swap", sample(B))
        # Read at once: the read may find the new card before a look does,
        # and names it as the events then do.
        second = service.read({"photo": "none"}).json()["placement"]
        assert second == first + 1
        assert stream.take(2) == [REMOVED, PLACED]
        assert stream.placements[1:] == [("removed", first), ("placed", second)]
        velk_sim(service, "remove")
        assert stream.next() == REMOVED
        assert stream.placements[-1] == ("removed", second)


def test_a_card_quiet_to_the_search_after_its_selection_is_read(reader_of):
    """Cards of this kind, once selected, may keep quiet to a new search
    while they lie on the reader: the looks select them, so a read must
    select a card it has seen rather than wait for it to answer a search."""
    service = reader_of("per_card")
    with EventStream(service) as stream:
        assert stream.take(2) == [CONNECTED, PLACED]
        first = serial_of_read(service)
        velk_sim(service, "fail", 128, "--only", "MOX_StartFindIDCard")
        assert serial_of_read(service) == first
        assert stream.next(timeout=4 * POLL_MS / 1000) == ("none", None), "still placed"
        velk_sim(service, "remove")
        assert service.read({"photo": "none"}).json()["error"] == "no_card"
        assert stream.next() == REMOVED
