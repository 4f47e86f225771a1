import sys
import velkdecompose as velk

with velk.Reader(1001) as reader:  # opens the port; closes it on every way out
    if not reader.wait_for_card(timeout=10):
        sys.exit("no card on the reader")
    card = reader.read()
print(f"{card.kind.label}: {card.name}")
print("born", card.birth_date, "valid until", card.valid_until or "long-term")
with open(sys.argv[1] if len(sys.argv) > 1 else "photo.bmp", "wb") as photo:
    photo.write(card.photo)
