// An application of the package as TypeScript sees it: index.d.ts must
// describe every call the README shows, with strict checking on.
import * as fs from 'node:fs';
import * as velk from '../..';

async function main(): Promise<void> {
  const reader = new velk.CardReader(velk.DEFAULT_PORT);
  try {
    if (!(await reader.waitForCard(10000, { intervalMs: 100 }))) return;
    const card: velk.Card = reader.read({ fingerprint: true });
    const kind: velk.CardKind = card.kind;
    const key: velk.KindKey = card.kindKey;
    const name: string = card.name;
    const born: Date | null = card.birthDate;
    const until: string | null = card.dates.valid_until;
    const json: velk.CardJson = card.toJSON('2026-12-23');
    const region: velk.CheckResult = card.checks(new Date()).region;
    const state: velk.Validity['state'] = card.validity().state;
    const prints: Buffer | null = card.fingerprint;
    fs.writeFileSync('photo.bmp', card.photo);
    console.log(kind, key, name, born, until, json.fields, region.reason, state, prints, reader.samId(), reader.baudRate());
  } catch (error) {
    if (error instanceof velk.VelkError) console.log(error.status, error.meaning, error.step);
    else if (error instanceof velk.LibraryLoadError) console.log(error.tried);
  } finally {
    reader.close();
  }
  const decoded = velk.decode(new Uint8Array(velk.TEXT_BLOCK_SIZE), { library: new velk.Library('/path/to/lib') });
  const layout: velk.KindLayout = velk.KIND_LAYOUTS[decoded.kind];
  console.log(layout.fields.map((f) => f.key), velk.statusText(velk.OK), velk.CHECKS);
  {
    using disposed = new velk.CardReader();
    disposed.findCard();
  }
}
void main();
